// The state and the steps of one solve of the sparse solver (SolveSparse), shared by the
// files of its steps:
//   sparse_solver.cpp         preparation of the lists and the loop over the steps
//   sparse_solver_pivot.cpp   pivot search, the pivot row and the order list of rows by count
//   sparse_solver_exchange.cpp  row and column exchanges
//   sparse_solver_column.cpp  elimination of one column (both phases of a step)
//   sparse_solver_fill.cpp    fill-ins, drops and compressions of the two lists
//   sparse_solver_back.cpp    back substitution and the kept factors
//   sparse_solver_verify.cpp  consistency checks of the lists (tests only)
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "common/offset_array.hpp"
#include "common/threads.hpp"
#include "solution/sparse_solver.hpp"

namespace bemhom::sparse_detail {

// Codes of the solver (IFAIL).
enum : int {
  kNoFactorisation = 1,
  kSmallPivot = 3,
  kGrowth = 4,
  kRowListFull = 5,
  kColumnListFull = 6,
  kEmptyRow = 7,
  kEmptyColumn = 8,
  kPivotMissing = 9,
  kDuplicate = 11,
  kOrderTooSmall = 12,
  kNoEntries = 13,
  kFewerEntriesThanOrder = 14,
  kRowWithoutEntries = 17,
  kColumnWithoutEntries = 18,
  kBadColumn = 24,
  kBadRow = 25,
};

// The values of one row of the pivot column after a step: multiplier, largest magnitude
// met, and where its entries to drop and its fill-ins are kept (in its part's buffers).
struct RowTask {
  double mu = 0.0;
  double amax = 0.0;
  double firstValue = 0.0;  // new value of the entry that moves from first(k) to the pivot place
  bool firstMoves = false;
  bool plain = false;  // the pivot column's entry is there, no drop, no fill-in, other entries left
  int part = 0;
  int dropBegin = 0, dropEnd = 0;  // offsets from first(k), in the order the drops apply
  int fillBegin = 0, fillEnd = 0;  // words of the part's fill bits
};

// Work space of one part of the row updates.
struct PartBuffers {
  std::vector<int> drops;
  // One bit per place of the pivot row's active part, set where the row takes a fill-in
  // (its value, -(pivot row value x mu), is formed again when it is stored).
  std::vector<std::uint64_t> fillBits;
  std::vector<int> mark;  // mark[j] == stamp: column j is in the row at hand
  int stamp = 0;
  // The part's rows in the order of their places: (first place << 32) | list position.
  std::vector<std::uint64_t> byPlace;
};

// Parts of a step's row updates per thread.
constexpr int kPartsPerThread = 4;
// Pivot rows of at least this many entries after the pivot: the rows of a part are
// updated in the order of their places.
constexpr int kSortedRowsFrom = 64;

// The state of one solve. All arrays are used 1-based through pointers shifted by one,
// set up only once the sizes are known to be valid.
class SparseElimination {
 public:
  SparseElimination(int n, int z, double* A, int* S, int nn, int* R, int nn1, double* PIV,
                    int* W, int iw, double* AFLAG, int* IFLAG, double* B)
      : n_(n), z_(z), nn_(nn), nn1_(nn1), A_(A), S_(S), R_(R), PIV_(PIV), W_(W), iw_(iw),
        aflag_(AFLAG - 1), iflag_(IFLAG - 1), B_(B) {}

  int Prepare();
  int Factorise();
  int Solve();

 private:
  void Bind();
  int Count(int row) const { return last_[row] - active_[row] + 1; }

  // Order list of the active rows by count.
  void SwapPlaces(int k, int q) {
    const int pk = pos_[k];
    const int pq = pos_[q];
    pos_[k] = pq;
    pos_[q] = pk;
    rowAt_[pk] = q;
    rowAt_[pq] = k;
  }
  void TakeOut(int step, int pivotRow);
  void MoveUp(int k, int c0, int c1, int step);
  void MoveDown(int k, int c0, int c1, int step);

  // Row list and column list.
  bool InsertInRow(int k, int j, double f, int& p);
  bool InsertInColumn(int k, int j, int p);
  void CompressRows();
  void CompressColumns(int step);
  void DropFromColumn(int j, int q);

  int Eliminate();
  int EliminateColumn(int i);
  int SearchPivot(int i, int& rstar, int& cstar) const;
  void ExchangeRows(int i, int rstar);
  int ExchangeColumns(int i, int cstar);
  int TakePivot(int i, int pivotPlace);
  void UpdateRowValues(int i, int t, RowTask& task, PartBuffers& buf);
  void UpdateAllRowValues(int i, int colLen);
  int ApplyRowUpdate(int i, int t, const RowTask& task, const PartBuffers& buf);
  void ApplyPlainRowUpdate(int i, int t, const RowTask& task);
  int LeaveColumns(int i);
  void LeaveWorkRowAsStopped(int i, int k, int j);
  void ReplayColumnExchanges();
  void VerifyU() const;
  // Runs body(from, to) over the places 0 .. count - 1 of a list, in contiguous parts on
  // the threads when the list is long enough (sparse_solver_checks::sharedListFrom), else
  // in one piece. The body must change only what belongs to its own places.
  template <class Body>
  void InParts(int count, const Body& body) {
    const int shared = std::max(1, sparse_solver_checks::sharedListFrom);
    int parts = 1;
    if (threads_ > 1 && count >= shared) parts = std::min(threads_, count / std::max(1, shared / 4));
    if (parts <= 1) {
      body(0, count);
      return;
    }
    if (!pool_) pool_ = std::make_unique<WorkerPool>(threads_);
    pool_->Run(parts, [&](int part) {
      body(static_cast<int>(static_cast<long long>(count) * part / parts),
           static_cast<int>(static_cast<long long>(count) * (part + 1) / parts));
    });
  }

