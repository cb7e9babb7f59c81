// The conditions on the cell boundary (*MIXED, *PERIODIC, *KINEMATIC, *STATIC), run
// through the driver: the deck keywords and their refusals, the whole tensor and the
// JSON result file, a homogeneous body under every condition against its plane-strain
// stiffness derived by hand, laminates and columns under periodic conditions against the
// laminate formulas, Hill's hierarchy and the Voigt and Reuss bounds on small grids, and
// the symmetry of a periodic checkerboard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "common/fatal.hpp"
#include "driver/analysis_driver.hpp"
#include "solution/cycle_update.hpp"
#include "solution/final_system.hpp"
#include "studies/common/layered_cell_deck.hpp"
#include "model/model_store.hpp"
#include "support/body_decks.hpp"
#include "support/deck_run.hpp"
#include "support/temp_dir.hpp"

namespace bemhom {
namespace {

using testing::BodyMaterial;
using testing::GridDeck;
using testing::ReadFile;
using testing::TempWorkDir;
using testing::WriteFile;
using Matrix = std::array<std::array<double, 3>, 3>;

using Outcome = testing::DeckOutcome;

// Runs the deck as datacase.txt in the current directory.
Outcome RunCase(const std::string& deck) { return testing::RunDeckInProcess(deck); }

// The deck with `lines` inserted after its *LAYERED line.
std::string With(std::string deck, const std::string& lines) {
  const auto at = deck.find("*LAYERED\n");
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) deck.insert(at + 9, lines);
  return deck;
}

// The plane-strain stiffness of an isotropic material, derived by hand: sigma = lambda
// tr(eps) I + 2 G eps, so C11 = C22 = lambda + 2 G, C12 = C21 = lambda, C33 = G.
Matrix PlaneStrain(double E, double nu) {
  const double G = E / (2.0 * (1.0 + nu));
  const double lambda = E * nu / ((1.0 + nu) * (1.0 - 2.0 * nu));
  Matrix c{};
  c[0][0] = c[1][1] = lambda + 2.0 * G;
  c[0][1] = c[1][0] = lambda;
  c[2][2] = G;
  return c;
}

Matrix FromJson(const nlohmann::json& j) {
  Matrix m{};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) m[i][k] = j.at(i).at(k).get<double>();
  return m;
}

// Every entry of `got` within tol (relative to the largest entry of `want`) of `want`.
void ExpectTensor(const Matrix& got, const Matrix& want, double tol, const std::string& what) {
  double scale = 0.0;
  for (const auto& r : want)
    for (double v : r) scale = std::max(scale, std::fabs(v));
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(got[i][k], want[i][k], tol * scale) << what << " C" << i + 1 << k + 1;
}

// Smallest eigenvalue sign test of a symmetric 3 x 3 (the symmetric part of a - b):
// positive semidefinite within `slack` (relative to the largest entry of a).
bool SemidefiniteDifference(const Matrix& a, const Matrix& b, double slack) {
  double scale = 0.0;
  Matrix d{};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) scale = std::max(scale, std::fabs(a[i][k]));
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) d[i][k] = 0.5 * ((a[i][k] - b[i][k]) + (a[k][i] - b[k][i]));
  for (int i = 0; i < 3; ++i) d[i][i] += slack * scale;
  const double m1 = d[0][0];
  const double m2 = d[0][0] * d[1][1] - d[0][1] * d[1][0];
  const double m3 = d[0][0] * (d[1][1] * d[2][2] - d[1][2] * d[2][1]) - d[0][1] * (d[1][0] * d[2][2] - d[1][2] * d[2][0]) +
                    d[0][2] * (d[1][0] * d[2][1] - d[1][1] * d[2][0]);
  return m1 >= 0.0 && m2 >= 0.0 && m3 >= 0.0;
}

std::string OneBody(const BodyMaterial& mat, int n, double w = 1.0, double h = 1.0) {
  return GridDeck({0.0, w}, {0.0, h}, {{mat}}, n);
}

// ---- Deck keywords ----

