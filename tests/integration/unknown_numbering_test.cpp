// Node classes and the numbering of the unknowns on small models built in code; the
// expected numbers are worked out by hand from the class tables and patterns.
#include "integration/unknown_numbering.hpp"

#include <gtest/gtest.h>

#include "common/fatal.hpp"
#include "support/model_builder.hpp"
#include "support/numbering_expect.hpp"

namespace bemhom {
namespace {

using testing::BodySpec;
using testing::NodeNumbers;
using testing::Rectangle;

using Codes = std::array<int, 2>;

// The two class tables (rows p, columns s in the order (0,0), (0,1), (1,0), (1,1)),
// node without and with a corner.
TEST(ClassifyNode, FollowsTheClassTables) {
  const Codes order[4] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  const int both[4][4] = {{10, 12, 12, 5}, {12, 12, 12, 8}, {12, 12, 12, 8}, {4, 9, 9, 2}};
  const int bothCorner[4][4] = {{22, 12, 12, 5}, {12, 12, 12, 8}, {12, 12, 12, 8}, {4, 9, 9, 20}};
  // A neighbour held in both directions holds the node's own direction too: it counts as
  // one held in that direction (7 after a free node, 6 before one, 3 between two), except
  // between two such neighbours at a corner, where the two sides' tractions differ.
  const int one[4][4] = {{11, 7, 7, 7}, {6, 3, 3, 3}, {6, 3, 3, 3}, {6, 3, 3, 3}};
  const int oneCorner[4][4] = {{-1, 7, 7, 7}, {6, 21, 21, 3}, {6, 21, 21, 3}, {6, 3, 3, 0}};
  for (int p = 0; p < 4; ++p) {
    for (int s = 0; s < 4; ++s) {
      SCOPED_TRACE("p row " + std::to_string(p) + ", s column " + std::to_string(s));
      EXPECT_EQ(ClassifyNode({1, 1}, order[p], order[s], false), both[p][s]);
      EXPECT_EQ(ClassifyNode({1, 1}, order[p], order[s], true), bothCorner[p][s]);
      for (const Codes& a : {Codes{0, 1}, Codes{1, 0}}) {
        EXPECT_EQ(ClassifyNode(a, order[p], order[s], false), one[p][s]);
        const int corner = oneCorner[p][s] == -1 ? (a[0] == 0 ? 23 : 24) : oneCorner[p][s];
        EXPECT_EQ(ClassifyNode(a, order[p], order[s], true), corner);
      }
      EXPECT_EQ(ClassifyNode({0, 0}, order[p], order[s], true), 1);
    }
  }
}

TEST(ClassifyNode, ContactCodeCountsAsNotPrescribed) {
  // A neighbour with the contact code 2 satisfies only the tests "is not 1".
  EXPECT_EQ(ClassifyNode({1, 1}, {2, 2}, {2, 2}, false), 12);  // not (0, 0): no class 10
  EXPECT_EQ(ClassifyNode({1, 1}, {2, 1}, {1, 1}, false), 8);   // p has exactly one 1
  EXPECT_EQ(ClassifyNode({0, 1}, {2, 0}, {2, 2}, false), 11);  // no component is 1
  EXPECT_EQ(ClassifyNode({0, 1}, {1, 2}, {0, 0}, false), 6);
  // No corner class with a contact neighbour: (2, 2) is neither (0, 0) nor (1, 1).
  EXPECT_EQ(ClassifyNode({1, 1}, {2, 2}, {2, 2}, true), 12);
  EXPECT_EQ(ClassifyNode({1, 0}, {2, 2}, {2, 2}, true), 11);
}

TEST(NumberUnknowns, FreeBodyGetsDisplacementUnknownsInNodeOrder) {
  testing::BuildModel({BodySpec{Rectangle(0, 0, 2, 1, 2, 1)}});
  NumberUnknowns();
  const ModelStore& m = store;
  ASSERT_EQ(m.nUnknowns, 12);
  for (int n = 1; n <= 6; ++n) {
    EXPECT_EQ(m.nodeClass(n, 1), 1);
    for (int d = 1; d <= 2; ++d) {
      const int e = 2 * n - 2 + d;
      EXPECT_EQ(m.unknownNo(n, 1, 1, d), e);
      EXPECT_EQ(m.unknownNo(n, 1, 2, d), -1);
      EXPECT_EQ(m.unknownNo(n, 1, 3, d), -1);
      const int row[5] = {0, 1, d, n, 1};
      for (int c = 0; c <= 4; ++c) EXPECT_EQ(m.unknownTable(e, c), row[c]) << "row " << e;
    }
  }
}

TEST(NumberUnknowns, FullyPrescribedSquareHasContinuousTractionsAndCorners) {
  // Corners between fully prescribed neighbours: class 20 (four traction unknowns, two
  // extra); mid-side nodes: class 2 (one continuous pair, table kind 4).
  testing::BuildModel({BodySpec{Rectangle(0, 0, 1, 1, 2, 2)}});
  for (int n = 1; n <= 8; ++n) testing::SetKU(n, 1, 1, 1);
  NumberUnknowns();
  const ModelStore& m = store;
  EXPECT_EQ(m.bodyUnknowns(1, 1), 8);
  EXPECT_EQ(m.bodyUnknowns(1, 2), 0);
  ASSERT_EQ(m.nUnknowns, 24);
  testing::ExpectNumbers({{1, 1, {-1, -1, 1, 2, 3, 4}},
                          {2, 1, {-1, -1, 5, 6, 5, 6}},
                          {3, 1, {-1, -1, 7, 8, 9, 10}},
                          {4, 1, {-1, -1, 11, 12, 11, 12}},
                          {8, 1, {-1, -1, 23, 24, 23, 24}}});
  EXPECT_EQ(m.nodeClass(1, 1), 20);
  EXPECT_EQ(m.nodeClass(2, 1), 2);
  EXPECT_EQ(m.unknownTable(1, 1), 2);
  EXPECT_EQ(m.unknownTable(3, 1), 3);
  EXPECT_EQ(m.unknownTable(5, 1), 4);
  EXPECT_EQ(m.unknownTable(6, 2), 2);
}

TEST(NumberUnknowns, LoadCaseOnASquareGivesCornerClass12AndRollerClass3) {
  // Unit square, three divisions per side, load case 1: corners (1, 1) between a
  // neighbour with u1 and one with u2 prescribed, the other side nodes one direction.
  testing::BuildModel({BodySpec{Rectangle(0, 0, 1, 1, 3, 3)}});
  testing::ApplyLoadCase(1);
  NumberUnknowns();
  const ModelStore& m = store;
  ASSERT_EQ(m.nUnknowns, 24);
  for (int n : {1, 4, 7, 10}) EXPECT_EQ(m.nodeClass(n, 1), 12) << n;
  for (int n : {2, 3, 5, 6, 8, 9, 11, 12}) EXPECT_EQ(m.nodeClass(n, 1), 3) << n;
  testing::ExpectNumbers({
      {1, 1, {-1, -1, 1, -1, -1, 2}},     // left-face t1, bottom-face t2
      {2, 1, {3, -1, -1, 4, -1, 4}},      // u1 free, t2 continuous
      {3, 1, {5, -1, -1, 6, -1, 6}},
      {4, 1, {-1, -1, -1, 7, 8, -1}},     // bottom-face t2, right-face t1
      {5, 1, {-1, 9, 10, -1, 10, -1}},    // u2 free, t1 continuous
      {6, 1, {-1, 11, 12, -1, 12, -1}},
      {7, 1, {-1, -1, 13, -1, -1, 14}},
      {8, 1, {15, -1, -1, 16, -1, 16}},
      {9, 1, {17, -1, -1, 18, -1, 18}},
      {10, 1, {-1, -1, -1, 19, 20, -1}},
      {11, 1, {-1, 21, 22, -1, 22, -1}},
      {12, 1, {-1, 23, 24, -1, 24, -1}},
  });
  // The kind column follows the class list: class 12 tractions are kind 4 although
  // t_prec and t_suc are distinct unknowns here.
  for (int e : {1, 2, 7, 8, 4, 10}) EXPECT_EQ(m.unknownTable(e, 1), 4) << e;
  EXPECT_EQ(m.unknownTable(3, 1), 1);
  // Cyclic rows.
  for (int kind = 1; kind <= 3; ++kind) {
    for (int d = 1; d <= 2; ++d) {
      EXPECT_EQ(m.unknownNo(0, 1, kind, d), m.unknownNo(12, 1, kind, d));
      EXPECT_EQ(m.unknownNo(13, 1, kind, d), m.unknownNo(1, 1, kind, d));
    }
  }
}

TEST(NumberUnknowns, ClassNineAndEightAroundAFixedRun) {
  // Bottom side fully fixed, the vertical sides on rollers (u1), the top free: the lower
  // corners are classes 8 (entering the fixed run) and 9 (leaving it), one extra each.
  testing::BuildModel({BodySpec{Rectangle(0, 0, 1, 1, 2, 3)}});
  for (int n : {1, 2, 3}) testing::SetKU(n, 1, 1, 1);
  for (int n : {4, 5, 9, 10}) testing::SetKU(n, 1, 1, 0);
  NumberUnknowns();
  const ModelStore& m = store;
  const int classes[11] = {0, 8, 2, 9, 3, 6, 1, 1, 1, 7, 3};
  for (int n = 1; n <= 10; ++n) EXPECT_EQ(m.nodeClass(n, 1), classes[n]) << n;
  EXPECT_EQ(m.bodyUnknowns(1, 1), 2);
  ASSERT_EQ(m.nUnknowns, 22);
  testing::ExpectNumbers({
      {1, 1, {-1, -1, 1, -1, 2, 3}},    // t_prec1 (KU(10, 1) = 1), both t_suc
      {2, 1, {-1, -1, 4, 5, 4, 5}},
      {3, 1, {-1, -1, 6, 7, 8, -1}},    // both t_prec, t_suc1 (KU(4, 1) = 1)
      {4, 1, {-1, 9, 10, -1, 10, -1}},
      {5, 1, {-1, 11, 12, -1, -1, -1}}, // class 6: t_prec only
      {6, 1, {13, 14, -1, -1, -1, -1}},
      {9, 1, {-1, 19, -1, -1, 20, -1}}, // class 7: t_suc only
      {10, 1, {-1, 21, 22, -1, 22, -1}},
  });
}

TEST(NumberUnknowns, TwoSquaresSideBySide) {
  // Body 1 (0,0) (1,0) (1,1) (0,1), body 2 (1,0) (2,0) (2,1) (1,1): end groups
  // (1:2, 2:1) and (1:3, 2:4), code 203, all other nodes free.
  testing::BuildModel({BodySpec{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
                       BodySpec{{{1, 0}, {2, 0}, {2, 1}, {1, 1}}}});
  const ModelStore& m = store;
  ASSERT_EQ(m.NMULTI, 2);
  EXPECT_EQ(m.multiNode(0, 1), 203);
  EXPECT_EQ(m.multiNode(0, 2), 203);
  NumberUnknowns();
  EXPECT_EQ(m.bodyUnknowns(1, 2), 2);
  EXPECT_EQ(m.bodyUnknowns(2, 2), 0);
  ASSERT_EQ(m.nUnknowns, 18);
  testing::ExpectNumbers({
      {1, 1, {1, 2, -1, -1, -1, -1}},
      {4, 1, {3, 4, -1, -1, -1, -1}},
      // First group: u2 shared (u1 given, KU(., 1) = 2 is not 0), glued succeeding side
      // of body 1, its free preceding side and body 2's free succeeding side take t1.
      {2, 1, {-1, 5, 8, -1, 6, 7}},
      {1, 2, {-1, 5, -6, -7, 9, -1}},
      // Second group: body 1's preceding side is glued.
      {3, 1, {-1, 10, 11, 12, 13, -1}},
      {4, 2, {-1, 10, 14, -1, -11, -12}},
      {2, 2, {15, 16, -1, -1, -1, -1}},
      {3, 2, {17, 18, -1, -1, -1, -1}},
  });
  EXPECT_EQ(m.nodeClass(2, 1), 203);
  // Table rows: a shared displacement keeps the member written last; contact flag set.
  const int row5[5] = {1, 1, 2, 1, 2};
  const int row6[5] = {1, 3, 1, 2, 1};
  const int row9[5] = {1, 3, 1, 1, 2};
  for (int c = 0; c <= 4; ++c) {
    EXPECT_EQ(m.unknownTable(5, c), row5[c]);
    EXPECT_EQ(m.unknownTable(6, c), row6[c]);
    EXPECT_EQ(m.unknownTable(9, c), row9[c]);
  }
}

TEST(NumberUnknowns, RejectsAnUnclassifiedNodeNamingItsCodes) {
  // A corner held in one direction between two nodes held in both has no class.
  testing::BuildModel({BodySpec{Rectangle(0, 0, 1, 1, 1, 1)}});
  testing::SetKU(1, 1, 1, 1);
  testing::SetKU(2, 1, 0, 1);
  testing::SetKU(3, 1, 1, 1);
  try {
    NumberUnknowns();
    FAIL() << "no stop";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(),
                 "Boundary node 2 of body 1 cannot be classified: KU (0, 1), preceding node (1, 1), "
                 "succeeding node (1, 1)");
  }
}

TEST(NumberUnknowns, RejectsContactGroupsItCannotNumber) {
  testing::BuildModel({BodySpec{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
                       BodySpec{{{1, 0}, {2, 0}, {2, 1}, {1, 1}}}});
  ModelStore& m = store;
  struct Case {
    int row, value;
    const char* message;
  };
  const Case cases[] = {
      {4, 7, "Contact group 1: member 2 (body 2, node 7) is not a boundary node"},
      {3, 3, "Contact group 1: member 2 (body 3, node 1) is not a boundary node"},
      {0, 204, "Contact group 1 has the code 204 for 2 members"},
      {0, 300, "Contact group 1 has the code 300 for 2 members"},
      {4, 4, "Node 4 of body 2 belongs to contact groups 1 and 2"},
  };
  for (const Case& c : cases) {
    const int old = m.multiNode(c.row, 1);
    m.multiNode(c.row, 1) = c.value;
    try {
      NumberUnknowns();
      ADD_FAILURE() << "no stop for " << c.message;
    } catch (const FatalError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    m.multiNode(c.row, 1) = old;
  }
}

}  // namespace
}  // namespace bemhom
