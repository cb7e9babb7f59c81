// The final system on models built in code: its shape (rows and columns without gaps,
// no repeated coefficient, the count equal to the entries written, contact rows written
// once), hand-derived rows of small examples, and solutions: the system of a model
// loaded with an exact elastic state, solved densely, returns that state's unknowns.
#include "solution/final_system.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "common/console.hpp"
#include "common/gauss_legendre.hpp"
#include "driver/analysis_driver.hpp"
#include "integration/element_integration.hpp"
#include "integration/unknown_numbering.hpp"
#include "material/current_material.hpp"
#include "model/body_material.hpp"
#include "model/model_store.hpp"
#include "solution/system_arrays.hpp"
#include "support/linear_field.hpp"
#include "support/model_builder.hpp"

namespace bemhom {
namespace {

using testing::BodySpec;
using testing::LinearField;
using testing::Point;
using testing::Rectangle;

std::string g_console;

// Numbering, count, system arrays as the driver sizes them, construction.
void BuildFinalSystem() {
  NumberUnknowns();
  CountNonzeros();
  AllocateCycleSystem();
  ConsoleCaptureBegin();
  float elapsed = 0;
  BuildSystem(1, elapsed);
  g_console = ConsoleCaptureEnd();
}

// Entries of one row as (column, value), in storage order.
std::vector<std::pair<int, double>> RowEntries(int r) {
  std::vector<std::pair<int, double>> e;
  const FinalSystem& s = finalSystem;
  for (long long k = 1; k <= s.nNonzeros; ++k)
    if (s.sysRow(k) == r) e.emplace_back(s.sysCol(k), s.sysValue(k));
  return e;
}

// The structure every well-posed model must give.
void ExpectSquareSystem() {
  const FinalSystem& s = finalSystem;
  const int n = store.nUnknowns;
  long long written = 0;
  while (written < s.capacity && s.sysRow(written + 1) != 0) ++written;
  EXPECT_EQ(written, s.nNonzeros) << "entries written";
  std::set<std::pair<int, int>> seen;
  std::vector<char> rowUsed(n + 1, 0), colUsed(n + 1, 0);
  int repeated = 0, outside = 0;
  for (long long k = 1; k <= written; ++k) {
    const int r = s.sysRow(k), c = s.sysCol(k);
    if (r < 1 || r > n || c < 1 || c > n) {
      ++outside;
      continue;
    }
    rowUsed[r] = colUsed[c] = 1;
    repeated += !seen.insert({r, c}).second;
  }
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(repeated, 0) << "a (row, column) pair given twice";
  EXPECT_EQ(std::count(rowUsed.begin() + 1, rowUsed.end(), 1), n) << "rows";
  EXPECT_EQ(std::count(colUsed.begin() + 1, colUsed.end(), 1), n) << "columns";
}

// Dense solution against the exact unknowns; returns the largest error relative to
// the largest exact value of the same kind (displacement or traction).
double SolutionError(const std::vector<LinearField>& fields) {
  const std::vector<double> x = testing::SolveFinalSystemDensely();
  const std::vector<double> exact = testing::ExactUnknowns(fields);
  const ModelStore& m = store;
  double big[2] = {0, 0}, err[2] = {0, 0};
  for (int e = 1; e <= m.nUnknowns; ++e) {
    const int t = m.unknownTable(e, 1) == 1 ? 0 : 1;
    big[t] = std::max(big[t], std::fabs(exact[e]));
    err[t] = std::max(err[t], std::fabs(x[e] - exact[e]));
  }
  double worst = 0;
  for (int t = 0; t < 2; ++t)
    if (big[t] > 0) worst = std::max(worst, err[t] / big[t]);
  return worst;
}

// Layers stacked along x2 on [0, W], coincident nodes along the interfaces.
struct LayerSpec {
  double h, young, poisson;
  int ny;
};
constexpr double kWidth = 1.2;
const std::vector<LayerSpec> kLayers = {{0.4, 1.0, 0.3, 2}, {0.3, 5.0, 0.2, 2}, {0.5, 2.0, 0.35, 3}};

void BuildLayers(int nx, double scale = 1.0) {
  std::vector<BodySpec> bodies;
  double y = 0;
  for (const LayerSpec& l : kLayers) {
    bodies.push_back(
        {Rectangle(0, y, scale * kWidth, y + scale * l.h, nx, l.ny), l.young, l.poisson});
    y += scale * l.h;
  }
  testing::BuildModel(bodies);
}

// Exact state of the layered cell under load case `cycle`: uniform strain per layer,
// normal and shear tractions continuous across the interfaces.
std::vector<LinearField> LayeredState(int cycle, double scale = 1.0) {
  const ModelStore& m = store;
  double H = 0, sum1 = 0, sumG = 0, sumLam = 0;
  for (std::size_t k = 0; k < kLayers.size(); ++k) {
    const int b = static_cast<int>(k) + 1;
    const double h = scale * kLayers[k].h, M = m.lame(b) + 2 * m.shear(b);
    H += h;
    sum1 += h / M;
    sumLam += h * m.lame(b) / M;
    sumG += h / m.shear(b);
  }
  std::vector<LinearField> f;
  double y = 0, base = 0;  // value of the varying component at the bottom of the layer
  for (std::size_t k = 0; k < kLayers.size(); ++k) {
    const int b = static_cast<int>(k) + 1;
    const double M = m.lame(b) + 2 * m.shear(b);
    LinearField lf;
    double slope = 0;
    if (cycle == 1) {  // u = (x, v(y)), sigma22 = s in every layer
      const double s = sumLam / sum1;
      slope = (s - m.lame(b)) / M;
      lf.A = {{{1, 0}, {0, slope}}};
      lf.u0 = {0, base - slope * y};
    } else if (cycle == 2) {  // u = (0, g(y)), g(H) = H
      slope = (H / sum1) / M;
      lf.A = {{{0, 0}, {0, slope}}};
      lf.u0 = {0, base - slope * y};
    } else {  // u = (w(y), x/2), sigma12 = tau in every layer
      slope = (H / sumG) / m.shear(b) - 0.5;
      lf.A = {{{0, slope}, {0.5, 0}}};
      lf.u0 = {base - slope * y, 0};
    }
    f.push_back(lf);
    base += slope * scale * kLayers[k].h;
    y += scale * kLayers[k].h;
  }
  return f;
}

class FinalSystemTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BuildGaussRules(); }
};