TEST(CellConditionsDeck, KeywordsChooseTheConditions) {
  TempWorkDir dir;
  const std::string deck = OneBody({2.0, 0.3}, 2);
  const struct {
    const char* line;
    CellConditions want;
  } cases[] = {{"", CellConditions::kMixed},
               {"*MIXED\n", CellConditions::kMixed},
               {"*PERIODIC\n", CellConditions::kPeriodic},
               {"*KINEMATIC\n", CellConditions::kKinematic},
               {"*STATIC\n", CellConditions::kStatic}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const Outcome o = RunCase(With(deck, c.line));
    ASSERT_EQ(o.status, 0) << o.message;
    EXPECT_EQ(store.conditions, c.want);
    EXPECT_EQ(o.console.find("Warning"), std::string::npos);
    const nlohmann::json j = nlohmann::json::parse(ReadFile("result/homogcase.txt.json"));
    EXPECT_EQ(j.at("boundary_conditions").get<std::string>(), ConditionsName(c.want));
  }
}

TEST(CellConditionsDeck, TwoKeywordLinesAreRefusedNamingBoth) {
  TempWorkDir dir;
  const std::string deck = With(OneBody({2.0, 0.3}, 2), "*PERIODIC\n*STATIC\n");
  const Outcome o = RunCase(deck);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.message.find("*STATIC, deck line"), std::string::npos) << o.message;
  EXPECT_NE(o.message.find("*PERIODIC on deck line"), std::string::npos) << o.message;
  // No tensor of this deck.
  EXPECT_FALSE(std::filesystem::exists("result/homogcase.txt.json"));
}

TEST(CellConditionsDeck, UnknownKeywordLinesAreWarnedAndPassedOver) {
  TempWorkDir dir;
  // "*NODES" begins with the keyword *NODE and is no unknown line; "*PERIODC" is.
  std::string deck = With(OneBody({2.0, 0.3}, 2), "*PERIODC\n");
  const Outcome o = RunCase(deck);
  ASSERT_EQ(o.status, 0) << o.message;
  EXPECT_EQ(store.conditions, CellConditions::kMixed);
  int line = 0;
  {
    std::istringstream in(deck);
    std::string l;
    for (int k = 1; std::getline(in, l); ++k)
      if (l == "*PERIODC") line = k;
  }
  EXPECT_NE(o.console.find(" Warning: deck line " + std::to_string(line) + " \"*PERIODC\""), std::string::npos)
      << o.console.substr(0, 3000);
  const nlohmann::json j = nlohmann::json::parse(ReadFile("result/homogcase.txt.json"));
  ASSERT_EQ(j.at("warnings").size(), 1u);
  EXPECT_EQ(j.at("warnings").at(0).get<std::string>().rfind("Warning: deck line", 0), 0u);

  std::string nodes = OneBody({2.0, 0.3}, 2);
  nodes.replace(nodes.find("*NODE\n"), 6, "*NODES\n");
  const Outcome o2 = RunCase(nodes);
  ASSERT_EQ(o2.status, 0) << o2.message;
  EXPECT_EQ(o2.console.find("Warning"), std::string::npos);
}

TEST(CellConditionsDeck, UnilateralTakesTheMixedConditionsOnly) {
  TempWorkDir dir;
  LayeredCell cell;
  cell.layers = {{0.3, 10.0, 0.3, 2}, {0.4, 1.0, 0.3, 2}, {0.3, 10.0, 0.3, 2}};
  cell.unilateral = true;
  std::string deck = LayeredCellDeck(cell);
  deck.insert(deck.find("*UNILATERAL\n") + 12, "*PERIODIC\n");
  const Outcome o = RunCase(deck);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.message.find("*PERIODIC, deck line"), std::string::npos) << o.message;
  EXPECT_NE(o.message.find("*UNILATERAL takes the mixed conditions only"), std::string::npos) << o.message;
}

// ---- The whole tensor and its JSON file ----

