// Tests of the sparse direct solver of the final system: preparation codes, statistics of
// small hand-worked systems, drop and fill-in boundaries, the arrays left on failure,
// compressions, and solutions of generated systems against a dense elimination.
#include "solution/sparse_solver.hpp"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace bemhom {
namespace {

struct Entry {
  int row;
  int col;
  double value;
};

struct Outcome {
  int ifail = -99;
  int z = 0;
  std::array<double, 8> aflag{};
  std::array<int, 10> iflag{};
  std::vector<double> x;       // B on exit
  std::vector<int> rowArray;   // R on exit, NN1 places
  std::vector<int> colArray;   // S on exit, NN places
};

// Runs the solver with arrays of exactly the capacities given (default: 20 places per
// entry, as the driver gives). zSlots > entries leaves the extra slots unwritten (0).
Outcome RunSolver(int n, const std::vector<Entry>& entries, const std::vector<double>& rhs,
            long long nn = -1, long long nn1 = -1, int zSlots = -1) {
  const int z = zSlots >= 0 ? zSlots : static_cast<int>(entries.size());
  if (nn < 0) nn = 20LL * z;
  if (nn1 < 0) nn1 = 20LL * z;
  // The arrays hold at least the entries even when the capacities passed are smaller
  // (the solver must refuse those before it reads past NN or NN1).
  const long long held = std::max<long long>(static_cast<long long>(entries.size()), 1);
  std::vector<double> a(static_cast<std::size_t>(std::max(nn, held)), 0.0);
  std::vector<int> s(static_cast<std::size_t>(std::max(nn, held)), 0);
  std::vector<int> r(static_cast<std::size_t>(std::max(nn1, held)), 0);
  for (std::size_t k = 0; k < entries.size(); ++k) {
    a[k] = entries[k].value;
    r[k] = entries[k].row;
    s[k] = entries[k].col;
  }
  const int nw = std::max(n, 1);
  std::vector<double> piv(static_cast<std::size_t>(nw), 0.0);
  std::vector<int> w(static_cast<std::size_t>(nw) * 11, 0);
  Outcome out;
  out.x = rhs;
  out.x.resize(static_cast<std::size_t>(nw), 0.0);
  out.iflag[8] = 77;  // IFLAG(9) and IFLAG(10) belong to the caller
  out.iflag[9] = 78;
  out.z = z;
  SolveSparse(n, out.z, a.data(), s.data(), static_cast<int>(nn), r.data(), static_cast<int>(nn1),
              piv.data(), w.data(), n, out.aflag.data(), out.iflag.data(), out.x.data(), out.ifail);
  out.rowArray = r;
  out.colArray = s;
  return out;
}

std::vector<double> Multiply(int n, const std::vector<Entry>& entries, const std::vector<double>& x) {
  std::vector<double> y(static_cast<std::size_t>(n), 0.0);
  for (const Entry& e : entries) y[e.row - 1] += e.value * x[e.col - 1];
  return y;
}

// Independent reference: dense Gaussian elimination with partial pivoting.
std::vector<double> DenseSolve(int n, const std::vector<Entry>& entries, std::vector<double> b) {
  std::vector<double> m(static_cast<std::size_t>(n) * n, 0.0);
  for (const Entry& e : entries) m[(e.row - 1) * n + (e.col - 1)] += e.value;
  for (int k = 0; k < n; ++k) {
    int p = k;
    for (int i = k + 1; i < n; ++i) {
      if (std::fabs(m[i * n + k]) > std::fabs(m[p * n + k])) p = i;
    }
    if (p != k) {
      for (int j = 0; j < n; ++j) std::swap(m[k * n + j], m[p * n + j]);
      std::swap(b[k], b[p]);
    }
    for (int i = k + 1; i < n; ++i) {
      const double f = m[i * n + k] / m[k * n + k];
      if (f == 0.0) continue;
      for (int j = k; j < n; ++j) m[i * n + j] -= f * m[k * n + j];
      b[i] -= f * b[k];
    }
  }
  std::vector<double> x(static_cast<std::size_t>(n), 0.0);
  for (int i = n - 1; i >= 0; --i) {
    double t = b[i];
    for (int j = i + 1; j < n; ++j) t -= m[i * n + j] * x[j];
    x[i] = t / m[i * n + i];
  }
  return x;
}

double NormInf(const std::vector<double>& v) {
  double m = 0.0;
  for (double x : v) m = std::max(m, std::fabs(x));
  return m;
}

// |A x - b| / (|A| |x| + |b|) in the infinity norm.
double RelativeResidual(int n, const std::vector<Entry>& entries, const std::vector<double>& x,
                        const std::vector<double>& b) {
  std::vector<double> ax = Multiply(n, entries, x);
  std::vector<double> rowSum(static_cast<std::size_t>(n), 0.0);
  for (const Entry& e : entries) rowSum[e.row - 1] += std::fabs(e.value);
  for (int i = 0; i < n; ++i) ax[i] -= b[i];
  return NormInf(ax) / (NormInf(rowSum) * NormInf(std::vector<double>(x.begin(), x.begin() + n)) +
                        NormInf(b));
}

// Random sparse matrix: every row has its diagonal and `perRow` other distinct columns.
std::vector<Entry> RandomSparse(int n, int perRow, unsigned seed, bool dominant) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> val(-1.0, 1.0);
  std::uniform_int_distribution<int> col(1, n);
  std::vector<Entry> e;
  for (int i = 1; i <= n; ++i) {
    std::set<int> cols{i};
    while (static_cast<int>(cols.size()) < std::min(n, perRow + 1)) cols.insert(col(gen));
    std::vector<int> order(cols.begin(), cols.end());
    std::shuffle(order.begin(), order.end(), gen);
    for (int j : order) {
      double v = val(gen);
      if (j == i && dominant) v = (v < 0 ? -1.0 : 1.0) * (perRow + 1.0 + std::fabs(v));
      e.push_back({i, j, v});
    }
  }
  std::shuffle(e.begin(), e.end(), gen);
  return e;
}

