// Sparse solver: the row and column exchanges that bring the pivot of step i to place
// (i, i), and the column exchanges of the done rows, applied in one sweep.
#include "solution/sparse_solver_elimination.hpp"

#include <utility>
#include <vector>

namespace bemhom::sparse_detail {

// 4. Row exchange: the pivot row takes the name i, row i the name r*. In every column of
// row i, row i's place takes the column's last row and r* is written last; then in every
// column of row r* the original r* (the first one from the active start) becomes i.
// Each entry of row i changes only its own column's list and the row place of the entry
// that moves there, each entry of row r* only its own column's: long rows share them
// between the threads.
void SparseElimination::ExchangeRows(int i, int rstar) {
  std::swap(b_[rstar], b_[i]);
  if (sparseSolverRecord != nullptr) sparseSolverRecord->push_back({-rstar, i, 0.0});
  const int ai = active_[i];
  InParts(last_[i] - ai + 1, [&](int from, int to) {
    for (int p = ai + from; p < ai + to; ++p) PlaceInColumn(p, clast_[s_[p]], rstar);
  });
  const int ar = active_[rstar];
  InParts(last_[rstar] - ar + 1, [&](int from, int to) {
    for (int p = ar + from; p < ar + to; ++p) r_[colPos_[p]] = i;
  });
  std::swap(first_[rstar], first_[i]);
  std::swap(active_[rstar], active_[i]);
  std::swap(last_[rstar], last_[i]);
}

// 5. Column exchange: in every active row holding column i, its entry goes last under the
// number c*; then in every active row holding c* the original entry of c* becomes i.
// (The done rows follow in ReplayColumnExchanges.) Returns the place of the pivot in
// row i, 0 when the exchange did not meet it. Each row of either column changes only
// its own places: long columns share them between the threads.
int SparseElimination::ExchangeColumns(int i, int cstar) {
  const int ci = cactive_[i];
  const int li = clast_[i];
  InParts(li - ci + 1, [&](int from, int to) {
    for (int q = ci + from; q < ci + to; ++q) {
      if (q + 2 < ci + to) {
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
  });
  // Row i holds column c* at most once: one part at most writes the pivot's place.
  int pivotPlace = 0;
  const int cc = cactive_[cstar];
  InParts(clast_[cstar] - cc + 1, [&](int from, int to) {
    for (int q = cc + from; q < cc + to; ++q) {
      s_[rowPos_[q]] = i;
      if (r_[q] == i) pivotPlace = rowPos_[q];
    }
  });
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