TEST(CellTensor, JsonFileOfAMixedRunHoldsTheWholeTensor) {
  TempWorkDir dir;
  const double E = 3.0, nu = 0.25;
  const Outcome o = RunCase(OneBody({E, nu}, 8, 2.0, 1.0));
  ASSERT_EQ(o.status, 0) << o.message;
  const nlohmann::json j = nlohmann::json::parse(ReadFile("result/homogcase.txt.json"));
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"boundary_conditions", "compliance", "constants", "engineering", "reuss",
                                            "stiffness", "voigt", "warnings"}));
  const Matrix exact = PlaneStrain(E, nu);
  const Matrix c = FromJson(j.at("stiffness"));
  ExpectTensor(c, exact, 1e-6, "stiffness");
  // One body: both bounds are its own stiffness.
  ExpectTensor(FromJson(j.at("voigt")), exact, 1e-14, "voigt");
  ExpectTensor(FromJson(j.at("reuss")), exact, 1e-12, "reuss");
  // The compliance is the inverse of the stiffness.
  const Matrix s = FromJson(j.at("compliance"));
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) {
      double p = 0.0;
      for (int l = 0; l < 3; ++l) p += c[i][l] * s[l][k];
      EXPECT_NEAR(p, i == k ? 1.0 : 0.0, 1e-12);
    }
  // The nine constants of the homogenisation file, to its five printed digits.
  const nlohmann::json& k = j.at("constants");
  EXPECT_EQ(k.size(), 9u);
  const std::string homog = ReadFile("result/homogcase.txt");
  for (const char* name : {"A1111H", "A1122H", "A2211H", "A2222H", "A1212H", "E11", "E22", "v12", "G12"}) {
    const auto at = homog.find(std::string(name) + " =");
    ASSERT_NE(at, std::string::npos) << name;
    const double printed = std::stod(homog.substr(at + std::string(name).size() + 2, 12));
    EXPECT_NEAR(k.at(name).get<double>(), printed, 1e-5 * std::fabs(printed)) << name;
  }
  EXPECT_NEAR(k.at("A1111H").get<double>(), c[0][0], 1e-15 * c[0][0]);
  EXPECT_NEAR(k.at("A2211H").get<double>(), c[1][0], 1e-15 * c[0][0]);
  EXPECT_NEAR(k.at("A1212H").get<double>(), c[2][2], 1e-15 * c[0][0]);
  // Engineering constants of the body from the compliance.
  const nlohmann::json& e = j.at("engineering");
  const double nuPlane = nu / (1.0 - nu);  // plane strain: -S21 / S11
  EXPECT_NEAR(e.at("E1").get<double>(), E / (1.0 - nu * nu), 1e-5);
  EXPECT_NEAR(e.at("nu12").get<double>(), nuPlane, 1e-5);
  EXPECT_NEAR(e.at("G12").get<double>(), E / (2.0 * (1.0 + nu)), 1e-5);
  EXPECT_NEAR(e.at("eta12_1").get<double>(), 0.0, 1e-6);
  EXPECT_TRUE(j.at("warnings").empty());
  // Seventeen significant digits: the text gives back the double.
  EXPECT_EQ(k.at("A1111H").get<double>(), store.A1111H / store.modulusScale);
}

TEST(CellTensor, AFailedRunLeavesNoTensorOfAnEarlierRun) {
  TempWorkDir dir;
  ASSERT_EQ(RunCase(OneBody({3.0, 0.25}, 2)).status, 0);
  ASSERT_TRUE(std::filesystem::exists("result/homogcase.txt.json"));
  std::string bad = OneBody({3.0, 0.25}, 2);
  bad.replace(bad.find("*MATERIAL\n1 0.25 3"), 18, "*MATERIAL\n1 0.25 -3");
  const Outcome o = RunCase(bad);
  EXPECT_NE(o.status, 0);
  EXPECT_FALSE(std::filesystem::exists("result/homogcase.txt.json"));
}

// ---- The conditions ----

struct HomogeneousCase {
  CellConditions conditions;
  double width, height;
  BodyMaterial mat;
  // Relative to C11. The unit square of nu = 0.3 is within 1e-6 under every condition;
  // an oblong cell of 8 divisions per side, or a Poisson ratio near 1/2, leaves about 2e-6
  // of discretisation error, the same under the mixed conditions as under the others.
  double tol = 1e-6;
};