// Matrix shaped like the final system of a cell of three bodies: per body a dense block,
// neighbouring bodies coupled through shared columns, plus short contact rows with an
// unknown of their own that a few rows of a body also use.
std::vector<Entry> BlockSystem(int m, int shared, int shortRows, unsigned seed, int* order) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> val(-1.0, 1.0);
  const int blocks = 3;
  const int n = blocks * m + shortRows;
  std::vector<Entry> e;
  for (int b = 0; b < blocks; ++b) {
    const int lo = b * m + 1;
    for (int i = lo; i < lo + m; ++i) {
      std::vector<int> cols;
      for (int j = lo; j < lo + m; ++j) cols.push_back(j);
      if (b > 0) {
        for (int j = lo - shared; j < lo; ++j) cols.push_back(j);
      }
      if (b + 1 < blocks) {
        for (int j = lo + m; j < lo + m + shared; ++j) cols.push_back(j);
      }
      for (int j : cols) {
        double v = val(gen);
        if (j == i) v += (v < 0 ? -1.0 : 1.0) * 0.5 * m;
        e.push_back({i, j, v});
      }
    }
  }
  std::uniform_int_distribution<int> bodyRow(1, blocks * m);
  for (int h = 0; h < shortRows; ++h) {
    const int row = blocks * m + 1 + h;
    const int own = row;
    std::set<int> used{own};
    e.push_back({row, own, 4.0 + val(gen)});
    const int others = 2 + h % 2;
    while (static_cast<int>(used.size()) < others + 1) {
      const int j = bodyRow(gen);
      if (used.insert(j).second) e.push_back({row, j, val(gen)});
    }
    std::set<int> rowsUsing;
    while (rowsUsing.size() < 3) rowsUsing.insert(bodyRow(gen));
    for (int i : rowsUsing) e.push_back({i, own, val(gen)});
  }
  *order = n;
  return e;
}

std::vector<double> RhsFor(int n, const std::vector<Entry>& entries, unsigned seed,
                           std::vector<double>* xTrue) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> val(-2.0, 2.0);
  xTrue->resize(static_cast<std::size_t>(n));
  for (double& v : *xTrue) v = val(gen);
  return Multiply(n, entries, *xTrue);
}

class SparseSolverTest : public ::testing::Test {
 protected:
  void SetUp() override { sparse_solver_checks::verifyEachStep = true; }
  void TearDown() override { sparse_solver_checks::verifyEachStep = false; }
};

const double kT = 1e-12;  // the drop tolerance and the small-pivot factor