TEST_F(FinalSystemTest, TwoSquaresRowsByHand) {
  testing::BuildModel({BodySpec{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}},
                       BodySpec{{{1, 0}, {2, 0}, {2, 1}, {1, 1}}}});
  BuildFinalSystem();
  ASSERT_EQ(store.nUnknowns, 18);
  // 16 node rows of 12 coefficients (4 nodes per body, each row sees the 12 unknowns of
  // its body) and two end-group rows of 3.
  EXPECT_EQ(finalSystem.nNonzeros, 16 * 12 + 2 * 3);
  ExpectSquareSystem();
  // Row 5 follows the rows 3, 4 of body 1's node 2: t_prec . n_S - t_suc . n_P with
  // n_S = (1, 0), n_P = (0, -1), t_prec2 given.
  const auto row5 = RowEntries(5);
  ASSERT_EQ(row5.size(), 3u);
  EXPECT_EQ(row5[0], (std::pair<int, double>{8, 1.0}));
  EXPECT_EQ(row5[1].first, 6);
  EXPECT_EQ(row5[1].second, 0.0);
  EXPECT_EQ(row5[2], (std::pair<int, double>{7, 1.0}));
  // Row 8 after body 1's node 3 (n_S = (0, 1), n_P = (1, 0), t_suc2 given).
  const auto row8 = RowEntries(8);
  ASSERT_EQ(row8.size(), 3u);
  EXPECT_EQ(row8[0].first, 11);
  EXPECT_EQ(row8[0].second, 0.0);
  EXPECT_EQ(row8[1], (std::pair<int, double>{12, 1.0}));
  EXPECT_EQ(row8[2], (std::pair<int, double>{13, -1.0}));
  EXPECT_EQ(RowEntries(6).size(), 12u);  // node 3's first row
  EXPECT_EQ(RowEntries(18).size(), 12u);
}

