// Cells of rectangular bodies in a grid, run end to end: points where four bodies meet
// (contact groups of four members), against the laminate formulas where the bodies of a
// row (or a column) share their material, and the warning for the points where bodies
// of different materials meet other than along one straight interface (a checkerboard
// point, the corners of an inclusion), whose stresses are singular.
#include <gtest/gtest.h>

#include <cmath>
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

using testing::TempWorkDir;
using testing::WriteFile;

using Material = testing::BodyMaterial;
using testing::GridDeck;
using testing::TeeDeck;

std::string RunDeck(const std::string& deck) {
  WriteFile("datacell.txt", deck);
  ConsoleCaptureBegin();
  RunAnalysisOnDeck("datacell.txt");
  return ConsoleCaptureEnd();
}

double InDeckUnits(double modulus) { return modulus / store.modulusScale; }

void ExpectRelative(double got, double want, double tol, const char* what) {
  EXPECT_NEAR(got, want, tol * std::fabs(want)) << what;
}

// The term the singular-point warning names ("that term is still about X"), or -1.
double WarnedTerm(const std::string& console) {
  const std::string key = "that term is still about ";
  const std::size_t at = console.find(key);
  return at == std::string::npos ? -1.0 : std::stod(console.substr(at + key.size()));
}

const char* const kJunctionWarning = "Warning: where bodies of different materials meet at a point";

// The bodies of a row share their material: the cell is a laminate whatever the columns,
// and its points where four bodies meet are as regular as the rest of the interfaces.
// The same turned for columns. Nothing is warned of.
TEST(GridCell, FourBodiesAtAPointOfALaminateGiveTheLaminate) {
  const Material a{10.0, 0.3}, b{1.0, 0.25}, c{50.0, 0.45};
  struct Case {
    const char* name;
    std::vector<double> xs, ys;
    std::vector<std::vector<Material>> mats;
    std::vector<Layer> layers;  // bottom up, or left to right for columns
    bool columns;
  };
  const Case cases[] = {
      {"rows 2 x 2", {0, 0.5, 1}, {0, 0.4, 1}, {{a, a}, {b, b}}, {{0.4, 10.0, 0.3, 4}, {0.6, 1.0, 0.25, 4}}, false},
      {"rows 3 x 3",
       {0, 0.3, 0.5, 1.2},
       {0, 0.2, 0.5, 0.9},
       {{a, a, a}, {c, c, c}, {b, b, b}},
       {{0.2, 10.0, 0.3, 4}, {0.3, 50.0, 0.45, 4}, {0.4, 1.0, 0.25, 4}},
       false},
      {"columns 2 x 2", {0, 0.4, 1}, {0, 0.5, 1}, {{a, b}, {a, b}}, {{0.4, 10.0, 0.3, 4}, {0.6, 1.0, 0.25, 4}}, true},
      // A row 125 times thinner than the elements of the others: its corners are points
      // of their own.
      {"rows 2 x 3, a thin middle row",
       {0, 0.5, 1},
       {0, 0.5, 0.501, 1},
       {{a, a}, {c, c}, {b, b}},
       {{0.5, 10.0, 0.3, 4}, {0.001, 50.0, 0.45, 4}, {0.499, 1.0, 0.25, 4}},
       false},
  };
  for (const Case& k : cases) {
    TempWorkDir dir;
    const std::string console = RunDeck(GridDeck(k.xs, k.ys, k.mats, 4));
    EXPECT_EQ(console.find("Warning"), std::string::npos) << k.name << "\n" << console;
    LayeredCell stacked;
    stacked.layers = k.layers;
    const EffectiveConstants e = ExactLaminateConstants(stacked);
    const double tol = 1e-5;
    ExpectRelative(InDeckUnits(store.A1111H), k.columns ? e.A2222H : e.A1111H, tol, k.name);
    ExpectRelative(InDeckUnits(store.A2222H), k.columns ? e.A1111H : e.A2222H, tol, k.name);
    ExpectRelative(InDeckUnits(store.A1122H), e.A1122H, tol, k.name);
    ExpectRelative(InDeckUnits(store.A2211H), e.A2211H, tol, k.name);
    ExpectRelative(InDeckUnits(store.A1212H), e.A1212H, tol, k.name);
  }
}

