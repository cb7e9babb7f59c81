// Contact lines and groups: node pairs, contact nodes and segments, group columns and
// their codes, swapped body order, lines that pass node 1 of the second body, repeated
// pairs and the three-body point.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "model/deck_test_util.hpp"
#include "model/model_store.hpp"

namespace bemhom {
namespace {

using testing::DeckHeader;
using testing::PlainMaterials;
using testing::ReadWholeDeck;
using testing::RectangleNodes;
using testing::ScratchDir;
using testing::StopMessageOf;

class ContactReader : public ::testing::Test {
 protected:
  void SetUp() override { ResetStore(); }
  void TearDown() override { ResetStore(); }
  ScratchDir dir_;
};

// A group column as (code, b1, n1, b2, n2, ...) with the trailing zeros cut.
std::vector<int> Column(int col) {
  std::vector<int> v;
  for (int r = 0; r <= 2 * store.MAXMULTI; ++r) v.push_back(store.multiNode(r, col));
  while (!v.empty() && v.back() == 0) v.pop_back();
  return v;
}

std::string Contacts(const std::vector<std::string>& sections) {
  std::string s;
  for (const std::string& sec : sections) s += "*CONTACT\n" + sec + "0 0 0 0\n";
  return s;
}

// Two bodies of 16 nodes, [0,1] x [0,0.5] and [0,1] x [0.5,1], corners 1, 5, 9, 13.
std::string TwoLayers(const std::string& contacts) {
  return DeckHeader({16, 16}) + RectangleNodes(1, 0, 0, 1, 0.5, 4, 4) + RectangleNodes(2, 0, 0.5, 1, 1, 4, 4) +
         "*NINTERNAL\n1 2 2\n0 0 0\n*LAYERED\n" + contacts + PlainMaterials(2);
}

TEST_F(ContactReader, StraightLineBetweenTwoBodies) {
  ReadWholeDeck(TwoLayers(Contacts({"1 2\n9 13 5 1\n"})));
  // q - p + 1 = 5 pairs, one column each; the two ends of the line have free
  // neighbours (code 203), the inner pairs none (code 200).
  EXPECT_EQ(store.MAXMULTI, 2);
  ASSERT_EQ(store.NMULTI, 5);
  EXPECT_EQ(Column(1), (std::vector<int>{203, 1, 9, 2, 5}));
  EXPECT_EQ(Column(2), (std::vector<int>{200, 1, 10, 2, 4}));
  EXPECT_EQ(Column(3), (std::vector<int>{200, 1, 11, 2, 3}));
  EXPECT_EQ(Column(4), (std::vector<int>{200, 1, 12, 2, 2}));
  EXPECT_EQ(Column(5), (std::vector<int>{203, 1, 13, 2, 1}));
  // Contact nodes and the q - p = 4 contact segments of each body.
  for (int i = 1; i <= 16; ++i) {
    const bool contact1 = i >= 9 && i <= 13;
    const bool contact2 = i <= 5;
    EXPECT_EQ(store.KU(i, 1, 1), contact1 ? 2 : 0) << i;
    EXPECT_EQ(store.KU(i, 2, 1), contact1 ? 2 : 0) << i;
    EXPECT_EQ(store.KU(i, 1, 2), contact2 ? 2 : 0) << i;
    EXPECT_EQ(store.KT(i, 1, 1), i >= 9 && i <= 12 ? 2 : 0) << i;
    EXPECT_EQ(store.KT(i, 2, 2), i <= 4 ? 2 : 0) << i;
  }
  // Cyclic rows.
  EXPECT_EQ(store.KU(17, 1, 2), 2);
  EXPECT_EQ(store.KU(0, 1, 2), 0);
  EXPECT_EQ(store.KT(17, 1, 2), 2);
}

TEST_F(ContactReader, SwappedBodyOrderStoresTheSamePairs) {
  ReadWholeDeck(TwoLayers(Contacts({"1 2\n9 13 5 1\n"})));
  std::vector<std::vector<int>> direct;
  for (int c = 1; c <= store.NMULTI; ++c) direct.push_back(Column(c));
  ResetStore();
  ReadWholeDeck(TwoLayers(Contacts({"2 1\n5 1 9 13\n"})));
  ASSERT_EQ(store.NMULTI, 5);
  for (int c = 1; c <= 5; ++c) EXPECT_EQ(Column(c), direct[c - 1]) << c;
}

TEST_F(ContactReader, NodeAfterTheLastIsNodeOne) {
  // Body 2 numbered from its lower-right corner: its lower side runs from node 13
  // (0, 0.5) to node 17, written for node 1 (1, 0.5).
  const std::string body2 = "*NODE\n2\n1 1 0.5\n4\n5 1 1\n4\n9 0 1\n4\n13 0 0.5\n4\n17 1 0.5\n0\n";
  ReadWholeDeck(DeckHeader({16, 16}) + RectangleNodes(1, 0, 0, 1, 0.5, 4, 4) + body2 +
                "*NINTERNAL\n1 2 0\n0 0 0\n*LAYERED\n" + Contacts({"1 2\n9 13 17 13\n"}) + PlainMaterials(2));
  ASSERT_EQ(store.NMULTI, 5);
  EXPECT_EQ(Column(1), (std::vector<int>{203, 1, 9, 2, 1}));
  EXPECT_EQ(Column(2), (std::vector<int>{200, 1, 10, 2, 16}));
  EXPECT_EQ(Column(5), (std::vector<int>{203, 1, 13, 2, 13}));
  EXPECT_EQ(store.KU(1, 1, 2), 2);
  EXPECT_EQ(store.KU(17, 1, 2), 2);
  EXPECT_EQ(store.KT(16, 1, 2), 2);  // segment 16 runs from node 16 to node 1
}

TEST_F(ContactReader, SectionStartingWithPZeroGivesNoPair) {
  ReadWholeDeck(TwoLayers(Contacts({"1 2\n", "1 2\n9 13 5 1\n"})));
  EXPECT_EQ(store.NMULTI, 5);
  EXPECT_EQ(Column(1), (std::vector<int>{203, 1, 9, 2, 5}));
}

// Body 2 numbered from the middle of its lower side, so that its part of the common
// line runs through node 8 to node 1.
std::string WrappedLayers(const std::string& line) {
  const std::string body2 =
      "*NODE\n2\n1 0.5 0.5\n1\n2 1.0 0.5\n2\n4 1.0 1.0\n2\n6 0.0 1.0\n2\n8 0.0 0.5\n1\n9 0.5 0.5\n0\n";
  return DeckHeader({8, 8}) + RectangleNodes(1, 0, 0, 1, 0.5, 2, 2) + body2 +
         "*NINTERNAL\n1 2 0\n0 0 0\n*LAYERED\n*CONTACT\n1 2\n" + line + "0 0 0 0\n" + PlainMaterials(2);
}

TEST_F(ContactReader, LineThroughNodeOneOfTheSecondBodyWrapsAround) {
  // Body 1's upper side is nodes 5 (1, 0.5), 6 (0.5, 0.5), 7 (0, 0.5); on body 2 they
  // are nodes 2, 1 and 8. Both ways of writing the line satisfy p + r = q + s -+ 8.
  for (const char* line : {"5 7 2 8\n", "7 5 8 2\n"}) {
    ResetStore();
    ReadWholeDeck(WrappedLayers(line));
    EXPECT_EQ(store.X(8, 1, 2), 0.0) << line;  // the geometry is as described
    EXPECT_EQ(store.X(2, 1, 2), 1.0) << line;
    ASSERT_EQ(store.NMULTI, 3) << line;
    std::vector<std::vector<int>> columns{Column(1), Column(2), Column(3)};
    std::sort(columns.begin(), columns.end(), [](const auto& a, const auto& b) { return a[2] < b[2]; });
    EXPECT_EQ(columns[0], (std::vector<int>{203, 1, 5, 2, 2})) << line;
    EXPECT_EQ(columns[1], (std::vector<int>{200, 1, 6, 2, 1})) << line;
    EXPECT_EQ(columns[2], (std::vector<int>{203, 1, 7, 2, 8})) << line;
    // Contact segments of body 2: 8 (node 8 to node 1) and 1 (node 1 to node 2).
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(store.KT(i, 1, 2), i == 1 || i == 8 ? 2 : 0) << line << i;
    EXPECT_EQ(store.KT(5, 1, 1), 2);
    EXPECT_EQ(store.KT(6, 1, 1), 2);
  }
}

// Three bodies meeting at (1, 1): body 1 = [0,2] x [0,1] with nodes 1 (0,0), 2 (1,0),
// 3 (2,0), 4 (2,1), 5 (1,1), 6 (0,1); body 2 = [0,1] x [1,2]; body 3 = [1,2] x [1,2].
std::string ThreeBodyPoint(const std::string& line23) {
  return DeckHeader({6, 4, 4}) + RectangleNodes(1, 0, 0, 2, 1, 2, 1) + RectangleNodes(2, 0, 1, 1, 2, 1, 1) +
         RectangleNodes(3, 1, 1, 2, 2, 1, 1) + "*NINTERNAL\n1 3 0\n0 0 0\n*LAYERED\n" +
         Contacts({"1 2\n5 6 2 1\n", "1 3\n4 5 2 1\n", "2 3\n" + line23}) + PlainMaterials(3);
}

TEST_F(ContactReader, ThreeBodyPointIsOneGroup) {
  // The line between bodies 2 and 3 runs from (1,1) to (1,2): nodes 2, 3 of body 2,
  // nodes 1, 4 of body 3, written with node 5 for node 1 or wrapping from 1 to 4.
  for (const char* line : {"2 3 5 4\n", "2 3 1 4\n"}) {
    ResetStore();
    ReadWholeDeck(ThreeBodyPoint(line));
    EXPECT_EQ(store.MAXMULTI, 3) << line;
    ASSERT_EQ(store.NMULTI, 4) << line;  // six pairs, two absorbed into the first group
    EXPECT_EQ(Column(1), (std::vector<int>{300, 1, 5, 2, 2, 3, 1})) << line;
    EXPECT_EQ(Column(2), (std::vector<int>{203, 1, 6, 2, 1})) << line;
    EXPECT_EQ(Column(3), (std::vector<int>{203, 1, 4, 3, 2})) << line;
    EXPECT_EQ(Column(4), (std::vector<int>{203, 2, 3, 3, 4})) << line;
  }
}

TEST_F(ContactReader, RepeatedPairWithThreeBodies) {
  // Two lines between bodies 1 and 2 share the pair (1:11, 2:3). The counting pass
  // counts three members, so MAXMULTI = 3 (allowed with three bodies); the filling
  // pass absorbs the second copy without writing a member.
  std::string deck = DeckHeader({16, 16, 4}) + RectangleNodes(1, 0, 0, 1, 0.5, 4, 4) +
                     RectangleNodes(2, 0, 0.5, 1, 1, 4, 4) + RectangleNodes(3, 0, 1, 1, 2, 1, 1) +
                     "*NINTERNAL\n1 3 0\n0 0 0\n*LAYERED\n" + Contacts({"1 2\n9 11 5 3\n", "1 2\n11 13 3 1\n"}) +
                     PlainMaterials(3);
  ReadWholeDeck(deck);
  EXPECT_EQ(store.MAXMULTI, 3);
  ASSERT_EQ(store.NMULTI, 5);
  EXPECT_EQ(Column(1), (std::vector<int>{203, 1, 9, 2, 5}));
  EXPECT_EQ(Column(3), (std::vector<int>{200, 1, 11, 2, 3}));
  EXPECT_EQ(store.multiNode(5, 3), 0);
  EXPECT_EQ(Column(5), (std::vector<int>{203, 1, 13, 2, 1}));
}

TEST_F(ContactReader, RepeatedPairWithTwoBodiesStops) {
  EXPECT_EQ(StopMessageOf([] { ReadWholeDeck(TwoLayers(Contacts({"1 2\n9 11 5 3\n", "1 2\n11 13 3 1\n"}))); }),
            "ERROR IN MULTICONTACT NODES");
}

TEST_F(ContactReader, NoContactSectionsInACellOfTwoBodies) {
  ReadWholeDeck(TwoLayers(""));
  EXPECT_EQ(store.MAXMULTI, 2);
  EXPECT_EQ(store.NMULTI, 0);
  EXPECT_EQ(store.multiNode.size(), 0u);
}

TEST_F(ContactReader, OneBodyHasNoContactGroups) {
  ReadWholeDeck(DeckHeader({4}) + RectangleNodes(1, 0, 0, 1, 1, 1, 1) + "*NINTERNAL\n1 1 0\n0 0 0\n*LAYERED\n" +
                "*CONTACT\n1 2\n1 2 3 4\n0 0 0 0\n" + PlainMaterials(1));
  EXPECT_EQ(store.NMULTI, 0);
  EXPECT_EQ(store.MAXMULTI, 0);
  EXPECT_TRUE(store.multiNode.empty());
}

TEST_F(ContactReader, UnterminatedSectionStopsAtTheNextKeyword) {
  // The first section has no closing line: its read of p q r s meets the keyword line of
  // the material section, which is not taken as data.
  EXPECT_EQ(StopMessageOf([] {
              ReadWholeDeck(TwoLayers("*CONTACT\n1 2\n9 13 5 1\n") + "*CONTACT\n1 2\n");
            }),
            "Deck line 39: expected four integers (nodes p q of the first body, r s of the second) under "
            "*CONTACT; found the keyword line *MATERIAL");
}

}  // namespace
}  // namespace bemhom