TEST_F(FinalSystemTest, ContinuousTractionGetsOneCoefficientWithBothColumns) {
  // The interior pair (body 1 node 3, body 2 node 5) of a shared line: one unknown pair
  // for t_prec and t_suc; body 2 holds its negated copy.
  testing::BuildModel({BodySpec{{{0, 0}, {1, 0}, {1, 0.5}, {1, 1}, {0, 1}}},
                       BodySpec{{{1, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 0.5}}}});
  BuildFinalSystem();
  ExpectSquareSystem();
  ASSERT_EQ(store.unknownNo(3, 1, 2, 1), 12);
  // Body 1 has 5 nodes and two end-group rows: its rows are 1..12, body 2's from 13.
  auto coefficient = [](int row, int col) {
    int count = 0;
    double v = 0;
    for (const auto& [c, value] : RowEntries(row)) {
      if (c == col) {
        ++count;
        v = value;
      }
    }
    EXPECT_EQ(count, 1) << "row " << row;
    return v;
  };
  const double in1 = coefficient(1, 12), in13 = coefficient(13, 12);
  // Recompute the body matrices and compare.
  ConsoleCaptureBegin();
  SetUpMaterial(1);
  SetPerpendicularTractions();
  AllocateBodyMatrices(1);
  {
    SegmentSharedIntegrator it(1, 1);
    for (int n = 1; n <= 5; ++n) it.Node(n);
  }
  EXPECT_EQ(in1, -bodyG(1, 9) - bodyG(1, 11));
  SetUpMaterial(2);
  SetPerpendicularTractions();
  AllocateBodyMatrices(2);
  {
    SegmentSharedIntegrator it(2, 1);
    for (int n = 1; n <= 5; ++n) it.Node(n);
  }
  ConsoleCaptureEnd();
  EXPECT_EQ(in13, bodyG(1, 17) + bodyG(1, 19));
  ReleaseBodyMatrices();
}

TEST_F(FinalSystemTest, ShapeAndCountInEveryConfiguration) {
  const double s3 = std::sqrt(3.0) / 2;
  struct Config {
    const char* name;
    std::function<void()> build;
    int extraRows;  // rows beyond two per node, worked out by hand
  };
  const std::vector<Config> configs = {
      {"square under load case 1",
       [] {
         testing::BuildModel({BodySpec{Rectangle(0, 0, 1, 1, 3, 3)}});
         testing::ApplyLoadCase(1);
       },
       0},
      {"fully prescribed square (class 20 corners)",
       [] {
         testing::BuildModel({BodySpec{Rectangle(0, 0, 1, 1, 2, 2)}});
         for (int n = 1; n <= 8; ++n) testing::SetKU(n, 1, 1, 1);
       },
       8},
      {"fixed run with classes 8 and 9",
       [] {
         testing::BuildModel({BodySpec{Rectangle(0, 0, 1, 1, 2, 3)}});
         for (int n : {1, 2, 3}) testing::SetKU(n, 1, 1, 1);
         for (int n : {4, 5, 9, 10}) testing::SetKU(n, 1, 1, 0);
       },
       2},
      {"shared line with a middle node",
       [] {
         testing::BuildModel({BodySpec{{{0, 0}, {1, 0}, {1, 0.5}, {1, 1}, {0, 1}}},
                              BodySpec{{{1, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 0.5}}}});
       },
       2},
      {"bodies glued around a corner",
       [] {
         testing::BuildModel(
             {BodySpec{{{-1, -1}, {1, -1}, {1, 0}, {0.5, 0}, {0, 0}, {0, 0.5}, {0, 1}, {-1, 1}}},
              BodySpec{{{0, 0}, {0.5, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0.5}}}});
       },
       4},
      {"junction of three bodies",
       [s3] {
         const Point o{0, 0}, a{1, 0}, b{-0.5, s3}, c{-0.5, -s3};
         auto h = [](Point p) { return Point{p[0] / 2, p[1] / 2}; };
         auto add = [](Point p, Point q) { return Point{p[0] + q[0], p[1] + q[1]}; };
         testing::BuildModel({BodySpec{{o, h(a), a, add(a, b), b, h(b)}},
                              BodySpec{{o, h(b), b, add(b, c), c, h(c)}},
                              BodySpec{{o, h(c), c, add(c, a), a, h(a)}}});
       },
       5},
      {"three layers, load case 1", [] { BuildLayers(4); testing::ApplyLoadCase(1); }, 4},
      {"three layers, load case 3", [] { BuildLayers(4); testing::ApplyLoadCase(3); }, 4},
  };
  for (const Config& c : configs) {
    SCOPED_TRACE(c.name);
    c.build();
    BuildFinalSystem();
    EXPECT_EQ(store.nUnknowns, 2 * store.NTOTAL + c.extraRows);
    ExpectSquareSystem();
  }
}

