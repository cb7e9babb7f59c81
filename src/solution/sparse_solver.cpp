// Sparse direct solver of the final system: Gaussian elimination on a row list and a
// column list that grow and shrink in place, Markowitz pivots from the two sparsest rows
// under a stability threshold, drop tolerance, growth watch, back substitution with U.
// Called once per cycle by the analysis driver (SolveSparse); it never prints.
//
// Each elimination step runs in two phases. First the new values of the rows of the
// pivot column are formed, row by row and independently of each other, on every thread
// of a small pool (ThreadCount, BEMHOM_THREADS) when the step is large enough; each
// row's multiplier, drops and fill-ins wait in a task. Then the calling thread applies
// the tasks in the order of the column list, with every change of the row list, the
// column list and the order list made exactly where and when a row-by-row elimination
// makes it. The result is the same to the last bit whatever the number of threads.
//
// This file holds the preparation of the lists and the loop over the steps; the steps
// themselves are in the files that sparse_solver_elimination.hpp lists.
#include "solution/sparse_solver_elimination.hpp"

#include <cmath>
#include <new>

namespace bemhom {

namespace sparse_detail {

void SparseElimination::Bind() {
  a_ = A_ - 1;
  s_ = S_ - 1;
  r_ = R_ - 1;
  piv_ = PIV_ - 1;
  b_ = B_ - 1;
  int* w = W_ - 1;
  first_ = w;
  active_ = w + iw_;
  last_ = w + 2 * iw_;
  cfirst_ = w + 3 * iw_;
  cactive_ = w + 4 * iw_;
  clast_ = w + 5 * iw_;
  pos_ = w + 6 * iw_;
  rowAt_ = w + 7 * iw_;
  rowCount_ = w + 8 * iw_;
  colCount_ = w + 9 * iw_;
  bucket_ = w + 10 * iw_;
}

// Checks the sizes and the entries, lays the rows out one after the other in row order
// (entries of a row in input order), builds the column list and the order list.
int SparseElimination::Prepare() {
  int code = 0;
  if (n_ < 2) code = kOrderTooSmall;
  if (z_ <= 0) code = kNoEntries;
  if (static_cast<long long>(nn_) < 2LL * z_) code = kRowListFull;
  if (nn1_ < z_) code = kColumnListFull;
  if (code == 0 && n_ > z_) code = kFewerEntriesThanOrder;
  if (code != 0) return code;

  Bind();
  const int n = n_;
  const int z = z_;
  for (long long q = 0; q < 11LL * iw_; ++q) W_[q] = 0;
  colPosBuffer_.reset(static_cast<int*>(std::calloc(static_cast<std::size_t>(nn_) + 1, sizeof(int))));
  rowPosBuffer_.reset(static_cast<int*>(std::calloc(static_cast<std::size_t>(nn1_) + 1, sizeof(int))));
  if (!colPosBuffer_ || !rowPosBuffer_) throw std::bad_alloc();
  colPos_ = colPosBuffer_.get();
  rowPos_ = rowPosBuffer_.get();

  // Range checks, counts per row and column, largest magnitude; the entries are copied
  // behind the first Z places to be sorted into rows from there.
  double big = 0.0;
  for (int k = 1; k <= z; ++k) {
    const int col = s_[k];
    const int row = r_[k];
    bool valid = true;
    if (col < 1 || col > n) {
      code = kBadColumn;
      valid = false;
    }
    if (row < 1 || row > n) {
      code = kBadRow;
      valid = false;
    }
    if (valid) {
      ++rowCount_[row];
      ++colCount_[col];
    }
    const double m = std::fabs(a_[k]);
    if (m > big) big = m;
    a_[z + k] = a_[k];
    s_[z + k] = col;
  }
  if (code != 0) return code;

  // Row and column starts; rows per count value. A count above N can only come from a
  // repeated entry, which the column list below reports; it gets no bucket.
  int nextRow = 1;
  int nextCol = 1;
  for (int i = 1; i <= n; ++i) {
    if (rowCount_[i] == 0) return kRowWithoutEntries;
    if (colCount_[i] == 0) return kColumnWithoutEntries;
    if (rowCount_[i] <= n) ++bucket_[rowCount_[i]];
    first_[i] = nextRow;
    nextRow += rowCount_[i];
    cfirst_[i] = nextCol;
    nextCol += colCount_[i];
  }

  // Entries into their rows, in input order (active_ is the fill cursor here).
  for (int i = 1; i <= n; ++i) active_[i] = first_[i];
  for (int k = 1; k <= z; ++k) {
    const int p = active_[r_[k]]++;
    a_[p] = a_[z + k];
    s_[p] = s_[z + k];
  }

  // Bucket starts, row ends, column list in row order (cactive_ is the fill cursor).
  for (int j = 1; j <= n; ++j) cactive_[j] = cfirst_[j];
  int nextBucket = 1;
  for (int i = 1; i <= n; ++i) {
    const int rows = bucket_[i];
    bucket_[i] = rows > 0 ? nextBucket : 0;
    nextBucket += rows;
    last_[i] = first_[i] + rowCount_[i] - 1;
    for (int p = first_[i]; p <= last_[i]; ++p) {
      const int j = s_[p];
      const int q = cactive_[j];
      if (q > cfirst_[j] && p > first_[i] && r_[q - 1] == i) return kDuplicate;
      r_[q] = i;
      colPos_[p] = q;
      rowPos_[q] = p;
      cactive_[j] = q + 1;
    }
  }

  // Order list: rows by count, equal counts in row order (active_ is the cursor per count).
  for (int c = 1; c <= n; ++c) active_[c] = bucket_[c];
  for (int i = 1; i <= n; ++i) {
    const int p = active_[rowCount_[i]]++;
    rowAt_[p] = i;
    pos_[i] = p;
    clast_[i] = cfirst_[i] + colCount_[i] - 1;
  }

  aflag_[6] = big;
  iflag_[6] = 0;
  iflag_[7] = 0;
  iflag_[8] = z;
  iflag_[1] = -1;
  return 0;
}

// The done rows take part in the column exchanges of later steps only through their
// entries' numbers and order, which nothing reads until the back substitution (or the
// failure report). Their exchanges are therefore applied in one sweep when the
// elimination ends: row by row, with a map from column number to place, instead of a
// search through every done row at every step.
int SparseElimination::Factorise() {
  rowsDone_ = 0;
  exchangesDone_ = 0;
  replayed_ = 0;
  const int code = Eliminate();
  ReplayColumnExchanges();
  if (code == 0 && sparse_solver_checks::verifyEachStep) VerifyU();
  return code;
}

int SparseElimination::Eliminate() {
  const int n = n_;
  const int z = z_;
  s_[z + 1] = 0;
  if (z + 1 <= nn1_) r_[z + 1] = 0;
  const double small = aflag_[4] * aflag_[6];
  aflag_[7] = aflag_[6];
  aflag_[8] = aflag_[6];
  endR_ = last_[n];
  endC_ = clast_[n];
  nz_ = z;
  for (int i = 1; i <= n; ++i) {
    piv_[i] = 0.0;
    active_[i] = first_[i];
    cactive_[i] = cfirst_[i];
  }
  maxc_ = Count(rowAt_[n]);
  threads_ = ThreadCount();

  for (int i = 1; i <= n - 1; ++i) {
    step_ = i;
    rowsDone_ = i - 1;
    exchangesDone_ = i - 1;

    // 1. Pivot search.
    int rstar = 0;
    int cstar = 0;
    if (const int code = SearchPivot(i, rstar, cstar); code != 0) return code;

    // 2. Initial counts follow the exchanges.
    std::swap(colCount_[cstar], colCount_[i]);
    std::swap(rowCount_[rstar], rowCount_[i]);

    // 3. The pivot row leaves the order list; its former storage name i takes r*'s place.
    TakeOut(i, rstar);
    if (rstar != i) {
      const int pi = pos_[i];
      rowAt_[pi] = rstar;
      pos_[rstar] = pi;
    }
    pos_[i] = rstar;    // W(i, 7): pivot row of step i
    rowAt_[i] = cstar;  // W(i, 8): pivot column of step i

    // 4., 5. Exchanges.
    if (rstar != i) ExchangeRows(i, rstar);
    const int pivotPlace = cstar != i ? ExchangeColumns(i, cstar) : 0;
    exchangesDone_ = i;

    // 6., 7. Pivot.
    if (const int code = TakePivot(i, pivotPlace); code != 0) return code;

    // 8. Eliminate column i from the other active rows of its list: the new values of
    // all rows first, then the changes of the lists row by row in list order.
    if (const int code = EliminateColumn(i); code != 0) return code;

    // 9., 10.
    if (const int code = LeaveColumns(i); code != 0) return code;

    // 11. Growth.
    aflag_[5] = aflag_[7] / aflag_[6];
    if (aflag_[5] >= aflag_[3]) return kGrowth;
    if (sparse_solver_checks::verifyEachStep) Verify(i);
  }

  // The last pivot.
  rowsDone_ = n - 1;
  if (active_[n] > last_[n]) return kEmptyRow;
  const double pivot = a_[active_[n]];
  piv_[n] = pivot;
  a_[active_[n]] = 0.0;
  const double m = std::fabs(pivot);
  if (m > aflag_[7]) aflag_[7] = m;
  if (m < aflag_[8]) aflag_[8] = m;
  if (!(m > small)) return kSmallPivot;
  iflag_[1] = -2;
  aflag_[5] = aflag_[7] / aflag_[6];
  return 0;
}

}  // namespace sparse_detail

void SolveSparse(int N, int& Z, double* A, int* S, int NN, int* R, int NN1, double* PIV,
                 int* W, int IW, double* AFLAG, int* IFLAG, double* B, int& IFAIL) {
  AFLAG[0] = 16.0;
  AFLAG[1] = 1e-12;
  AFLAG[2] = 1e16;
  AFLAG[3] = 1e-12;
  IFLAG[1] = 2;
  IFLAG[2] = 1;
  IFLAG[3] = 0;
  IFLAG[4] = 1;
  IFAIL = 0;
  sparse_detail::SparseElimination e(N, Z, A, S, NN, R, NN1, PIV, W, IW, AFLAG, IFLAG, B);
  IFAIL = e.Prepare();
  if (IFAIL != 0) return;
  IFAIL = e.Factorise();
  if (IFAIL != 0) return;
  IFAIL = e.Solve();
}

}  // namespace bemhom
