// The same cell in any consistent units and on any mesh density gives the same
// constants: the internal change of units, the contact side matching on fine meshes.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "common/console.hpp"
#include "common/fixed_format.hpp"
#include "common/gauss_legendre.hpp"
#include "driver/analysis_driver.hpp"
#include "driver/run_files.hpp"
#include "integration/unknown_numbering.hpp"
#include "model/cell_preparation.hpp"
#include "model/deck_reader.hpp"
#include "studies/common/layered_cell_deck.hpp"
#include "model/model_store.hpp"
#include "model/unit_scaling.hpp"
#include "support/temp_dir.hpp"

namespace bemhom {
namespace {

using testing::ReadFile;
using testing::TempWorkDir;
using testing::WriteFile;

TEST(UnitScaling, PowersOfAThousandIntoTheBand) {
  struct Case {
    double value, lo, hi, factor;
  };
  const Case cases[] = {
      {1.5, 0.1, 100, 1},       {0.1, 0.1, 100, 1},      {99.9, 0.1, 100, 1},
      {0.003, 0.1, 100, 1e3},   {0.05, 0.1, 100, 1e3},   {100, 0.1, 100, 1e-3},
      {2.5e-7, 0.1, 100, 1e6},  {2e11, 0.01, 1e4, 1e-9}, {2e5, 0.01, 1e4, 1e-3},
      {200, 0.01, 1e4, 1},      {0.01, 0.01, 1e4, 1},    {0.001, 0.01, 1e4, 1e3},
      {0, 0.1, 100, 1},         {-3, 0.1, 100, 1},       {NAN, 0.1, 100, 1},
  };
  for (const Case& c : cases) {
    const double f = ThousandsFactor(c.value, c.lo, c.hi);
    EXPECT_DOUBLE_EQ(f, c.factor) << c.value;
    if (c.value > 0) {
      EXPECT_GE(c.value * f, c.lo * (1 - 1e-15)) << c.value;
      EXPECT_LT(c.value * f, c.hi) << c.value;
    }
  }
}

// "LABEL = value" lines of a homogenisation file, in file order.
std::vector<std::pair<std::string, double>> Constants(const std::string& text) {
  std::vector<std::pair<std::string, double>> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const auto eq = line.find(" =");
    if (eq != std::string::npos) out.push_back({line.substr(0, eq), std::stod(line.substr(eq + 2))});
  }
  return out;
}

std::string RunDeck(const std::string& name, const LayeredCell& cell) {
  WriteFile(name, LayeredCellDeck(cell));
  ConsoleCaptureBegin();
  RunAnalysisOnDeck(name);
  ConsoleCaptureEnd();
  return ReadFile("result/homog" + name.substr(4));
}

// A cell of three layers 1 mm thick and 3 mm wide, moduli 200, 3 and 70 GPa.
LayeredCell MillimetreCell(double length, double modulus, bool unilateral) {
  LayeredCell c;
  c.width = 3 * length;
  c.widthDivisions = 6;
  c.layers = {{length, 200e9 * modulus, 0.3, 2}, {length, 3e9 * modulus, 0.4, 2}, {length, 70e9 * modulus, 0.25, 2}};
  c.unilateral = unilateral;
  return c;
}

// Each constant of `b`, converted by `factor`, prints as the constant of `a`.
void ExpectSamePrinted(const std::string& a, const std::string& b, double factor) {
  const auto ca = Constants(a), cb = Constants(b);
  ASSERT_EQ(ca.size(), 9u);
  ASSERT_EQ(cb.size(), 9u);
  for (std::size_t k = 0; k < ca.size(); ++k) {
    const bool ratio = ca[k].first == "v12";
    EXPECT_EQ(FormatE(ca[k].second, 12, 5), FormatE(ratio ? cb[k].second : cb[k].second * factor, 12, 5))
        << ca[k].first;
  }
}

TEST(UnitScaling, LaminateInSiMillimetreAndDimensionlessUnitsAgrees) {
  TempWorkDir dir;
  // MPa and mm; Pa and m; dimensionless with lengths in units of the cell width and
  // moduli in units of 100 GPa.
  const std::string mm = RunDeck("datamm.txt", MillimetreCell(1.0, 1e-6, false));
  const std::string si = RunDeck("datasi.txt", MillimetreCell(1e-3, 1.0, false));
  LayeredCell nd = MillimetreCell(1.0 / 3.0, 1e-11, false);
  nd.width = 1.0;
  const std::string dimensionless = RunDeck("datand.txt", nd);
  ExpectSamePrinted(mm, si, 1e-6);
  ExpectSamePrinted(mm, dimensionless, 1e5);
  // And all three are the exact laminate values (to the five printed digits).
  const EffectiveConstants exact = ExactLaminateConstants(MillimetreCell(1.0, 1e-6, false));
  const double want[9] = {exact.A1111H, exact.A1122H, exact.A2211H, exact.A2222H, exact.A1212H,
                          exact.E11,    exact.E22,    exact.v12,    exact.G12};
  const auto got = Constants(si);
  for (int k = 0; k < 9; ++k) {
    const double factor = got[k].first == "v12" ? 1.0 : 1e-6;
    EXPECT_NEAR(got[k].second * factor, want[k], 1e-4 * std::fabs(want[k])) << got[k].first;
  }
}

// A cell whose constants are not exact for the mesh (free side parts meet constrained
// ones): in units a power of 1000 apart the internal numbers are the same, so are the
// printed constants.
TEST(UnitScaling, UnilateralCellGivesTheSameConstantsInSiAndMillimetres) {
  TempWorkDir dir;
  const std::string mm = RunDeck("datamm.txt", MillimetreCell(1.0, 1e-6, true));
  const std::string si = RunDeck("datasi.txt", MillimetreCell(1e-3, 1.0, true));
  ExpectSamePrinted(mm, si, 1e-6);
}

// A unilateral cell 3 wide of layers 1 thick: bodies of logarithmic capacity about 1, at
// the degenerate scale of the integral equations, where the run had given mean shear
// stresses 54 % apart (and A1122H, A2211H 35 % apart on a coarser mesh). Its constants
// do not depend on the unit of length: they must agree with those of the same cell ten
// times smaller (away from that scale) to the level at which a mesh's results depend on
// its size (a few 1e-4 here).
TEST(UnitScaling, UnilateralCellAtTheDegenerateScaleAgreesWithTheCellTenTimesSmaller) {
  auto cell = [](double length) {
    LayeredCell c;
    c.width = 3 * length;
    c.widthDivisions = 12;
    c.layers = {{length, 30.0, 0.25, 4}, {length, 10.0, 0.35, 4}, {length, 60.0, 0.3, 4}};
    c.unilateral = true;
    c.internalMode = 0;
    return c;
  };
  TempWorkDir dir;
  const auto large = Constants(RunDeck("datalarge.txt", cell(1.0)));
  const auto small = Constants(RunDeck("datasmall.txt", cell(0.1)));
  ASSERT_EQ(large.size(), 9u);
  ASSERT_EQ(small.size(), 9u);
  for (std::size_t k = 0; k < large.size(); ++k)
    EXPECT_NEAR(large[k].second, small[k].second, 2e-3 * std::fabs(small[k].second)) << large[k].first;
}

// A deck in ordinary units keeps factors of exactly 1 (the run as it always was).
TEST(UnitScaling, OrdinaryDeckKeepsFactorOne) {
  TempWorkDir dir;
  LayeredCell c = MillimetreCell(0.5, 1e-9, false);  // 1.5 wide, moduli 3 to 200
  RunDeck("datack.txt", c);
  EXPECT_EQ(store.lengthScale, 1.0);
  EXPECT_EQ(store.modulusScale, 1.0);
}

// Elements shorter than 0.01: a cell 0.1 wide with 20 divisions along it and 8 across
// each layer. The free-side neighbour of each end group's first member lies within 0.01
// of the partner's neighbour on the other side of the interface; only a coincidence test
// relative to the element length numbers the end groups right, and the laminate
// constants stay exact.
TEST(FineMesh, ShortElementsKeepTheLaminateExact) {
  TempWorkDir dir;
  LayeredCell c;
  c.width = 0.1;
  c.widthDivisions = 20;
  c.layers = {{0.03, 10.0, 0.3, 8}, {0.04, 1.0, 0.45, 8}, {0.03, 5.0, 0.2, 8}};
  const auto got = Constants(RunDeck("datafine.txt", c));
  const EffectiveConstants exact = ExactLaminateConstants(c);
  const double want[9] = {exact.A1111H, exact.A1122H, exact.A2211H, exact.A2222H, exact.A1212H,
                          exact.E11,    exact.E22,    exact.v12,    exact.G12};
  ASSERT_EQ(got.size(), 9u);
  for (int k = 0; k < 9; ++k) EXPECT_NEAR(got[k].second, want[k], 1e-4 * std::fabs(want[k])) << got[k].first;
}

// A unit cell with 200 divisions along the width and 100 across each layer: every end
// group (the four ends of the two contact lines) is numbered as an end with one glued
// side: the second member holds the negated copy of the glued pair (two flagged
// tractions) and the group adds one unknown.
TEST(FineMesh, EndGroupsOfAFineUnitCellAreNumberedAsEnds) {
  TempWorkDir dir;
  LayeredCell c;
  c.widthDivisions = 200;
  c.layers = {{0.3, 10.0, 0.3, 100}, {0.4, 1.0, 0.45, 100}, {0.3, 5.0, 0.2, 100}};
  ConsoleCaptureBegin();
  SetDeckName("datafine.txt");
  OpenDeckFromText(LayeredCellDeck(c));
  StartUpOnOpenDeck();
  for (int cycle = 1; cycle <= 3; ++cycle) {
    PrescribeLoadCase(cycle);
    CloseCyclic(store.KU);
    CloseCyclic(store.U);
    NumberUnknowns();
    int endGroups = 0, interiorGroups = 0;
    for (int g = 1; g <= store.NMULTI; ++g) {
      const int code = store.multiNode(0, g);
      if (code == 203) {
        ++endGroups;
        int flagged[3] = {0, 0, 0};
        for (int k = 1; k <= 2; ++k)
          for (int kind = 1; kind <= 3; ++kind)
            for (int d = 1; d <= 2; ++d)
              flagged[k] += store.unknownFlag(store.multiNode(2 * k, g), store.multiNode(2 * k - 1, g), kind, d) != 0;
        EXPECT_EQ(flagged[1], 0) << "group " << g;
        EXPECT_EQ(flagged[2], 2) << "group " << g;
      } else {
        EXPECT_EQ(code, 200) << "group " << g;
        ++interiorGroups;
      }
    }
    EXPECT_EQ(endGroups, 4);
    EXPECT_EQ(interiorGroups, 2 * 199);
    EXPECT_EQ(store.nUnknowns, 2 * store.NTOTAL + endGroups) << "cycle " << cycle;
  }
  ConsoleCaptureEnd();
  CloseDeck();
}

}  // namespace
}  // namespace bemhom
