// Solving again with kept factors: the recorded right-hand side operations and the stored
// U give, for a new right-hand side, the very solution a new factorisation gives.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "solution/sparse_solver.hpp"

namespace bemhom {
namespace {

struct Triplets {
  int n = 0;
  std::vector<double> a;
  std::vector<int> row, col;
};

// Three dense diagonal blocks coupled through a few shared columns, with a dominant
// diagonal, plus scattered entries: fill-in, row moves and exchanges all happen.
Triplets BlockSystem(int block, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Triplets t;
  t.n = 3 * block;
  for (int b = 0; b < 3; ++b) {
    for (int i = 0; i < block; ++i) {
      for (int j = 0; j < block; ++j) {
        const int r = b * block + i + 1, c = b * block + j + 1;
        t.a.push_back(r == c ? 4.0 * block : u(gen));
        t.row.push_back(r);
        t.col.push_back(c);
      }
      if (b > 0) {  // coupling into the previous block's last columns
        t.a.push_back(u(gen));
        t.row.push_back(b * block + i + 1);
        t.col.push_back(b * block - (i % 3));
      }
    }
  }
  return t;
}

struct Solved {
  std::vector<double> a, b, piv;
  std::vector<int> s, r, w;
  std::vector<double> aflag = std::vector<double>(8);
  std::vector<int> iflag = std::vector<int>(10);
  int ifail = -1;
};

Solved Solve(const Triplets& t, const std::vector<double>& rhs, RhsRecord* record) {
  const int z = static_cast<int>(t.a.size());
  const int nn = 20 * z;
  Solved s;
  s.a.assign(nn, 0.0);
  s.s.assign(nn, 0);
  s.r.assign(nn, 0);
  std::copy(t.a.begin(), t.a.end(), s.a.begin());
  std::copy(t.col.begin(), t.col.end(), s.s.begin());
  std::copy(t.row.begin(), t.row.end(), s.r.begin());
  s.piv.assign(t.n, 0.0);
  s.w.assign(static_cast<std::size_t>(t.n) * 11, 0);
  s.b = rhs;
  int zz = z;
  sparseSolverRecord = record;
  SolveSparse(t.n, zz, s.a.data(), s.s.data(), nn, s.r.data(), nn, s.piv.data(), s.w.data(), t.n,
              s.aflag.data(), s.iflag.data(), s.b.data(), s.ifail);
  sparseSolverRecord = nullptr;
  return s;
}

TEST(ResolveSparse, KeptFactorsGiveTheNewSolutionToTheLastBit) {
  // Blocks of order 40 record more operations than the first block of the record holds.
  for (const auto& [block, seed] : {std::pair{12, 1u}, std::pair{12, 2u}, std::pair{12, 3u}, std::pair{40, 4u}}) {
    const Triplets t = BlockSystem(block, seed);
    std::mt19937 gen(100 + seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> rhs1(t.n), rhs2(t.n);
    for (double& x : rhs1) x = u(gen);
    for (double& x : rhs2) x = u(gen);

    RhsRecord ops;
    const Solved first = Solve(t, rhs1, &ops);
    ASSERT_EQ(first.ifail, 0);
    EXPECT_FALSE(ops.empty());
    const Solved fresh = Solve(t, rhs2, nullptr);
    ASSERT_EQ(fresh.ifail, 0);
    // The factorisation does not depend on the right-hand side.
    EXPECT_EQ(fresh.aflag, first.aflag);
    EXPECT_EQ(fresh.iflag, first.iflag);

    std::vector<double> again = rhs2;
    ResolveSparse(t.n, first.a.data(), first.s.data(), first.piv.data(), first.w.data(), t.n, ops,
                  again.data());
    ASSERT_EQ(again.size(), fresh.b.size());
    EXPECT_EQ(std::memcmp(again.data(), fresh.b.data(), again.size() * sizeof(double)), 0) << "seed " << seed;

    // The same from the compact copy of the factors (U without free places).
    const SparseFactors compact = CompactFactors(t.n, first.a.data(), first.s.data(), first.piv.data(),
                                                 first.w.data(), t.n, std::move(ops));
    EXPECT_LT(compact.value.size(), first.a.size());
    std::vector<double> fromCompact = rhs2;
    ResolveSparse(compact, fromCompact.data());
    EXPECT_EQ(std::memcmp(fromCompact.data(), fresh.b.data(), fromCompact.size() * sizeof(double)), 0)
        << "seed " << seed;
  }
}

// The record keeps every operation in order across its blocks (the first ones on the
// ordinary heap, the later ones mapped), also once moved into the kept factors.
TEST(RhsRecord, KeepsEveryOperationInOrderAcrossItsBlocks) {
  constexpr int kCount = 3'000'000;  // past the heap blocks and two mapped blocks
  RhsRecord record;
  EXPECT_TRUE(record.empty());
  EXPECT_TRUE(record.begin() == record.end());
  for (int k = 0; k < kCount; ++k) record.push_back({k % 7 == 0 ? -k : k, k + 1, 0.5 * k});
  ASSERT_EQ(record.size(), static_cast<std::size_t>(kCount));
  SparseFactors kept;
  kept.ops = std::move(record);
  EXPECT_TRUE(record.empty());  // NOLINT(bugprone-use-after-move): a moved-from record is empty
  EXPECT_TRUE(record.begin() == record.end());
  int k = 0;
  bool inOrder = true;
  for (const RhsOperation& op : kept.ops) {
    inOrder = inOrder && op.k == (k % 7 == 0 ? -k : k) && op.i == k + 1 && op.mu == 0.5 * k;
    ++k;
  }
  EXPECT_TRUE(inOrder);
  EXPECT_EQ(k, kCount);
  kept.ops.clear();
  EXPECT_TRUE(kept.ops.empty());
  EXPECT_TRUE(kept.ops.begin() == kept.ops.end());
}

}  // namespace
}  // namespace bemhom
