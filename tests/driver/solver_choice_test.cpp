// The two direct solvers of a run give the same cell: the constants of a table of cells
// (the example decks behind the golden files, laminates, unilateral cells, grids, a T
// junction, thin layers, decks in SI units) and their result files agree whether
// SolveSparse or the block solver (BEMHOM_SOLVER=blocks) solved the systems. Also: what
// log.txt says of the block solver, its threads, and a value of BEMHOM_SOLVER refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "common/fatal.hpp"
#include "driver/analysis_driver.hpp"
#include "model/deck_test_util.hpp"
#include "studies/common/layered_cell_deck.hpp"
#include "model/model_store.hpp"
#include "studies/common/result_reader.hpp"
#include "support/body_decks.hpp"
#include "support/temp_dir.hpp"

namespace bemhom {
namespace {

using testing::BodyMaterial;
using testing::GridDeck;
using testing::ReadFile;
using testing::SourcePath;
using testing::TeeDeck;
using testing::TempWorkDir;
using testing::WriteFile;

// Sets an environment variable for the lifetime of the object (unset: nullptr).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      had_ = true;
      old_ = old;
    }
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (had_) setenv(name_, old_.c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string old_;
};

struct Outcome {
  int status = 0;
  std::string message;
  std::map<std::string, double> constants;
  std::vector<CycleResult> results;
  std::string log;
  std::string console;
};

// Runs `deck` as datacell.txt with BEMHOM_SOLVER = solver (nullptr: unset).
Outcome RunWith(const char* solver, const std::string& deck, const char* threads = "2") {
  ScopedEnv chosen("BEMHOM_SOLVER", solver);
  ScopedEnv count("BEMHOM_THREADS", threads);
  WriteFile("datacell.txt", deck);
  Outcome o;
  ConsoleCaptureBegin();
  try {
    RunAnalysisOnDeck("datacell.txt");
  } catch (const FatalError& e) {
    o.status = e.status();
    o.message = e.what();
  }
  o.console = ConsoleCaptureEnd();
  o.log = ReadFile("log.txt");
  if (o.status != 0) return o;
  const ModelStore& m = store;
  const double M = m.modulusScale;
  o.constants = {{"A1111H", m.A1111H / M}, {"A1122H", m.A1122H / M}, {"A2211H", m.A2211H / M},
                 {"A2222H", m.A2222H / M}, {"A1212H", m.A1212H / M}, {"E11", m.E11 / M},
                 {"E22", m.E22 / M},       {"v12", m.v12},           {"G12", m.G12 / M}};
  o.results = ReadResultFile("result/spostcell.txt", LayoutOfStoredModel());
  return o;
}

// The numbers after `label` on every line of `log` that holds it.
std::vector<double> Figures(const std::string& log, const std::string& label) {
  std::vector<double> out;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    for (auto p = line.find(label); p != std::string::npos; p = line.find(label, p + 1))
      out.push_back(std::atof(line.c_str() + p + label.size()));
  }
  return out;
}

// The two runs' result files hold the same fields: every printed value (three digits)
// agrees to its last digit, or to `tol` of the largest value of its cycle.
void ExpectSameResults(const std::vector<CycleResult>& a, const std::vector<CycleResult>& b, double tol,
                       const std::string& name) {
  ASSERT_EQ(a.size(), b.size()) << name;
  for (std::size_t c = 0; c < a.size(); ++c) {
    std::vector<double> va, vb;
    for (const BodyResult& body : a[c].bodies)
      for (const NodeResult& n : body.nodes)
        for (const auto* arr : {&n.u, &n.tPrec, &n.tSuc}) va.insert(va.end(), arr->begin(), arr->end());
    for (const BodyResult& body : b[c].bodies)
      for (const NodeResult& n : body.nodes)
        for (const auto* arr : {&n.u, &n.tPrec, &n.tSuc}) vb.insert(vb.end(), arr->begin(), arr->end());
    for (const BodyResult& body : a[c].bodies)
      for (const InternalResult& p : body.internal) va.insert(va.end(), {p.u[0], p.u[1], p.stress[0][0], p.stress[1][1], p.stress[0][1]});
    for (const BodyResult& body : b[c].bodies)
      for (const InternalResult& p : body.internal) vb.insert(vb.end(), {p.u[0], p.u[1], p.stress[0][0], p.stress[1][1], p.stress[0][1]});
    ASSERT_EQ(va.size(), vb.size()) << name;
    double scale = 0.0;
    for (double v : va) scale = std::max(scale, std::fabs(v));
    for (std::size_t i = 0; i < va.size(); ++i) {
      // One unit of the third printed digit of the larger of the two.
      const double digit = 0.011 * std::max(std::fabs(va[i]), std::fabs(vb[i]));
      EXPECT_LE(std::fabs(va[i] - vb[i]), digit + tol * scale) << name << " cycle " << c + 1 << " value " << i;
    }
  }
}

