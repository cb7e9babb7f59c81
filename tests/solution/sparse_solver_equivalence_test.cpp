// The sparse solver against the reference elimination it replaced (kept verbatim in the
// test tree): on final systems of layered and unilateral cells, the solver's edge cases,
// systems with many drops and fill-heavy systems that force compressions, every result
// must be the same to the last bit (IFAIL, Z, AFLAG, IFLAG, the solution, the pivots,
// the work table, the row and column arrays, the values of a successful factorisation
// and the recorded right-hand side operations) whatever the number of threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "common/threads.hpp"
#include "driver/analysis_driver.hpp"
#include "driver/driver_state.hpp"
#include "driver/run_files.hpp"
#include "fields/internal_fields.hpp"
#include "integration/unknown_numbering.hpp"
#include "model/cell_preparation.hpp"
#include "model/deck_reader.hpp"
#include "studies/common/layered_cell_deck.hpp"
#include "model/model_store.hpp"
#include "solution/final_system.hpp"
#include "solution/sparse_solver.hpp"
#include "solution/system_arrays.hpp"
#include "support/reference_sparse_solver.hpp"
#include "support/temp_dir.hpp"

namespace bemhom {
namespace {

// One system as the solver receives it.
struct Case {
  std::string name;
  int n = 0;
  std::vector<double> a;  // Z triplets
  std::vector<int> row, col;
  std::vector<double> rhs;
  long long nn = -1;   // capacities, -1: 20 Z
  long long nn1 = -1;
  bool verify = false;  // check every list after every step (small systems)
};

struct Result {
  int ifail = -99;
  int z = 0;
  std::array<double, 8> aflag{};
  std::array<int, 10> iflag{};
  std::vector<double> a, b, piv;
  std::vector<int> s, r, w;
  std::vector<std::array<double, 3>> ops;  // (k, i, mu)
};

template <class Solver, class Record>
Result Run(const Case& c, Solver solve, const Record* record) {
  const long long z = static_cast<long long>(c.a.size());
  const long long nn = c.nn >= 0 ? c.nn : 20 * z;
  const long long nn1 = c.nn1 >= 0 ? c.nn1 : 20 * z;
  Result out;
  out.a.assign(static_cast<std::size_t>(std::max(nn, z)), 0.0);
  out.s.assign(out.a.size(), 0);
  out.r.assign(static_cast<std::size_t>(std::max(nn1, z)), 0);
  std::copy(c.a.begin(), c.a.end(), out.a.begin());
  std::copy(c.col.begin(), c.col.end(), out.s.begin());
  std::copy(c.row.begin(), c.row.end(), out.r.begin());
  const int nw = std::max(c.n, 1);
  out.piv.assign(static_cast<std::size_t>(nw), 0.0);
  out.w.assign(static_cast<std::size_t>(nw) * 11, 0);
  out.b = c.rhs;
  out.b.resize(static_cast<std::size_t>(nw), 0.0);
  out.z = static_cast<int>(z);
  solve(c.n, out.z, out.a.data(), out.s.data(), static_cast<int>(nn), out.r.data(),
        static_cast<int>(nn1), out.piv.data(), out.w.data(), c.n, out.aflag.data(),
        out.iflag.data(), out.b.data(), out.ifail);
  for (const auto& op : *record) out.ops.push_back({double(op.k), double(op.i), op.mu});
  return out;
}

Result RunReference(const Case& c) {
  std::deque<reference_solver::RhsOperation> ops;
  reference_solver::sparseSolverRecord = &ops;
  Result r = Run(c, reference_solver::SolveSparse, &ops);
  reference_solver::sparseSolverRecord = nullptr;
  return r;
}

Result RunSolver(const Case& c) {
  RhsRecord ops;
  sparseSolverRecord = &ops;
  sparse_solver_checks::verifyEachStep = c.verify;
  Result r = Run(c, SolveSparse, &ops);
  sparse_solver_checks::verifyEachStep = false;
  sparseSolverRecord = nullptr;
  return r;
}

template <class T>
bool SameBits(const std::vector<T>& x, const std::vector<T>& y) {
  return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(T)) == 0);
}