// ---------------------------------------------------------------------------------------
// Parameters and statistics

TEST_F(SparseSolverTest, DiagonalMatrixHasNoFillAndUnitGrowth) {
  const std::vector<Entry> e = {{3, 3, 8.0}, {1, 1, 3.0}, {4, 4, 2.0}, {2, 2, -0.5}};
  const Outcome o = RunSolver(4, e, {6.0, 1.0, 4.0, -3.0});
  ASSERT_EQ(o.ifail, 0);
  // Parameters set on entry.
  EXPECT_EQ(o.aflag[0], 16.0);
  EXPECT_EQ(o.aflag[1], 1e-12);
  EXPECT_EQ(o.aflag[2], 1e16);
  EXPECT_EQ(o.aflag[3], 1e-12);
  EXPECT_EQ(o.iflag[1], 2);
  EXPECT_EQ(o.iflag[2], 1);
  EXPECT_EQ(o.iflag[3], 0);
  EXPECT_EQ(o.iflag[4], 1);
  // Statistics: nothing grows, no compression, the smallest pivot is |-0.5|.
  EXPECT_EQ(o.aflag[4], 1.0);
  EXPECT_EQ(o.aflag[5], 8.0);
  EXPECT_EQ(o.aflag[6], 8.0);
  EXPECT_EQ(o.aflag[7], 0.5);
  EXPECT_EQ(o.iflag[0], -2);
  EXPECT_EQ(o.iflag[5], 0);
  EXPECT_EQ(o.iflag[6], 0);
  EXPECT_EQ(o.iflag[7], 4);
  EXPECT_EQ(o.iflag[8], 77);
  EXPECT_EQ(o.iflag[9], 78);
  EXPECT_EQ(o.z, 4);
  EXPECT_EQ(o.x, (std::vector<double>{2.0, -2.0, 0.5, -1.5}));
}

TEST_F(SparseSolverTest, LastPivotBelowSmallFailsWithCode3) {
  // Pivot (1,1) = 100; the last pivot is (0.01 + 1e-11) - 0.01 ~ 1e-11, above the drop
  // tolerance but not above 1e-12 * 100.
  const std::vector<Entry> e = {{1, 1, 100.0}, {1, 2, 1.0}, {2, 1, 1.0}, {2, 2, 0.01 + 1e-11}};
  const Outcome o = RunSolver(2, e, {1.0, 1.0});
  EXPECT_EQ(o.ifail, 3);
  EXPECT_EQ(o.iflag[0], -1);
  EXPECT_EQ(o.aflag[5], 100.0);
  const double last = (0.01 + 1e-11) - 1.0 * (1.0 / 100.0);
  EXPECT_EQ(o.aflag[7], std::fabs(last));
  EXPECT_EQ(o.z, 4);
}

TEST_F(SparseSolverTest, EqualRowsFailWithCode7AndLeaveTheListsAsTheyStand) {
  // Pivot (1,2) (equal cost 1, larger magnitude); column 2 takes the number 1. Row 2 then
  // cancels to 1 - 1*1 = 0, which is dropped, and has no entry left.
  const std::vector<Entry> e = {{1, 1, 1.0}, {1, 2, 2.0}, {2, 1, 1.0}, {2, 2, 2.0}};
  const Outcome o = RunSolver(2, e, {3.0, 3.0});
  EXPECT_EQ(o.ifail, 7);
  EXPECT_EQ(o.iflag[0], -1);
  // Worked by hand: the pivot left place 1, row 1 keeps column 2 at place 2; row 2 lost
  // both of its places; column 2's list dropped row 2 and freed its first place.
  EXPECT_EQ(std::vector<int>(o.colArray.begin(), o.colArray.begin() + 4),
            (std::vector<int>{0, 2, 0, 0}));
  EXPECT_EQ(std::vector<int>(o.rowArray.begin(), o.rowArray.begin() + 4),
            (std::vector<int>{0, 1, 1, 2}));
}