struct Cell {
  const char* name;
  std::string deck;
  // The factor of the scaled traction columns of the cell's shortest elements: 1e-3 of
  // the cell over the element's length (1 for elements longer than that).
  double columnScale = 1.0;
};

LayeredCell Layers(double width, std::vector<Layer> layers, int nx = 4, bool unilateral = false) {
  LayeredCell c;
  c.width = width;
  c.widthDivisions = nx;
  c.layers = std::move(layers);
  c.unilateral = unilateral;
  c.internalMode = 2;
  if (unilateral) c.singularSize = 1e-3;
  return c;
}

std::vector<Cell> Cells() {
  const BodyMaterial a{10.0, 0.3}, b{1.0, 0.25}, c{50.0, 0.45};
  LayeredCell graded = Layers(1.2, {{0.3, 20.0, 0.3, 5}, {0.4, 1.0, 0.4, 6}, {0.3, 5.0, 0.25, 5}}, 7);
  graded.grade = 8.0;
  return {
      // The decks of the golden files and the other examples.
      {"example datalayers", ReadFile(SourcePath("examples/datalayers.txt"))},
      {"example dataone", ReadFile(SourcePath("examples/dataone.txt"))},
      {"example datatwo", ReadFile(SourcePath("examples/datatwo.txt"))},
      {"laminate of contrast 200", LayeredCellDeck(Layers(1.0, {{0.2, 200.0, 0.25, 4}, {0.5, 1.0, 0.35, 4}, {0.3, 50.0, 0.2, 4}}))},
      {"graded laminate", LayeredCellDeck(graded)},
      {"ten layers", LayeredCellDeck([] {
         std::vector<Layer> layers;
         for (int k = 0; k < 10; ++k) layers.push_back({0.05 + 0.01 * k, k % 2 == 0 ? 20.0 : 1.0 + k, 0.2 + 0.02 * k, 2});
         return Layers(1.0, layers, 6);
       }())},
      {"laminate of contrast 1e7",
       LayeredCellDeck(Layers(2.7, {{0.09, 24192.0, 0.0, 2}, {0.36, 10826.0, 0.0, 2}, {8.9, 0.0028, 0.3, 1}, {0.27, 0.005, 0.0, 1}}, 8))},
      {"unilateral cell", LayeredCellDeck(Layers(2.0, {{0.3, 30.0, 0.25, 2}, {0.6, 10.0, 0.35, 3}, {0.4, 60.0, 0.3, 2}}, 8, true))},
      {"grid 2 x 2", GridDeck({0, 0.5, 1}, {0, 0.4, 1}, {{a, a}, {b, b}}, 4)},
      {"grid 3 x 3", GridDeck({0, 0.3, 0.5, 1.2}, {0, 0.2, 0.5, 0.9}, {{a, b, a}, {c, c, b}, {b, a, c}}, 4)},
      {"T junction", TeeDeck(a, b, c, 4)},
      // Elements 2.5e-10 long on the layer's sides: their traction columns are scaled by
      // 1e-3 / 2.5e-10 for the solve.
      {"thin middle layer 1e-9", LayeredCellDeck(Layers(1.0, {{0.5, 10.0, 0.3, 4}, {1e-9, 1.0, 0.3, 4}, {0.5, 5.0, 0.25, 4}})),
       1e-3 / 2.5e-10},
      {"layers 0.005 thick", LayeredCellDeck(Layers(1.0, {{0.005, 1.0, 0.3, 4}, {0.005, 3.0, 0.35, 4}, {0.005, 2.0, 0.25, 4}}))},
      {"SI units (Pa, m)", LayeredCellDeck(Layers(0.002, {{0.0006, 70e9, 0.3, 4}, {0.0008, 3e9, 0.35, 4}, {0.0006, 70e9, 0.3, 4}}))},
  };
}

