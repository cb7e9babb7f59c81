// End-to-end runs of layered cells through the deck, the three cycles and the
// homogenisation file, against the exact plane-strain laminate constants (uniform
// in-plane strain per layer, continuous normal and shear tractions across interfaces).
// With matching contact lines the exact fields are piecewise linear, which the linear
// boundary elements reproduce up to quadrature error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "driver/analysis_driver.hpp"
#include "studies/common/layered_cell_deck.hpp"
#include "model/model_store.hpp"
#include "support/body_decks.hpp"
#include "support/temp_dir.hpp"

namespace bemhom {
namespace {

using testing::ReadFile;
using testing::TempWorkDir;
using testing::WriteFile;

struct LaminateCase {
  const char* name;
  LayeredCell cell;
  // Relative tolerance on the constants. A nearly or exactly incompressible layer gives
  // about 1.5e-5 with four divisions per side (halving with each refinement).
  double tol = 1e-5;
};

// Test names in the listing instead of the bytes of the case.
void PrintTo(const LaminateCase& c, std::ostream* os) { *os << c.name; }

LayeredCell Cell(double width, std::vector<Layer> layers, int nx = 4) {
  LayeredCell c;
  c.width = width;
  c.widthDivisions = nx;
  c.layers = std::move(layers);
  c.internalMode = 2;
  return c;
}

// Reads "LABEL =" values of the homogenisation file.
double HomogValue(const std::string& text, const std::string& label) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(label + " =", 0) == 0) return std::stod(line.substr(label.size() + 2));
  }
  ADD_FAILURE() << "no " << label << " in the homogenisation file";
  return 0.0;
}

void ExpectRelative(double got, double want, double tol, const char* what) {
  EXPECT_NEAR(got, want, tol * std::fabs(want)) << what;
}

// A modulus of the run in the units of the deck (the run works in its internal units).
double InDeckUnits(double modulus) { return modulus / store.modulusScale; }

// The five stiffness constants of the run against `exact`.
void ExpectStiffness(const EffectiveConstants& exact, double tol) {
  ExpectRelative(InDeckUnits(store.A1111H), exact.A1111H, tol, "A1111H");
  ExpectRelative(InDeckUnits(store.A1122H), exact.A1122H, tol, "A1122H");
  ExpectRelative(InDeckUnits(store.A2211H), exact.A2211H, tol, "A2211H");
  ExpectRelative(InDeckUnits(store.A2222H), exact.A2222H, tol, "A2222H");
  ExpectRelative(InDeckUnits(store.A1212H), exact.A1212H, tol, "A1212H");
}

class Laminate : public ::testing::TestWithParam<LaminateCase> {};

TEST_P(Laminate, ConstantsMatchTheLaminateFormulas) {
  const LaminateCase& c = GetParam();
  TempWorkDir dir;
  WriteFile("datacell.txt", LayeredCellDeck(c.cell));
  ConsoleCaptureBegin();
  RunAnalysisOnDeck("datacell.txt");
  const std::string console = ConsoleCaptureEnd();
  EXPECT_EQ(console.find("Warning"), std::string::npos) << console.substr(0, 2000);
  const EffectiveConstants exact = ExactLaminateConstants(c.cell);
  const double tol = c.tol;
  ExpectStiffness(exact, tol);
  ExpectRelative(InDeckUnits(store.E11), exact.E11, tol, "E11");
  ExpectRelative(InDeckUnits(store.E22), exact.E22, tol, "E22");
  ExpectRelative(store.v12, exact.v12, tol, "v12");
  ExpectRelative(InDeckUnits(store.G12), exact.G12, tol, "G12");
  // The homogenisation file carries the same values to its printed precision (5 digits).
  const std::string homog = ReadFile("result/homogcell.txt");
  const double printed = std::max(1e-4, tol);
  ExpectRelative(HomogValue(homog, "A1111H"), exact.A1111H, printed, "file A1111H");
  ExpectRelative(HomogValue(homog, "A2222H"), exact.A2222H, printed, "file A2222H");
  ExpectRelative(HomogValue(homog, "A1212H"), exact.A1212H, printed, "file A1212H");
  ExpectRelative(HomogValue(homog, "v12"), exact.v12, printed, "file v12");
  // A good run leaves err.txt empty and log.txt with three solver reports.
  EXPECT_EQ(ReadFile("err.txt"), "");
  const std::string log = ReadFile("log.txt");
  std::size_t reports = 0;
  for (std::size_t p = log.find("IFAIL = "); p != std::string::npos; p = log.find("IFAIL = ", p + 1)) ++reports;
  EXPECT_EQ(reports, 3u);
}