TEST_F(SparseSolverTest, ThreeByThreeWithTwoEqualRowsFailsWithCode7) {
  // Rows 1 and 3 are equal. Step 1 takes (2,3) (column 3 holds row 2 only: cost 0), which
  // eliminates nothing; in step 2 row 1's 4 pivots and row 3 cancels to 1 - 1 * 1 = 0,
  // which is dropped, leaving row 3 empty.
  const std::vector<Entry> e = {{1, 1, 4.0}, {1, 2, 1.0}, {2, 2, 3.0}, {2, 3, 1.0},
                                {3, 1, 4.0}, {3, 2, 1.0}};
  const Outcome o = RunSolver(3, e, {1.0, 1.0, 1.0});
  EXPECT_EQ(o.ifail, 7);
}

TEST_F(SparseSolverTest, EqualCostGoesToTheStrictlyLargerMagnitude) {
  // Both rows cost 1 everywhere. Row 1 gives (1,1) = 2; row 2's (2,2) = 3 is strictly
  // larger and wins. Row 1 then becomes 2 - 1 * (1/3) in the last pivot, the smallest.
  // (Pivot (1,1) would leave 3 - 1 * (1/2) = 2.5 instead.)
  const std::vector<Entry> e = {{1, 1, 2.0}, {1, 2, 1.0}, {2, 1, 1.0}, {2, 2, 3.0}};
  const std::vector<double> b = Multiply(2, e, {1.0, -1.0});
  const Outcome o = RunSolver(2, e, b);
  ASSERT_EQ(o.ifail, 0);
  EXPECT_EQ(o.aflag[7], 2.0 - 1.0 * (1.0 / 3.0));
  EXPECT_EQ(o.aflag[6], 3.0);
  EXPECT_NEAR(o.x[0], 1.0, 1e-15);
  EXPECT_NEAR(o.x[1], -1.0, 1e-15);
}

TEST_F(SparseSolverTest, LowerCostBeatsLargerMagnitude) {
  // Row 1 = (2, 8, 0): both entries pass the threshold 8/16; column 1 holds rows 1 and 3
  // (cost 1), column 2 all three rows (cost 2), so the pivot is 2, not 8. Row 3 becomes
  // (-, 1 - 8/2, 1) = (-, -3, 1); in step 2 row 3's -3 (cost 1) beats row 2's 1 (cost 1)
  // by magnitude, and row 2 ends with 1 - 1 * (1 / -3) = 4/3, the smallest pivot.
  const std::vector<Entry> e = {{1, 1, 2.0}, {1, 2, 8.0}, {2, 2, 1.0}, {2, 3, 1.0},
                                {3, 1, 1.0}, {3, 2, 1.0}, {3, 3, 1.0}};
  const std::vector<double> x = {0.5, -1.0, 2.0};
  const std::vector<double> b = Multiply(3, e, x);
  const Outcome o = RunSolver(3, e, b);
  ASSERT_EQ(o.ifail, 0);
  EXPECT_EQ(o.aflag[7], 1.0 - 1.0 * (1.0 / -3.0));
  EXPECT_EQ(o.aflag[6], 8.0);  // nothing grew past the largest entry
  EXPECT_EQ(o.aflag[4], 1.0);
  EXPECT_EQ(o.iflag[7], 7);    // no fill-in
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(o.x[i], x[i], 1e-14);
}

// ---------------------------------------------------------------------------------------
// Drop tolerance and fill-in boundaries at exactly 1e-12

TEST_F(SparseSolverTest, UpdateOfExactlyTheDropToleranceIsDropped) {
  // Pivot (1,1) = 1, multiplier 1: row 2 column 2 becomes 2t - t = t exactly: dropped,
  // row 2 is empty.
  const double t = kT;
  const Outcome dropped = RunSolver(2, {{1, 1, 1.0}, {1, 2, t}, {2, 1, 1.0}, {2, 2, 2.0 * t}}, {1.0, 1.0});
  EXPECT_EQ(dropped.ifail, 7);
  // One step above: 2t' - t = t + 2 ulp(t) is kept and becomes the last pivot, above
  // 1e-12 * 1.
  const double above = std::nextafter(2.0 * t, 1.0);
  const Outcome kept = RunSolver(2, {{1, 1, 1.0}, {1, 2, t}, {2, 1, 1.0}, {2, 2, above}}, {1.0, 1.0});
  EXPECT_EQ(kept.ifail, 0);
  EXPECT_EQ(kept.aflag[7], above - t);
  EXPECT_GT(kept.aflag[7], t);
}