TEST_F(FinalSystemTest, ConsoleLinesPerNode) {
  testing::BuildModel({BodySpec{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}});
  BuildFinalSystem();
  std::istringstream in(g_console);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 2u + 4u * 4u);
  EXPECT_EQ(lines[0], " Costruisco il sistema finale");
  EXPECT_EQ(lines[1], " Frontiera EI/EC");
  for (int i = 1; i <= 4; ++i) {
    const std::size_t k = 2 + 4 * (i - 1);
    EXPECT_EQ(lines[k], " N. System = 1");
    EXPECT_EQ(lines[k + 1], " N. Cycle = 1");
    EXPECT_EQ(lines[k + 2], " node: " + std::to_string(i));
    EXPECT_EQ(lines[k + 3].rfind(" Elapsed Time: ", 0), 0u) << lines[k + 3];
  }
}

TEST_F(FinalSystemTest, SolvesASquareUnderTheThreeLoadCases) {
  for (double poisson : {0.3, 0.5}) {
    for (int cycle : {1, 2, 3}) {
      if (poisson == 0.5 && cycle != 3) continue;  // uniform stretch changes the volume
      SCOPED_TRACE("poisson " + std::to_string(poisson) + ", cycle " + std::to_string(cycle));
      testing::BuildModel({BodySpec{Rectangle(0, 0, 1.5, 1, 4, 3), 2.0, poisson}});
      testing::ApplyLoadCase(cycle);
      LinearField f;
      if (cycle == 1) f.A = {{{1, 0}, {0, 0}}};
      if (cycle == 2) f.A = {{{0, 0}, {0, 1}}};
      if (cycle == 3) f.A = {{{0, 0.5}, {0.5, 0}}};
      BuildFinalSystem();
      ExpectSquareSystem();
      EXPECT_LT(SolutionError({f}), 1e-4);
    }
  }
}

TEST_F(FinalSystemTest, SolvesAFixedRunWithCornerRows) {
  // Bottom fixed, rollers on the sides, top free with the exact tractions given: the
  // corner rows of classes 8 and 9 relate the traction values on both sides of the
  // lower corners. A general linear field is prescribed as the data.
  testing::BuildModel({BodySpec{Rectangle(0, 0, 1, 1, 3, 4), 2.0, 0.3}});
  for (int n : {1, 2, 3, 4}) testing::SetKU(n, 1, 1, 1);
  for (int n : {5, 6, 7, 13, 14, 15}) testing::SetKU(n, 1, 1, 0);
  LinearField f{{0.01, -0.02}, {{{0.1, 0.05}, {-0.02, 0.07}}}, 0};
  testing::ImposeFields({f});
  BuildFinalSystem();
  EXPECT_EQ(store.nodeClass(1, 1), 8);
  EXPECT_EQ(store.nodeClass(4, 1), 9);
  ExpectSquareSystem();
  EXPECT_LT(SolutionError({f}), 1e-4);
}