// After the run the internal-point arrays hold the fields of cycle 3, the unit shear:
// u2 = x1/2 and u1 = g(x2) piecewise linear, with one shear traction tau = A1212H in
// every layer, so in layer i: u1,2 = tau/G_i - 1/2, u2,1 = 1/2, S12 = S21 = tau,
// S11 = S22 = 0, u2 = x1/2, and u1 accumulated from the layers below.
TEST(LaminateInternalFields, CentralPointsCarryTheExactShearState) {
  const LayeredCell cell = Cell(2.0, {{0.2, 200.0, 0.25, 4}, {0.5, 1.0, 0.35, 4}, {0.3, 50.0, 0.2, 4}});
  TempWorkDir dir;
  WriteFile("datacell.txt", LayeredCellDeck(cell));
  ConsoleCaptureBegin();
  RunAnalysisOnDeck("datacell.txt");
  ConsoleCaptureEnd();
  const double tau = ExactLaminateConstants(cell).A1212H;
  double y0 = 0.0, u1Below = 0.0;
  for (int b = 1; b <= 3; ++b) {
    SCOPED_TRACE("body " + std::to_string(b));
    const Layer& l = cell.layers[b - 1];
    const double G = l.young / (2.0 * (1.0 + l.poisson));
    const double slope = tau / G - 0.5;  // du1/dx2 in this layer
    const double x1 = cell.width / 2, x2 = y0 + l.thickness / 2;
    EXPECT_NEAR(store.XINT(1, 1, b), x1, 1e-14);
    EXPECT_NEAR(store.XINT(1, 2, b), x2, 1e-14);
    const double scale = std::max(1.0, std::fabs(slope));
    EXPECT_NEAR(store.UINT(1, 1, b), u1Below + slope * l.thickness / 2, 1e-5 * scale);
    EXPECT_NEAR(store.UINT(1, 2, b), x1 / 2, 1e-5);
    EXPECT_NEAR(store.GRADINT(1, 1, 1, b), 0.0, 1e-5 * scale);
    EXPECT_NEAR(store.GRADINT(1, 1, 2, b), slope, 1e-5 * scale);
    EXPECT_NEAR(store.GRADINT(1, 2, 1, b), 0.5, 1e-5 * scale);
    EXPECT_NEAR(store.GRADINT(1, 2, 2, b), 0.0, 1e-5 * scale);
    EXPECT_NEAR(store.SINT(1, 1, 2, b), tau, 1e-5 * l.young);
    EXPECT_NEAR(store.SINT(1, 2, 1, b), tau, 1e-5 * l.young);
    EXPECT_NEAR(store.SINT(1, 1, 1, b), 0.0, 1e-5 * l.young);
    EXPECT_NEAR(store.SINT(1, 2, 2, b), 0.0, 1e-5 * l.young);
    EXPECT_EQ(store.PINT(1, b), 0.0);
    u1Below += slope * l.thickness;
    y0 += l.thickness;
  }
}