// Index of the first difference (for the failure message).
template <class T>
std::size_t FirstDifference(const std::vector<T>& x, const std::vector<T>& y) {
  for (std::size_t k = 0; k < std::min(x.size(), y.size()); ++k) {
    if (std::memcmp(&x[k], &y[k], sizeof(T)) != 0) return k;
  }
  return std::min(x.size(), y.size());
}

void ExpectSame(const Result& want, const Result& got) {
  EXPECT_EQ(got.ifail, want.ifail);
  EXPECT_EQ(got.z, want.z);
  EXPECT_EQ(std::memcmp(got.aflag.data(), want.aflag.data(), sizeof want.aflag), 0);
  EXPECT_EQ(got.iflag, want.iflag);
  EXPECT_TRUE(SameBits(got.b, want.b)) << "B differs at " << FirstDifference(got.b, want.b);
  EXPECT_TRUE(SameBits(got.piv, want.piv)) << "PIV differs at " << FirstDifference(got.piv, want.piv);
  EXPECT_TRUE(SameBits(got.w, want.w)) << "W differs at " << FirstDifference(got.w, want.w);
  EXPECT_TRUE(SameBits(got.s, want.s)) << "S differs at " << FirstDifference(got.s, want.s);
  EXPECT_TRUE(SameBits(got.r, want.r)) << "R differs at " << FirstDifference(got.r, want.r);
  // After a failure the values of the rows the failing step had not reached yet may
  // already hold that step's update; nothing reads them (the failure report prints the
  // row and column arrays only).
  if (want.ifail == 0) {
    EXPECT_TRUE(SameBits(got.a, want.a)) << "A differs at " << FirstDifference(got.a, want.a);
  }
  ASSERT_EQ(got.ops.size(), want.ops.size());
  for (std::size_t k = 0; k < got.ops.size(); ++k) {
    if (std::memcmp(got.ops[k].data(), want.ops[k].data(), sizeof(double) * 3) != 0) {
      ADD_FAILURE() << "right-hand side operation " << k << " differs";
      break;
    }
  }
}

// The reference once, then the solver with one thread, with two at the usual split of
// the steps, and with two and three threads splitting every step of at least `split`
// entries (small systems split every step; the cells' larger systems every step but the
// smallest, to keep the number of hand-overs between threads moderate) and the list
// changes of every row and column of at least eight entries.
// Returns the reference's IFAIL.
int CheckCase(const Case& c, int* failures = nullptr, long long split = 0) {
  SCOPED_TRACE(c.name);
  const Result want = RunReference(c);
  if (failures != nullptr && want.ifail != 0) ++*failures;
  const struct {
    int threads;
    long long split;
    int lists;
  } runs[] = {{1, sparse_solver_checks::parallelRowWork, sparse_solver_checks::sharedListFrom},
              {2, sparse_solver_checks::parallelRowWork, sparse_solver_checks::sharedListFrom},
              {2, split, 8},
              {3, split, 8}};
  for (const auto& run : runs) {
    SCOPED_TRACE(::testing::Message() << run.threads << " threads, split from " << run.split
                                      << ", lists from " << run.lists);
    SetThreadCount(run.threads);
    const long long usual = sparse_solver_checks::parallelRowWork;
    const int usualLists = sparse_solver_checks::sharedListFrom;
    sparse_solver_checks::parallelRowWork = run.split;
    sparse_solver_checks::sharedListFrom = run.lists;
    const Result got = RunSolver(c);
    sparse_solver_checks::parallelRowWork = usual;
    sparse_solver_checks::sharedListFrom = usualLists;
    SetThreadCount(0);
    ExpectSame(want, got);
  }
  return want.ifail;
}

