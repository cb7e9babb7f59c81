// Numbering of contact groups on models built in code: bodies sharing a line with an
// interior node, three bodies meeting at a point, two bodies glued around a corner, end
// groups. Expected numbers worked out by hand from the group rules and the geometry.
#include "integration/contact_numbering.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "common/fatal.hpp"
#include "integration/unknown_numbering.hpp"
#include "model/model_store.hpp"
#include "support/model_builder.hpp"
#include "support/numbering_expect.hpp"

namespace bemhom {
namespace {

using testing::BodySpec;
using testing::Point;

// Body 1 (0,0) (1,0) (1,0.5) (1,1) (0,1); body 2 (1,0) (2,0) (2,1) (1,1) (1,0.5).
void SharedLineWithMiddleNode() {
  testing::BuildModel({BodySpec{{{0, 0}, {1, 0}, {1, 0.5}, {1, 1}, {0, 1}}},
                       BodySpec{{{1, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 0.5}}}});
}

// Three sectors around the origin, each pair sharing a line of two segments along the
// directions 0, 120 and 240 degrees.
void ThreeBodyJunction() {
  const double c = -0.5, s = std::sqrt(3.0) / 2;
  const Point d0{1, 0}, d1{c, s}, d2{c, -s};
  auto half = [](const Point& d) { return Point{0.5 * d[0], 0.5 * d[1]}; };
  auto sum = [](const Point& a, const Point& b) { return Point{a[0] + b[0], a[1] + b[1]}; };
  const Point o{0, 0};
  testing::BuildModel({BodySpec{{o, half(d0), d0, sum(d0, d1), d1, half(d1)}},
                       BodySpec{{o, half(d1), d1, sum(d1, d2), d2, half(d2)}},
                       BodySpec{{o, half(d2), d2, sum(d2, d0), d0, half(d0)}}});
}

// Body 1 an L around the lower-left corner of body 2, the unit square; the contact line
// runs from (1, 0) through the corner (0, 0) to (0, 1).
void GluedCorner() {
  testing::BuildModel(
      {BodySpec{{{-1, -1}, {1, -1}, {1, 0}, {0.5, 0}, {0, 0}, {0, 0.5}, {0, 1}, {-1, 1}}},
       BodySpec{{{0, 0}, {0.5, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0.5}}}});
}

TEST(MatchGroupSides, FindsThePartnersOfBothSides) {
  SharedLineWithMiddleNode();
  std::vector<SideRecord> r;
  // Group 2: body 1 node 3 and body 2 node 5 at (1, 0.5).
  MatchGroupSides(2, 2, r);
  ASSERT_EQ(r.size(), 2u);
  // Body 1's preceding segment (1,0)-(1,0.5) is body 2's succeeding segment 5 of node 5;
  // its succeeding segment lies on body 2's segment 4, which ends at node 5.
  EXPECT_EQ(r[0], (SideRecord{1, 3, 2, 5, 2, 4}));
  EXPECT_EQ(r[1], (SideRecord{2, 5, 1, 3, 1, 2}));
  // Group 1, the end at (1, 0): only body 1's succeeding side has a partner; body 2's
  // node 1 has its preceding segment (the closing segment 5) on body 1.
  MatchGroupSides(1, 2, r);
  EXPECT_EQ(r[0], (SideRecord{1, 2, 0, 0, 2, 5}));
  EXPECT_EQ(r[1], (SideRecord{2, 1, 1, 2, 0, 0}));
}

TEST(MatchGroupSides, ToleranceIsStrictAtOneHundredth) {
  SharedLineWithMiddleNode();
  ModelStore& m = store;
  std::vector<SideRecord> r;
  // Move body 2's node 4 (on body 1's succeeding side of node 3) by exactly 0.01 and by
  // slightly less; the comparison reads X, not the segment ends.
  for (double shift : {0.01, 0.0099}) {
    m.X(4, 1, 2) = 1.0 + shift;
    MatchGroupSides(2, 2, r);
    EXPECT_EQ(r[0][4], shift < 0.01 ? 2 : 0) << shift;
  }
}

TEST(MatchGroupSides, ElementsShorterThanTheToleranceMatchOnlyTheGluedSide) {
  // Two squares of side 0.016 with elements of 0.004 sharing the line x1 = 0.016: at
  // the end (0.016, 0) the next nodes along the two bottom sides are 0.008 apart, less
  // than 0.01, but they are not the same point.
  testing::BuildModel({BodySpec{testing::Rectangle(0, 0, 0.016, 0.016, 4, 4)},
                       BodySpec{testing::Rectangle(0.016, 0, 0.032, 0.016, 4, 4)}});
  const ModelStore& m = store;
  ASSERT_EQ(m.NMULTI, 5);
  ASSERT_EQ(m.multiNode(0, 1), 203);
  ASSERT_EQ(m.multiNode(2, 1), 5);  // body 1 node 5 at (0.016, 0)
  std::vector<SideRecord> r;
  MatchGroupSides(1, 2, r);
  // Only body 1's succeeding side (up the shared line) has a partner: body 2's
  // closing segment 16, which ends at its node 1.
  EXPECT_EQ(r[0], (SideRecord{1, 5, 0, 0, 2, 16}));
  EXPECT_EQ(r[1], (SideRecord{2, 1, 1, 5, 0, 0}));
  NumberUnknowns();
  EXPECT_EQ(m.nUnknowns, 2 * 32 + 2);
}

TEST(NumberGroup, SharedLineWithAMiddleNode) {
  SharedLineWithMiddleNode();
  const ModelStore& m = store;
  ASSERT_EQ(m.NMULTI, 3);
  EXPECT_EQ(m.multiNode(0, 1), 203);
  EXPECT_EQ(m.multiNode(0, 2), 200);
  EXPECT_EQ(m.multiNode(0, 3), 203);
  NumberUnknowns();
  ASSERT_EQ(m.nUnknowns, 22);
  testing::ExpectNumbers({
      {1, 1, {1, 2, -1, -1, -1, -1}},
      {5, 1, {3, 4, -1, -1, -1, -1}},
      {2, 1, {-1, 5, 8, -1, 6, 7}},
      {1, 2, {-1, 5, -6, -7, 9, -1}},
      {3, 1, {10, 11, 12, 13, 12, 13}},
      {5, 2, {10, 11, -12, -13, -12, -13}},
      {4, 1, {-1, 14, 15, 16, 17, -1}},
      {4, 2, {-1, 14, 18, -1, -15, -16}},
      {2, 2, {19, 20, -1, -1, -1, -1}},
      {3, 2, {21, 22, -1, -1, -1, -1}},
  });
  // The interior pair of a straight line: its tractions are one continuous pair (table
  // kind 4), contact flag set.
  EXPECT_EQ(m.unknownTable(12, 0), 1);
  EXPECT_EQ(m.unknownTable(12, 1), 4);
  EXPECT_EQ(m.unknownTable(12, 3), 3);
  EXPECT_EQ(m.unknownTable(12, 4), 1);
}

TEST(NumberGroup, JunctionOfThreeBodies) {
  ThreeBodyJunction();
  const ModelStore& m = store;
  ASSERT_EQ(m.MAXMULTI, 3);
  ASSERT_EQ(m.multiNode(0, 1), 300);
  NumberUnknowns();
  // Body 1's outer node 4 takes 1, 2; the junction follows with N = 3: u shared, three
  // new traction pairs, each line's second side the negated copy of the first.
  testing::ExpectNumbers({
      {4, 1, {1, 2, -1, -1, -1, -1}},
      {1, 1, {3, 4, 5, 6, 7, 8}},
      {1, 2, {3, 4, 9, 10, -5, -6}},
      {1, 3, {3, 4, -7, -8, -9, -10}},
  });
  // Credits: 2 for the junction and 1 per end group, to the lowest member body.
  EXPECT_EQ(m.bodyUnknowns(1, 2), 4);
  EXPECT_EQ(m.bodyUnknowns(2, 2), 1);
  EXPECT_EQ(m.bodyUnknowns(3, 2), 0);
  EXPECT_EQ(m.nUnknowns, 2 * 18 + 5);
}

TEST(NumberGroup, TwoBodiesGluedAroundACorner) {
  GluedCorner();
  const ModelStore& m = store;
  ASSERT_EQ(m.NMULTI, 5);
  const int codes[6] = {0, 203, 200, 200, 200, 203};
  for (int g = 1; g <= 5; ++g) EXPECT_EQ(m.multiNode(0, g), codes[g]) << g;
  NumberUnknowns();
  testing::ExpectNumbers({
      {1, 1, {1, 2, -1, -1, -1, -1}},
      {2, 1, {3, 4, -1, -1, -1, -1}},
      {8, 1, {5, 6, -1, -1, -1, -1}},
      {3, 1, {-1, 7, 10, -1, 8, 9}},          // end group at (1, 0)
      {3, 2, {-1, 7, -8, -9, 11, -1}},
      {4, 1, {12, 13, 14, 15, 14, 15}},       // straight interior pair
      {5, 1, {16, 17, 18, 19, 20, 21}},       // at the corner: two new pairs
      {1, 2, {16, 17, -20, -21, -18, -19}},   // crossed negated copies
      {6, 1, {22, 23, 24, 25, 24, 25}},
      {7, 1, {-1, 26, 27, 28, 29, -1}},       // end group at (0, 1), glued before
      {5, 2, {-1, 26, 30, -1, -27, -28}},
      {4, 2, {31, 32, -1, -1, -1, -1}},
  });
  EXPECT_EQ(m.bodyUnknowns(1, 2), 4);
  EXPECT_EQ(m.nUnknowns, 32);
  // The corner pair's tractions are kinds 2 and 3 (a corner member of a 200 group).
  EXPECT_EQ(m.unknownTable(18, 1), 2);
  EXPECT_EQ(m.unknownTable(20, 1), 3);
  EXPECT_EQ(m.unknownTable(14, 1), 4);
}

// The reaction on the free sides of an end group is the traction component of the
// members' own held direction, whatever the neighbour along the free side holds: here the
// members hold u2 (a bottom side) and the neighbour, a cell corner reached across a
// single element, holds both directions.
TEST(NumberGroup, EndGroupTakesTheReactionInTheMembersOwnHeldDirection) {
  testing::BuildModel({BodySpec{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
                       BodySpec{{{1, 0}, {2, 0}, {2, 1}, {1, 1}}}});
  testing::SetKU(1, 1, 1, 1);  // body 1 node 1, the free-side neighbour of group 1
  testing::SetKU(2, 1, 0, 1);  // the members of group 1
  testing::SetKU(1, 2, 0, 1);
  NumberUnknowns();
  const ModelStore& m = store;
  // Node 1: u given both ways between a free node and a node holding u2 only, at a
  // corner: class 12 with t_prec2 and t_suc2.
  EXPECT_EQ(m.nodeClass(1, 1), 12);
  ASSERT_EQ(m.nUnknowns, 18);
  testing::ExpectNumbers({
      {1, 1, {-1, -1, -1, 1, -1, 2}},
      {2, 1, {5, -1, -1, 8, 6, 7}},     // u1 shared, t2 the reaction on the free side
      {1, 2, {5, -1, -6, -7, -1, 9}},
      {3, 1, {-1, 10, 11, 12, 13, -1}},  // the other group (contact marks (2, 2)) keeps t1
  });
}

// A free side part of one body meets a held side part of the other (member 2 holds u1,
// member 1 nothing): the members are bonded, u1 is the held member's given value for
// both and u2 one shared unknown; member 1's free side carries no traction unknown,
// member 2's free side the reaction t1; four unknowns and no extra row.
TEST(NumberGroup, EndGroupWhereAFreeSidePartMeetsAHeldOne) {
  testing::BuildModel({BodySpec{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
                       BodySpec{{{1, 0}, {2, 0}, {2, 1}, {1, 1}}}});
  testing::SetKU(2, 1, 0, 0);
  testing::SetKU(1, 2, 1, 0);
  store.U(1, 1, 2) = 0.7;
  NumberUnknowns();
  const ModelStore& m = store;
  ASSERT_EQ(m.nUnknowns, 17);
  testing::ExpectNumbers({
      {2, 1, {-1, 5, -1, -1, 6, 7}},
      {1, 2, {-1, 5, -6, -7, 8, -1}},
      {3, 1, {-1, 9, 10, 11, 12, -1}},
  });
  EXPECT_EQ(m.U(2, 1, 1), 0.7);
  EXPECT_EQ(m.bodyUnknowns(1, 2), 1);  // the other group's extra row only
}

TEST(NumberGroup, EndGroupWithThreeMembersStops) {
  ThreeBodyJunction();
  store.multiNode(0, 1) = 303;
  try {
    NumberUnknowns();
    FAIL() << "no stop";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "Caso 3 non implem");
  }
}

TEST(NumberGroup, RejectsMembersThatDoNotMeetAlongCommonLines) {
  // Body 2's node 6 moved off the line: the junction's sides no longer pair up.
  ThreeBodyJunction();
  store.X(6, 1, 2) += 0.2;
  store.X(0, 1, 2) = store.X(6, 1, 2);
  try {
    NumberUnknowns();
    FAIL() << "no stop";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "Contact group 1: the sides of its 3 members do not pair up along common contact lines");
  }
  // An end group whose first member has no side on its partner.
  testing::BuildModel({BodySpec{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
                       BodySpec{{{1, 0}, {2, 0}, {2, 1}, {1, 1}}}});
  store.X(4, 2, 2) = 1.5;  // body 2's node 4 no longer on body 1's node 3
  store.X(0, 2, 2) = 1.5;
  try {
    NumberUnknowns();
    FAIL() << "no stop";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "Contact group 1 (end of a contact line): node 2 of body 1 has no side on its partner");
  }
}

}  // namespace
}  // namespace bemhom