// Row 1 = (4, s, s, s, 0), s = 1/32, is the first pivot row; row 2 = (a, 0, 0, 0, 1) gets
// the fill-ins -(s * a / 4) in columns 2, 3, 4. With a = 128t they are exactly -t and are
// stored: 18 entries - pivot - row 2's column 1 + 3 = 19 stored at once.
std::vector<Entry> FillBoundarySystem(double a) {
  const double s = 1.0 / 32.0;
  return {{1, 1, 4.0}, {1, 2, s},   {1, 3, s},   {1, 4, s},   {2, 1, a},   {2, 5, 1.0},
          {3, 2, 4.0}, {3, 3, 1.0}, {3, 4, 1.0}, {3, 5, 1.0}, {4, 2, 1.0}, {4, 3, 4.0},
          {4, 4, 1.0}, {4, 5, 1.0}, {5, 2, 1.0}, {5, 3, 1.0}, {5, 4, 4.0}, {5, 5, 1.0}};
}

TEST_F(SparseSolverTest, FillInOfExactlyTheDropToleranceIsStored) {
  const std::vector<double> x = {1.0, -1.0, 2.0, 0.5, 3.0};
  for (const bool exact : {true, false}) {
    SCOPED_TRACE(exact ? "fill-in of exactly 1e-12" : "fill-in just below 1e-12");
    const double a = exact ? 128.0 * kT : std::nextafter(128.0 * kT, 0.0);
    const std::vector<Entry> e = FillBoundarySystem(a);
    const std::vector<double> b = Multiply(5, e, x);
    const Outcome o = RunSolver(5, e, b);
    ASSERT_EQ(o.ifail, 0);
    EXPECT_EQ(o.iflag[7], exact ? 19 : 18);
    EXPECT_LT(RelativeResidual(5, e, o.x, b), 1e-12);
  }
}

// ---------------------------------------------------------------------------------------
// Preparation codes

struct PrepCase {
  const char* name;
  int n;
  std::vector<Entry> entries;
  long long nn;   // -1: 20 Z
  long long nn1;  // -1: 20 Z
  int zSlots;     // -1: the entries
  int code;
};

TEST_F(SparseSolverTest, PreparationCodesInTheOrderOfTheirChecks) {
  const std::vector<Entry> two = {{1, 1, 1.0}, {2, 2, 1.0}};
  const std::vector<PrepCase> cases = {
      {"N < 2", 1, {{1, 1, 1.0}}, -1, -1, -1, 12},
      {"Z <= 0 overwrites N < 2", 1, {}, 0, 0, 0, 13},
      {"Z <= 0", 3, {}, 0, 0, 0, 13},
      {"NN < 2Z", 2, two, 3, -1, -1, 5},
      {"NN1 < Z", 2, two, -1, 1, -1, 6},
      {"NN1 < Z overwrites NN < 2Z", 2, two, 3, 1, -1, 6},
      {"N > Z", 3, two, -1, -1, -1, 14},
      {"N > Z only when the sizes pass", 3, two, 3, -1, -1, 5},
      {"column outside 1..N", 2, {{1, 1, 1.0}, {2, 3, 1.0}, {2, 2, 1.0}}, -1, -1, -1, 24},
      {"row outside 1..N", 2, {{1, 1, 1.0}, {0, 2, 1.0}, {2, 2, 1.0}}, -1, -1, -1, 25},
      {"row beats column within an entry", 2, {{1, 1, 1.0}, {3, -1, 1.0}, {2, 2, 1.0}}, -1, -1, -1, 25},
      {"the last offending entry decides", 2, {{5, 1, 1.0}, {1, 1, 1.0}, {2, 9, 1.0}}, -1, -1, -1, 24},
      {"slots never written (row and column 0)", 2, two, -1, -1, 4, 25},
      {"row without entries", 2, {{1, 1, 1.0}, {1, 2, 1.0}}, -1, -1, -1, 17},
      {"column without entries", 2, {{1, 1, 1.0}, {2, 1, 1.0}}, -1, -1, -1, 18},
      {"column 1 empty before row 2", 2, {{1, 2, 1.0}, {1, 2, 2.0}}, -1, -1, -1, 18},
      {"row 1 empty before column 2", 2, {{2, 1, 1.0}, {2, 1, 2.0}}, -1, -1, -1, 17},
      {"entry given twice", 2, {{1, 1, 1.0}, {2, 1, 1.0}, {2, 2, 1.0}, {1, 1, 5.0}}, -1, -1, -1, 11},
      {"entry given twice, row longer than N", 2,
       {{1, 1, 1.0}, {1, 2, 1.0}, {2, 2, 1.0}, {1, 1, 5.0}, {1, 2, 5.0}}, -1, -1, -1, 11},
  };
  for (const PrepCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> b(static_cast<std::size_t>(std::max(c.n, 1)), 1.0);
    const Outcome o = RunSolver(c.n, c.entries, b, c.nn, c.nn1, c.zSlots);
    EXPECT_EQ(o.ifail, c.code);
    EXPECT_NE(o.iflag[0], -2);
    const int z = c.zSlots >= 0 ? c.zSlots : static_cast<int>(c.entries.size());
    EXPECT_EQ(o.z, z);
  }
}

