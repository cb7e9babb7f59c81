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
#include "model/layered_cell_deck.hpp"
#include "model/model_store.hpp"
#include "support/temp_dir.hpp"

namespace bemhom {
namespace {

using testing::TempWorkDir;
using testing::WriteFile;

struct Material {
  double young, poisson;
};

// A grid of bodies between the column bounds xs and the row bounds ys, body (i, j) of
// material mats[j][i], numbered row by row from the lower-left; n divisions on every side
// of every body, so that the nodes of neighbours coincide.
std::string GridDeck(const std::vector<double>& xs, const std::vector<double>& ys,
                     const std::vector<std::vector<Material>>& mats, int n) {
  const int nc = static_cast<int>(xs.size()) - 1, nr = static_cast<int>(ys.size()) - 1;
  auto body = [&](int i, int j) { return j * nc + i + 1; };
  std::ostringstream d;
  d.precision(17);
  d << "Grid of bodies\n*NEL\n" << nc * nr << "\n*NNOD\n";
  for (int b = 1; b <= nc * nr; ++b) d << b << " " << 4 * n << "\n";
  d << "*DIM\n2\n";
  for (int j = 0; j < nr; ++j)
    for (int i = 0; i < nc; ++i) {
      const double x0 = xs[static_cast<std::size_t>(i)], x1 = xs[static_cast<std::size_t>(i) + 1];
      const double y0 = ys[static_cast<std::size_t>(j)], y1 = ys[static_cast<std::size_t>(j) + 1];
      d << "*NODE\n" << body(i, j) << "\n1 " << x0 << " " << y0 << "\n" << n << "\n" << n + 1 << " " << x1 << " "
        << y0 << "\n" << n << "\n" << 2 * n + 1 << " " << x1 << " " << y1 << "\n" << n << "\n" << 3 * n + 1 << " "
        << x0 << " " << y1 << "\n" << n << "\n" << 4 * n + 1 << " " << x0 << " " << y0 << "\n0\n";
    }
  d << "*NINTERNAL\n0 0 0\n*LAYERED\n";
  for (int j = 0; j < nr; ++j)
    for (int i = 0; i < nc; ++i) {
      // The right side of a body (up) on the left side of its right neighbour (down from
      // its upper-left corner), the upper side (leftwards) on the lower side of the body
      // above.
      if (i + 1 < nc)
        d << "*CONTACT\n" << body(i, j) << " " << body(i + 1, j) << "\n" << n + 1 << " " << 2 * n + 1 << " "
          << 4 * n + 1 << " " << 3 * n + 1 << "\n0 0 0 0\n";
      if (j + 1 < nr)
        d << "*CONTACT\n" << body(i, j) << " " << body(i, j + 1) << "\n" << 2 * n + 1 << " " << 3 * n + 1 << " "
          << n + 1 << " 1\n0 0 0 0\n";
    }
  d << "*MATERIAL\n";
  for (int j = 0; j < nr; ++j)
    for (int i = 0; i < nc; ++i) {
      const Material& m = mats[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)];
      d << body(i, j) << " " << m.poisson << " " << m.young << "\n";
    }
  return d.str();
}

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

// A T junction: body 1 = [0, 2] x [0, 1] under bodies 2 = [0, 1] x [1, 2] and 3 = [1, 2]
// x [1, 2], n divisions per unit length; the point (1, 1) is a corner of bodies 2 and 3
// inside body 1's upper side.
std::string TeeDeck(const Material& lower, const Material& left, const Material& right, int n) {
  std::ostringstream d;
  d << "T junction\n*NEL\n3\n*NNOD\n1 " << 6 * n << "\n2 " << 4 * n << "\n3 " << 4 * n << "\n*DIM\n2\n";
  auto body = [&](int b, double x0, double y0, double x1, double y1, int nx, int ny) {
    d << "*NODE\n" << b << "\n1 " << x0 << " " << y0 << "\n" << nx << "\n" << nx + 1 << " " << x1 << " " << y0 << "\n"
      << ny << "\n" << nx + ny + 1 << " " << x1 << " " << y1 << "\n" << nx << "\n" << 2 * nx + ny + 1 << " " << x0 << " "
      << y1 << "\n" << ny << "\n" << 2 * nx + 2 * ny + 1 << " " << x0 << " " << y0 << "\n0\n";
  };
  body(1, 0, 0, 2, 1, 2 * n, n);
  body(2, 0, 1, 1, 2, n, n);
  body(3, 1, 1, 2, 2, n, n);
  d << "*NINTERNAL\n0 0 0\n*LAYERED\n";
  d << "*CONTACT\n1 3\n" << 3 * n + 1 << " " << 4 * n + 1 << " " << n + 1 << " 1\n0 0 0 0\n";
  d << "*CONTACT\n1 2\n" << 4 * n + 1 << " " << 5 * n + 1 << " " << n + 1 << " 1\n0 0 0 0\n";
  d << "*CONTACT\n2 3\n" << n + 1 << " " << 2 * n + 1 << " 1 " << 3 * n + 1 << "\n0 0 0 0\n";
  d << "*MATERIAL\n1 " << lower.poisson << " " << lower.young << "\n2 " << left.poisson << " " << left.young << "\n3 "
    << right.poisson << " " << right.young << "\n";
  return d.str();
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
