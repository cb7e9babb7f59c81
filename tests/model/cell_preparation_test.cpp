// Cell preparation: corner nodes, side lists with the tolerance and the interface kind,
// cell area, internal-result arrays and the internal points of modes 1, 2 and 3 (only
// those inside their body kept).
#include "model/cell_preparation.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "common/console.hpp"

#include "model/deck_test_util.hpp"
#include "model/model_store.hpp"

namespace bemhom {
namespace {

using testing::DeckHeader;
using testing::PlainMaterials;
using testing::ReadWholeDeck;
using testing::RectangleNodes;
using testing::ScratchDir;

class CellPreparation : public ::testing::Test {
 protected:
  void SetUp() override { ResetStore(); }
  void TearDown() override { ResetStore(); }
  void Prepare(const std::string& deck) {
    ReadWholeDeck(deck);
    PrepareCell();
    CreateInternalResultArrays();
    GenerateInternalPoints();
  }
  ScratchDir dir_;
};

std::vector<std::pair<int, int>> Side(int s) {
  std::vector<std::pair<int, int>> v;
  for (int j = 1; j <= store.sideCount[s]; ++j) v.emplace_back(store.sideNodes(j, 1, s), store.sideNodes(j, 2, s));
  return v;
}

std::string LayersDeck(const char* kind) {
  std::string deck = testing::ReadTextFile(testing::SourcePath("examples/datalayers.txt"));
  const auto at = deck.find("*LAYERED\n");
  deck.replace(at, 9, std::string(kind) + "\n");
  return deck;
}

TEST_F(CellPreparation, ThreeLayerCellCornersSidesAndArea) {
  Prepare(LayersDeck("*LAYERED"));
  // Cell 1.5 x 1.5: lower corners on body 1, upper corners on body 3.
  EXPECT_EQ(store.cornerLL.node, 1);
  EXPECT_EQ(store.cornerLL.body, 1);
  EXPECT_EQ(store.cornerLR.node, 5);
  EXPECT_EQ(store.cornerLR.body, 1);
  EXPECT_EQ(store.cornerUR.node, 9);
  EXPECT_EQ(store.cornerUR.body, 3);
  EXPECT_EQ(store.cornerUL.node, 13);
  EXPECT_EQ(store.cornerUL.body, 3);
  EXPECT_DOUBLE_EQ(store.cellArea, 2.25);
  // Five nodes on each horizontal side, five per body on each vertical side.
  EXPECT_EQ(Side(1), (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}));
  EXPECT_EQ(Side(3), (std::vector<std::pair<int, int>>{{9, 3}, {10, 3}, {11, 3}, {12, 3}, {13, 3}}));
  EXPECT_EQ(store.sideCount[2], 15);
  ASSERT_EQ(store.sideCount[4], 15);
  // Left side, in body and node order: nodes 1, 13, 14, 15, 16 of every body.
  const std::vector<std::pair<int, int>> left = Side(4);
  EXPECT_EQ(left[0], std::make_pair(1, 1));
  EXPECT_EQ(left[1], std::make_pair(13, 1));
  EXPECT_EQ(left[5], std::make_pair(1, 2));
  EXPECT_EQ(left[14], std::make_pair(16, 3));
  EXPECT_EQ(store.sideNodes.extent(0), 15);
}

TEST_F(CellPreparation, UnilateralInterfaceDropsBodyOneRightAndBodyThreeLeft) {
  Prepare(LayersDeck("*UNILATERAL"));
  EXPECT_EQ(store.sideCount[2], 10);
  EXPECT_EQ(store.sideCount[4], 10);
  for (const auto& [node, body] : Side(2)) EXPECT_NE(body, 1) << node;
  for (const auto& [node, body] : Side(4)) EXPECT_NE(body, 3) << node;
  // The corners are still found on all bodies, and the horizontal sides are whole.
  EXPECT_EQ(store.cornerLR.body, 1);
  EXPECT_EQ(store.sideCount[1], 5);
  EXPECT_EQ(store.sideCount[3], 5);
}

TEST_F(CellPreparation, SideToleranceAndUnevenLowestNodes) {
  // Node 2 lies 1e-6 above the bottom (on it, inclusive), node 5 1.1e-6 above the top
  // (off it); node 3 of a second run is lower than the lower-left corner.
  const std::string nodes =
      "*NODE\n1\n1 0 0\n1\n2 0.5 1e-6\n1\n3 1 0\n1\n4 1 1\n1\n5 0.5 1.0000011\n1\n6 0 1\n1\n7 0 0\n0\n";
  Prepare(DeckHeader({6}) + nodes + "*NINTERNAL\n1 1 0\n0 0 0\n*LAYERED\n" + PlainMaterials(1));
  EXPECT_EQ(store.cornerUR.node, 4);
  EXPECT_EQ(Side(1), (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {3, 1}}));
  EXPECT_EQ(Side(3), (std::vector<std::pair<int, int>>{{4, 1}, {6, 1}}));
  ResetStore();
  const std::string uneven = "*NODE\n1\n1 0 0\n1\n2 2 -1\n1\n3 2 3\n1\n4 0 3\n1\n5 0 0\n0\n";
  Prepare(DeckHeader({4}) + uneven + "*NINTERNAL\n1 1 0\n0 0 0\n*LAYERED\n" + PlainMaterials(1));
  EXPECT_EQ(store.cornerLL.node, 1);
  EXPECT_EQ(store.cornerLR.node, 2);
  EXPECT_EQ(Side(1), (std::vector<std::pair<int, int>>{{1, 1}}));
  // H = 3 - (-1), W = 2 - 0.
  EXPECT_DOUBLE_EQ(store.cellArea, 8.0);
}