TEST_F(SparseSolverTest, PreparationSetsTheStatisticsBeforeTheFactorisation) {
  // A well-formed system stopped in its first step (column list without room: NN1 = Z)
  // shows the preparation's statistics: state -1, largest magnitude, IFLAG(8) = Z.
  const std::vector<Entry> e = FillBoundarySystem(128.0 * kT);
  const Outcome o = RunSolver(5, e, std::vector<double>(5, 1.0), -1, 18);
  EXPECT_EQ(o.iflag[0], -1);
  EXPECT_EQ(o.aflag[5], 4.0);
}

// ---------------------------------------------------------------------------------------
// Compressions and room

TEST_F(SparseSolverTest, ColumnListWithoutRoomIsCompressedOnceThenFailsWithCode6) {
  // NN1 = Z: the first fill-in (row 2, column 2) goes into the free place in front of
  // row 2 in the row list, but column 2's list has no free neighbour and nothing is free
  // anywhere: one compression of the column list, then code 6.
  const std::vector<Entry> e = FillBoundarySystem(128.0 * kT);
  const Outcome o = RunSolver(5, e, std::vector<double>(5, 1.0), -1, 18);
  EXPECT_EQ(o.ifail, 6);
  EXPECT_EQ(o.iflag[5], 0);
  EXPECT_EQ(o.iflag[6], 1);
  EXPECT_EQ(o.iflag[7], 18);  // 18 - 2 + 1 stored at that moment never passed 18
  EXPECT_EQ(o.z, 18);
}

TEST_F(SparseSolverTest, TightRoomGivesTheSameSolutionAsAmpleRoom) {
  // Random systems with much fill-in. Neither list ever holds more than the entries
  // stored at once, so with peak + N places (a row or a column has fewer than N entries)
  // every move fits after a compression. Compressed rows lose their free neighbours, so
  // later fill-ins land elsewhere and ties may be broken differently: the solution is the
  // same up to rounding.
  for (unsigned seed : {11u, 12u, 13u}) {
    SCOPED_TRACE(seed);
    const int n = 100;
    const std::vector<Entry> e = RandomSparse(n, 5, seed, false);
    std::vector<double> xTrue;
    const std::vector<double> b = RhsFor(n, e, seed, &xTrue);
    const long long z = static_cast<long long>(e.size());
    const Outcome ample = RunSolver(n, e, b);
    ASSERT_EQ(ample.ifail, 0);
    ASSERT_EQ(ample.iflag[5] + ample.iflag[6], 0);
    const long long room = ample.iflag[7] + n;
    const Outcome tight = RunSolver(n, e, b, std::max(2 * z, room), std::max(z, room));
    ASSERT_EQ(tight.ifail, 0);
    ASSERT_GT(tight.iflag[5], 0);  // the case does exercise both compressions
    ASSERT_GT(tight.iflag[6], 0);
    EXPECT_LT(RelativeResidual(n, e, tight.x, b), 1e-13);
    EXPECT_LT(RelativeResidual(n, e, ample.x, b), 1e-13);
    double diff = 0.0;
    for (int i = 0; i < n; ++i) diff = std::max(diff, std::fabs(tight.x[i] - ample.x[i]));
    EXPECT_LT(diff / NormInf(ample.x), 1e-10);
  }
}