class HomogeneousBody : public ::testing::TestWithParam<HomogeneousCase> {};

// A uniform strain is the exact solution of every condition in a homogeneous body: its
// tensor is the plane-strain stiffness, its compliance the inverse, to 1e-6.
TEST_P(HomogeneousBody, GivesItsPlaneStrainStiffness) {
  const HomogeneousCase& c = GetParam();
  TempWorkDir dir;
  std::string line = std::string(ConditionsKeyword(c.conditions)) + "\n";
  const Outcome o = RunCase(With(OneBody(c.mat, 8, c.width, c.height), line));
  ASSERT_EQ(o.status, 0) << o.message << o.console.substr(o.console.size() > 3000 ? o.console.size() - 3000 : 0);
  EXPECT_EQ(o.console.find("Warning"), std::string::npos);
  const nlohmann::json j = nlohmann::json::parse(ReadFile("result/homogcase.txt.json"));
  const Matrix exact = PlaneStrain(c.mat.young, c.mat.poisson);
  const double tol = c.tol;
  ExpectTensor(FromJson(j.at("stiffness")), exact, tol, "stiffness");
  // The homogenisation file of a new mode: A entries from C, E11 .. G12 from S (for the
  // isotropic body, and in plane strain, E / (1 - nu^2), nu / (1 - nu) and G).
  const double nu = c.mat.poisson, E = c.mat.young;
  const nlohmann::json& k = j.at("constants");
  EXPECT_NEAR(k.at("A1111H").get<double>(), exact[0][0], tol * exact[0][0]);
  EXPECT_NEAR(k.at("A2211H").get<double>(), exact[1][0], tol * exact[0][0]);
  EXPECT_NEAR(k.at("A1212H").get<double>(), exact[2][2], tol * exact[0][0]);
  EXPECT_NEAR(k.at("E11").get<double>(), E / (1.0 - nu * nu), tol * exact[0][0]);
  EXPECT_NEAR(k.at("E22").get<double>(), E / (1.0 - nu * nu), tol * exact[0][0]);
  EXPECT_NEAR(k.at("v12").get<double>(), nu / (1.0 - nu), 10 * tol);
  EXPECT_NEAR(k.at("G12").get<double>(), E / (2.0 * (1.0 + nu)), tol * exact[0][0]);
}

// The displacements held against the rigid motions carry no force where the loads are
// in equilibrium: a homogeneous body under static conditions (translations and rotation
// held), any periodic cell (its translation held; its rows are consistent to rounding).
TEST(HeldDisplacements, CarryNoForce) {
  TempWorkDir dir;
  ASSERT_EQ(RunCase(With(OneBody({2.0, 0.3}, 4), "*STATIC\n")).status, 0);
  EXPECT_GT(HeldRowResidualOfRun(), 0.0);
  EXPECT_LT(HeldRowResidualOfRun(), 1e-10);
  const BodyMaterial a{10.0, 0.3}, b{1.0, 0.3};
  ASSERT_EQ(RunCase(With(GridDeck({0.0, 0.4, 1.0}, {0.0, 0.5, 1.0}, {{a, b}, {b, a}}, 4), "*PERIODIC\n")).status, 0);
  EXPECT_GT(HeldRowResidualOfRun(), 0.0);
  EXPECT_LT(HeldRowResidualOfRun(), 1e-10);
}

// Uniform displacement at a cell corner needs the corner's pressure from its strain.
TEST(KinematicCell, AnIncompressibleBodyAtACellCornerIsRefused) {
  TempWorkDir dir;
  const Outcome o = RunCase(With(OneBody({2.0, 0.5}, 4), "*KINEMATIC\n"));
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.message.find("incompressible"), std::string::npos) << o.message;
}

