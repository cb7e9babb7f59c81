// The block solver on systems built to show each of its paths: bodies coupled through
// shared unknowns and short rows, a body whose own unknowns its rows cannot pivot on
// (handed to the coupled system), a system without blocks, singular systems refused
// with the place of the failing pivot, and the threads of its dense kernels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "common/threads.hpp"
#include "solution/block_solver.hpp"

namespace bemhom {
namespace {

struct Triplets {
  int n = 0;
  std::vector<double> value;
  std::vector<int> row, column;
  void Add(int r, int c, double v) {
    row.push_back(r);
    column.push_back(c);
    value.push_back(v);
  }
  long long z() const { return static_cast<long long>(value.size()); }
};

double Hashed(int r, int c) {
  std::uint64_t x = (static_cast<std::uint64_t>(r) << 32) ^ static_cast<std::uint64_t>(c);
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return static_cast<double>(x >> 11) * (2.0 / 9007199254740992.0) - 1.0;  // [-1, 1)
}

// `bodies` bodies of m rows; body b's rows use its m own columns but the first `shared`
// of them belong to body b + 1's rows too (an interface), so each interface leaves
// `shared` rows of the body before it to the coupled system. Then one short row per
// body on two of its own columns and an unknown of its own, which the body's rows use.
Triplets CoupledBodies(int bodies, int m, int shared, bool dominant = true) {
  Triplets t;
  t.n = bodies * m + bodies;
  for (int b = 0; b < bodies; ++b) {
    const int lo = b * m + 1;
    const int from = b > 0 ? lo - shared : lo;
    for (int i = lo; i < lo + m; ++i) {
      for (int j = from; j < lo + m; ++j) t.Add(i, j, Hashed(i, j) + (dominant && i == j ? 0.6 * m : 0.0));
      t.Add(i, bodies * m + 1 + b, Hashed(i, -b));
    }
  }
  for (int b = 0; b < bodies; ++b) {
    const int r = bodies * m + 1 + b;
    t.Add(r, r, 3.0);
    t.Add(r, b * m + 2, 1.0);
    t.Add(r, b * m + 3, -0.5);
  }
  return t;
}

std::vector<double> Truth(int n) {
  std::vector<double> x(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = Hashed(7, i) + 2.0;
  return x;
}

std::vector<double> RhsOf(const Triplets& t, const std::vector<double>& x) {
  std::vector<double> b(static_cast<std::size_t>(t.n), 0.0);
  for (std::size_t k = 0; k < t.value.size(); ++k)
    b[static_cast<std::size_t>(t.row[k] - 1)] += t.value[k] * x[static_cast<std::size_t>(t.column[k] - 1)];
  return b;
}

double LargestError(const std::vector<double>& a, const std::vector<double>& b) {
  double e = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) e = std::max(e, std::fabs(a[i] - b[i]));
  return e;
}

TEST(BlockSolver, SolvesBodiesCoupledThroughSharedUnknownsAndShortRows) {
  const Triplets t = CoupledBodies(3, 60, 5);
  const std::vector<double> x = Truth(t.n);
  std::vector<double> b = RhsOf(t, x);
  const std::vector<double> rhs = b;
  BlockFactors f;
  BlockSolverFailure failure;
  ASSERT_TRUE(f.Factorise(t.n, t.z(), t.value.data(), t.row.data(), t.column.data(), failure)) << failure.what;
  const BlockSolverFigures& s = f.figures();
  EXPECT_EQ(s.blocksFound, 3);
  EXPECT_EQ(s.blocksEliminated, 3);
  EXPECT_EQ(s.attempts, 1);
  // Own unknowns: 60 - 5 for the first two bodies, 60 for the last, plus each body's
  // unknown of its short row; the rest is coupled.
  EXPECT_EQ(s.eliminated, 55 + 55 + 60 + 3);
  EXPECT_EQ(s.coupled, t.n - s.eliminated);
  EXPECT_GT(s.growth, 0.0);
  EXPECT_LT(s.blockCondition, 1e3);
  f.Solve(b.data());
  EXPECT_LT(LargestError(b, x), 1e-13);
  EXPECT_LT(RelativeResidual(t.n, t.z(), t.value.data(), t.row.data(), t.column.data(), rhs.data(), b.data()), 1e-15);
  // Solving again with the same factors gives the same numbers.
  std::vector<double> again = rhs;
  f.Solve(again.data());
  EXPECT_EQ(again, b);
}

// Two own columns of body 2 nearly equal (1e-10 apart): the body's own pivots give a
// condition estimate beyond 1e10, so the body goes to the coupled system, where the
// system is solved by pivots over all remaining rows. (Exactly equal own columns would
// make the system itself singular: no other rows touch them.)
TEST(BlockSolver, HandsAnIllConditionedBodyToTheCoupledSystem) {
  Triplets t = CoupledBodies(3, 40, 4);
  const int a = 40 + 10, c = 40 + 11;  // two own columns of body 2
  for (std::size_t k = 0; k < t.value.size(); ++k) {
    if (t.column[k] != c) continue;
    for (std::size_t j = 0; j < t.value.size(); ++j)
      if (t.row[j] == t.row[k] && t.column[j] == a) t.value[k] = t.value[j] * (1.0 + 1e-10 * Hashed(t.row[k], 5));
  }
  const std::vector<double> x = Truth(t.n);
  std::vector<double> b = RhsOf(t, x);
  const std::vector<double> rhs = b;
  BlockFactors f;
  BlockSolverFailure failure;
  ASSERT_TRUE(f.Factorise(t.n, t.z(), t.value.data(), t.row.data(), t.column.data(), failure)) << failure.what;
  EXPECT_EQ(f.figures().blocksEliminated, 2);
  EXPECT_EQ(f.figures().attempts, 2);
  EXPECT_GT(f.figures().coupledCondition, 1e10);
  f.Solve(b.data());
  EXPECT_LT(RelativeResidual(t.n, t.z(), t.value.data(), t.row.data(), t.column.data(), rhs.data(), b.data()), 1e-15);
}

TEST(BlockSolver, SystemWithoutBlocksIsTheCoupledSystem) {
  Triplets t;
  t.n = 4;
  const double a[4][4] = {{4, 1, 0, 0}, {1, 3, 1, 0}, {0, 1, 2, 1}, {0, 0, 1, 5}};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (a[i][j] != 0.0) t.Add(i + 1, j + 1, a[i][j]);
  const std::vector<double> x = {1.0, -2.0, 0.5, 3.0};
  std::vector<double> b = RhsOf(t, x);
  BlockFactors f;
  BlockSolverFailure failure;
  ASSERT_TRUE(f.Factorise(t.n, t.z(), t.value.data(), t.row.data(), t.column.data(), failure));
  EXPECT_EQ(f.figures().blocksFound, 0);
  EXPECT_EQ(f.figures().coupled, 4);
  f.Solve(b.data());
  EXPECT_LT(LargestError(b, x), 1e-15);
}

// Singular systems are refused, saying which pivot failed.
TEST(BlockSolver, SingularSystemsAreRefused) {
  struct Case {
    const char* name;
    Triplets t;
  };
  std::vector<Case> cases;
  {
    // Two rows of body 1 equal: singular whatever the pivots.
    Triplets t = CoupledBodies(2, 20, 3);
    for (std::size_t k = 0; k < t.value.size(); ++k)
      if (t.row[k] == 2) {
        for (std::size_t j = 0; j < t.value.size(); ++j)
          if (t.row[j] == 1 && t.column[j] == t.column[k]) t.value[k] = t.value[j];
      }
    cases.push_back({"equal rows", t});
  }
  {
    // [[100, 1], [1, 0.01 + 1e-11]]: the second pivot is below 1e-12 of the largest entry.
    Triplets t;
    t.n = 2;
    t.Add(1, 1, 100.0);
    t.Add(1, 2, 1.0);
    t.Add(2, 1, 1.0);
    t.Add(2, 2, 0.01 + 1e-11);
    cases.push_back({"small last pivot", t});
  }
  for (const Case& k : cases) {
    BlockFactors f;
    BlockSolverFailure failure;
    EXPECT_FALSE(f.Factorise(k.t.n, k.t.z(), k.t.value.data(), k.t.row.data(), k.t.column.data(), failure)) << k.name;
    EXPECT_FALSE(f.valid()) << k.name;
    EXPECT_NE(failure.what.find("singular"), std::string::npos) << k.name << ": " << failure.what;
    EXPECT_GE(failure.pivot, 1) << k.name;
    EXPECT_GE(failure.column, 1) << k.name;
    EXPECT_LE(failure.column, k.t.n) << k.name;
  }
}

TEST(BlockSolver, MalformedSystemsAreRefused) {
  Triplets t;
  t.n = 3;
  t.Add(1, 1, 1.0);
  t.Add(2, 2, 1.0);
  t.Add(2, 3, 1.0);
  t.Add(3, 2, 1.0);  // column 3 appears, row 3 too; but no row lacks entries yet
  BlockFactors f;
  BlockSolverFailure failure;
  Triplets outside = t;
  outside.Add(3, 4, 1.0);
  EXPECT_FALSE(f.Factorise(outside.n, outside.z(), outside.value.data(), outside.row.data(), outside.column.data(), failure));
  EXPECT_NE(failure.what.find("outside the system"), std::string::npos) << failure.what;
  Triplets empty = t;
  empty.n = 4;
  empty.Add(4, 1, 1.0);  // column 4 in no equation
  EXPECT_FALSE(f.Factorise(empty.n, empty.z(), empty.value.data(), empty.row.data(), empty.column.data(), failure));
  EXPECT_NE(failure.what.find("unknown 4 appears in no equation"), std::string::npos) << failure.what;
}

// The threads set (BEMHOM_THREADS in a run) are those of the dense kernels, up to one
// per 256 of the order of the largest dense matrix: bodies of 600 rows take three, the
// small system one.
TEST(BlockSolver, ThreadsOfTheDenseKernelsAreThoseSet) {
  const Triplets large = CoupledBodies(3, 600, 30);
  const Triplets small = CoupledBodies(3, 30, 3);
  for (int threads : {1, 2, 3, 4}) {
    SetBlasThreads(threads);
    EXPECT_EQ(BlasThreads(), threads);
    BlockFactors f;
    BlockSolverFailure failure;
    ASSERT_TRUE(f.Factorise(large.n, large.z(), large.value.data(), large.row.data(), large.column.data(), failure));
    EXPECT_EQ(f.figures().threads, std::min(threads, 3));
    EXPECT_EQ(BlasThreads(), std::min(threads, 3));
    // The solve on those threads, and the residual summed in stretches on as many (this
    // system's 1.1 million coefficients make two).
    SetThreadCount(threads);
    const std::vector<double> x = Truth(large.n);
    std::vector<double> b = RhsOf(large, x);
    const std::vector<double> rhs = b;
    f.Solve(b.data());
    EXPECT_LT(LargestError(b, x), 1e-12);
    EXPECT_LT(RelativeResidual(large.n, large.z(), large.value.data(), large.row.data(), large.column.data(), rhs.data(),
                               b.data()),
              1e-15);
    SetThreadCount(0);
    SetBlasThreads(threads);
    ASSERT_TRUE(f.Factorise(small.n, small.z(), small.value.data(), small.row.data(), small.column.data(), failure));
    EXPECT_EQ(f.figures().threads, 1);
  }
}

}  // namespace
}  // namespace bemhom