// Columns side by side (bodies stacked along x1): the laminate turned by a quarter
// turn, whose constants are the stacked laminate's with the indices 1 and 2 exchanged.
std::string ColumnsDeck(const std::vector<Layer>& columns, double height, int ny) {
  std::ostringstream d;
  const int nel = static_cast<int>(columns.size());
  d << "Columns\n*NEL\n" << nel << "\n*NNOD\n";
  for (int b = 1; b <= nel; ++b) d << b << " " << 2 * (columns[b - 1].divisions + ny) << "\n";
  d << "*DIM\n2\n";
  double x0 = 0.0;
  d.precision(17);
  for (int b = 1; b <= nel; ++b) {
    const int nb = columns[b - 1].divisions;
    const double x1 = x0 + columns[b - 1].thickness;
    d << "*NODE\n" << b << "\n1 " << x0 << " 0\n" << nb << "\n" << nb + 1 << " " << x1 << " 0\n" << ny << "\n"
      << nb + ny + 1 << " " << x1 << " " << height << "\n" << nb << "\n" << 2 * nb + ny + 1 << " " << x0 << " "
      << height << "\n" << ny << "\n" << 2 * nb + 2 * ny + 1 << " " << x0 << " 0\n0\n";
    x0 = x1;
  }
  d << "*NINTERNAL\n1 " << nel << " 2\n0 0 0\n*LAYERED\n";
  for (int b = 1; b < nel; ++b) {
    const int nb = columns[b - 1].divisions, nb2 = columns[b].divisions;
    // Body b's right side (lower-right up to upper-right) on body b + 1's left side
    // (lower-left, node 1, back from upper-left).
    d << "*CONTACT\n" << b << " " << b + 1 << "\n"
      << nb + 1 << " " << nb + ny + 1 << " 1 " << 2 * nb2 + ny + 1 << "\n0 0 0 0\n";
  }
  d << "*MATERIAL\n";
  for (int b = 1; b <= nel; ++b) d << b << " " << columns[b - 1].poisson << " " << columns[b - 1].young << "\n";
  return d.str();
}

TEST(LaminateColumns, ColumnsSideBySideGiveTheTurnedLaminate) {
  const std::vector<Layer> columns = {{0.3, 10.0, 0.3, 4}, {0.5, 1.0, 0.4, 4}, {0.2, 40.0, 0.25, 4}};
  TempWorkDir dir;
  WriteFile("datacell.txt", ColumnsDeck(columns, 1.2, 4));
  ConsoleCaptureBegin();
  RunAnalysisOnDeck("datacell.txt");
  ConsoleCaptureEnd();
  LayeredCell stacked;
  stacked.layers = columns;
  const EffectiveConstants exact = ExactLaminateConstants(stacked);
  const double tol = 1e-5;
  ExpectRelative(store.A1111H, exact.A2222H, tol, "A1111H");
  ExpectRelative(store.A2222H, exact.A1111H, tol, "A2222H");
  ExpectRelative(store.A1122H, exact.A2211H, tol, "A1122H");
  ExpectRelative(store.A2211H, exact.A1122H, tol, "A2211H");
  ExpectRelative(store.A1212H, exact.A1212H, tol, "A1212H");
  ExpectRelative(store.E11, exact.E22, tol, "E11");
  ExpectRelative(store.E22, exact.E11, tol, "E22");
}

TEST(LaminateTeeJunction, TwoEqualBodiesOnOneGiveTheTwoLayerLaminate) {
  const Layer lower{1.0, 10.0, 0.3, 4}, upper{1.0, 1.0, 0.35, 4};
  TempWorkDir dir;
  // A T junction: the node (1, 1) belongs to all three bodies and to three contact lines.
  WriteFile("datacell.txt", testing::TeeDeck({lower.young, lower.poisson}, {upper.young, upper.poisson},
                                              {upper.young, upper.poisson}, 4));
  ConsoleCaptureBegin();
  RunAnalysisOnDeck("datacell.txt");
  ConsoleCaptureEnd();
  LayeredCell stacked;
  stacked.layers = {lower, upper};
  ExpectStiffness(ExactLaminateConstants(stacked), 1e-5);
}