Case FromEntries(const std::string& name, int n, const std::vector<std::array<double, 3>>& e,
                 std::vector<double> rhs = {}) {
  Case c;
  c.name = name;
  c.n = n;
  for (const auto& x : e) {
    c.row.push_back(static_cast<int>(x[0]));
    c.col.push_back(static_cast<int>(x[1]));
    c.a.push_back(x[2]);
  }
  if (rhs.empty()) rhs.assign(static_cast<std::size_t>(std::max(n, 1)), 1.0);
  c.rhs = rhs;
  c.verify = true;
  return c;
}

// ---------------------------------------------------------------------------------------
// Final systems of cells, as the driver assembles them.

std::vector<Case> CellSystems(const std::string& name, const LayeredCell& cell) {
  std::vector<Case> out;
  testing::TempWorkDir dir;
  ConsoleCaptureBegin();
  driver = DriverState{};
  OpenLogFiles();
  SetDeckName("data" + name + ".txt");
  OpenDeckFromText(LayeredCellDeck(cell));
  StartUpOnOpenDeck();
  // Cycle 2 has the coefficients of cycle 1 (only its right-hand side differs).
  for (const int cycle : {1, 3}) {
    PrescribeLoadCase(cycle);
    CloseCyclic(store.KU);
    CloseCyclic(store.U);
    NumberUnknowns();
    CountNonzeros();
    AllocateCycleSystem();
    GenerateInternalPoints();
    float elapsed = 0;
    BuildSystem(cycle, elapsed);
    const FinalSystem& s = finalSystem;
    Case c;
    c.name = name + " cycle " + std::to_string(cycle);
    c.n = store.nUnknowns;
    c.a.assign(s.sysValue.data(), s.sysValue.data() + s.nNonzeros);
    c.row.assign(s.sysRow.data(), s.sysRow.data() + s.nNonzeros);
    c.col.assign(s.sysCol.data(), s.sysCol.data() + s.nNonzeros);
    c.rhs.assign(s.sysRhs.data(), s.sysRhs.data() + c.n);
    out.push_back(std::move(c));
  }
  ConsoleCaptureEnd();
  CloseDeck();
  return out;
}

