// Sparse solver: the back substitution with U, and the factors a successful solve leaves
// for the solves of further right-hand sides (ResolveSparse): the recorded operations
// on B and U, in place or in compact form.
#include "solution/sparse_solver_elimination.hpp"

#include <cstdint>
#include <utility>

namespace bemhom {

namespace sparse_detail {

// The recorded operations on B, in order.
void ApplyRhsOperations(const RhsRecord& ops, double* b) {
  for (const RhsOperation& op : ops) {
    if (op.k < 0) {
      std::swap(b[-op.k], b[op.i]);
    } else {
      b[op.k] -= op.mu * b[op.i];
    }
  }
}

// The back substitution of the solve (row i of U from rowEntries(i) as a range of places
// of a and s), then the column exchanges undone in reverse order. b is 1-based.
template <class Rows>
void BackSubstitute(int n, const double* a, const int* s, const double* piv,
                    const int* pivotColumn, Rows rowEntries, double* b) {
  for (int i = n; i >= 1; --i) {
    const auto [from, to] = rowEntries(i);
    double sum = 0.0;
    for (auto p = from; p <= to; ++p) sum += a[p] * b[s[p]];
    b[i] = (b[i] - sum) / piv[i];
  }
  for (int i = n - 1; i >= 1; --i) std::swap(b[i], b[pivotColumn[i]]);
}

// Back substitution with U (row i: PIV(i) and its remaining entries), then the column
// exchanges undone in reverse order.
int SparseElimination::Solve() {
  if (iflag_[1] != -2) return kNoFactorisation;
  BackSubstitute(n_, a_, s_, piv_, rowAt_,
                 [this](int i) { return std::pair<int, int>(active_[i], last_[i]); }, b_);
  return 0;
}

}  // namespace sparse_detail

void ResolveSparse(int N, const double* A, const int* S, const double* PIV, const int* W, int IW,
                   const RhsRecord& ops, double* B) {
  double* b = B - 1;
  sparse_detail::ApplyRhsOperations(ops, b);
  const int* active = W - 1 + IW;
  const int* last = W - 1 + 2 * IW;
  sparse_detail::BackSubstitute(N, A - 1, S - 1, PIV - 1, W - 1 + 7 * IW,
                 [&](int i) { return std::pair<int, int>(active[i], last[i]); }, b);
}

SparseFactors CompactFactors(int N, const double* A, const int* S, const double* PIV, const int* W,
                             int IW, RhsRecord&& ops) {
  SparseFactors f;
  f.n = N;
  const int* active = W - 1 + IW;
  const int* last = W - 1 + 2 * IW;
  std::int64_t total = 0;
  for (int i = 1; i <= N; ++i) total += last[i] >= active[i] ? last[i] - active[i] + 1 : 0;
  f.value.reserve(static_cast<std::size_t>(total));
  f.column.reserve(static_cast<std::size_t>(total));
  f.rowStart.assign(static_cast<std::size_t>(N) + 1, 0);
  for (int i = 1; i <= N; ++i) {
    for (int p = active[i]; p <= last[i]; ++p) {
      f.value.push_back(A[p - 1]);
      f.column.push_back(S[p - 1]);
    }
    f.rowStart[i] = static_cast<std::int64_t>(f.value.size());
  }
  f.pivot.assign(PIV, PIV + N);
  f.pivotColumn.assign(W + 7 * IW, W + 7 * IW + N);
  f.ops = std::move(ops);
  return f;
}

void ResolveSparse(const SparseFactors& f, double* B) {
  double* b = B - 1;
  sparse_detail::ApplyRhsOperations(f.ops, b);
  sparse_detail::BackSubstitute(f.n, f.value.data(), f.column.data(), f.pivot.data() - 1, f.pivotColumn.data() - 1,
                 [&](int i) {
                   return std::pair<std::int64_t, std::int64_t>(f.rowStart[i - 1], f.rowStart[i] - 1);
                 },
                 b);
}

}  // namespace bemhom