// The constants agree within 1e-10 relative on every cell of the table. The result files
// hold values whose accuracy the condition limits: the sparse solver's solution carries its
// drop tolerance (1e-12 of coefficients of order one) times the condition, the block
// solver's the rounding (1e-16) times it, so the two differ by up to 1e-12 times the
// condition; the tractions of scaled columns carry that times their columnScale; and the
// estimates in log.txt are 1-norm lower bounds of the condition, within a factor of about
// 10 of it. Each value of the files must agree to its last printed digit or within
// 1e-11 x the largest estimate x columnScale of the largest value of its file.
TEST(SolverChoice, BothSolversGiveTheSameCells) {
  for (const Cell& cell : Cells()) {
    TempWorkDir dir;
    const Outcome sparse = RunWith(nullptr, cell.deck);
    ASSERT_EQ(sparse.status, 0) << cell.name << ": " << sparse.message;
    const Outcome blocks = RunWith("blocks", cell.deck);
    ASSERT_EQ(blocks.status, 0) << cell.name << ": " << blocks.message;
    double condition = 0.0;
    for (const char* label : {"blocks up to ", "coupled system "})
      for (double k : Figures(blocks.log, label)) condition = std::max(condition, k);
    const double tol = 1e-10;
    for (const auto& [name, v] : sparse.constants) {
      const double w = blocks.constants.at(name);
      EXPECT_LE(std::fabs(v - w), tol * std::max(std::fabs(v), 1e-300)) << cell.name << " " << name << ": " << v
                                                                         << " and " << w;
    }
    ExpectSameResults(sparse.results, blocks.results, std::max(tol, 1e-11 * condition * cell.columnScale), cell.name);
    // The sparse run's log is the sparse solver's, the block run's the block solver's,
    // with a residual for every solve.
    EXPECT_NE(sparse.log.find("AFLAG"), std::string::npos) << cell.name;
    EXPECT_EQ(sparse.log.find("Solver: blocks"), std::string::npos) << cell.name;
    EXPECT_EQ(blocks.log.find("AFLAG"), std::string::npos) << cell.name;
    const std::vector<double> residuals = Figures(blocks.log, "Residual ");
    EXPECT_EQ(residuals.size(), 3u) << cell.name;
    for (double r : residuals) EXPECT_LT(r, 1e-13) << cell.name;
  }
}

TEST(SolverChoice, LogOfTheBlockSolverSaysWhatRanAndItsFigures) {
  TempWorkDir dir;
  const Outcome o = RunWith("blocks", ReadFile(SourcePath("examples/datalayers.txt")), "3");
  ASSERT_EQ(o.status, 0) << o.message;
  for (const char* w : {"Solver: blocks", "Pivots ", "growth ", "Condition estimates (1-norm)",
                        "Residual ", "refinement steps", "Elapsed in the solver (s): analysis", "coupled system of order"})
    EXPECT_NE(o.log.find(w), std::string::npos) << w << "\n" << o.log;
  // Load case 2 takes the factors of load case 1.
  EXPECT_EQ(Figures(o.log, "factors of load case 1 used again").size(), 1u) << o.log;
  // No more threads than BEMHOM_THREADS allows (fewer on small systems), one when asked for.
  for (double threads : Figures(o.log, "LAPACK/BLAS on ")) {
    EXPECT_GE(threads, 1.0);
    EXPECT_LE(threads, 3.0);
  }
  const Outcome one = RunWith("blocks", ReadFile(SourcePath("examples/datalayers.txt")), "1");
  EXPECT_NE(one.log.find("on 1 thread,"), std::string::npos) << one.log;
}

// The deck whose system the sparse solver refuses with IFAIL 3 (tests/fixtures/runs): the
// block solver refuses it too, with status 2 and one line in err.txt saying what failed and
// where; nothing of the failed load case reaches log.txt, and no constants are written.
TEST(SolverChoice, SingularSystemIsRefusedSayingWhere) {
  TempWorkDir dir;
  WriteFile("log.txt", "report of an earlier run\n");
  const Outcome o = RunWith("blocks", ReadFile(SourcePath("tests/fixtures/runs/datacontrast.txt")));
  EXPECT_EQ(o.status, 2) << o.message;
  EXPECT_NE(o.message.find("The final system of load case 1 cannot be solved: the system is singular"),
            std::string::npos)
      << o.message;
  const std::string err = ReadFile("err.txt");
  EXPECT_EQ(err.rfind("Block solver, load case 1: the system is singular", 0), 0u) << err;
  for (const char* w : {"below 1e-12 of the largest coefficient", "pivot ", "of the coupled system", "unknown ",
                        " of node ", " of body "})
    EXPECT_NE(err.find(w), std::string::npos) << w << "\n" << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  EXPECT_EQ(o.log, "report of an earlier run\n");
  EXPECT_EQ(ReadFile("result/homogcell.txt"), "");
}

