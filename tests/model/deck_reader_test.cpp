// The sizing pass and the deck-body reader: counts, node lists with generated nodes,
// corner data, internal point modes and capacity, interface kind, materials, the
// verbatim stop messages and the rejected inputs.
#include "model/deck_reader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "model/deck_test_util.hpp"
#include "model/model_store.hpp"

namespace bemhom {
namespace {

using testing::DeckHeader;
using testing::FixtureDeck;
using testing::PlainMaterials;
using testing::ReadWholeDeck;
using testing::RectangleNodes;
using testing::ScratchDir;
using testing::SizeDeck;
using testing::StopMessageOf;

class DeckReader : public ::testing::Test {
 protected:
  void SetUp() override { ResetStore(); }
  void TearDown() override { ResetStore(); }
  ScratchDir dir_;
};

// One body with the given node section and internal point lines.
std::string OneBody(int nnod, const std::string& nodes, const std::string& internal = "1 1 0\n") {
  return DeckHeader({nnod}) + nodes + "*NINTERNAL\n" + internal + "0 0 0\n*LAYERED\n" + PlainMaterials(1);
}

// The same with the node section last: the second reading of a short node list (it
// takes eight values after the body number, without retries) then ends at the end of
// the deck instead of meeting the next keyword line.
std::string OneBodyNodesLast(int nnod, const std::string& nodes) {
  return DeckHeader({nnod}) + "*NINTERNAL\n1 1 0\n0 0 0\n*LAYERED\n" + PlainMaterials(1) + nodes;
}

// ---------------------------------------------------------------- sizing pass

TEST_F(DeckReader, SizingCountsBodiesNodesAndPairCapacity) {
  SizeDeck("title\n*NELEMENTS of the cell\n3\n*NNOD\n2 6\n1 4\n3 5\n*DIM\n2\n*MATERIAL\n");
  EXPECT_EQ(store.deckLines, 10);
  EXPECT_EQ(store.NEL, 3);
  EXPECT_EQ(store.NNOD(1), 4);
  EXPECT_EQ(store.NNOD(2), 6);
  EXPECT_EQ(store.NNOD(3), 5);
  EXPECT_EQ(store.NMAX, 6);
  EXPECT_EQ(store.NTOTAL, 15);
  EXPECT_EQ(store.NMULTI, 9);  // NTOTAL - NMAX
  EXPECT_EQ(store.DIM, 2);
}

TEST_F(DeckReader, SizingSkipsACommentButRefusesARealBeforeNel) {
  SizeDeck("*NEL\nnumber of bodies:\n1\n*NNOD\n1 8\n*DIM\n2\n*MATERIAL\n");
  EXPECT_EQ(store.NEL, 1);
  EXPECT_EQ(store.NMAX, 8);
  EXPECT_EQ(store.NMULTI, 0);  // one body: no pairs
  // A line that begins like a number is the record, and 2.5 is no count of bodies.
  EXPECT_EQ(StopMessageOf([] { SizeDeck("*NEL\nnumber of bodies:\n2.5\n1\n*NNOD\n1 8\n*DIM\n2\n*MATERIAL\n"); }),
            "Deck line 3: expected an integer (number of bodies) under *NEL; '2.5' is not an integer");
}

TEST_F(DeckReader, LaterNnodRecordWinsAndTheOtherBodyHasNoNodes) {
  const std::string msg = StopMessageOf([] { SizeDeck("*NEL\n2\n*NNOD\n1 5\n1 7\n*DIM\n2\n*MATERIAL\n"); });
  EXPECT_EQ(store.NNOD(1), 7);
  EXPECT_EQ(store.NNOD(2), 0);
  EXPECT_EQ(msg, "*NNOD: body 2 has no nodes (node count 0)");
}

// ---------------------------------------------------------------- verbatim stop messages

TEST_F(DeckReader, StopMessagesVerbatim) {
  struct Case {
    const char* fixture;
    const char* message;
  };
  const Case cases[] = {
      {"stop_missing_nel.txt", " I can\"t find the NEL section"},
      {"stop_missing_nnod.txt", " I can\"t find the NNOD section"},
      {"stop_missing_dim.txt", "I can't find the DIM section"},
      {"stop_missing_material.txt", "I can't find the MATERIAL section"},
      {"stop_missing_node.txt", " I can\"t find the NODE section                 of the   1 Element"},
      // From the second body on the search starts inside the deck and meets its end.
      {"stop_missing_second_node.txt", "End of the deck after line 44: expected a line beginning *NODE (node list 2 of 2)"},
      {"stop_missing_ninternal.txt", " I can\"t find the NINTERNAL section"},
      {"stop_negative_mode.txt", " Non defined internal nodes                  number"},
      {"stop_no_interface_kind.txt", " Error in tension/compression"},
      {"stop_both_interface_kinds.txt", " Error in tension/compression"},
      {"stop_contact_sum_rule.txt", " Error at element numbers 1 - 2 of the *CONTACT section"},
      {"stop_multicontact.txt", "ERROR IN MULTICONTACT NODES"},
      {"stop_negative_stiffness.txt", " Negative Tangential Stiffnees for the  1 Material"},
      {"stop_unreadable_ninternal.txt",
       "Deck line 35: expected three integers (first body, last body, mode) under *NINTERNAL; 'two' is not an integer"},
  };
  for (const Case& c : cases) {
    ResetStore();
    const std::string deck = FixtureDeck(c.fixture);
    ASSERT_FALSE(deck.empty()) << c.fixture;
    EXPECT_EQ(StopMessageOf([&] { ReadWholeDeck(deck); }), c.message) << c.fixture;
  }
  ResetStore();
  EXPECT_EQ(StopMessageOf([] { ReadWholeDeck(""); }), " I can\"t find the NEL section");
}

TEST_F(DeckReader, NegativeStiffnessStopsBeforeStoringTheBody) {
  StopMessageOf([] { ReadWholeDeck(FixtureDeck("stop_negative_stiffness.txt")); });
  EXPECT_EQ(store.young(1), 0.0);
  EXPECT_EQ(store.poisson(1), 0.0);
}

// ---------------------------------------------------------------- rejected inputs

TEST_F(DeckReader, RejectedInputsNameTheSectionAndValue) {
  const std::string base = FixtureDeck("datasmall.txt");
  struct Case {
    const char* what;
    const char* find;
    const char* replace;
    const char* message;
  };
  const Case cases[] = {
      {"NEL zero", "*NEL\n2\n", "*NEL\n0\n", "*NEL, deck line 3: number of bodies 0 outside 1..100000"},
      {"NEL huge", "*NEL\n2\n", "*NEL\n2000000000\n", "*NEL, deck line 3: number of bodies 2000000000 outside 1..100000"},
      {"NNOD body", "1 4\n2 4\n", "1 4\n3 4\n", "*NNOD, deck line 6: body number 3 outside 1..2"},
      {"NNOD zero", "1 4\n2 4\n", "1 4\n2 0\n", "*NNOD: body 2 has no nodes (node count 0)"},
      {"NNOD negative", "1 4\n2 4\n", "1 -4\n2 4\n", "*NNOD: body 1 has no nodes (node count -4)"},
      {"NNOD huge", "1 4\n2 4\n", "1 4\n2 5000000\n", "*NNOD: body 2 has 5000000 nodes, more than 1000000"},
      {"model rows", "1 4\n2 4\n", "1 4\n2 1000000\n",
       "*NNOD: 2 bodies of up to 1000000 nodes exceed the limit of 2000000 node rows of the model arrays"},
      {"DIM 3", "*DIM\n2\n", "*DIM\n3\n", "*DIM, deck line 8: the cell model is plane, DIM must be 2, not 3"},
      {"NODE body", "*NODE\n2\n", "*NODE\n5\n", "*NODE, deck line 22: body number 5 outside 1..2"},
      {"node number high", "3 1.0 1.0\n1\n4 0.0 1.0\n1\n5 0.0 0.0\n", "3 1.0 1.0\n1\n6 0.0 1.0\n1\n5 0.0 0.0\n",
       "*NODE, deck line 17: node number 6 of body 1 outside 1..5"},
      {"node number zero", "1\n1 0.0 0.0\n", "1\n0 0.0 0.0\n", "*NODE, deck line 11: node number 0 of body 1 outside 1..5"},
      {"NINTERNAL body", "2 2 2\n", "2 3 2\n", "*NINTERNAL, deck line 35: body number 3 outside 1..2"},
      {"NINTERNAL body zero", "2 2 2\n", "0 2 2\n", "*NINTERNAL, deck line 35: body number 0 outside 1..2"},
      // A division count 0 right after the first record ends the list there.
      {"list ended after its first record", "1\n1 0.0 0.0\n1\n", "1\n1 0.0 0.0\n0\n",
       "*NODE, deck line 10: nodes 2 to 4 of body 1 are given by no record and generated by none: the list must "
       "define every node 1..4"},
      {"CONTACT body", "*CONTACT\n1 2\n", "*CONTACT\n1 4\n", "*CONTACT, deck line 39: body number 4 outside 1..2"},
      {"CONTACT same body", "*CONTACT\n1 2\n", "*CONTACT\n2 2\n",
       "*CONTACT, deck line 39: a contact line joins two different bodies, not body 2 with itself"},
      {"CONTACT node", "3 4 2 1\n", "3 4 2 6\n", "*CONTACT, deck line 40: node number 6 of body 2 outside 1..5"},
      {"CONTACT p = q", "3 4 2 1\n", "3 3 2 2\n",
       "*CONTACT, deck line 40: the contact line 3 3 2 2 needs two different end nodes on each body"},
      {"CONTACT too many pairs", "3 4 2 1\n", "1 5 5 1\n",
       "*CONTACT, deck line 40: more node pairs than the pair list holds (4)"},
      {"Poisson above 0.5", "2 0.5 3.0\n", "2 0.6 3.0\n", "*MATERIAL, deck line 44: Poisson ratio 0.6 of body 2 outside (-1, 0.5]"},
      {"Poisson -1", "2 0.5 3.0\n", "2 -1 3.0\n", "*MATERIAL, deck line 44: Poisson ratio -1 of body 2 outside (-1, 0.5]"},
      {"material missing", "2 0.5 3.0\n", "",
       "*MATERIAL: body 2 has no material record (body number, Poisson ratio, Young modulus)"},
  };
  for (const Case& c : cases) {
    std::string deck = base;
    const auto at = deck.find(c.find);
    ASSERT_NE(at, std::string::npos) << c.what;
    deck.replace(at, std::string(c.find).size(), c.replace);
    ResetStore();
    EXPECT_EQ(StopMessageOf([&] { ReadWholeDeck(deck); }), c.message) << c.what;
  }
}

TEST_F(DeckReader, InternalMeshCountsAreChecked) {
  const std::string body = RectangleNodes(1, 0, 0, 1, 1, 1, 1);
  const std::string mesh = "*INTERNAL MESH\n1\n";
  for (const char* count : {"-1", "1000001"}) {
    ResetStore();
    const std::string deck = OneBody(4, body, "1 1 4\n") + mesh + count + "\n";
    EXPECT_EQ(StopMessageOf([&] { ReadWholeDeck(deck); }),
              std::string("*INTERNAL MESH, deck line 27: internal point count ") + count +
                  " of body 1 outside 0..1000000");
  }
  ResetStore();
  EXPECT_EQ(StopMessageOf([&] { ReadWholeDeck(OneBody(4, body, "1 1 4\n") + "*INTERNAL MESH\n2\n5\n"); }),
            "*INTERNAL MESH, deck line 26: body number 2 outside 1..1");
  // Too many internal point rows in all: grids of 600000 points (1000 x 2400 divisions)
  // for each of 4 bodies.
  ResetStore();
  std::string four = DeckHeader({6800, 6800, 6800, 6800});
  for (int b = 1; b <= 4; ++b) four += RectangleNodes(b, 0, b, 1, b + 1, 1000, 2400);
  four += "*NINTERNAL\n1 4 1\n0 0 0\n*LAYERED\n" + PlainMaterials(4);
  EXPECT_EQ(StopMessageOf([&] { ReadWholeDeck(four); }),
            "*NINTERNAL: 600000 internal points for each of 4 bodies exceed the limit of 2000000 internal point rows");
}

TEST_F(DeckReader, NodeListMustDefineEveryNode) {
  // A list of two records: nodes 3 and 4 would stay at (0, 0), and the third and fourth
  // corner nodes at 0.
  const std::string deck = DeckHeader({4}) + "*NINTERNAL\n1 1 2\n0 0 0\n*LAYERED\n" + PlainMaterials(1) +
                           "*NODE\n1\n1 0 0\n1\n2 1 0\n0\n";
  EXPECT_EQ(StopMessageOf([&] { ReadWholeDeck(deck); }),
            "*NODE, deck line 14: nodes 3 to 4 of body 1 are given by no record and generated by none: the list "
            "must define every node 1..4");
  // A huge node count with a short list is refused as soon as the list is read.
  ResetStore();
  EXPECT_EQ(StopMessageOf([&] { ReadWholeDeck(OneBody(600000, RectangleNodes(1, 0, 0, 1, 1, 4, 4))); }),
            "*NODE, deck line 8: nodes 18 to 600000 of body 1 are given by no record and generated by none: the "
            "list must define every node 1..600000");
  // The record of node NNOD + 1 closes the contour on node 1.
  ResetStore();
  EXPECT_EQ(StopMessageOf([&] {
              ReadWholeDeck(OneBody(4, "*NODE\n1\n1 0 0\n1\n2 1 0\n1\n3 1 1\n1\n4 0 1\n1\n5 0 0.25\n0\n"));
            }),
            "*NODE, deck line 8: the record of node 5 of body 1 closes the contour and must repeat node 1 at "
            "(0, 0), not (0, 0.25)");
}

TEST_F(DeckReader, OpenDeckNeverCreatesAFile) {
  namespace fs = std::filesystem;
  ASSERT_FALSE(fs::exists("newdeck.txt"));
  std::string why;
  EXPECT_FALSE(OpenDeck("newdeck.txt", &why));
  EXPECT_EQ(why, "does not exist");
  EXPECT_FALSE(fs::exists("newdeck.txt"));
  // A directory, or a file in a missing directory, cannot be opened.
  EXPECT_FALSE(OpenDeck("result", &why));
  EXPECT_EQ(why, "is a folder, not a deck");
  EXPECT_FALSE(OpenDeck("no_such_dir/deck.txt", &why));
  EXPECT_EQ(why, "does not exist");
  // A device would be read without end (the link is only looked at, never opened).
  fs::create_symlink("/dev/zero", "datazero.txt");
  EXPECT_FALSE(OpenDeck("datazero.txt", &why));
  EXPECT_EQ(why, "is not a file, not a deck");
  // Nor is a deck read past the largest text a deck can hold.
  {
    const long long kept = deckLimits.maxDeckBytes;
    deckLimits.maxDeckBytes = 100;
    std::ofstream("datahuge.txt") << std::string(101, '\n');
    EXPECT_FALSE(OpenDeck("datahuge.txt", &why));
    EXPECT_EQ(why, "is larger than any deck (over 100 bytes)");
    std::ofstream("dataexact.txt") << std::string(100, '\n');
    EXPECT_TRUE(OpenDeck("dataexact.txt", &why));
    deckLimits.maxDeckBytes = kept;
  }
  // An empty deck has no sections.
  std::ofstream("dataempty.txt").flush();
  ASSERT_TRUE(OpenDeck("dataempty.txt"));
  EXPECT_EQ(StopMessageOf([] { SizingStepA(); }), " I can\"t find the NEL section");
  EXPECT_EQ(store.deckLines, 0);
  // An existing deck is read as it is.
  std::ofstream("datakept.txt") << "*NEL\n7\n";
  ASSERT_TRUE(OpenDeck("datakept.txt"));
  SizingStepA();
  EXPECT_EQ(store.NEL, 7);
  EXPECT_EQ(store.deckLines, 2);
  CloseDeck();
}

// ---------------------------------------------------------------- node lists

TEST_F(DeckReader, UnitSquareNodesAndCornerData) {
  const std::string console =
      ReadWholeDeck(OneBody(16, "*NODE\n1\n1 0 0\n4\n5 1 0\n4\n9 1 1\n4\n13 0 1\n4\n17 0 0\n0\n", "1 1 1\n"));
  // Nodes of the unit square at spacing 0.25, counter-clockwise from the origin.
  for (int k = 1; k <= 16; ++k) {
    double x, y;
    if (k <= 5) {
      x = 0.25 * (k - 1), y = 0;
    } else if (k <= 9) {
      x = 1, y = 0.25 * (k - 5);
    } else if (k <= 13) {
      x = 1 - 0.25 * (k - 9), y = 1;
    } else {
      x = 0, y = 1 - 0.25 * (k - 13);
    }
    EXPECT_DOUBLE_EQ(store.X(k, 1, 1), x) << k;
    EXPECT_DOUBLE_EQ(store.X(k, 2, 1), y) << k;
  }
  // Cyclic rows and segment ends.
  EXPECT_EQ(store.X(0, 2, 1), store.X(16, 2, 1));
  EXPECT_EQ(store.X(17, 1, 1), 0.0);
  EXPECT_EQ(store.X(17, 2, 1), 0.0);
  EXPECT_EQ(store.elemEnds(16, 2, 1, 1), 0.0);
  EXPECT_EQ(store.elemEnds(16, 1, 2, 1), 0.25);
  EXPECT_EQ(store.elemEnds(4, 2, 1, 1), 1.0);
  // Corner data from the second reading.
  EXPECT_EQ(store.keyNode(1, 1), 1);
  EXPECT_EQ(store.keyNode(2, 1), 5);
  EXPECT_EQ(store.keyNode(3, 1), 9);
  EXPECT_EQ(store.keyNode(4, 1), 13);
  EXPECT_EQ(store.keyDivisions(1, 1), 4);
  EXPECT_EQ(store.keyDivisions(2, 1), 4);
  EXPECT_GE(store.maxInternal, 4);
  EXPECT_EQ(store.XINT.extent(0), store.maxInternal);
  // Segment normals: the lower side points down, the right side right.
  EXPECT_EQ(store.elemNormal(1, 1, 1), 0.0);
  EXPECT_EQ(store.elemNormal(1, 2, 1), -1.0);
  EXPECT_EQ(store.elemNormal(5, 1, 1), 1.0);
  EXPECT_EQ(store.elemNormal(0, 1, 1), store.elemNormal(16, 1, 1));
  EXPECT_EQ(console,
            " Lettura nodi terminata\n dim = 2\n ntot[  1] =  16\n Lettura vincoli terminata\n");
}

TEST_F(DeckReader, DivisionCountDifferentFromNodeGapSetsTheStep) {
  // n = 2 for four steps: step (4 - 0) / 2 = 2, the generated nodes run past node 5.
  ReadWholeDeck(OneBodyNodesLast(8, "*NODE\n1\n1 0 0\n2\n5 4 0\n3\n8 1 3\n0\n"));
  EXPECT_EQ(store.X(2, 1, 1), 2.0);
  EXPECT_EQ(store.X(3, 1, 1), 4.0);
  EXPECT_EQ(store.X(4, 1, 1), 6.0);
  EXPECT_EQ(store.X(5, 1, 1), 4.0);
  // Then step (1 - 4, 3 - 0) / 3 from node 5; the cyclic row 0 copies node 8.
  EXPECT_EQ(store.X(6, 1, 1), 3.0);
  EXPECT_EQ(store.X(7, 2, 1), 2.0);
  EXPECT_EQ(store.X(0, 1, 1), 1.0);
  // n = 8: step 0.5, the generated nodes stop short.
  ResetStore();
  ReadWholeDeck(OneBodyNodesLast(8, "*NODE\n1\n1 0 0\n8\n5 4 2\n3\n8 1 3\n0\n"));
  EXPECT_EQ(store.X(2, 1, 1), 0.5);
  EXPECT_EQ(store.X(3, 1, 1), 1.0);
  EXPECT_EQ(store.X(4, 1, 1), 1.5);
  EXPECT_EQ(store.X(4, 2, 1), 0.75);
}

TEST_F(DeckReader, NodeListStoppingAfterItsFirstRecord) {
  // Nodes 1, 3 and 4 would stay at (0, 0).
  EXPECT_EQ(StopMessageOf([] { ReadWholeDeck(OneBodyNodesLast(4, "*NODE\n1\n2 3.5 -1\n0\n")); }),
            "*NODE, deck line 14: node 1 of body 1 is given by no record and generated by none: the list must "
            "define every node 1..4");
  EXPECT_EQ(store.X(2, 1, 1), 3.5);
  EXPECT_EQ(store.X(2, 2, 1), -1.0);
}

TEST_F(DeckReader, NodeListWithoutEndEndsAtTheNextKeyword) {
  // Body 1's list has neither its closing record nor its closing count: it ends at the
  // "*NODE" line of body 2, like a list at the end of the deck, and body 2's section is
  // read as its own (the values of a section are never taken for the one before).
  std::string deck = DeckHeader({4, 4}) +
                     "*NODE\n1\n1 0 0\n1\n2 1 0\n1\n3 1 1\n1\n4 0 1\n1\n"
                     "*NODE\n2\n1 0 1\n1\n2 1 1\n1\n3 1 2\n1\n4 0 2\n1\n5 0 1\n0\n"
                     "*NINTERNAL\n1 2 0\n0 0 0\n*LAYERED\n" +
                     PlainMaterials(2);
  ReadWholeDeck(deck);
  const double square[5][2] = {{0, 0}, {0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (int k = 1; k <= 4; ++k) {
    EXPECT_EQ(store.X(k, 1, 1), square[k][0]) << k;
    EXPECT_EQ(store.X(k, 2, 1), square[k][1]) << k;
    EXPECT_EQ(store.X(k, 1, 2), square[k][0]) << k;
    EXPECT_EQ(store.X(k, 2, 2), square[k][1] + 1.0) << k;
  }
  EXPECT_EQ(store.keyNode(4, 2), 4);
}

// ---------------------------------------------------------------- internal points

TEST_F(DeckReader, InternalModesRangesAndOverrides) {
  std::string deck = DeckHeader({4, 4, 4});
  for (int b = 1; b <= 3; ++b) deck += RectangleNodes(b, 0, b, 1, b + 1, 1, 1);
  deck += "*NINTERNAL\n1 3 2\n3 3 4\n2 1 1\n0 9 0\n*UNILATERAL\n" + PlainMaterials(3);
  ReadWholeDeck(deck);
  EXPECT_EQ(store.internalMode(1), 2);
  EXPECT_EQ(store.internalMode(2), 2);
  EXPECT_EQ(store.internalMode(3), 4);  // the later line overrides
  EXPECT_TRUE(store.unilateral);
  EXPECT_FALSE(store.layered);
  // Mode 4 without "*INTERNAL MESH": count 0, no message, capacity 1.
  EXPECT_EQ(store.internalMeshCount(3), 0);
  EXPECT_EQ(store.maxInternal, 1);
}

TEST_F(DeckReader, CapacityHoldsRingPointsButNoMeshPoints) {
  std::string deck = DeckHeader({4, 4, 4});
  for (int b = 1; b <= 3; ++b) deck += RectangleNodes(b, 0, b, 1, b + 1, 1, 1);
  deck += "*NINTERNAL\n1 1 3\n2 2 4\n3 3 4\n0 0 0\n*LAYERED\n*INTERNAL MESH\n3\n120\n*INTERNAL MESH\n2\n7\n" +
          PlainMaterials(3);
  ReadWholeDeck(deck);
  // Every body of mode 4 re-reads the first "*INTERNAL MESH" section. The deck gives no
  // coordinates for those points: they are never placed and take no room.
  EXPECT_EQ(store.internalMeshCount(3), 120);
  EXPECT_EQ(store.internalMeshCount(2), 0);
  EXPECT_EQ(store.maxInternal, 80);
  ResetStore();
  std::string ring = DeckHeader({4});
  ring += RectangleNodes(1, 0, 0, 1, 1, 1, 1) + "*NINTERNAL\n1 1 3\n0 0 0\n*LAYERED\n" + PlainMaterials(1);
  ReadWholeDeck(ring);
  EXPECT_EQ(store.maxInternal, 80);
}

TEST_F(DeckReader, CapacityHoldsAGridOneDivisionWide) {
  // D1 = 1, D2 = 6: (D1 D2) / 4 = 1, but the grid has D2 / 2 = 3 rows of one point.
  ReadWholeDeck(OneBody(14, RectangleNodes(1, 0, 0, 1, 6, 1, 6), "1 1 1\n"));
  EXPECT_EQ(store.keyDivisions(1, 1), 1);
  EXPECT_EQ(store.keyDivisions(2, 1), 6);
  EXPECT_EQ(store.maxInternal, 3);
}

// ---------------------------------------------------------------- materials

TEST_F(DeckReader, MaterialConstants) {
  std::string deck = DeckHeader({4, 4, 4});
  for (int b = 1; b <= 3; ++b) deck += RectangleNodes(b, 0, b, 1, b + 1, 1, 1);
  deck += "*NINTERNAL\n1 3 0\n0 0 0\n*LAYERED\n"
          "*MATERIAL\n3 0.3 7.0\nbody 1 follows\n1 0.25 2.5\n2 0.5 3\n";
  const std::string console = ReadWholeDeck(deck);
  // nu = 0.25, E = 2.5: G = 2.5 / 2.5 = 1, lambda = 2 (0.25) (1) / 0.5 = 1.
  EXPECT_DOUBLE_EQ(store.shear(1), 1.0);
  EXPECT_DOUBLE_EQ(store.lame(1), 1.0);
  EXPECT_DOUBLE_EQ(store.mu(1), 1.0);
  EXPECT_DOUBLE_EQ(store.muStar(1), 1.0);
  EXPECT_EQ(store.stressRatio(1), 0.0);
  // nu = 0.5, E = 3: G = 1, lambda = 0 and the incompressibility line.
  EXPECT_DOUBLE_EQ(store.shear(2), 1.0);
  EXPECT_EQ(store.lame(2), 0.0);
  EXPECT_NE(console.find(" Incompressible  2 Material\n"), std::string::npos);
  // nu = 0.3, E = 7: G = 7 / 2.6, lambda = 0.6 G / 0.4.
  EXPECT_DOUBLE_EQ(store.shear(3), 7.0 / 2.6);
  EXPECT_DOUBLE_EQ(store.lame(3), 1.5 * 7.0 / 2.6);
  EXPECT_EQ(store.young(3), 7.0);
  EXPECT_EQ(store.poisson(3), 0.3);
}

TEST_F(DeckReader, MaterialRecordOfBodyZeroEndsTheSection) {
  std::string deck = DeckHeader({4, 4});
  for (int b = 1; b <= 2; ++b) deck += RectangleNodes(b, 0, b, 1, b + 1, 1, 1);
  deck += "*NINTERNAL\n1 2 0\n0 0 0\n*LAYERED\n*MATERIAL\n1 0.25 2.5\n0 0.3 1\n2 0.3 1\n";
  EXPECT_EQ(StopMessageOf([&] { ReadWholeDeck(deck); }),
            "*MATERIAL: body 2 has no material record (body number, Poisson ratio, Young modulus)");
  EXPECT_DOUBLE_EQ(store.shear(1), 1.0);
  EXPECT_EQ(store.young(2), 0.0);
}

// ---------------------------------------------------------------- example decks

TEST_F(DeckReader, ExampleDecksRead) {
  struct Case {
    const char* name;
    int nel;
    int groups;
  };
  for (const Case& c : {Case{"datalayers.txt", 3, 10}, Case{"datatwo.txt", 2, 5}, Case{"dataone.txt", 1, 0}}) {
    ResetStore();
    const std::string text = testing::ReadTextFile(testing::SourcePath(std::string("examples/") + c.name));
    ReadWholeDeck(text, c.name);
    EXPECT_EQ(store.NEL, c.nel) << c.name;
    EXPECT_TRUE(store.layered) << c.name;
    for (int b = 1; b <= c.nel; ++b) {
      EXPECT_EQ(store.NNOD(b), 16) << c.name;
      EXPECT_EQ(store.keyNode(1, b), 1) << c.name;
      EXPECT_EQ(store.keyNode(4, b), 13) << c.name;
      EXPECT_GT(store.young(b), 0.0) << c.name;
    }
    if (c.nel > 1) {
      EXPECT_EQ(store.NMULTI, c.groups) << c.name;
      EXPECT_EQ(store.MAXMULTI, 2) << c.name;
    }
  }
}

}  // namespace
}  // namespace bemhom