// The checks of the whole tensor: finite, positive definite (of its symmetric part),
// and, where asked, symmetric within kAsymmetryRefused of sqrt(Cii Cjj).
TEST(TensorChecks, FaultsOfTheWholeTensor) {
  const Matrix sound = PlaneStrain(2.0, 0.3);
  double asymmetry = 1.0;
  EXPECT_EQ(TensorFault(sound, true, &asymmetry), "");
  EXPECT_EQ(asymmetry, 0.0);
  Matrix coupled = sound;
  coupled[0][2] = 0.3;  // 0.3 against sqrt(C11 C33) = 2.4 * 0.877: 14 %
  EXPECT_EQ(TensorFault(coupled, false, &asymmetry), "");  // mixed: coupling need not be symmetric
  const std::string fault = TensorFault(coupled, true, &asymmetry);
  EXPECT_NE(fault.find("C13 = 0.3 and C31 = 0 differ by"), std::string::npos) << fault;
  EXPECT_NEAR(asymmetry, 0.3 / std::sqrt(sound[0][0] * sound[2][2]), 1e-12);
  Matrix slight = sound;
  slight[1][0] += 0.05;  // 1.9 %: within the warned band, not refused
  EXPECT_EQ(TensorFault(slight, true, &asymmetry), "");
  EXPECT_GT(asymmetry, kAsymmetryWarned);
  Matrix indefinite = sound;
  indefinite[0][1] = indefinite[1][0] = 3.0;  // C12 > sqrt(C11 C22)
  EXPECT_NE(TensorFault(indefinite, false, &asymmetry).find("not positive definite"), std::string::npos);
  Matrix infinite = sound;
  infinite[2][2] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_NE(TensorFault(infinite, false, &asymmetry).find("not finite"), std::string::npos);
  // The inverse.
  const Matrix s = Inverse(sound);
  EXPECT_NEAR(s[2][2], 1.0 / sound[2][2], 1e-15);
  EXPECT_NEAR(Determinant(sound) * Determinant(s), 1.0, 1e-14);
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, HomogeneousBody,
    ::testing::Values(HomogeneousCase{CellConditions::kPeriodic, 1.0, 1.0, {2.0, 0.3}},
                      HomogeneousCase{CellConditions::kPeriodic, 1.5, 1.0, {7.0, 0.45}, 3e-6},
                      HomogeneousCase{CellConditions::kKinematic, 1.0, 1.0, {2.0, 0.3}},
                      HomogeneousCase{CellConditions::kKinematic, 1.0, 1.5, {7.0, 0.1}, 3e-6},
                      HomogeneousCase{CellConditions::kStatic, 1.0, 1.0, {2.0, 0.3}},
                      HomogeneousCase{CellConditions::kStatic, 1.5, 1.0, {0.2, 0.4}, 3e-6},
                      HomogeneousCase{CellConditions::kMixed, 1.0, 1.5, {2.0, 0.3}, 3e-6}));

// Laminates under periodic conditions: layers normal to x2 (stacked), and columns side
// by side (layers normal to x1), against the laminate formulas.
struct PeriodicLaminateCase {
  const char* name;
  std::vector<Layer> layers;
  bool columns;
};

void PrintTo(const PeriodicLaminateCase& c, std::ostream* os) { *os << c.name; }

class PeriodicLaminate : public ::testing::TestWithParam<PeriodicLaminateCase> {};