// Moduli 5e11 apart (the cell the sparse solver refuses, tests/driver/refused_decks_test):
// the block solver's refinement converges, but the condition estimate (about 5e14) leaves
// the solution uncertain by far more than a thousandth from the rounding of the
// coefficients alone; its constants would be off by up to 60 % of the laminate's. The run
// stops with the numerical status, as with the sparse solver, and writes no constants.
TEST(SolverChoice, SystemBeyondDoublePrecisionIsRefusedByItsCondition) {
  LayeredCell cell = Layers(1.0933, {{0.0453, 1.0, 0.3, 2}, {0.067, 1.0, 0.3, 4}, {29.5, 0.0062, 0.3, 1},
                                     {0.0398, 0.002, 0.45, 1}, {4.13, 1e9, 0.3, 4}, {3.68, 0.0069, 0.3, 1}},
                             6);
  cell.internalMode = 0;
  TempWorkDir dir;
  const Outcome o = RunWith("blocks", LayeredCellDeck(cell));
  EXPECT_EQ(o.status, 2) << o.message;
  for (const char* w : {"The final system of load case 1 is too ill-conditioned to be solved reliably",
                        "steps of iterative refinement", "condition estimate", "not be reliable"})
    EXPECT_NE(o.message.find(w), std::string::npos) << w << "\n" << o.message;
  EXPECT_EQ(ReadFile("err.txt").rfind("Block solver, load case 1: after ", 0), 0u) << ReadFile("err.txt");
  EXPECT_EQ(ReadFile("result/homogcell.txt"), "");
}

TEST(SolverChoice, SparseByNameIsTheDefaultAndOtherNamesAreRefused) {
  TempWorkDir dir;
  const std::string deck = ReadFile(SourcePath("examples/dataone.txt"));
  const Outcome byDefault = RunWith(nullptr, deck);
  const Outcome byName = RunWith("sparse", deck);
  ASSERT_EQ(byName.status, 0) << byName.message;
  EXPECT_EQ(byDefault.constants, byName.constants);
  EXPECT_NE(byName.log.find("AFLAG"), std::string::npos);
  for (const char* bad : {"Blocks", "umfpack", "blocks "}) {
    const Outcome o = RunWith(bad, deck);
    EXPECT_EQ(o.status, 1) << bad;
    EXPECT_NE(o.message.find(std::string("BEMHOM_SOLVER=") + bad + " is not a solver of bemhom"), std::string::npos)
        << o.message;
    EXPECT_NE(o.message.find("BEMHOM_SOLVER=blocks"), std::string::npos) << o.message;
  }
}

// Without BEMHOM_SOLVER the periodic, kinematic and static conditions run on the block
// solver (the sparse elimination of a periodic system fills in far more than the mixed
// one); BEMHOM_SOLVER=sparse still selects the sparse solver for them, with the same
// constants to the solvers' agreement.
TEST(SolverChoice, TheNewConditionsTakeTheBlockSolverByDefault) {
  TempWorkDir dir;
  const BodyMaterial a{10.0, 0.3}, b{1.0, 0.25};
  const std::string grid = GridDeck({0, 0.5, 1}, {0, 0.4, 1}, {{a, b}, {b, a}}, 4);
  for (const char* keyword : {"*PERIODIC", "*KINEMATIC", "*STATIC"}) {
    const std::string deck = std::string(keyword) + "\n" + grid;
    const Outcome byDefault = RunWith(nullptr, deck);
    const Outcome sparse = RunWith("sparse", deck);
    ASSERT_EQ(byDefault.status, 0) << keyword << ": " << byDefault.message;
    ASSERT_EQ(sparse.status, 0) << keyword << ": " << sparse.message;
    EXPECT_NE(byDefault.log.find("Solver: blocks"), std::string::npos) << keyword;
    EXPECT_EQ(sparse.log.find("Solver: blocks"), std::string::npos) << keyword;
    ASSERT_EQ(byDefault.constants.size(), sparse.constants.size());
    for (const auto& [name, value] : sparse.constants)
      EXPECT_NEAR(byDefault.constants.at(name), value, 1e-9 * std::fabs(value)) << keyword << " " << name;
  }
}

}  // namespace
}  // namespace bemhom
