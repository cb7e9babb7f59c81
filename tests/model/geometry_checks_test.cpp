// The checks of the cell geometry: every deck bemhom-cell writes passes (graded towards
// singular points, unilateral, many layers, thin layers, wide cells), and the tolerance
// is relative to the cell size: coordinates equal to within 1e-11 of it count as equal,
// a layer or an element 1e-9 of it is a layer or an element, a node 1e-8 off its side is
// refused. The refusals themselves are tabled in tests/driver/refused_decks_test.cpp.
#include "model/geometry_checks.hpp"

#include <gtest/gtest.h>

#include <string>

#include "model/deck_test_util.hpp"
#include "studies/common/layered_cell_deck.hpp"
#include "model/model_store.hpp"

namespace bemhom {
namespace {

using testing::DeckHeader;
using testing::Num;
using testing::PlainMaterials;
using testing::ReadWholeDeck;
using testing::ScratchDir;
using testing::StopMessageOf;

class GeometryChecks : public ::testing::Test {
 protected:
  void SetUp() override { ResetStore(); }
  void TearDown() override { ResetStore(); }
  ScratchDir dir_;
};

LayeredCell Cell(int layers, double thickness) {
  LayeredCell c;
  c.widthDivisions = 8;
  for (int k = 0; k < layers; ++k) c.layers.push_back({thickness, 1.0 + k, 0.3, 4});
  return c;
}

TEST_F(GeometryChecks, EveryGeneratedCellPasses) {
  struct Case {
    const char* what;
    LayeredCell cell;
  };
  std::vector<Case> cases;
  cases.push_back({"three layers", Cell(3, 1.0 / 3.0)});
  LayeredCell graded = Cell(3, 1.0 / 3.0);
  graded.grade = 1e9;  // the smallest elements are about 1e-9 of the cell size
  cases.push_back({"graded 1e9", graded});
  LayeredCell unilateral = Cell(3, 1.0 / 3.0);
  unilateral.unilateral = true;
  unilateral.grade = 30;
  cases.push_back({"unilateral graded", unilateral});
  cases.push_back({"ten layers", Cell(10, 0.1)});
  cases.push_back({"four layers", Cell(4, 0.25)});
  cases.push_back({"one layer", Cell(1, 1.0)});
  LayeredCell thin = Cell(3, 0.5);
  thin.layers[1].thickness = 1e-9;
  cases.push_back({"middle layer 1e-9 thick", thin});
  LayeredCell wide = Cell(3, 0.005);
  wide.width = 100.0;
  wide.widthDivisions = 4;
  cases.push_back({"100 wide, layers 0.005 thick", wide});
  for (const Case& c : cases) {
    ResetStore();
    ReadWholeDeck(LayeredCellDeck(c.cell));
    EXPECT_NO_THROW(CheckCellGeometry()) << c.what;
  }
}

// A square of side `a` at (x0, 0), corners first, whose node 3 (on the lower side,
// between the corners 1 and 5) lies `offset` above the side, and whose node 2 lies
// `step` from node 1 (both given after the corners, as in a graded deck).
std::string Square(double offset, double step, double x0 = 0.0, double a = 1.0) {
  const std::string l = Num(x0), r = Num(x0 + a), t = Num(a);
  return DeckHeader({16}) + "*NODE\n1\n1 " + l + " 0\n4\n5 " + r + " 0\n4\n9 " + r + " " + t + "\n4\n13 " + l +
         " " + t + "\n4\n17 " + l + " 0\n1\n2 " + Num(x0 + step) + " 0\n1\n3 " + Num(x0 + a / 2) + " " +
         Num(offset) + "\n0\n*NINTERNAL\n1 1 0\n0 0 0\n*LAYERED\n" + PlainMaterials(1);
}

TEST_F(GeometryChecks, ToleranceIsRelativeToTheCellSize) {
  // Within 1e-11 of the cell size: on the side.
  ReadWholeDeck(Square(5e-12, 0.25));
  EXPECT_NO_THROW(CheckCellGeometry());
  // 1e-8 off the side: refused, naming the node and its side.
  ResetStore();
  ReadWholeDeck(Square(1e-8, 0.25));
  EXPECT_EQ(StopMessageOf([] { CheckCellGeometry(); }),
            "Body 1 is not a rectangle with sides parallel to the axes listed counter-clockwise from its lower-left "
            "corner: node 3 at (0.5, 1e-08) is not on its lower side, x2 = 0 from node 1 to node 5");
  // An element 1e-9 long is an element; 1e-14 long is none.
  ResetStore();
  ReadWholeDeck(Square(0.0, 1e-9));
  EXPECT_NO_THROW(CheckCellGeometry());
  ResetStore();
  ReadWholeDeck(Square(0.0, 1e-14));
  EXPECT_EQ(StopMessageOf([] { CheckCellGeometry(); }),
            "Body 1: segment 1 from node 1 at (0, 0) to node 2 at (1e-14, 0) is shorter than 1e-13 of the cell size");
  // The tolerance scales with the cell: the same offsets in a cell a thousandth as large,
  // and an element 0.25 long in a cell far from the origin.
  ResetStore();
  ReadWholeDeck(Square(5e-15, 0.25e-3, 0.0, 1e-3));
  EXPECT_NO_THROW(CheckCellGeometry());
  ResetStore();
  ReadWholeDeck(Square(1e-11, 0.25e-3, 0.0, 1e-3));
  EXPECT_NE(StopMessageOf([] { CheckCellGeometry(); }).find("node 3 at (0.0005, 1e-11) is not on its lower side"),
            std::string::npos);
  ResetStore();
  ReadWholeDeck(Square(0.0, 0.25, 1e9));
  EXPECT_NO_THROW(CheckCellGeometry());
  // A layer 5e-12 of the cell thick is no layer.
  ResetStore();
  LayeredCell thin = Cell(3, 0.5);
  thin.layers[1].thickness = 5e-12;
  ReadWholeDeck(LayeredCellDeck(thin));
  const std::string message = StopMessageOf([] { CheckCellGeometry(); });
  EXPECT_EQ(message.rfind("Body 2 is not a rectangle", 0), 0u) << message;
  EXPECT_NE(message.find("give it no height"), std::string::npos) << message;
}

TEST_F(GeometryChecks, ColumnsAndTJunctionsThatTileTheCellPass) {
  // Body 1 at the bottom, bodies 2 and 3 side by side on top of it: the junction of 2 and
  // 3 is node 11 of body 1, a point of three bodies; all interior segments are bonded.
  std::string deck = DeckHeader({16, 8, 8});
  deck += testing::RectangleNodes(1, 0, 0, 1, 0.5, 4, 4);
  deck += testing::RectangleNodes(2, 0, 0.5, 0.5, 1, 2, 2);
  deck += testing::RectangleNodes(3, 0.5, 0.5, 1, 1, 2, 2);
  deck += "*NINTERNAL\n1 3 0\n0 0 0\n*LAYERED\n";
  deck += "*CONTACT\n1 2\n11 13 3 1\n0 0 0 0\n*CONTACT\n1 3\n9 11 3 1\n0 0 0 0\n";
  deck += "*CONTACT\n2 3\n3 5 1 7\n0 0 0 0\n" + PlainMaterials(3);
  ReadWholeDeck(deck);
  EXPECT_NO_THROW(CheckCellGeometry());
}

}  // namespace
}  // namespace bemhom
