// Unilateral cells end to end: the right side of layer 1 and the left side of layer 3
// are free, the rest of the cell boundary is held as the load cases say. The result
// files must show the load case's condition on every node of a held side part (the end
// points of the free parts included, which belong to the held part), equal
// displacements of the bonded members of every contact group, and zero traction on the
// free side parts; the constants must approach those of an independent finite element
// solution of the same cell.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/console.hpp"
#include "common/fatal.hpp"
#include "driver/analysis_driver.hpp"
#include "studies/common/layered_cell_deck.hpp"
#include "model/model_store.hpp"
#include "studies/common/result_reader.hpp"
#include "support/temp_dir.hpp"

namespace bemhom {
namespace {

using testing::ReadFile;
using testing::TempWorkDir;
using testing::WriteFile;

// Cell P2 of the finite element reference: W = 2, layers 0.3/0.6/0.4 thick with
// E = 30/10/60 and nu = 0.25/0.35/0.3.
LayeredCell P2(int nx, int d1, int d2, int d3) {
  LayeredCell c;
  c.width = 2.0;
  c.widthDivisions = nx;
  c.layers = {{0.3, 30.0, 0.25, d1}, {0.6, 10.0, 0.35, d2}, {0.4, 60.0, 0.3, d3}};
  c.unilateral = true;
  c.internalMode = 0;
  c.singularSize = DefaultSingularSize(c);
  return c;
}

// Cell P1 of the reference: W = 1, three layers 1/3 thick with E = 100/1/100, nu = 0.3,
// nx divisions along the width and d across each layer, innermost element s.
LayeredCell P1(int nx, int d, double s) {
  LayeredCell c;
  c.width = 1.0;
  c.widthDivisions = nx;
  c.layers = {{1.0 / 3, 100.0, 0.3, d}, {1.0 / 3, 1.0, 0.3, d}, {1.0 / 3, 100.0, 0.3, d}};
  c.unilateral = true;
  c.internalMode = 0;
  c.singularSize = s;
  return c;
}

// The reference constants of P2 (finite element solution, relative accuracy 1e-9).
const std::map<std::string, double> kP2Reference = {
    {"A1111H", 24.34983173355349}, {"A1122H", 9.347896636478024}, {"A2211H", 9.347896636495257},
    {"A2222H", 25.23151047728951}, {"A1212H", 6.134219925763894}, {"E11", 20.886576071355645},
    {"E22", 21.642854404325146},   {"v12", 0.3704850189167993},   {"G12", 6.134219925763894},
};

// The constants of the run in the units of the deck (the run works in internal units).
std::map<std::string, double> StoredConstants() {
  const ModelStore& m = store;
  const double M = m.modulusScale;
  return {{"A1111H", m.A1111H / M}, {"A1122H", m.A1122H / M}, {"A2211H", m.A2211H / M},
          {"A2222H", m.A2222H / M}, {"A1212H", m.A1212H / M}, {"E11", m.E11 / M},
          {"E22", m.E22 / M},       {"v12", m.v12},           {"G12", m.G12 / M}};
}

// Runs the cell; returns the console.
std::string RunCell(const LayeredCell& cell) {
  WriteFile("datacell.txt", LayeredCellDeck(cell));
  ConsoleCaptureBegin();
  RunAnalysisOnDeck("datacell.txt");
  return ConsoleCaptureEnd();
}

// Runs a cell that the run is to stop, with constants of an earlier run left under its
// name; returns the status and message it stopped with ({0, ""} when it ran through).
std::pair<int, std::string> RunRefusedCell(const LayeredCell& cell) {
  WriteFile("datacell.txt", LayeredCellDeck(cell));
  WriteFile("result/homogcell.txt", "A1111H = 0.12345E+01\nconstants of an earlier run\n");
  ConsoleCaptureBegin();
  int status = 0;
  std::string message;
  try {
    RunAnalysisOnDeck("datacell.txt");
  } catch (const FatalError& e) {
    status = e.status();
    message = e.what();
  }
  ConsoleCaptureEnd();
  return {status, message};
}

// The prescribed (direction, value) of a held cell side in a load case: sides 1 bottom,
// 2 right, 3 top, 4 left, as the load cases are defined.
std::pair<int, double> Prescribed(int cycle, int side, double W, double H) {
  switch (cycle) {
    case 1: return side % 2 == 1 ? std::pair{2, 0.0} : std::pair{1, side == 2 ? W : 0.0};
    case 2: return side % 2 == 1 ? std::pair{2, side == 3 ? H : 0.0} : std::pair{1, 0.0};
    default: return side % 2 == 1 ? std::pair{1, side == 3 ? H / 2 : 0.0} : std::pair{2, side == 2 ? W / 2 : 0.0};
  }
}

TEST(UnilateralCell, ResultFilesHoldTheConditionsOfEveryLoadCase) {
  LayeredCell cell = P2(8, 2, 3, 2);
  cell.singularSize = 1e-3;  // a light grading: the conditions hold on any mesh
  cell.singularGrowth = 1.5;
  TempWorkDir dir;
  RunCell(cell);
  const double W = 2.0, H = 1.3;
  const auto cycles = ReadResultFile("result/spostcell.txt", LayoutOfStoredModel());
  ASSERT_EQ(cycles.size(), 3u);
  const ModelStore& m = store;
  // Node coordinates in the units of the deck (the cell's lower-left corner is at 0, 0).
  auto X = [&](int n, int c, int b) { return m.X(n, c, b) / m.lengthScale; };
  auto near = [](double a, double b) { return std::fabs(a - b) <= 1e-12; };
  int heldChecked = 0, freeChecked = 0, bondedChecked = 0;
  for (const CycleResult& cr : cycles) {
    SCOPED_TRACE("cycle " + std::to_string(cr.cycle));
    for (int b = 1; b <= 3; ++b) {
      const int nn = m.NNOD(b);
      for (int n = 1; n <= nn; ++n) {
        const NodeResult& r = cr.bodies[b - 1].nodes[n - 1];
        const double x = X(n, 1, b), y = X(n, 2, b);
        // Held side parts: the whole bottom and top, the right side but layer 1's, the
        // left side but layer 3's.
        const bool onSide[5] = {false, near(y, 0.0), near(x, W) && b != 1, near(y, H), near(x, 0.0) && b != 3};
        for (int s = 1; s <= 4; ++s) {
          if (!onSide[s]) continue;
          const auto [d, value] = Prescribed(cr.cycle, s, W, H);
          // Three significant digits in the file.
          EXPECT_NEAR(r.u[d - 1], value, 1e-3 * std::max(1.0, std::fabs(value)))
              << "body " << b << " node " << n << " side " << s;
          ++heldChecked;
        }
        // Free side parts: every segment along layer 1's right or layer 3's left side
        // carries zero traction at both its ends.
        const double freeX = b == 1 ? W : 0.0;
        if ((b == 1 || b == 3) && near(x, freeX)) {
          const int prev = n == 1 ? nn : n - 1, next = n == nn ? 1 : n + 1;
          if (near(X(prev, 1, b), freeX)) {
            EXPECT_EQ(r.tPrec[0], 0.0) << "body " << b << " node " << n;
            EXPECT_EQ(r.tPrec[1], 0.0) << "body " << b << " node " << n;
            ++freeChecked;
          }
          if (near(X(next, 1, b), freeX)) {
            EXPECT_EQ(r.tSuc[0], 0.0) << "body " << b << " node " << n;
            EXPECT_EQ(r.tSuc[1], 0.0) << "body " << b << " node " << n;
            ++freeChecked;
          }
        }
        // Bonded nodes of the layer above: the same displacement.
        if (b < 3) {
          for (int k = 1; k <= m.NNOD(b + 1); ++k) {
            if (!near(X(k, 1, b + 1), x) || !near(X(k, 2, b + 1), y)) continue;
            const NodeResult& o = cr.bodies[b].nodes[k - 1];
            EXPECT_EQ(r.u[0], o.u[0]) << "body " << b << " node " << n << " / body " << b + 1 << " node " << k;
            EXPECT_EQ(r.u[1], o.u[1]) << "body " << b << " node " << n << " / body " << b + 1 << " node " << k;
            ++bondedChecked;
          }
        }
      }
    }
  }
  // Every node on the two interfaces found its partner in every cycle, and both free
  // parts were seen.
  int interfaceNodes = 0;
  for (int b = 1; b <= 2; ++b) {
    const double top = b == 1 ? 0.3 : 0.9;
    for (int n = 1; n <= m.NNOD(b); ++n) interfaceNodes += near(X(n, 2, b), top) ? 1 : 0;
  }
  EXPECT_EQ(bondedChecked, 3 * interfaceNodes);
  EXPECT_GT(heldChecked, 0);
  EXPECT_GT(freeChecked, 0);
}

// P2 on a mesh that runs in about a second: every constant within 3e-3 of the
// reference, and the two coupling terms, which must be equal for a symmetric effective
// stiffness, to the same accuracy.
TEST(UnilateralCell, ConstantsApproachTheFiniteElementReference) {
  TempWorkDir dir;
  const std::string console = RunCell(P2(12, 2, 4, 3));
  for (const auto& [name, got] : StoredConstants()) {
    const double want = kP2Reference.at(name);
    EXPECT_NEAR(got, want, 3e-3 * std::fabs(want)) << name;
  }
  EXPECT_NEAR(store.A1122H, store.A2211H, 3e-3 * store.A1122H);
  // Its singular term, (1e-6)^(2 x 0.304) = 2.3e-4, is below the warned 1e-3.
  EXPECT_EQ(console.find("Warning"), std::string::npos) << console.substr(0, 2000);
}

// Cell P1 (lambda = 0.085 at both points, the reference's exponent) from the default
// innermost element, 1e-6 of the cell: the singular term (1e-6)^(2 x 0.085) = 0.095
// leaves its constants of that order off the reference (E11 18 % off with this innermost
// element and nx 16), and the run says so.
TEST(UnilateralCell, SlowSingularConvergenceIsWarned) {
  TempWorkDir dir;
  const std::string console = RunCell(P1(6, 2, 1e-6));
  for (const char* w : {"Warning: at the points where a free side part meets a held one", "lambda = 0.085 at (1, 0.33333)",
                        "0.085 at (0, 0.66667)", "1E-06 and 1E-06 of the smaller cell extent", "about 0.095",
                        "bemhom-converge"})
    EXPECT_NE(console.find(w), std::string::npos) << w << "\n" << console.substr(console.size() > 3000 ? console.size() - 3000 : 0);
  // The term is what the study extrapolates: the constants are written as usual.
  EXPECT_GT(store.A1111H, 0.0);
  EXPECT_NE(ReadFile("result/homogcell.txt").find("A1111H ="), std::string::npos);
}

// The deck of a cell with bodies 1 and 3 renumbered: body 1 becomes the top layer, so the
// free side parts (body 1's right side, body 3's left side) are those of the top and the
// bottom layer, and the points where they meet held parts move.
std::string WithBodiesOneAndThreeExchanged(const std::string& deck) {
  auto swapped = [](const std::string& word) { return word == "1" ? std::string("3") : word == "3" ? "1" : word; };
  std::istringstream in(deck);
  std::string out, line, section;
  bool bodyLine = false;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string x; words >> x;) w.push_back(x);
    if (!line.empty() && line[0] == '*') {
      section = line;
      bodyLine = section == "*NODE" || section == "*CONTACT";
    } else if (bodyLine || (section == "*NNOD" && w.size() == 2) || (section == "*MATERIAL" && w.size() == 3)) {
      // The body numbers: the line after *NODE and *CONTACT, the first word of the others.
      line.clear();
      // Appended piece by piece: g++ 12 at -O3 warns of a false overlapping copy in
      // "literal" + std::string&&.
      for (std::size_t k = 0; k < w.size(); ++k) {
        if (k) line += ' ';
        line += bodyLine || k == 0 ? swapped(w[k]) : w[k];
      }
      bodyLine = false;
    }
    out += line + "\n";
  }
  return out;
}