TEST_F(CellPreparation, LaterTyingNodeBecomesTheCorner) {
  std::string deck = DeckHeader({4, 4}) + RectangleNodes(1, 0, 0, 1, 1, 1, 1) + RectangleNodes(2, 0, 0, 1, 1, 1, 1) +
                     "*NINTERNAL\n1 2 0\n0 0 0\n*LAYERED\n" + PlainMaterials(2);
  Prepare(deck);
  EXPECT_EQ(store.cornerLL.body, 2);
  EXPECT_EQ(store.cornerLL.node, 1);
  EXPECT_EQ(store.cornerUR.body, 2);
  EXPECT_EQ(store.cornerUR.node, 3);
}

TEST_F(CellPreparation, GridAndCentralPointsOfTheUnitSquare) {
  std::string deck = DeckHeader({16, 16}) + RectangleNodes(1, 0, 0, 1, 1, 4, 4) + RectangleNodes(2, 0, 1, 1, 2, 4, 4) +
                     "*NINTERNAL\n1 1 1\n2 2 2\n0 0 0\n*LAYERED\n*CONTACT\n1 2\n9 13 5 1\n0 0 0 0\n" +
                     PlainMaterials(2);
  Prepare(deck);
  ASSERT_GE(store.maxInternal, 4);
  const double expected[4][2] = {{0.25, 0.25}, {0.75, 0.25}, {0.25, 0.75}, {0.75, 0.75}};
  for (int p = 1; p <= 4; ++p) {
    EXPECT_DOUBLE_EQ(store.XINT(p, 1, 1), expected[p - 1][0]) << p;
    EXPECT_DOUBLE_EQ(store.XINT(p, 2, 1), expected[p - 1][1]) << p;
  }
  EXPECT_DOUBLE_EQ(store.XINT(1, 1, 2), 0.5);
  EXPECT_DOUBLE_EQ(store.XINT(1, 2, 2), 1.5);
  EXPECT_EQ(store.XINT(2, 1, 2), 0.0);
  // Result arrays: maxInternal points per body, zero.
  EXPECT_EQ(store.UINT.extent(0), store.maxInternal);
  EXPECT_EQ(store.GRADINT.size(), static_cast<std::size_t>(store.maxInternal) * 2 * 2 * 2);
  EXPECT_EQ(store.SINT.size(), static_cast<std::size_t>(store.maxInternal) * 2 * 2 * 2);
  EXPECT_EQ(store.PINT.size(), static_cast<std::size_t>(store.maxInternal) * 2);
  // Regenerated from X in every cycle.
  for (int i = 0; i <= 17; ++i) store.X(i, 1, 2) += 1.0;
  GenerateInternalPoints();
  EXPECT_DOUBLE_EQ(store.XINT(1, 1, 2), 1.5);
  EXPECT_DOUBLE_EQ(store.XINT(4, 2, 1), 0.75);
}

TEST_F(CellPreparation, GridTwoDivisionsWideHasOnePointPerRow) {
  // K1 (0,0), K2 (2,0), K3 (2,4), K4 (0,4), D1 = 2, D2 = 4: P1 = (1,0), Q1 = (1,4);
  // rows at t = 1/4 and 3/4 hold their left ends (1,1) and (1,3).
  Prepare(DeckHeader({12}) + RectangleNodes(1, 0, 0, 2, 4, 2, 4) + "*NINTERNAL\n1 1 1\n0 0 0\n*LAYERED\n" +
          PlainMaterials(1));
  EXPECT_EQ(store.maxInternal, 2);
  EXPECT_DOUBLE_EQ(store.XINT(1, 1, 1), 1.0);
  EXPECT_DOUBLE_EQ(store.XINT(1, 2, 1), 1.0);
  EXPECT_DOUBLE_EQ(store.XINT(2, 1, 1), 1.0);
  EXPECT_DOUBLE_EQ(store.XINT(2, 2, 1), 3.0);
}