TEST(SparseSolverEquivalence, FinalSystemsOfLayeredAndUnilateralCells) {
  struct Cell {
    std::string name;
    LayeredCell cell;
  };
  std::vector<Cell> cells;
  {
    LayeredCell c;
    c.widthDivisions = 4;
    c.layers = {{0.3, 10.0, 0.3, 4}, {0.4, 1.0, 0.45, 4}, {0.3, 10.0, 0.3, 4}};
    cells.push_back({"layers", c});
  }
  {
    LayeredCell c;
    c.widthDivisions = 24;
    c.layers = {{0.3, 200.0, 0.25, 8}, {0.4, 1.0, 0.5, 8}, {0.3, 50.0, 0.3, 8}};
    cells.push_back({"incompressible", c});
  }
  {
    LayeredCell c;
    c.widthDivisions = 16;
    c.unilateral = true;
    c.layers = {{1.0 / 3, 100.0, 0.3, 12}, {1.0 / 3, 1.0, 0.3, 12}, {1.0 / 3, 100.0, 0.3, 12}};
    cells.push_back({"unilateral", c});
  }
  {
    LayeredCell c;
    c.widthDivisions = 20;
    c.unilateral = true;
    c.grade = 10.0;
    c.layers = {{1.0 / 3, 100.0, 0.3, 10}, {1.0 / 3, 1.0, 0.3, 10}, {1.0 / 3, 100.0, 0.3, 10}};
    cells.push_back({"graded unilateral", c});
  }
  {
    LayeredCell c;
    c.width = 2.0;
    c.widthDivisions = 10;
    c.layers = {{0.5, 5.0, 0.2, 6}, {0.5, 3.0, 0.35, 6}};
    cells.push_back({"two layers", c});
  }
  for (const Cell& cell : cells) {
    for (Case& c : CellSystems(cell.name, cell.cell)) {
      EXPECT_EQ(CheckCase(c, nullptr, 2048), 0) << c.name;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Edge cases of the elimination.

TEST(SparseSolverEquivalence, EdgeCases) {
  const double t = 1e-12;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double s = 1.0 / 32.0;
  auto fillBoundary = [&](double a) {
    return std::vector<std::array<double, 3>>{
        {1, 1, 4.0}, {1, 2, s},   {1, 3, s},   {1, 4, s},   {2, 1, a},   {2, 5, 1.0},
        {3, 2, 4.0}, {3, 3, 1.0}, {3, 4, 1.0}, {3, 5, 1.0}, {4, 2, 1.0}, {4, 3, 4.0},
        {4, 4, 1.0}, {4, 5, 1.0}, {5, 2, 1.0}, {5, 3, 1.0}, {5, 4, 4.0}, {5, 5, 1.0}};
  };
  std::vector<Case> cases = {
      FromEntries("diagonal", 4, {{3, 3, 8.0}, {1, 1, 3.0}, {4, 4, 2.0}, {2, 2, -0.5}}, {6, 1, 4, -3}),
      FromEntries("last pivot small", 2, {{1, 1, 100.0}, {1, 2, 1.0}, {2, 1, 1.0}, {2, 2, 0.01 + 1e-11}}),
      FromEntries("equal rows", 2, {{1, 1, 1.0}, {1, 2, 2.0}, {2, 1, 1.0}, {2, 2, 2.0}}, {3, 3}),
      FromEntries("three rows, two equal", 3,
                  {{1, 1, 4.0}, {1, 2, 1.0}, {2, 2, 3.0}, {2, 3, 1.0}, {3, 1, 4.0}, {3, 2, 1.0}}),
      FromEntries("update of exactly the tolerance", 2, {{1, 1, 1.0}, {1, 2, t}, {2, 1, 1.0}, {2, 2, 2.0 * t}}),
      FromEntries("update just above the tolerance", 2,
                  {{1, 1, 1.0}, {1, 2, t}, {2, 1, 1.0}, {2, 2, std::nextafter(2.0 * t, 1.0)}}),
      FromEntries("fill-in of exactly the tolerance", 5, fillBoundary(128.0 * t)),
      FromEntries("fill-in just below the tolerance", 5, fillBoundary(std::nextafter(128.0 * t, 0.0))),
      FromEntries("NaN everywhere", 2, {{1, 1, nan}, {1, 2, nan}, {2, 1, nan}, {2, 2, nan}}),
      FromEntries("NaN off the diagonal", 2, {{1, 1, 1.0}, {1, 2, nan}, {2, 1, nan}, {2, 2, 1.0}}),
      FromEntries("structurally singular", 3, {{1, 1, 1.0}, {1, 2, 2.0}, {1, 3, 3.0}, {2, 1, 1.0}, {3, 1, 1.0}}),
      FromEntries("equal cost, larger magnitude", 2, {{1, 1, 2.0}, {1, 2, 1.0}, {2, 1, 1.0}, {2, 2, 3.0}}),
      FromEntries("entry given twice", 2, {{1, 1, 1.0}, {2, 1, 1.0}, {2, 2, 1.0}, {1, 1, 5.0}}),
      FromEntries("row outside", 2, {{1, 1, 1.0}, {0, 2, 1.0}, {2, 2, 1.0}}),
      FromEntries("row without entries", 2, {{1, 1, 1.0}, {1, 2, 1.0}}),
  };
  Case noColumnRoom = FromEntries("column list without room", 5, fillBoundary(128.0 * t));
  noColumnRoom.nn1 = 18;
  cases.push_back(noColumnRoom);
  Case tooSmall = FromEntries("N < 2", 1, {{1, 1, 1.0}});
  cases.push_back(tooSmall);
  for (const Case& c : cases) CheckCase(c);
}

// ---------------------------------------------------------------------------------------
// Generated systems: blocks like a cell's, many drops, much fill-in, little room.

// Per body a dense block, neighbouring bodies coupled through shared columns, plus short
// contact rows with an unknown of their own used by a few rows of a body.
Case BlockCase(int m, int shared, int shortRows, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> val(-1.0, 1.0);
  const int blocks = 3;
  Case c;
  c.name = "blocks m=" + std::to_string(m) + " seed " + std::to_string(seed);
  c.n = blocks * m + shortRows;
  auto add = [&](int i, int j, double v) {
    c.row.push_back(i);
    c.col.push_back(j);
    c.a.push_back(v);
  };
  for (int b = 0; b < blocks; ++b) {
    const int lo = b * m + 1;
    for (int i = lo; i < lo + m; ++i) {
      const int from = b > 0 ? lo - shared : lo;
      const int to = b + 1 < blocks ? lo + m + shared - 1 : lo + m - 1;
      for (int j = from; j <= to; ++j) add(i, j, val(gen) + (i == j ? (val(gen) < 0 ? -0.5 : 0.5) * m : 0.0));
    }
  }
  std::uniform_int_distribution<int> bodyRow(1, blocks * m);
  for (int h = 0; h < shortRows; ++h) {
    const int row = blocks * m + 1 + h;
    std::set<int> used{row};
    add(row, row, 4.0 + val(gen));
    while (static_cast<int>(used.size()) < 3 + h % 2) {
      const int j = bodyRow(gen);
      if (used.insert(j).second) add(row, j, val(gen));
    }
    std::set<int> rowsUsing;
    while (rowsUsing.size() < 3) rowsUsing.insert(bodyRow(gen));
    for (int i : rowsUsing) add(i, row, val(gen));
  }
  c.rhs.resize(static_cast<std::size_t>(c.n));
  for (double& x : c.rhs) x = val(gen);
  return c;
}

// Random sparse rows with the diagonal and `perRow` other columns, entries shuffled.
Case RandomCase(int n, int perRow, unsigned seed, bool dominant) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> val(-1.0, 1.0);
  std::uniform_int_distribution<int> col(1, n);
  std::vector<std::array<double, 3>> e;
  for (int i = 1; i <= n; ++i) {
    std::set<int> cols{i};
    while (static_cast<int>(cols.size()) < std::min(n, perRow + 1)) cols.insert(col(gen));
    for (int j : cols) {
      double v = val(gen);
      if (j == i && dominant) v = (v < 0 ? -1.0 : 1.0) * (perRow + 1.0 + std::fabs(v));
      e.push_back({double(i), double(j), v});
    }
  }
  std::shuffle(e.begin(), e.end(), gen);
  std::vector<double> rhs(static_cast<std::size_t>(n));
  for (double& x : rhs) x = val(gen);
  return FromEntries("random n=" + std::to_string(n) + " perRow=" + std::to_string(perRow) +
                         " seed " + std::to_string(seed),
                     n, e, rhs);
}

// Every row equal to one common row v except for its own diagonal and a few random
// entries: with multipliers of exactly 1 most updates cancel to zero and are dropped.
Case CancellingCase(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> small(-8, 8);
  std::uniform_int_distribution<int> col(1, n);
  std::vector<double> v(static_cast<std::size_t>(n) + 1);
  for (double& x : v) x = small(gen) == 0 ? 3.0 : small(gen) * 0.25 + 0.125;
  std::vector<std::array<double, 3>> e;
  for (int i = 1; i <= n; ++i) {
    std::set<int> extra;
    if (i % 3 == 0) extra.insert(col(gen));
    for (int j = 1; j <= n; ++j) {
      double x = v[j];
      if (j == i) x += (i % 2 == 0 ? 5.0 : -7.0) + i * 0.5;
      if (extra.count(j) != 0 && j != i) x += 0.5;
      e.push_back({double(i), double(j), x});
    }
  }
  std::shuffle(e.begin(), e.end(), gen);
  Case c = FromEntries("cancelling n=" + std::to_string(n) + " seed " + std::to_string(seed), n, e);
  return c;
}

TEST(SparseSolverEquivalence, BlockSystemsLikeCells) {
  const struct {
    int m, shared, shortRows;
  } shapes[] = {{4, 1, 2}, {25, 4, 5}, {60, 6, 8}, {150, 8, 8}};
  unsigned seed = 900;
  for (const auto& sh : shapes) {
    Case c = BlockCase(sh.m, sh.shared, sh.shortRows, ++seed);
    c.verify = sh.m <= 60;
    CheckCase(c);
  }
}

TEST(SparseSolverEquivalence, ManyDropsAndCancellations) {
  int failures = 0;
  for (const int n : {6, 30, 90}) {
    for (unsigned seed = 1; seed <= 3; ++seed) CheckCase(CancellingCase(n, 40 * n + seed), &failures);
  }
  (void)failures;
}

TEST(SparseSolverEquivalence, FillHeavySystemsAndCompressions) {
  int failures = 0;
  for (unsigned seed : {11u, 12u, 13u}) {
    const Case ample = RandomCase(120, 5, seed, false);
    CheckCase(ample, &failures);
    const Result want = RunReference(ample);
    ASSERT_EQ(want.ifail, 0);
    const long long z = static_cast<long long>(ample.a.size());
    // Room for the peak plus one row: both lists are compressed, often.
    Case tight = ample;
    tight.name += ", tight room";
    tight.nn = std::max(2 * z, static_cast<long long>(want.iflag[7]) + ample.n);
    tight.nn1 = std::max(z, static_cast<long long>(want.iflag[7]) + ample.n);
    const Result tightWant = RunReference(tight);
    ASSERT_EQ(tightWant.ifail, 0);
    ASSERT_GT(tightWant.iflag[5], 0);
    ASSERT_GT(tightWant.iflag[6], 0);
    CheckCase(tight, &failures);
    // Too little room: the row list (NN = 2Z) or the column list runs out mid-step.
    Case rowsFull = ample;
    rowsFull.name += ", NN = 2Z";
    rowsFull.nn = 2 * z;
    CheckCase(rowsFull, &failures);
    Case columnsFull = ample;
    columnsFull.name += ", NN1 = Z + N";
    columnsFull.nn1 = z + ample.n;
    CheckCase(columnsFull, &failures);
  }
  for (unsigned seed : {21u, 22u}) CheckCase(RandomCase(300, 12, seed, true), &failures);
  for (unsigned seed : {31u, 32u}) CheckCase(RandomCase(200, 3, seed, false), &failures);
  // The cases above include failures with code 5 or 6 in the middle of a step.
  EXPECT_GE(failures, 3);
}

TEST(ThreadCount, EnvironmentSetting) {
  EXPECT_EQ(ThreadCountFrom(nullptr, 2), 2);
  EXPECT_EQ(ThreadCountFrom("", 4), 4);
  EXPECT_EQ(ThreadCountFrom("3", 2), 3);
  EXPECT_EQ(ThreadCountFrom("1", 8), 1);
  EXPECT_EQ(ThreadCountFrom("0", 2), 2);
  EXPECT_EQ(ThreadCountFrom("-2", 2), 2);
  EXPECT_EQ(ThreadCountFrom("two", 2), 2);
  EXPECT_EQ(ThreadCountFrom("2x", 2), 2);
  EXPECT_EQ(ThreadCountFrom("257", 2), 2);
  EXPECT_EQ(ThreadCountFrom("99999999999999999999", 2), 2);
  EXPECT_EQ(ThreadCountFrom(nullptr, 0), 1);  // the core count unknown
  SetThreadCount(5);
  EXPECT_EQ(ThreadCount(), 5);
  SetThreadCount(0);
  EXPECT_GE(ThreadCount(), 1);
}

TEST(ThreadCount, PoolRunsEveryPartOnce) {
  for (const int threads : {1, 2, 3}) {
    WorkerPool pool(threads);
    ASSERT_EQ(pool.size(), threads);
    for (const int parts : {1, 2, 7}) {
      std::vector<int> hits(static_cast<std::size_t>(parts), 0);
      for (int round = 0; round < 200; ++round) pool.Run(parts, [&](int part) { ++hits[part]; });
      for (int h : hits) EXPECT_EQ(h, 200);
    }
  }
}

}  // namespace
}  // namespace bemhom