TEST_P(PeriodicLaminate, GivesTheLaminateConstants) {
  const PeriodicLaminateCase& c = GetParam();
  TempWorkDir dir;
  std::vector<double> bounds = {0.0};
  std::vector<BodyMaterial> mats;
  for (const Layer& l : c.layers) {
    bounds.push_back(bounds.back() + l.thickness);
    mats.push_back({l.young, l.poisson});
  }
  std::string deck;
  if (c.columns) {
    deck = GridDeck(bounds, {0.0, 1.3}, {mats}, 6);
  } else {
    std::vector<std::vector<BodyMaterial>> rows;
    for (const BodyMaterial& m : mats) rows.push_back({m});
    deck = GridDeck({0.0, 1.1}, bounds, rows, 6);
  }
  const Outcome o = RunCase(With(deck, "*PERIODIC\n"));
  ASSERT_EQ(o.status, 0) << o.message;
  LayeredCell cell;
  cell.layers = c.layers;
  const EffectiveConstants exact = ExactLaminateConstants(cell);
  Matrix want{};
  // Stacked along x2; columns exchange the indices 1 and 2.
  const int i1 = c.columns ? 1 : 0, i2 = c.columns ? 0 : 1;
  want[i1][i1] = exact.A1111H;
  want[i1][i2] = exact.A1122H;
  want[i2][i1] = exact.A2211H;
  want[i2][i2] = exact.A2222H;
  want[2][2] = exact.A1212H;
  const nlohmann::json j = nlohmann::json::parse(ReadFile("result/homogcase.txt.json"));
  ExpectTensor(FromJson(j.at("stiffness")), want, 5e-5, c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Layers, PeriodicLaminate,
    ::testing::Values(
        PeriodicLaminateCase{"ThreeLayers", {{0.3, 10.0, 0.3, 6}, {0.4, 1.0, 0.3, 6}, {0.3, 4.0, 0.2, 6}}, false},
        PeriodicLaminateCase{"FiveLayers",
                             {{0.2, 50.0, 0.25, 6},
                              {0.1, 1.0, 0.4, 6},
                              {0.3, 8.0, 0.3, 6},
                              {0.15, 2.0, 0.35, 6},
                              {0.25, 20.0, 0.2, 6}},
                             false},
        PeriodicLaminateCase{"ThreeColumns", {{0.3, 10.0, 0.3, 6}, {0.5, 1.0, 0.4, 6}, {0.2, 40.0, 0.25, 6}}, true}));

// Hill's hierarchy on small grids of bodies: Voigt >= kinematic >= periodic >= static >=
// Reuss, each difference positive semidefinite (these cells keep every difference well
// above the discretisation error of their meshes).
TEST(CellHierarchy, KinematicPeriodicStaticLieBetweenTheBounds) {
  TempWorkDir dir;
  const std::vector<std::string> decks = {
      GridDeck({0.0, 0.4, 1.0}, {0.0, 0.6, 1.0}, {{{10.0, 0.3}, {1.0, 0.25}}, {{3.0, 0.35}, {20.0, 0.2}}}, 6),
      GridDeck({0.0, 0.5, 1.2}, {0.0, 0.3, 0.6, 1.0},
               {{{5.0, 0.3}, {1.0, 0.3}}, {{1.0, 0.2}, {5.0, 0.3}}, {{2.0, 0.3}, {1.0, 0.45}}}, 6)};
  for (std::size_t d = 0; d < decks.size(); ++d) {
    SCOPED_TRACE("grid " + std::to_string(d + 1));
    Matrix c[3], voigt{}, reuss{};
    const char* lines[3] = {"*KINEMATIC\n", "*PERIODIC\n", "*STATIC\n"};
    for (int k = 0; k < 3; ++k) {
      const Outcome o = RunCase(With(decks[d], lines[k]));
      ASSERT_EQ(o.status, 0) << lines[k] << o.message;
      const nlohmann::json j = nlohmann::json::parse(ReadFile("result/homogcase.txt.json"));
      c[k] = FromJson(j.at("stiffness"));
      voigt = FromJson(j.at("voigt"));
      reuss = FromJson(j.at("reuss"));
    }
    const double slack = 1e-3;
    EXPECT_TRUE(SemidefiniteDifference(voigt, c[0], slack)) << "Voigt - kinematic";
    EXPECT_TRUE(SemidefiniteDifference(c[0], c[1], slack)) << "kinematic - periodic";
    EXPECT_TRUE(SemidefiniteDifference(c[1], c[2], slack)) << "periodic - static";
    EXPECT_TRUE(SemidefiniteDifference(c[2], reuss, slack)) << "static - Reuss";
    // And not trivially: each difference has a clearly positive part.
    EXPECT_FALSE(SemidefiniteDifference(c[1], c[0], slack)) << "periodic - kinematic";
    EXPECT_FALSE(SemidefiniteDifference(c[2], c[1], slack)) << "static - periodic";
  }
}

// A checkerboard is invariant under a shift by half a cell combined with the exchange of
// its materials, and under quarter turns about the block corners: under periodic
// conditions C11 = C22 and the coupling entries vanish, whatever the mesh (up to
// rounding, as the meshes share these symmetries).
TEST(PeriodicCheckerboard, IsSquareSymmetricWithoutCoupling) {
  TempWorkDir dir;
  const BodyMaterial a{10.0, 0.3}, b{1.0, 0.3};
  const Outcome o = RunCase(With(GridDeck({0.0, 0.5, 1.0}, {0.0, 0.5, 1.0}, {{a, b}, {b, a}}, 6), "*PERIODIC\n"));
  ASSERT_EQ(o.status, 0) << o.message;
  const Matrix c = FromJson(nlohmann::json::parse(ReadFile("result/homogcase.txt.json")).at("stiffness"));
  EXPECT_NEAR(c[0][0], c[1][1], 1e-9 * c[0][0]);
  EXPECT_NEAR(c[0][1], c[1][0], 1e-9 * c[0][0]);
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(c[i][2], 0.0, 1e-9 * c[0][0]);
    EXPECT_NEAR(c[2][i], 0.0, 1e-9 * c[0][0]);
  }
  // The kinematic tensor of the same cell has coupling (its boundary breaks the shift
  // symmetry of the medium).
  ASSERT_EQ(RunCase(With(GridDeck({0.0, 0.5, 1.0}, {0.0, 0.5, 1.0}, {{a, b}, {b, a}}, 6), "*KINEMATIC\n")).status, 0);
  const Matrix k = FromJson(nlohmann::json::parse(ReadFile("result/homogcase.txt.json")).at("stiffness"));
  EXPECT_GT(std::fabs(k[0][2]), 1e-2 * k[0][0]);
}