// A middle layer 1e-11 thick in a unit cell: its coordinates fix its thickness only to
// about 1e-5 of itself, which the run says once for the layer's nodes; its central point,
// 5e-12 from both of its long sides, is not taken for a point inside the body and is left
// out with a line that says so. The constants still come out right.
TEST(LaminateWarnings, LayerThinnerThanTheCoordinatesResolve) {
  const LayeredCell cell = Cell(1.0, {{0.5, 10.0, 0.3, 4}, {1e-11, 1.0, 0.3, 1}, {0.5, 5.0, 0.25, 4}});
  TempWorkDir dir;
  WriteFile("datacell.txt", LayeredCellDeck(cell));
  ConsoleCaptureBegin();
  RunAnalysisOnDeck("datacell.txt");
  const std::string console = ConsoleCaptureEnd();
  const auto count = [&](const std::string& what) {
    std::size_t n = 0;
    for (std::size_t p = console.find(what); p != std::string::npos; p = console.find(what, p + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("Warning:"), 1u);
  EXPECT_EQ(count("Warning: body 2 node "), 1u);
  EXPECT_NE(console.find("from the nearest other part of its boundary"), std::string::npos);
  EXPECT_NE(console.find("Make that layer thicker or those elements longer."), std::string::npos);
  EXPECT_NE(console.find("Internal points of body 2: 1 of the 1 points"), std::string::npos);
  EXPECT_NE(console.find("are left out"), std::string::npos);
  const EffectiveConstants exact = ExactLaminateConstants(cell);
  ExpectRelative(store.A1111H, exact.A1111H, 1e-5, "A1111H");
  ExpectRelative(store.A2222H, exact.A2222H, 1e-5, "A2222H");
  ExpectRelative(store.A1212H, exact.A1212H, 1e-5, "A1212H");
}

INSTANTIATE_TEST_SUITE_P(
    Cells, Laminate,
    ::testing::Values(
        LaminateCase{"EqualLayers", Cell(1.0, {{1.0 / 3, 1.0, 0.3, 4}, {1.0 / 3, 1.0, 0.3, 4}, {1.0 / 3, 1.0, 0.3, 4}})},
        LaminateCase{"ContrastOf200", Cell(1.0, {{0.2, 200.0, 0.25, 4}, {0.5, 1.0, 0.35, 4}, {0.3, 50.0, 0.2, 4}})},
        LaminateCase{"IncompressibleMiddle", Cell(1.0, {{0.3, 10.0, 0.3, 4}, {0.4, 1.0, 0.5, 4}, {0.3, 10.0, 0.3, 4}}), 2e-5},
        // Fewer than three bodies: the top body's upper side is cleared like body 3's.
        LaminateCase{"OneBody", Cell(1.0, {{1.0, 2.5, 0.25, 4}})},
        LaminateCase{"TwoLayers", Cell(1.0, {{0.5, 10.0, 0.25, 4}, {0.5, 1.0, 0.4, 4}})},
        // Nodes graded towards the corners and the interface ends: the contact nodes of
        // neighbouring layers stay coincident and the laminate stays exact.
        LaminateCase{"Graded", [] {
          LayeredCell c = Cell(1.2, {{0.3, 20.0, 0.3, 5}, {0.4, 1.0, 0.4, 6}, {0.3, 5.0, 0.25, 5}}, 7);
          c.grade = 8.0;
          return c;
        }()},
        LaminateCase{"NonUnitWidth", Cell(2.5, {{0.5, 3.0, 0.2, 4}, {1.0, 1.0, 0.4, 4}, {0.7, 7.0, 0.3, 4}})},
        // Layer sides of a single element: the ends of the interfaces take the reaction
        // in their own held direction, not in that of the cell corner across the element.
        LaminateCase{"SingleElementSides", Cell(2.0, {{0.3, 30.0, 0.25, 1}, {0.6, 10.0, 0.35, 3}, {0.4, 60.0, 0.3, 1}}, 8)},
        // Two elements along the width: the mid-side nodes of the upper and lower sides are
        // held in one direction between corners held in both.
        LaminateCase{"TwoElementsAlongTheWidth", Cell(1.0, {{0.3, 10.0, 0.3, 1}, {0.4, 1.0, 0.45, 1}, {0.3, 5.0, 0.25, 1}}, 2)},
        LaminateCase{"OneElementPerSide", Cell(1.0, {{0.5, 2.5, 0.25, 1}, {0.5, 3.0, 0.25, 1}}, 1)},
        // More layers than three: every layer's sides on the cell boundary are cleared.
        LaminateCase{"FourLayers",
                     Cell(1.0, {{0.2, 10.0, 0.3, 3}, {0.3, 1.0, 0.4, 3}, {0.25, 30.0, 0.2, 3}, {0.25, 2.0, 0.35, 3}})},
        // Two neighbouring inner layers of one element across: the single segment of each
        // layer's cell side joins two contact nodes but lies on no contact line, so the
        // ends of the interface between them are ends of contact lines.
        LaminateCase{"NeighbouringInnerLayersOfOneElement",
                     Cell(1.0, {{0.3, 10.0, 0.3, 2}, {0.2, 1.0, 0.4, 1}, {0.25, 30.0, 0.2, 1}, {0.25, 2.0, 0.35, 2}})},
        // Moduli 1e7 apart, thick soft layers on thin stiff ones: the rows of the soft
        // bodies' equations are 1e7 times larger than those of the stiff ones.
        LaminateCase{"ContrastOf1e7",
                     Cell(2.7, {{0.09, 24192.0, 0.0, 2}, {0.36, 10826.0, 0.0, 2}, {8.9, 0.0028, 0.3, 1}, {0.27, 0.005, 0.0, 1}},
                          8)},
        // Moduli 3.5e8 apart, a layer of one element 30 long beside layers 0.04 thick: the
        // elimination's dropped entries cost up to 77 % of A2222H (erratically with the
        // mesh) until iterative refinement recovers them; what is left is the integrals'
        // own rounding times the contrast.
        LaminateCase{"ContrastOf3e8", Cell(1.0933, {{0.0453, 1.0, 0.3, 2}, {0.067, 1.0, 0.3, 4}, {29.5, 0.0062, 0.3, 4},
                                                   {0.0398, 0.002, 0.45, 1}, {4.13, 707796.0, 0.3, 4},
                                                   {3.68, 0.0069, 0.3, 4}}, 6), 2e-3},
        // Moduli 1.1e7 apart and a layer 5.6 thick of one element across in a cell 0.97
        // wide: the single rule's 3e-8 at elements 0.3 of their length from a node, times
        // the contrast, had left A1212H 2 % off; elements up to three lengths from a node
        // are integrated with the graded rule in such a cell.
        LaminateCase{"ContrastOf1e7BesideALongElement",
                     Cell(0.9737, {{21.84, 0.0292, 0.3, 4}, {1.108, 0.1829, -0.749, 6}, {5.597, 1477.7, 0.49, 1},
                                   {4.845, 319630.0, 0.49, 2}}, 6), 1e-3},
        LaminateCase{"TenLayers", [] {
          std::vector<Layer> layers;
          for (int k = 0; k < 10; ++k) layers.push_back({0.05 + 0.01 * k, k % 2 == 0 ? 20.0 : 1.0 + k, 0.2 + 0.02 * k, 2});
          return Cell(1.0, layers, 6);
        }()},
        // Elements long against their distance to other nodes of their body: a middle
        // layer 1e-9 thick, layers 0.005 thick with elements 0.25 long along them, and a
        // cell 100 wide with elements 25 long beside layers 1 thick.
        LaminateCase{"MiddleLayerOf1e-9", Cell(1.0, {{0.5, 10.0, 0.3, 4}, {1e-9, 1.0, 0.3, 4}, {0.5, 5.0, 0.25, 4}})},
        LaminateCase{"LayersOf0.005", Cell(1.0, {{0.005, 1.0, 0.3, 4}, {0.005, 3.0, 0.35, 4}, {0.005, 2.0, 0.25, 4}})},
        LaminateCase{"CellOfWidth100", Cell(100.0, {{1.0, 1.0, 0.3, 4}, {1.0, 4.0, 0.3, 4}, {1.0, 2.0, 0.2, 4}})}),
    [](const ::testing::TestParamInfo<LaminateCase>& info) {
      std::string name = info.param.name;  // test names take letters, digits and _ only
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

}  // namespace
}  // namespace bemhom
