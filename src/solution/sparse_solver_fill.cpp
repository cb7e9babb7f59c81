// Sparse solver: the storage of the two lists during the elimination. Fill-ins enter a
// row (and its column) in a free place next to it or at the end of the list, entries
// fallen to the drop tolerance leave their column, and a list that runs out of room is
// compressed.
#include "solution/sparse_solver_elimination.hpp"

#include <cmath>

namespace bemhom::sparse_detail {

// Stores the fill-in f at (k, j): in the free place before or after row k, else row k
// moves to the end of the list (after a compression when the room is short).
bool SparseElimination::InsertInRow(int k, int j, double f, int& p) {
  if (first_[k] > 1 && s_[first_[k] - 1] == 0) {
    --first_[k];
    --active_[k];
    p = active_[k];
    if (p != first_[k]) MoveRowEntry(p, first_[k]);
  } else if (last_[k] < nn_ && s_[last_[k] + 1] == 0) {
    p = ++last_[k];
    if (p > endR_) {
      endR_ = p;
      if (endR_ < nn_) s_[endR_ + 1] = 0;
    }
  } else {
    const int len = last_[k] - first_[k] + 1;
    if (static_cast<long long>(nn_) - (len + 1) < endR_) {
      CompressRows();
      ++iflag_[6];
    }
    if (static_cast<long long>(nn_) - (len + 1) < endR_) return false;
    const int from = first_[k];
    const int to = endR_ + 1;
    for (int t = 0; t < len; ++t) {
      MoveRowEntry(from + t, to + t);
      s_[from + t] = 0;
    }
    const int offset = active_[k] - first_[k];
    first_[k] = to;
    active_[k] = to + offset;
    last_[k] = endR_ + len + 1;
    p = last_[k];
    endR_ = p;
    if (endR_ < nn_) s_[endR_ + 1] = 0;
  }
  a_[p] = f;
  s_[p] = j;
  colPos_[p] = 0;
  const double m = std::fabs(f);
  if (m > aflag_[7]) aflag_[7] = m;
  ++nz_;
  if (nz_ > iflag_[8]) iflag_[8] = nz_;
  return true;
}

// Appends row k to the active part of column j, by the same rules as the row list.
bool SparseElimination::InsertInColumn(int k, int j, int p) {
  if (cfirst_[j] > 1 && r_[cfirst_[j] - 1] == 0) {
    --cfirst_[j];
    --cactive_[j];
    const int q = cactive_[j];
    if (q != cfirst_[j]) MoveColumnEntry(q, cfirst_[j]);
    r_[q] = k;
    rowPos_[q] = p;
    colPos_[p] = q;
    return true;
  }
  if (clast_[j] < nn1_ && r_[clast_[j] + 1] == 0) {
    const int q = ++clast_[j];
    r_[q] = k;
    rowPos_[q] = p;
    colPos_[p] = q;
    if (q > endC_) {
      endC_ = q;
      if (endC_ < nn1_) r_[endC_ + 1] = 0;
    }
    return true;
  }
  const int len = clast_[j] - cfirst_[j] + 1;
  if (static_cast<long long>(nn1_) - (len + 1) < endC_) {
    CompressColumns(step_);
    ++iflag_[7];
  }
  if (static_cast<long long>(nn1_) - (len + 1) < endC_) return false;
  const int from = cfirst_[j];
  const int to = endC_ + 1;
  for (int t = 0; t < len; ++t) {
    MoveColumnEntry(from + t, to + t);
    r_[from + t] = 0;
  }
  const int offset = cactive_[j] - cfirst_[j];
  cfirst_[j] = to;
  cactive_[j] = to + offset;
  clast_[j] = endC_ + len + 1;
  r_[clast_[j]] = k;
  rowPos_[clast_[j]] = p;
  colPos_[p] = clast_[j];
  endC_ = clast_[j];
  if (endC_ < nn1_) r_[endC_ + 1] = 0;
  return true;
}

// A row leaves the active part of column j from place q after its entry there was
// dropped: the place takes the row at cactive(j), that place the row at cfirst(j).
void SparseElimination::DropFromColumn(int j, int q) {
  const int ca = cactive_[j];
  const int cf = cfirst_[j];
  if (q != ca) MoveColumnEntry(ca, q);
  if (ca != cf) MoveColumnEntry(cf, ca);
  r_[cf] = 0;
  rowPos_[cf] = 0;
  ++cfirst_[j];
  ++cactive_[j];
}

// Compresses the row list: the last entry of every non-empty row carries the marker -row
// (its column saved in last), the used places slide down to the front in order. The done
// rows first receive their pending column exchanges, so that what stays behind in the
// freed places is what an immediate exchange would have left.
void SparseElimination::CompressRows() {
  ReplayColumnExchanges();
  for (int row = 1; row <= n_; ++row) {
    if (first_[row] <= last_[row]) {
      const int p = last_[row];
      last_[row] = s_[p];
      s_[p] = -row;
    }
  }
  int q = 0;
  for (int p = 1; p <= endR_; ++p) {
    const int col = s_[p];
    if (col == 0) continue;
    ++q;
    a_[q] = a_[p];
    const int link = colPos_[p];
    colPos_[q] = link;
    if (link != 0) rowPos_[link] = q;
    if (col > 0) {
      s_[q] = col;
    } else {
      const int row = -col;
      s_[q] = last_[row];
      const int len = p - first_[row] + 1;
      const int offset = active_[row] - first_[row];
      first_[row] = q - len + 1;
      active_[row] = first_[row] + offset;
      last_[row] = q;
    }
  }
  endR_ = q;
  if (endR_ < nn_) s_[endR_ + 1] = 0;
}

// The same for the column list; only the columns not yet eliminated hold places.
void SparseElimination::CompressColumns(int step) {
  for (int col = step; col <= n_; ++col) {
    if (cfirst_[col] <= clast_[col]) {
      const int p = clast_[col];
      clast_[col] = r_[p];
      r_[p] = -col;
    }
  }
  int q = 0;
  for (int p = 1; p <= endC_; ++p) {
    const int row = r_[p];
    if (row == 0) continue;
    ++q;
    const int link = rowPos_[p];
    rowPos_[q] = link;
    if (link != 0) colPos_[link] = q;
    if (row > 0) {
      r_[q] = row;
    } else {
      const int col = -row;
      r_[q] = clast_[col];
      const int len = p - cfirst_[col] + 1;
      const int offset = cactive_[col] - cfirst_[col];
      cfirst_[col] = q - len + 1;
      cactive_[col] = cfirst_[col] + offset;
      clast_[col] = q;
    }
  }
  endC_ = q;
  if (endC_ < nn1_) r_[endC_ + 1] = 0;
}

}  // namespace bemhom::sparse_detail
