#include "studies/common/layered_cell_deck.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "model/deck_reader.hpp"

namespace bemhom {
namespace {

LayeredCell ThreeLayers(double E1, double nu1, double h1, double E2, double nu2, double h2,
                        double E3, double nu3, double h3) {
  LayeredCell c;
  c.layers = {{h1, E1, nu1, 4}, {h2, E2, nu2, 4}, {h3, E3, nu3, 4}};
  return c;
}

// Identical layers: the laminate is the homogeneous plane-strain material,
// A1111 = A2222 = lambda + 2G, A1122 = lambda, A1212 = G.
TEST(ExactLaminate, IdenticalLayersGiveTheHomogeneousMaterial) {
  const double E = 2.5, nu = 0.25;  // G = 1, lambda = 1
  const auto k = ExactLaminateConstants(ThreeLayers(E, nu, 0.2, E, nu, 0.5, E, nu, 0.3));
  EXPECT_NEAR(k.A1111H, 3.0, 1e-14);
  EXPECT_NEAR(k.A2222H, 3.0, 1e-14);
  EXPECT_NEAR(k.A1122H, 1.0, 1e-14);
  EXPECT_NEAR(k.A2211H, 1.0, 1e-14);
  EXPECT_NEAR(k.A1212H, 1.0, 1e-14);
  // Plane-strain engineering constants of the same: D = 9 - 1 = 8.
  EXPECT_NEAR(k.E11, 8.0 / 3.0, 1e-14);
  EXPECT_NEAR(k.E22, 8.0 / 3.0, 1e-14);
  EXPECT_NEAR(k.v12, 1.0 / 3.0, 1e-14);
  EXPECT_NEAR(k.G12, 1.0, 1e-14);
}

// Two layers worked by hand: layer 1 with G = 1, lambda = 1 (E = 2.5, nu = 0.25, M = 3),
// layer 2 with G = 2, lambda = 0 (E = 4, nu = 0), M = 4; thicknesses 1 and 1, H = 2.
// A2222 = 2 / (1/3 + 1/4) = 24/7; s = (1/3) / (7/12) = 4/7;
// A1111 = (c1 + c2 + s a1) / 2 with c1 = 2/(0.75) = 8/3, c2 = 4, a1 = 1/3:
//       = (8/3 + 4 + 4/21) / 2 = (56/21 + 84/21 + 4/21) / 2 = 144/42 = 24/7;
// A1212 = 2 / (1 + 1/2) = 4/3.
TEST(ExactLaminate, TwoLayersByHand) {
  LayeredCell c;
  c.layers = {{1.0, 2.5, 0.25, 4}, {1.0, 4.0, 0.0, 4}};
  const auto k = ExactLaminateConstants(c);
  EXPECT_NEAR(k.A2222H, 24.0 / 7.0, 1e-14);
  EXPECT_NEAR(k.A1122H, 4.0 / 7.0, 1e-14);
  EXPECT_NEAR(k.A1111H, 24.0 / 7.0, 1e-14);
  EXPECT_NEAR(k.A1212H, 4.0 / 3.0, 1e-14);
}

// An incompressible middle layer between two equal compressible ones: the laminate
// formulas stay finite (the layer only transmits its normal traction).
TEST(ExactLaminate, IncompressibleMiddleLayerStaysFinite) {
  const auto k = ExactLaminateConstants(ThreeLayers(2.5, 0.25, 1.0, 3.0, 0.5, 1.0, 2.5, 0.25, 1.0));
  // Outer layers G = 1, lambda = 1, M = 3; middle G = 1, a = 1, b = 0, c = 4.
  // sum h b = 2/3 -> A2222 = 3 / (2/3) = 4.5; s = (1/3 + 1 + 1/3) / (2/3) = 2.5;
  // A1111 = (8/3 + 4 + 8/3 + 2.5 * 5/3) / 3 = (28/3 + 25/6) / 3 = 81/18 = 4.5.
  EXPECT_NEAR(k.A2222H, 4.5, 1e-13);
  EXPECT_NEAR(k.A1122H, 2.5, 1e-13);
  EXPECT_NEAR(k.A1111H, 4.5, 1e-13);
  EXPECT_NEAR(k.A1212H, 1.0, 1e-13);
}

TEST(LayeredCellDeck, RejectsInvalidCells) {
  struct Case {
    LayeredCell cell;
    const char* fragment;
  };
  LayeredCell ok = ThreeLayers(1, 0.3, 1, 1, 0.3, 1, 1, 0.3, 1);
  EXPECT_EQ(CheckLayeredCell(ok), "");
  LayeredCell c1 = ok;
  c1.width = 0;
  LayeredCell c2 = ok;
  c2.layers[1].young = -1;
  LayeredCell c3 = ok;
  c3.layers[2].poisson = 0.6;
  LayeredCell c4 = ok;
  c4.layers[0].divisions = 0;
  LayeredCell c5 = ok;
  c5.widthDivisions = 0;
  // Layers that all keep their area: no field meets a load case that changes the cell's.
  LayeredCell c6 = ThreeLayers(1, 0.5, 1, 1, 0.5, 1, 1, 0.5, 1);
  const Case cases[] = {{c1, "width"}, {c2, "layer 2: the Young"}, {c3, "layer 3: the Poisson"},
                        {c4, "layer 1: the divisions"}, {c5, "along the width"},
                        {c6, "every layer is incompressible"}};
  for (const auto& c : cases) {
    EXPECT_NE(CheckLayeredCell(c.cell).find(c.fragment), std::string::npos) << c.fragment;
    EXPECT_THROW(LayeredCellDeck(c.cell), std::invalid_argument);
  }
  // One incompressible layer among others, or free side parts that can bulge, are cells.
  LayeredCell oneIncompressible = ok;
  oneIncompressible.layers[1].poisson = 0.5;
  EXPECT_EQ(CheckLayeredCell(oneIncompressible), "");
  LayeredCell freeSides = c6;
  freeSides.unilateral = true;
  EXPECT_EQ(CheckLayeredCell(freeSides), "");
}

// A cell whose deck the reader would refuse for its size is refused before its deck is
// made (a graded one of a million divisions takes gigabytes): at the reader's limits,
// here lowered, with the node counts the deck's bodies get.
TEST(LayeredCellDeck, RejectsCellsBeyondTheReadersLimits) {
  const DeckLimits saved = deckLimits;
  deckLimits.maxNodesPerBody = 100;
  deckLimits.maxNodeRows = 250;
  struct Case {
    int layers;
    int nx;
    bool accepted;
  };
  const Case cases[] = {{1, 46, true}, {1, 47, false}, {2, 46, true}, {3, 46, false}, {3, 36, true}};
  for (const Case& c : cases) {
    LayeredCell cell;
    cell.layers.assign(static_cast<std::size_t>(c.layers), Layer{1.0, 1.0, 0.3, 4});
    cell.widthDivisions = c.nx;
    cell.grade = 2.0;
    int most = 0;
    for (int n : NodesPerBody(cell)) most = std::max(most, n);
    const bool fits = most <= deckLimits.maxNodesPerBody && c.layers * (most + 2) <= deckLimits.maxNodeRows;
    ASSERT_EQ(fits, c.accepted) << c.layers << " x " << c.nx;  // the table itself
    const std::string why = CheckLayeredCell(cell);
    if (c.accepted) {
      EXPECT_EQ(why, "") << c.layers << " x " << c.nx;
    } else {
      EXPECT_NE(why.find("more than bemhom reads"), std::string::npos) << c.layers << " x " << c.nx << ": " << why;
      EXPECT_THROW(LayeredCellDeck(cell), std::invalid_argument);
    }
  }
  deckLimits = saved;
}

}  // namespace
}  // namespace bemhom