// The periodic medium does not depend on how many of its cells the cell holds: the cell
// doubled along x1 describes the same medium. As every body's equations involve its own
// boundary alone, the repeated solution of the first cell solves the discrete system of
// the doubled one (with the same junction rows), which therefore gives the same tensor up
// to rounding: a test of the pairing across the sides. (Where four bodies meet, the two
// extra rows are the symmetry of the stress at two of them; the junctions of the doubled
// cell along x1 take them at the same bodies as the single cell's. A cell doubled along
// x2, or shifted by a block, takes them at others, and its tensor agrees within the
// discretisation error at those singular points: 5e-4 with 40 divisions per body side.)
TEST(PeriodicCell, ADoubledCellGivesTheSameTensor) {
  TempWorkDir dir;
  const BodyMaterial a{10.0, 0.3}, b{1.0, 0.25}, c{4.0, 0.35}, d{2.0, 0.2};
  const std::vector<std::string> decks = {
      GridDeck({0.0, 0.3, 1.0}, {0.0, 0.6, 1.0}, {{a, b}, {c, d}}, 5),
      GridDeck({0.0, 0.3, 1.0, 1.3, 2.0}, {0.0, 0.6, 1.0}, {{a, b, a, b}, {c, d, c, d}}, 5)};
  Matrix first{};
  for (std::size_t k = 0; k < decks.size(); ++k) {
    SCOPED_TRACE("cell " + std::to_string(k + 1));
    const Outcome o = RunCase(With(decks[k], "*PERIODIC\n"));
    ASSERT_EQ(o.status, 0) << o.message;
    const Matrix c3 = FromJson(nlohmann::json::parse(ReadFile("result/homogcase.txt.json")).at("stiffness"));
    if (k == 0) first = c3;
    else ExpectTensor(c3, first, 1e-10, "against the first cell");
  }
}