// A checkerboard: the four quarter planes at the middle point make its stresses singular,
// and the run says so, at that point in the deck's coordinates (the cell from (2, 10)),
// with a term that falls as the mesh is refined there. The constants are written.
TEST(GridCell, CheckerboardPointIsWarned) {
  const Material a{10.0, 0.3}, b{1.0, 0.3};
  double previous = 1.0;
  for (int n : {4, 16}) {
    TempWorkDir dir;
    const std::string console = RunDeck(GridDeck({2, 2.5, 3}, {10, 10.5, 11}, {{a, b}, {b, a}}, n));
    EXPECT_NE(console.find(kJunctionWarning), std::string::npos) << console;
    EXPECT_NE(console.find("at (2.5, 10.5)"), std::string::npos) << console;
    EXPECT_EQ(console.find("more such points"), std::string::npos) << console;
    const double term = WarnedTerm(console);
    EXPECT_GT(term, 0.0) << n;
    EXPECT_LT(term, previous) << n;
    previous = term;
    EXPECT_GT(store.A1111H, 0.0);
  }
}

// The checkerboard point under a row thinner than the elements of the rows below (the
// point above it, where the thin row meets the upper one, is a straight interface); and a
// checkerboard of nearly one material, whose singular part vanishes with the contrast:
// not warned of, and the constants those of the homogeneous cell, lambda + 2 mu and
// lambda (plane strain) and mu.
TEST(GridCell, ThinRowsAndNearlyEqualMaterialsAreJudgedRight) {
  const Material a{1000.0, 0.3}, b{1.0, 0.3};
  {
    TempWorkDir dir;
    const std::string console = RunDeck(GridDeck({0, 0.5, 1}, {0, 0.5, 0.501, 1}, {{a, b}, {b, a}, {b, a}}, 4));
    EXPECT_NE(console.find(kJunctionWarning), std::string::npos) << console;
    EXPECT_NE(console.find("at (0.5, 0.5)"), std::string::npos) << console;
    EXPECT_EQ(console.find("more such points"), std::string::npos) << console;
  }
  {
    const double E = 3.0, nu = 0.3;
    const Material one{E, nu}, almost{E * (1.0 + 1e-6), nu};
    TempWorkDir dir;
    const std::string console = RunDeck(GridDeck({0, 0.5, 1}, {0, 0.5, 1}, {{one, almost}, {almost, one}}, 4));
    EXPECT_EQ(console.find("Warning"), std::string::npos) << console;
    const double mu = E / (2.0 * (1.0 + nu)), lame = E * nu / ((1.0 + nu) * (1.0 - 2.0 * nu));
    ExpectRelative(InDeckUnits(store.A1111H), lame + 2.0 * mu, 1e-5, "A1111H");
    ExpectRelative(InDeckUnits(store.A1122H), lame, 1e-5, "A1122H");
    ExpectRelative(InDeckUnits(store.A1212H), mu, 1e-5, "A1212H");
  }
}

// A square inclusion: its four corners are such points (the points of the cell sides,
// where interfaces meet held sides, are not), stiff or soft.
TEST(GridCell, CornersOfAnInclusionAreWarned) {
  const Material stiff{10.0, 0.3}, soft{1.0, 0.3};
  for (bool stiffInside : {true, false}) {
    const Material in = stiffInside ? stiff : soft, out = stiffInside ? soft : stiff;
    TempWorkDir dir;
    const std::string console =
        RunDeck(GridDeck({0, 0.3, 0.7, 1}, {0, 0.3, 0.7, 1}, {{out, out, out}, {out, in, out}, {out, out, out}}, 2));
    EXPECT_NE(console.find(kJunctionWarning), std::string::npos) << console;
    EXPECT_NE(console.find("(and 1 more such points)"), std::string::npos) << console;
    // Three of the four corners (their terms are equal) are named.
    int named = 0;
    for (const char* p : {"(0.3, 0.3)", "(0.7, 0.3)", "(0.3, 0.7)", "(0.7, 0.7)"})
      named += console.find(p) != std::string::npos ? 1 : 0;
    EXPECT_EQ(named, 3) << console;
  }
}

// A T junction of three materials whose leading exponents are a complex pair (the field
// oscillates; no real exponent lies below 1): still warned of. Two equal upper bodies
// make the point a straight interface, which is not.
TEST(GridCell, TeeJunctionWithAnOscillatingFieldIsWarned) {
  const Material lower{10.0 / 7.0, 0.2}, left{10.0, 0.3}, right{1.0, 0.45};
  {
    TempWorkDir dir;
    const std::string console = RunDeck(TeeDeck(lower, left, right, 4));
    EXPECT_NE(console.find(kJunctionWarning), std::string::npos) << console;
    EXPECT_NE(console.find("at (1, 1)"), std::string::npos) << console;
  }
  {
    TempWorkDir dir;
    const std::string console = RunDeck(TeeDeck(lower, left, left, 4));
    EXPECT_EQ(console.find("Warning"), std::string::npos) << console;
  }
}

}  // namespace
}  // namespace bemhom
