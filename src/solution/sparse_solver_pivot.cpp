// Sparse solver: the pivot of a step (Markowitz search over the two sparsest rows, the
// pivot leaving its row for PIV, the rest of the row scattered into the work row) and
// the order list of the active rows by count.
#include "solution/sparse_solver_elimination.hpp"

#include <algorithm>
#include <cmath>

#include "solution/sparse_solver_kernels.hpp"

namespace bemhom::sparse_detail {

// 1. Markowitz search over the rows at list positions i and i + 1: the cheapest entry
// that is at least 1/u of its row's largest magnitude; equal costs go to the strictly
// larger magnitude. Returns the code of a step without any candidate (values that
// compare with nothing, NaN).
int SparseElimination::SearchPivot(int i, int& rstar, int& cstar) const {
  const int n = n_;
  const double u = aflag_[1];
  long long best = static_cast<long long>(n) * n;
  double bestMag = 0.0;
  rstar = 0;
  cstar = 0;
  const int lastPos = i + 1 <= n ? i + 1 : n;
  for (int p = i; p <= lastPos; ++p) {
    const int row = rowAt_[p];
    const long long m = Count(row) - 1;
    const int lo = active_[row];
    const int hi = last_[row];
    double g = 0.0;
    for (int q = lo; q <= hi; ++q) {
      const double v = std::fabs(a_[q]);
      if (v > g) g = v;
    }
    const double threshold = g / u;
    for (int q = lo; q <= hi; ++q) {
      const double v = std::fabs(a_[q]);
      if (!(v >= threshold)) continue;
      const int j = s_[q];
      const long long cost = (clast_[j] - cactive_[j]) * m;
      if (cost < best || (cost == best && v > bestMag)) {
        best = cost;
        bestMag = v;
        rstar = row;
        cstar = j;
      }
    }
  }
  return rstar == 0 ? kSmallPivot : 0;
}

// 6. The pivot leaves row i for PIV(i); 7. the rest of row i is scattered into PIV.
int SparseElimination::TakePivot(int i, int pivotPlace) {
  const double small = aflag_[4] * aflag_[6];
  int p = pivotPlace;
  if (p == 0) p = Find(s_, active_[i], last_[i], i);
  if (p == 0) return kPivotMissing;
  const double pivot = a_[p];
  piv_[i] = pivot;
  const double m = std::fabs(pivot);
  if (m < aflag_[8]) aflag_[8] = m;
  if (m < small) return kSmallPivot;
  if (colPos_[p] != 0) rowPos_[colPos_[p]] = 0;
  const int fa = active_[i];
  const int ff = first_[i];
  if (p != fa) MoveRowEntry(fa, p);
  if (fa != ff) MoveRowEntry(ff, fa);
  s_[ff] = 0;
  ++first_[i];
  ++active_[i];
  --nz_;

  pivotRowHasMore_ = active_[i] <= last_[i];
  pivotRowLen_ = last_[i] - active_[i] + 1;
  pivotRowNonzero_ = 0;
  for (int q = active_[i]; q <= last_[i]; ++q) {
    piv_[s_[q]] = a_[q];
    pivotRowNonzero_ += a_[q] != 0.0;
  }
  return 0;
}

// Removes the pivot row (at list position step or step + 1) from the order list and puts
// it at position step; the bucket starts it crosses advance by one.
void SparseElimination::TakeOut(int step, int pivotRow) {
  const int n = n_;
  const int cr = Count(pivotRow);
  if (pos_[pivotRow] == step) {
    bucket_[cr] = (step + 1 <= n && Count(rowAt_[step + 1]) == cr) ? step + 1 : 0;
    return;
  }
  // The pivot row stands at step + 1: the row at step moves down one place.
  const int q = rowAt_[step];
  const int cq = Count(q);
  if (cq == cr) {
    bucket_[cr] = step + 1;
  } else {
    bucket_[cq] = step + 1;
    bucket_[cr] = (step + 2 <= n && Count(rowAt_[step + 2]) == cr) ? step + 2 : 0;
  }
  rowAt_[step + 1] = q;
  pos_[q] = step + 1;
  rowAt_[step] = pivotRow;
  pos_[pivotRow] = step;
}

// Row k has grown from c0 to c1 entries: it walks up the order list one bucket at a time.
void SparseElimination::MoveUp(int k, int c0, int c1, int /*step*/) {
  const int n = n_;
  const int p = pos_[k];
  if (bucket_[c0] == p && (p == n || Count(rowAt_[p + 1]) != c0)) bucket_[c0] = 0;
  int current = c0;
  while (current != c1) {
    int c = current + 1;
    while (c <= maxc_ && bucket_[c] == 0) ++c;
    if (c > maxc_) {
      bucket_[c1] = n;
      maxc_ = c1;
      SwapPlaces(k, rowAt_[n]);
      current = c1;
    } else {
      const int target = bucket_[c] - 1;
      const int lower = c < c1 ? c : c1;
      bucket_[lower] = target;
      SwapPlaces(k, rowAt_[target]);
      current = lower;
    }
  }
}

// Row k has shrunk from c0 to c1 entries: it goes to the front of its bucket, then past
// the first row of every bucket of a count above c1 that stands before it.
void SparseElimination::MoveDown(int k, int c0, int c1, int step) {
  const int n = n_;
  const int start = bucket_[c0];
  if (pos_[k] != start) SwapPlaces(k, rowAt_[start]);
  bucket_[c0] = (start + 1 <= n && Count(rowAt_[start + 1]) == c0) ? start + 1 : 0;
  bool joined = false;
  while (pos_[k] > step + 1) {
    const int before = rowAt_[pos_[k] - 1];
    const int cb = Count(before);
    if (cb > c1) {
      const int s = bucket_[cb];
      SwapPlaces(k, rowAt_[s]);
      bucket_[cb] = s + 1;
    } else {
      joined = cb == c1;
      break;
    }
  }
  if (!joined) bucket_[c1] = pos_[k];
}

}  // namespace bemhom::sparse_detail