// Cell P1 graded towards its points (W, h1) and (0, h1 + h2), with bodies 1 and 3
// renumbered: its free side parts now meet the held ones at (1, 2/3) and (0, 1/3), away
// from the grading, where the elements are of the order of the base mesh (a sixth of the
// cell; no element there is below a hundredth of it), so the warning names those points
// and a term above (1/100)^(2 x 0.085) = 0.46 (not the graded corners of layers stacked
// from body 1 up, whose term is 0.095).
TEST(UnilateralCell, TheSingularPointsAreFoundWhereverTheFreeSidesEnd) {
  TempWorkDir dir;
  WriteFile("datacell.txt", WithBodiesOneAndThreeExchanged(LayeredCellDeck(P1(6, 2, 1e-6))));
  ConsoleCaptureBegin();
  RunAnalysisOnDeck("datacell.txt");
  const std::string console = ConsoleCaptureEnd();
  EXPECT_NE(console.find("lambda = 0.085 at (1, 0.66667) and 0.085 at (0, 0.33333)"), std::string::npos)
      << console.substr(console.size() > 3000 ? console.size() - 3000 : 0);
  const std::string about = "that term is still about ";
  const std::size_t at = console.find(about);
  ASSERT_NE(at, std::string::npos);
  EXPECT_GT(std::stod(console.substr(at + about.size())), 0.46);
}