TEST_F(FinalSystemTest, SolvesGluedBodiesWithAHomogeneousState) {
  // A homogeneous state across bodies of one material: shared displacements, opposite
  // tractions. The outer nodes are prescribed, their tractions unknown. The corner
  // pair of the glued corner writes its own two rows (tangential traction continuous
  // along the preceding segment, symmetric stress).
  const double s3 = std::sqrt(3.0) / 2;
  const Point o{0, 0}, a{1, 0}, b{-0.5, s3}, c{-0.5, -s3};
  auto h = [](Point p) { return Point{p[0] / 2, p[1] / 2}; };
  auto add = [](Point p, Point q) { return Point{p[0] + q[0], p[1] + q[1]}; };
  struct Model {
    const char* name;
    std::vector<BodySpec> bodies;
  };
  const Model models[] = {
      {"glued corner",
       {BodySpec{{{-1, -1}, {1, -1}, {1, 0}, {0.5, 0}, {0, 0}, {0, 0.5}, {0, 1}, {-1, 1}}, 2.0, 0.3},
        BodySpec{{{0, 0}, {0.5, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0.5}}, 2.0, 0.3}}},
      {"junction",
       {BodySpec{{o, h(a), a, add(a, b), b, h(b)}, 2.0, 0.3},
        BodySpec{{o, h(b), b, add(b, c), c, h(c)}, 2.0, 0.3},
        BodySpec{{o, h(c), c, add(c, a), a, h(a)}, 2.0, 0.3}}},
  };
  const LinearField f{{0.01, -0.02}, {{{0.1, 0.05}, {-0.02, 0.07}}}, 0};
  for (const Model& model : models) {
    SCOPED_TRACE(model.name);
    testing::BuildModel(model.bodies);
    ModelStore& m = store;
    for (int bb = 1; bb <= m.NEL; ++bb)
      for (int n = 1; n <= m.NNOD(bb); ++n)
        if (m.KU(n, 1, bb) != 2) testing::SetKU(n, bb, 1, 1);
    // The L's outer corner stays free: between two fixed neighbours it would be class 20,
    // whose second corner row (equal normal tractions on both faces) an exact state
    // does not satisfy in general.
    if (m.NEL == 2) testing::SetKU(1, 1, 0, 0);
    const std::vector<LinearField> fields(m.NEL, f);
    testing::ImposeFields(fields);
    BuildFinalSystem();
    ExpectSquareSystem();
    // Few, long elements meeting at sharp angles: the quadrature error is larger here.
    EXPECT_LT(SolutionError(fields), 5e-4);
  }
}

TEST_F(FinalSystemTest, SolvesThreeLayersUnderTheThreeLoadCases) {
  for (int cycle : {1, 2, 3}) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    BuildLayers(5);
    testing::ApplyLoadCase(cycle);
    BuildFinalSystem();
    ExpectSquareSystem();
    EXPECT_LT(SolutionError(LayeredState(cycle)), 1e-4);
  }
}

TEST_F(FinalSystemTest, SolvesThreeLayersWithElementsShorterThanOneHundredth) {
  // The same cell at 1/50 of its size: elements of 0.004 to 0.0048, below the 0.01 within
  // which the contact numbering takes coordinates as equal.
  const double scale = 0.02;
  for (int cycle : {1, 3}) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    BuildLayers(5, scale);
    testing::ApplyLoadCase(cycle);
    BuildFinalSystem();
    ExpectSquareSystem();
    EXPECT_LT(SolutionError(LayeredState(cycle, scale)), 1e-4);
  }
}

}  // namespace
}  // namespace bemhom
