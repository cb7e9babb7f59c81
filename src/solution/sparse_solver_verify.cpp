// Sparse solver: consistency checks of the row list, the column list, the order list and
// the work row after each step, and of U at the end (sparse_solver_checks::verifyEachStep,
// for tests).
#include "solution/sparse_solver_elimination.hpp"

#include <stdexcept>
#include <string>
#include <vector>

#include "solution/sparse_solver_kernels.hpp"

namespace bemhom::sparse_detail {

// After a successful elimination every row i holds, besides PIV(i), distinct columns
// above i only.
void SparseElimination::VerifyU() const {
  // seen[j] is the last row found to hold column j. Rows start at 1, so 0 means none yet, and one
  // vector serves all rows without being cleared.
  std::vector<int> seen(static_cast<std::size_t>(n_) + 1, 0);
  for (int row = 1; row < n_; ++row) {
    for (int p = active_[row]; p <= last_[row]; ++p) {
      const int j = s_[p];
      // The range tests come first, so seen is read only within its size. With n_ = 4, row 2 may
      // hold columns 3 and 4 once each; a second 3 finds seen[3] == 2 and throws.
      if (j <= row || j > n_ || seen[j] == row) {
        throw std::logic_error("sparse solver: row " + std::to_string(row) + " of U holds column " +
                               std::to_string(j));
      }
      seen[j] = row;
    }
  }
}

// Reads the lists as they stand once step i is complete and throws at the first contradiction. The
// order of the checks matters: the order list fills isActive for the row list, and the row ranges
// and column numbers tested there serve as indices in the column checks.
void SparseElimination::Verify(int i) const {
  const int n = n_;
  auto fail = [i](const std::string& what) {
    throw std::logic_error("sparse solver lists after step " + std::to_string(i) + ": " + what);
  };
  // Order list: positions i+1..N, counts non-decreasing, bucket starts exact.
  std::vector<int> firstAt(static_cast<std::size_t>(n) + 2, 0);
  std::vector<char> isActive(static_cast<std::size_t>(n) + 1, 0);
  for (int p = i + 1; p <= n; ++p) {
    const int row = rowAt_[p];
    // pos_ has one place per row, so no row passes at two positions. With the next test, the n - i
    // positions hold each row from i + 1 to n exactly once.
    if (row < 1 || row > n || pos_[row] != p) fail("position " + std::to_string(p));
    if (row <= i) fail("eliminated row " + std::to_string(row) + " in the order list");
    isActive[row] = 1;
    const int c = Count(row);
    if (c < 1 || c > n) fail("count of row " + std::to_string(row));
    if (p > i + 1 && Count(rowAt_[p - 1]) > c) fail("order at " + std::to_string(p));
    if (firstAt[c] == 0) firstAt[c] = p;
    if (c > maxc_) fail("maxc below count " + std::to_string(c));
  }
  for (int c = 1; c <= n; ++c) {
    // Counts 2, 2, 3 at positions 4, 5, 6 require bucket_[2] = 4, bucket_[3] = 6 and 0 for all
    // other counts, because MoveUp takes a nonzero start as an occupied bucket.
    if (bucket_[c] != firstAt[c]) fail("bucket start of count " + std::to_string(c));
  }
  // Row list: contiguous rows, free places marked, count of stored entries.
  std::vector<int> owner(static_cast<std::size_t>(endR_) + 1, 0);
  long long stored = 0;
  for (int row = 1; row <= n; ++row) {
    if (first_[row] != active_[row]) fail("first/active of row " + std::to_string(row));
    // A done row may be empty, when its pivot was its last entry; an active row may not, as it
    // could give no pivot.
    if (first_[row] > last_[row]) {
      if (isActive[row]) fail("empty active row " + std::to_string(row));
      continue;
    }
    if (first_[row] < 1 || last_[row] > endR_) fail("range of row " + std::to_string(row));
    for (int p = first_[row]; p <= last_[row]; ++p) {
      if (owner[p] != 0) fail("place " + std::to_string(p) + " in two rows");
      owner[p] = row;
      ++stored;
      if (row <= i) continue;  // done rows keep numbers awaiting their column exchanges
      const int j = s_[p];
      if (j <= i || j > n) fail("column " + std::to_string(j) + " in row " + std::to_string(row));
      if (!isActive[row]) fail("row " + std::to_string(row) + " lost");
    }
  }
  for (int p = 1; p <= endR_; ++p) {
    if (owner[p] == 0 && s_[p] != 0) fail("unmarked free place " + std::to_string(p));
  }
  if (endR_ < nn_ && s_[endR_ + 1] != 0) fail("place after the row list");
  // TakePivot lowers nz_ by one for the pivot it moves to PIV, so the entries left in done rows
  // still count here.
  if (stored != nz_) fail("stored count");
  // Column list of every active column against the rows.
  std::vector<int> seen(static_cast<std::size_t>(n) + 1, 0);
  std::vector<int> cowner(static_cast<std::size_t>(endC_) + 1, 0);
  for (int j = i + 1; j <= n; ++j) {
    if (cfirst_[j] > cactive_[j] || cactive_[j] > clast_[j] || cfirst_[j] < 1 ||
        clast_[j] > endC_) {
      fail("range of column " + std::to_string(j));
    }
    for (int q = cfirst_[j]; q <= clast_[j]; ++q) {
      if (cowner[q] != 0) fail("column place " + std::to_string(q) + " shared");
      cowner[q] = j;
      const int row = r_[q];
      if (row < 1 || row > n) fail("row number in column " + std::to_string(j));
      // cactive_ splits a column: done rows stand before it, active rows from it on. SearchPivot
      // relies on this when it takes clast_ - cactive_ as the number of other active rows.
      if ((q >= cactive_[j]) != (row > i)) fail("active part of column " + std::to_string(j));
      const int link = rowPos_[q];
      // rowPos_ and colPos_ must point at each other. The range test comes first, so colPos_ is
      // read only inside the row's own places.
      if (link < first_[row] || link > last_[row] || colPos_[link] != q) {
        fail("link of column " + std::to_string(j) + " place " + std::to_string(q));
      }
      if (row <= i) continue;
      if (s_[link] != j) fail("link of column " + std::to_string(j) + " to another column");
      if (Find(s_, first_[row], last_[row], j) == 0) {
        fail("column " + std::to_string(j) + " lists row " + std::to_string(row));
      }
      ++seen[j];
    }
  }
  // seen[j] has counted the active rows in column j's list; each entry of the row list now takes
  // one off. A column listed for three rows but held by two is left at 1 and fails below.
  for (int row = i + 1; row <= n; ++row) {
    for (int p = first_[row]; p <= last_[row]; ++p) --seen[s_[p]];
  }
  for (int j = i + 1; j <= n; ++j) {
    if (seen[j] != 0) fail("column " + std::to_string(j) + " misses rows");
  }
  for (int q = 1; q <= endC_; ++q) {
    if (cowner[q] == 0 && r_[q] != 0) fail("unmarked free column place " + std::to_string(q));
  }
  if (endC_ < nn1_ && r_[endC_ + 1] != 0) fail("place after the column list");
  for (int j = i + 1; j <= n; ++j) {
    // Places 1 to i of piv_ keep the pivots; those above are the work row. TakePivot writes only
    // the columns of its pivot row, so a leftover elsewhere would stay for the next step.
    if (piv_[j] != 0.0) fail("work row not cleared at " + std::to_string(j));
  }
}

}  // namespace bemhom::sparse_detail