TEST_F(SparseSolverTest, FullRowListIsReportedAfterACompression) {
  // With NN = 2Z a system whose factors need about three times its entries runs out of
  // row room: code 5 comes only after the list was compressed, the state stays -1 and Z
  // is restored.
  const int n = 100;
  const std::vector<Entry> e = RandomSparse(n, 5, 11u, false);
  std::vector<double> xTrue;
  const std::vector<double> b = RhsFor(n, e, 11u, &xTrue);
  const int z = static_cast<int>(e.size());
  const Outcome tight = RunSolver(n, e, b, 2LL * z, -1);
  ASSERT_EQ(tight.ifail, 5);
  EXPECT_GE(tight.iflag[5], 1);
  EXPECT_EQ(tight.iflag[0], -1);
  EXPECT_EQ(tight.z, z);
  EXPECT_GT(tight.iflag[7], z);
}

// ---------------------------------------------------------------------------------------
// Sound behaviour where a literal reading would fail

TEST(SparseSolverLarge, OrderAbove46340KeepsTheInitialCostAboveEveryCandidate) {
  // The search starts from best = N*N, which no longer fits 32 bits for N > 46340; every
  // candidate must still be taken. A diagonal system of order 50000 solves exactly.
  const int n = 50000;
  std::vector<Entry> e;
  std::vector<double> b;
  for (int i = 1; i <= n; ++i) {
    e.push_back({i, i, 2.0});
    b.push_back(static_cast<double>(i));
  }
  const Outcome o = RunSolver(n, e, b);
  ASSERT_EQ(o.ifail, 0);
  EXPECT_EQ(o.iflag[7], n);
  for (int i = 0; i < n; i += 4999) EXPECT_EQ(o.x[i], 0.5 * (i + 1));
}

TEST_F(SparseSolverTest, ValuesThatCompareWithNothingEndWithCode3) {
  // NaN entries never pass the threshold test, so no candidate is found in either row:
  // the step has no pivot (code 3) instead of reading an undefined row.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Outcome allNan = RunSolver(2, {{1, 1, nan}, {1, 2, nan}, {2, 1, nan}, {2, 2, nan}}, {1.0, 1.0});
  EXPECT_EQ(allNan.ifail, 3);
  const Outcome someNan = RunSolver(2, {{1, 1, 1.0}, {1, 2, nan}, {2, 1, nan}, {2, 2, 1.0}}, {1.0, 1.0});
  EXPECT_EQ(someNan.ifail, 3);  // the last pivot 1 - NaN * NaN is not above 1e-12
}

// Storage with the driver's 20 places per entry whose pages past `usable` places are
// made inaccessible: any read or write there ends the test program.
template <class T>
class GuardedArray {
 public:
  GuardedArray(std::size_t places, std::size_t usable) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    bytes_ = (places * sizeof(T) + page - 1) / page * page;
    void* m = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<T*>(m);
    const std::size_t open = (usable * sizeof(T) + page - 1) / page * page;
    if (open < bytes_) mprotect(static_cast<char*>(m) + open, bytes_ - open, PROT_NONE);
  }
  ~GuardedArray() { munmap(data_, bytes_); }
  T* data() { return data_; }

 private:
  T* data_ = nullptr;
  std::size_t bytes_ = 0;
};

TEST(SparseSolverStorage, ADenseSystemNeverReachesPastTheRoomItUses) {
  // A full matrix has no fill-in: the row list needs its Z entries plus their copies
  // (2Z places) and the column list Z + 1 places. The rest of the 20Z places must stay
  // untouched, neither read nor written (the driver's storage is never made resident
  // there).
  const int n = 40;
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> val(-1.0, 1.0);
  std::vector<Entry> e;
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) e.push_back({i, j, val(gen) + (i == j ? 2.0 * n : 0.0)});
  }
  std::shuffle(e.begin(), e.end(), gen);
  const std::size_t z = e.size();
  GuardedArray<double> a(20 * z, 2 * z + 1);
  GuardedArray<int> col(20 * z, 2 * z + 1);
  GuardedArray<int> row(20 * z, z + 1);
  for (std::size_t k = 0; k < z; ++k) {
    a.data()[k] = e[k].value;
    row.data()[k] = e[k].row;
    col.data()[k] = e[k].col;
  }
  std::vector<double> xTrue;
  const std::vector<double> b = RhsFor(n, e, 7u, &xTrue);
  std::vector<double> x = b;
  std::vector<double> piv(n);
  std::vector<int> w(11 * n);
  std::array<double, 8> aflag{};
  std::array<int, 10> iflag{};
  int zz = static_cast<int>(z);
  int ifail = -1;
  SolveSparse(n, zz, a.data(), col.data(), static_cast<int>(20 * z), row.data(),
              static_cast<int>(20 * z), piv.data(), w.data(), n, aflag.data(), iflag.data(),
              x.data(), ifail);
  ASSERT_EQ(ifail, 0);
  EXPECT_EQ(iflag[7], static_cast<int>(z));
  EXPECT_LT(RelativeResidual(n, e, x, b), 1e-14);
}