  // Consistency of every list after step i (sparse_solver_checks::verifyEachStep).
  void Verify(int i) const;

  int n_, z_, nn_, nn1_;
  double* A_;
  int* S_;
  int* R_;
  double* PIV_;
  int* W_;
  int iw_;
  double* aflag_;
  int* iflag_;
  double* B_;

  // 1-based views.
  double* a_ = nullptr;
  int* s_ = nullptr;
  int* r_ = nullptr;
  double* piv_ = nullptr;
  double* b_ = nullptr;
  int* first_ = nullptr;    // W column 1
  int* active_ = nullptr;   // W column 2
  int* last_ = nullptr;     // W column 3
  int* cfirst_ = nullptr;   // W column 4
  int* cactive_ = nullptr;  // W column 5
  int* clast_ = nullptr;    // W column 6
  int* pos_ = nullptr;      // W column 7
  int* rowAt_ = nullptr;    // W column 8
  int* rowCount_ = nullptr; // W column 9
  int* colCount_ = nullptr; // W column 10
  int* bucket_ = nullptr;   // W column 11

  int endR_ = 0;
  int endC_ = 0;
  int nz_ = 0;    // entries stored now
  int maxc_ = 0;  // largest count that may have a bucket
  int step_ = 0;  // the elimination step under way (columns below it are freed)
  int rowsDone_ = 0;       // rows 1..rowsDone_ are rows of U
  int exchangesDone_ = 0;  // column exchanges made up to this step
  int replayed_ = 0;       // ... and applied to the done rows up to this step

  // The elimination of one step in two phases: the values of the rows of the pivot
  // column (independent of each other, shared between threads), then, row by row in
  // the order of the column list, everything that changes the lists.
  bool pivotRowHasMore_ = false;
  int pivotRowLen_ = 0;
  int pivotRowNonzero_ = 0;
  std::vector<RowTask> tasks_;
  std::vector<PartBuffers> parts_;
  std::vector<int> partEnd_;  // tasks partEnd_[p - 1] .. partEnd_[p] - 1 belong to part p
  std::unique_ptr<WorkerPool> pool_;
  int threads_ = 1;
  bool plainStep_ = false;
  std::vector<int> dropped_;  // columns of the entries dropped from the row at hand

  // Links between the two lists: for the entry at place p of the row list, colPos_[p] is
  // its place in its column's list; for place q of the column list, rowPos_[q] is the
  // entry's place in the row list (0: no live partner). They replace the searches of a
  // row for a column and of a column for a row. The buffers come zeroed (large ones
  // mapped on huge pages), so only the places the lists use ever become resident.
  ZeroedBuffer<int> colPosBuffer_;
  ZeroedBuffer<int> rowPosBuffer_;
  int* colPos_ = nullptr;  // 1-based, NN places
  int* rowPos_ = nullptr;  // 1-based, NN1 places

  // Moves the entry of the row list at place from to place to (values, column, link).
  void MoveRowEntry(int from, int to) {
    a_[to] = a_[from];
    s_[to] = s_[from];
    const int q = colPos_[from];
    colPos_[to] = q;
    if (q != 0) rowPos_[q] = to;
  }
  // The entry at place p of the row list, of row `row`, takes place x of its column's
  // list; the row number that stood at x moves to the place the entry held there.
  void PlaceInColumn(int p, int x, int row) {
    const int q = colPos_[p];
    if (q != x) MoveColumnEntry(x, q);
    r_[x] = row;
    rowPos_[x] = p;
    colPos_[p] = x;
  }
  // Moves the row number at place from of the column list to place to (with its link).
  void MoveColumnEntry(int from, int to) {
    r_[to] = r_[from];
    const int p = rowPos_[from];
    rowPos_[to] = p;
    if (p != 0) colPos_[p] = to;
  }
  // Exchanges two places of the row list.
  void SwapRowEntries(int p, int l) {
    std::swap(a_[p], a_[l]);
    std::swap(s_[p], s_[l]);
    std::swap(colPos_[p], colPos_[l]);
    if (colPos_[p] != 0) rowPos_[colPos_[p]] = p;
    if (colPos_[l] != 0) rowPos_[colPos_[l]] = l;
  }
};

}  // namespace bemhom::sparse_detail
