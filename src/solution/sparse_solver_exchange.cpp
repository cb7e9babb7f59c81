// Sparse solver: the row and column exchanges that bring the pivot of step i to place
// (i, i), and the column exchanges of the done rows, applied in one sweep.
#include "solution/sparse_solver_elimination.hpp"

#include <utility>
#include <vector>

namespace bemhom::sparse_detail {

// 4. Row exchange: the pivot row takes the name i, row i the name r*. In every column of
// row i, row i's place takes the column's last row and r* is written last; then in every
// column of row r* the original r* (the first one from the active start) becomes i.
void SparseElimination::ExchangeRows(int i, int rstar) {
  std::swap(b_[rstar], b_[i]);
  if (sparseSolverRecord != nullptr) sparseSolverRecord->push_back({-rstar, i, 0.0});
  for (int p = active_[i]; p <= last_[i]; ++p) {
    const int j = s_[p];
    const int q = colPos_[p];
    const int cl = clast_[j];
    if (q != cl) MoveColumnEntry(cl, q);
    r_[cl] = rstar;
    rowPos_[cl] = p;
    colPos_[p] = cl;
  }
  for (int p = active_[rstar]; p <= last_[rstar]; ++p) r_[colPos_[p]] = i;
  std::swap(first_[rstar], first_[i]);
  std::swap(active_[rstar], active_[i]);
  std::swap(last_[rstar], last_[i]);
}

// 5. Column exchange: in every active row holding column i, its entry goes last under the
// number c*; then in every active row holding c* the original entry of c* becomes i.
// (The done rows follow in ReplayColumnExchanges.) Returns the place of the pivot in
// row i, 0 when the exchange did not meet it.
int SparseElimination::ExchangeColumns(int i, int cstar) {
  int pivotPlace = 0;
  for (int q = cactive_[i]; q <= clast_[i]; ++q) {
    if (q + 2 <= clast_[i]) {
      const int ahead = r_[q + 2];
      __builtin_prefetch(&s_[last_[ahead]]);
      __builtin_prefetch(&a_[last_[ahead]]);
      __builtin_prefetch(&s_[rowPos_[q + 2]]);
    }
    const int row = r_[q];
    const int l = last_[row];
    const int p = rowPos_[q];
    if (p != l) SwapRowEntries(p, l);
    s_[l] = cstar;
  }
  for (int q = cactive_[cstar]; q <= clast_[cstar]; ++q) {
    const int p = rowPos_[q];
    s_[p] = i;
    if (r_[q] == i) pivotPlace = p;
  }
  std::swap(cfirst_[cstar], cfirst_[i]);
  std::swap(cactive_[cstar], cactive_[i]);
  std::swap(clast_[cstar], clast_[i]);
  return pivotPlace;
}

void SparseElimination::ReplayColumnExchanges() {
  const int upto = exchangesDone_;
  std::vector<int> steps;  // steps with a column exchange not yet applied, in order
  for (int t = replayed_ + 1; t <= upto; ++t) {
    if (rowAt_[t] != t) steps.push_back(t);
  }
  replayed_ = upto;
  if (steps.empty()) return;
  std::vector<int> where(static_cast<std::size_t>(n_) + 1, 0);
  std::size_t firstStep = 0;
  for (int row = 1; row <= rowsDone_; ++row) {
    while (firstStep < steps.size() && steps[firstStep] <= row) ++firstStep;
    if (firstStep == steps.size()) break;
    if (first_[row] > last_[row]) continue;
    const int lo = active_[row];
    const int l = last_[row];
    for (int p = lo; p <= l; ++p) where[s_[p]] = p;
    for (std::size_t e = firstStep; e < steps.size(); ++e) {
      const int t = steps[e];
      const int c = rowAt_[t];
      const int pt = where[t];
      const int pc = where[c];
      if (pt == 0 && pc == 0) continue;
      if (pt != 0) {
        // The entry of column t goes last under the number c ...
        SwapRowEntries(pt, l);
        s_[l] = c;
        if (pt != l) where[s_[pt]] = pt;
        where[t] = 0;
        // ... and the original entry of column c (moved to pt if it was last) becomes t.
        if (pc != 0) {
          const int original = pc == l ? pt : pc;
          s_[original] = t;
          where[t] = original;
        }
        where[c] = l;
      } else {
        s_[pc] = t;
        where[t] = pc;
        where[c] = 0;
      }
    }
    for (int p = lo; p <= l; ++p) where[s_[p]] = 0;
  }
}

}  // namespace bemhom::sparse_detail