// ---------------------------------------------------------------------------------------
// Solutions against a dense elimination

TEST_F(SparseSolverTest, RandomSparseSystemsMatchDenseElimination) {
  struct Case {
    int n;
    int perRow;
    bool dominant;
  };
  const std::vector<Case> cases = {{2, 1, true},   {5, 2, false},  {17, 3, true},
                                   {40, 5, false}, {120, 4, true}, {200, 2, false},
                                   {150, 12, false}};
  unsigned seed = 100;
  for (const Case& c : cases) {
    for (int rep = 0; rep < 3; ++rep) {
      ++seed;
      SCOPED_TRACE(testing::Message() << "n=" << c.n << " perRow=" << c.perRow << " seed=" << seed);
      const std::vector<Entry> e = RandomSparse(c.n, c.perRow, seed, c.dominant);
      std::vector<double> xTrue;
      const std::vector<double> b = RhsFor(c.n, e, seed, &xTrue);
      const Outcome o = RunSolver(c.n, e, b);
      ASSERT_EQ(o.ifail, 0);
      EXPECT_EQ(o.iflag[0], -2);
      EXPECT_GE(o.aflag[4], 1.0);
      EXPECT_GE(o.iflag[7], static_cast<int>(e.size()));
      const std::vector<double> ref = DenseSolve(c.n, e, b);
      EXPECT_LT(RelativeResidual(c.n, e, o.x, b), 1e-13);
      double diff = 0.0;
      for (int i = 0; i < c.n; ++i) diff = std::max(diff, std::fabs(o.x[i] - ref[i]));
      EXPECT_LT(diff / NormInf(ref), 1e-9);
    }
  }
}

TEST_F(SparseSolverTest, BlockDenseSystemsMatchDenseElimination) {
  struct Case {
    int m;
    int shared;
    int shortRows;
  };
  const std::vector<Case> cases = {{4, 1, 2}, {10, 2, 3}, {25, 4, 5}, {60, 6, 6}};
  unsigned seed = 500;
  for (const Case& c : cases) {
    ++seed;
    SCOPED_TRACE(testing::Message() << "m=" << c.m << " seed=" << seed);
    int n = 0;
    const std::vector<Entry> e = BlockSystem(c.m, c.shared, c.shortRows, seed, &n);
    std::vector<double> xTrue;
    const std::vector<double> b = RhsFor(n, e, seed, &xTrue);
    const Outcome o = RunSolver(n, e, b);
    ASSERT_EQ(o.ifail, 0);
    const std::vector<double> ref = DenseSolve(n, e, b);
    EXPECT_LT(RelativeResidual(n, e, o.x, b), 1e-13);
    double diff = 0.0;
    for (int i = 0; i < n; ++i) diff = std::max(diff, std::fabs(o.x[i] - ref[i]));
    EXPECT_LT(diff / NormInf(ref), 1e-10);
  }
}

TEST_F(SparseSolverTest, StructurallySingularSystemFailsWithCode7) {
  // Rows 2 and 3 hold column 1 only. Both have count 1 and cost 0; row 2 comes first and
  // wins the tie, and eliminating column 1 leaves row 3 without entries.
  const std::vector<Entry> e = {{1, 1, 1.0}, {1, 2, 2.0}, {1, 3, 3.0}, {2, 1, 1.0}, {3, 1, 1.0}};
  const Outcome o = RunSolver(3, e, {1.0, 1.0, 1.0});
  EXPECT_EQ(o.ifail, 7);
  EXPECT_EQ(o.iflag[0], -1);
}

}  // namespace
}  // namespace bemhom