// A T junction under every condition: on the bottom side one body meets, on the top two,
// so that the periodic point (1, 0) ~ (1, 2) joins a node inside the lower body's side
// with the corners of the two upper bodies; the interface ends on the left and right sides
// join four bodies of the medium. The tensors are symmetric and positive definite and keep
// Hill's order.
TEST(TeeCell, RunsUnderEveryConditionInHillsOrder) {
  TempWorkDir dir;
  const std::string deck = testing::TeeDeck({10.0, 0.3}, {1.0, 0.3}, {3.0, 0.25}, 6);
  Matrix c[3];
  const char* lines[3] = {"*KINEMATIC\n", "*PERIODIC\n", "*STATIC\n"};
  for (int k = 0; k < 3; ++k) {
    const Outcome o = RunCase(With(deck, lines[k]));
    ASSERT_EQ(o.status, 0) << lines[k] << o.message;
    c[k] = FromJson(nlohmann::json::parse(ReadFile("result/homogcase.txt.json")).at("stiffness"));
    double asymmetry = 0.0;
    EXPECT_EQ(TensorFault(c[k], true, &asymmetry), "") << lines[k];
    EXPECT_LT(asymmetry, kAsymmetryWarned) << lines[k];
  }
  EXPECT_TRUE(SemidefiniteDifference(c[0], c[1], 1e-3));
  EXPECT_TRUE(SemidefiniteDifference(c[1], c[2], 1e-3));
}

// The singular points of a periodic checkerboard include the points formed across the
// periodic sides: the corners (one point) and the midpoints of the sides (two), where four
// blocks of the medium meet as at the centre, all with the exponent of the four bonded
// wedges (2 lambda = 0.79 for moduli 10 apart, nu = 0.3). The mixed conditions hold the
// sides and see only the centre.
TEST(PeriodicCheckerboard, SingularPointsIncludeThoseAcrossTheSides) {
  TempWorkDir dir;
  const BodyMaterial a{10.0, 0.3}, b{1.0, 0.3};
  const std::string deck = GridDeck({0.0, 0.5, 1.0}, {0.0, 0.5, 1.0}, {{a, b}, {b, a}}, 4);
  ASSERT_EQ(RunCase(With(deck, "*PERIODIC\n")).status, 0);
  const std::vector<JunctionTerm> periodic = JunctionSingularTerms();
  ASSERT_EQ(periodic.size(), 4u);
  std::vector<std::pair<double, double>> points;
  for (const JunctionTerm& t : periodic) {
    EXPECT_NEAR(2.0 * t.lambda, 0.792, 2e-3);
    EXPECT_NEAR(t.lambda, periodic.front().lambda, 1e-12);
    points.emplace_back(t.x1, t.x2);
  }
  std::sort(points.begin(), points.end());
  const std::vector<std::pair<double, double>> want = {{0.0, 0.0}, {0.0, 0.5}, {0.5, 0.0}, {0.5, 0.5}};
  for (std::size_t k = 0; k < want.size(); ++k) {
    EXPECT_NEAR(points[k].first, want[k].first, 1e-12);
    EXPECT_NEAR(points[k].second, want[k].second, 1e-12);
  }
  ASSERT_EQ(RunCase(deck).status, 0);
  EXPECT_EQ(JunctionSingularTerms().size(), 1u);
}

// A node of the left side without a partner on the right stops a periodic run, naming
// the node, its body, its coordinates and the side.
TEST(PeriodicCell, AnUnpairedNodeIsRefused) {
  TempWorkDir dir;
  // One body: 2 divisions on the left side, 3 on the right.
  const std::string deck =
      "*NEL\n1\n*NNOD\n1 9\n*DIM\n2\n*NODE\n1\n1 0 0\n2\n3 1 0\n3\n6 1 1\n2\n8 0 1\n2\n10 0 0\n0\n"
      "*NINTERNAL\n1 1 0\n0 0 0\n*LAYERED\n*PERIODIC\n*MATERIAL\n1 0.3 2.0\n";
  const Outcome o = RunCase(deck);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.message.find("*PERIODIC: node "), std::string::npos) << o.message;
  EXPECT_NE(o.message.find("of body 1 at ("), std::string::npos) << o.message;
  EXPECT_NE(o.message.find("side of the cell has no partner on the"), std::string::npos) << o.message;
  EXPECT_FALSE(std::filesystem::exists("result/homogcase.txt.json"));
  // Under the other conditions the same body runs.
  std::string mixed = deck;
  mixed.replace(mixed.find("*PERIODIC\n"), 10, "");
  EXPECT_EQ(RunCase(mixed).status, 0);
}

}  // namespace
}  // namespace bemhom
