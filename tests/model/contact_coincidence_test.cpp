// The two nodes of every contact pair must be one point: a contact line whose ranges
// satisfy the sum rule but name the wrong nodes is refused with the offending pair.
#include <gtest/gtest.h>

#include "model/deck_test_util.hpp"

namespace bemhom::testing {
namespace {

// Two unit squares stacked, four divisions per side: body 1's upper side (nodes 9 to
// 13, right to left) lies on body 2's lower side (nodes 1 to 5, left to right).
std::string TwoSquares(const std::string& contactLine) {
  return DeckHeader({16, 16}) + RectangleNodes(1, 0, 0, 1, 1, 4, 4) + RectangleNodes(2, 0, 1, 1, 2, 4, 4) +
         "*NINTERNAL\n1 2 0\n0 0 0\n*LAYERED\n*CONTACT\n1 2\n" + contactLine + "\n0 0 0 0\n" + PlainMaterials(2);
}

TEST(ContactCoincidence, MatchingLinesAreAccepted) {
  ScratchDir dir;
  for (const char* line : {"9 13 5 1", "13 9 1 5", "10 12 4 2"}) {
    SCOPED_TRACE(line);
    EXPECT_NO_THROW(ReadWholeDeck(TwoSquares(line)));
  }
}

TEST(ContactCoincidence, ShiftedLineIsRefusedNamingThePair) {
  ScratchDir dir;
  // 9 + 4 = 12 + 1: the sum rule holds, but the second range is shifted by one node, so
  // node 9 of body 1 at (1, 1) meets node 4 of body 2 at (0.75, 1). The contact line is
  // line 38 of the deck: 7 lines of counts, 12 for each node list, 4 for the internal
  // points and the interface kind, 2 for the keyword and the bodies.
  const std::string message = StopMessageOf([] { ReadWholeDeck(TwoSquares("9 12 4 1")); });
  EXPECT_EQ(message, "*CONTACT, deck line 38: node 9 of body 1 at (1, 1) does not lie on node 4 of body 2 at (0.75, 1)");
}

}  // namespace
}  // namespace bemhom::testing