TEST_F(CellPreparation, GridOneDivisionWideLiesOnTheBoundaryAndIsLeftOut) {
  // D1 = 1, D2 = 6: three rows of one point, at the left ends P1 + t (Q1 - P1) with
  // P1 = K2 = (1, 0) and Q1 = K3 = (1, 6): (1, 1), (1, 3), (1, 5), all on the right side.
  Prepare(DeckHeader({14}) + RectangleNodes(1, 0, 0, 1, 6, 1, 6) + "*NINTERNAL\n1 1 1\n0 0 0\n*LAYERED\n" +
          PlainMaterials(1));
  ASSERT_EQ(store.maxInternal, 3);
  const std::vector<InternalPoint> placed = PlacedInternalPoints(1);
  ASSERT_EQ(placed.size(), 3u);
  for (int p = 1; p <= 3; ++p) {
    EXPECT_DOUBLE_EQ(placed[p - 1].x, 1.0);
    EXPECT_DOUBLE_EQ(placed[p - 1].y, 2.0 * p - 1.0);
  }
  // No field is computed or written on the boundary; the console says so once.
  EXPECT_EQ(store.internalCount(1), 0);
  EXPECT_EQ(InternalPointCount(1), 0);
  ConsoleCaptureBegin();
  ReportInternalPoints();
  EXPECT_EQ(ConsoleCaptureEnd(),
            " Internal points of body 1: 3 of the 3 points of mode 1 lie on or outside the boundary of the body and "
            "are left out\n");
}

TEST_F(CellPreparation, OddDivisionCountsPlaceOnlyPointsInside) {
  // D1 = 3, D2 = 3: one row (t = 1/3) of one point, P1 + t (Q1 - P1) = (1, 1) in the
  // square [0, 3]^2; the count is that one point, not (3 x 3) / 4 = 2 with a second one
  // left at (0, 0).
  Prepare(DeckHeader({12}) + RectangleNodes(1, 0, 0, 3, 3, 3, 3) + "*NINTERNAL\n1 1 1\n0 0 0\n*LAYERED\n" +
          PlainMaterials(1));
  EXPECT_EQ(store.internalCount(1), 1);
  EXPECT_DOUBLE_EQ(store.XINT(1, 1, 1), 1.0);
  EXPECT_DOUBLE_EQ(store.XINT(1, 2, 1), 1.0);
  ConsoleCaptureBegin();
  ReportInternalPoints();
  EXPECT_EQ(ConsoleCaptureEnd(), "");
}

TEST_F(CellPreparation, RingsAroundTheBoxOfModeThree) {
  // Body 1 = [0,1]^2 and body 2 = [2,3] x [5,6], both of mode 3: the box grows from the
  // origin to [0,3] x [0,6]. Ring k: a = -3k, b = 3 + 3k, c = -3k, d = 6 + 3k.
  Prepare(DeckHeader({4, 4}) + RectangleNodes(1, 0, 0, 1, 1, 1, 1) + RectangleNodes(2, 2, 5, 3, 6, 1, 1) +
          "*NINTERNAL\n1 2 3\n0 0 0\n*LAYERED\n" + PlainMaterials(2));
  ASSERT_EQ(store.maxInternal, 80);
  const std::vector<InternalPoint> placed = PlacedInternalPoints(1);
  ASSERT_EQ(placed.size(), 80u);
  auto at = [&](int p) { return std::make_pair(placed[p - 1].x, placed[p - 1].y); };
  // Ring 1: a = -3, b = 6, c = -3, d = 9, hx = 2.25, hy = 3.
  EXPECT_EQ(at(1), std::make_pair(-3.0, -3.0));
  EXPECT_EQ(at(2), std::make_pair(-0.75, -3.0));
  EXPECT_EQ(at(5), std::make_pair(6.0, -3.0));
  EXPECT_EQ(at(6), std::make_pair(6.0, 0.0));
  EXPECT_EQ(at(8), std::make_pair(6.0, 6.0));
  EXPECT_EQ(at(9), std::make_pair(6.0, 9.0));
  EXPECT_EQ(at(13), std::make_pair(-3.0, 9.0));
  EXPECT_EQ(at(14), std::make_pair(-3.0, 6.0));
  EXPECT_EQ(at(16), std::make_pair(-3.0, 0.0));
  // Ring 5: a = -15, b = 18, c = -15, d = 21, hx = 8.25, hy = 9.
  EXPECT_EQ(at(65), std::make_pair(-15.0, -15.0));
  EXPECT_EQ(at(66), std::make_pair(-6.75, -15.0));
  EXPECT_EQ(at(80), std::make_pair(-15.0, -6.0));
  // Body 2 gets no points.
  EXPECT_TRUE(PlacedInternalPoints(2).empty());
  // Every ring point lies outside body 1: none is kept, and the console says so.
  EXPECT_EQ(store.internalCount(1), 0);
  EXPECT_EQ(store.internalCount(2), 0);
  ConsoleCaptureBegin();
  ReportInternalPoints();
  EXPECT_EQ(ConsoleCaptureEnd(),
            " Internal points of body 1: 80 of the 80 points of mode 3 lie on or outside the boundary of the body "
            "and are left out\n");
}

}  // namespace
}  // namespace bemhom