// Cell P1 of the reference (layers of E = 100/1/100) with one element per side and no
// grading: its constants come out far from symmetric (A2211H even negative), so the run
// ends with status 2 and no constants rather than reporting them.
TEST(UnilateralCell, UnresolvedCellEndsWithoutConstants) {
  TempWorkDir dir;
  const auto [status, message] = RunRefusedCell(P1(1, 1, 0.0));
  EXPECT_EQ(status, 2) << message;
  EXPECT_NE(message.find("A2211H"), std::string::npos) << message;
  EXPECT_NE(message.find("refine it"), std::string::npos) << message;
  EXPECT_EQ(ReadFile("result/homogcell.txt"), "");
}

// The mean shear stresses sigma12 and sigma21 of load case 3 are equal for the exact
// solution (every body's tractions in moment equilibrium). A unilateral cell 4.6 wide of
// layers 0.84, 7.1 and 8.3 thick with one element across the thickest: on the base mesh
// they lie 27 % apart and the run ends with status 2 and no constants; with the divisions
// doubled 8.4 %, and the run warns that A1212H may be off by as much (it is 2 % above
// the value of the mesh with the divisions doubled again).
TEST(UnilateralCell, ShearOfAnUnresolvedMeshIsJudged) {
  auto cell = [](int f) {
    LayeredCell c;
    c.width = 4.5776;
    c.widthDivisions = 4 * f;
    c.layers = {{0.83605, 8.6236, 0.3, 2 * f}, {7.1065, 25.059, 0.45, 3 * f}, {8.2565, 0.39072, 0.45, f}};
    c.unilateral = true;
    c.internalMode = 0;
    c.singularSize = DefaultSingularSize(c);
    return c;
  };
  TempWorkDir dir;
  const auto [status, message] = RunRefusedCell(cell(1));
  EXPECT_EQ(status, 2) << message;
  EXPECT_NE(message.find("mean shear stresses sigma12 and sigma21 of load case 3 differ by"), std::string::npos)
      << message;
  EXPECT_EQ(ReadFile("result/homogcell.txt"), "");
  const std::string console = RunCell(cell(2));
  EXPECT_NE(console.find("Warning: the mean shear stresses sigma12 and sigma21 of load case 3 differ by"),
            std::string::npos);
  EXPECT_NE(ReadFile("result/homogcell.txt").find("A1212H ="), std::string::npos);
}

// The free side parts name layers 1 and 3: a unilateral deck of fewer bodies is refused.
TEST(UnilateralCell, DeckOfFewerThanThreeLayersIsRefused) {
  for (int layers : {1, 2, 4}) {
    LayeredCell cell;
    for (int k = 0; k < layers; ++k) cell.layers.push_back({0.5, 1.0 + k, 0.3, 2});
    std::string deck = LayeredCellDeck(cell);
    deck.replace(deck.find("*LAYERED"), 8, "*UNILATERAL");
    TempWorkDir dir;
    WriteFile("datacell.txt", deck);
    ConsoleCaptureBegin();
    std::string message;
    try {
      RunAnalysisOnDeck("datacell.txt");
    } catch (const FatalError& e) {
      message = e.what();
    }
    ConsoleCaptureEnd();
    EXPECT_NE(message.find("three stacked layers"), std::string::npos) << layers << ": " << message;
    EXPECT_FALSE(std::ifstream("result/homogcell.txt").good() && !ReadFile("result/homogcell.txt").empty());
  }
}

}  // namespace
}  // namespace bemhom
