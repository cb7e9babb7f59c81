// Sparse solver: the elimination of the pivot column from the other active rows of its
// list, in two phases (the new values of the rows, shared between threads when the step
// is large enough; then the changes of the lists row by row), and the end of a step (the
// pivot row leaves its columns).
#include "solution/sparse_solver_elimination.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "solution/sparse_solver_kernels.hpp"

namespace bemhom::sparse_detail {

// 8, first phase, for the row at place t of the pivot column's active list: the
// multiplier, the new values of the row's entries in the columns of the pivot row (in
// place), the entries that fall to the drop tolerance and the fill-ins, all as the
// second phase will apply them. Reads the lists and writes only the row's values, so
// the rows of a step may go through here in any order and on any thread.
void SparseElimination::UpdateRowValues(int i, int t, RowTask& task, PartBuffers& buf) {
  const int qi = cactive_[i] + t;
  const int k = r_[qi];
  task.amax = 0.0;
  task.firstMoves = false;
  task.plain = false;
  task.dropBegin = task.dropEnd = static_cast<int>(buf.drops.size());
  task.fillBegin = task.fillEnd = static_cast<int>(buf.fillBits.size());
  if (k == i) return;
  const int p = rowPos_[qi];
  const int fk = first_[k];
  const int lk = last_[k];
  if (p < active_[k] || p > lk || s_[p] != i) return;  // reported by the second phase
  const double mu = a_[p] / piv_[i];
  task.mu = mu;
  task.plain = lk > fk;
  if (!pivotRowHasMore_) return;

  // The second phase first moves the entry at first(k) into the pivot column's place p;
  // the drops are listed in the order of the places after that move.
  const double tol = aflag_[2];
  double amax = 0.0;
  int matched = 0;
  auto sweep = [&](int from, int to) {
    while (from <= to) {
      const int q = UpdateRow(a_, s_, piv_, from, to, mu, tol, amax, matched);
      if (q == 0) break;
      buf.drops.push_back(q - fk);
      from = q + 1;
    }
  };
  if (p == fk) {
    sweep(fk + 1, lk);
  } else {
    sweep(fk + 1, p - 1);
    // The entry at first(k), which the second phase moves to p: its new value waits in
    // the task, so that the place it leaves keeps the old one as before.
    const double pv = piv_[s_[fk]];
    if (pv != 0.0) {
      ++matched;
      const double v = a_[fk] - pv * mu;
      const double av = std::fabs(v);
      if (av > amax) amax = av;
      if (av <= tol) {
        buf.drops.push_back(p - fk);
      } else {
        task.firstMoves = true;
        task.firstValue = v;
      }
    }
    sweep(p + 1, lk);
  }
  task.amax = amax;
  task.dropEnd = static_cast<int>(buf.drops.size());
  task.plain = task.plain && task.dropEnd == task.dropBegin;

  // Fill-in: the non-zero columns of the pivot row that row k does not hold (an entry
  // dropped in this step counts as held). None when the row met all of them.
  if (matched != pivotRowNonzero_) {
    if (buf.mark.size() < static_cast<std::size_t>(n_) + 1 || buf.stamp == INT_MAX) {
      buf.mark.assign(static_cast<std::size_t>(n_) + 1, 0);
      buf.stamp = 0;
    }
    const int stamp = ++buf.stamp;
    int* mark = buf.mark.data();
    for (int q = fk; q <= lk; ++q) mark[s_[q]] = stamp;
    const int lo = active_[i];
    const std::size_t base = buf.fillBits.size();
    bool any = false;
    buf.fillBits.resize(base + (static_cast<std::size_t>(pivotRowLen_) + 63) / 64, 0);
    for (int t2 = 0; t2 < pivotRowLen_; ++t2) {
      const int q = lo + t2;
      const double w = a_[q];
      const int j = s_[q];
      if (w == 0.0 || mark[j] == stamp) continue;
      const double f = -(w * mu);
      if (std::fabs(f) >= tol) {
        buf.fillBits[base + t2 / 64] |= std::uint64_t{1} << (t2 % 64);
        any = true;
      }
    }
    if (any) {
      task.fillEnd = static_cast<int>(buf.fillBits.size());
      task.plain = false;
    } else {
      buf.fillBits.resize(base);
    }
  }
}

// The first phase for all rows of the pivot column, split into parts of about equal
// work when the step is large enough and more than one thread is at hand.
void SparseElimination::UpdateAllRowValues(int i, int colLen) {
  if (static_cast<int>(tasks_.size()) < colLen) tasks_.resize(static_cast<std::size_t>(colLen));
  long long work = 0;
  int parts = 1;
  if (threads_ > 1 && pivotRowHasMore_) {
    for (int t = 0; t < colLen; ++t) work += Count(r_[cactive_[i] + t]);
  }
  if (threads_ > 1 && pivotRowHasMore_ && work >= sparse_solver_checks::parallelRowWork) {
    // A few parts per thread, so that the threads that run come out even when the system
    // gives one of them less time.
    parts = static_cast<int>(std::min<long long>(kPartsPerThread * threads_, colLen));
    if (!pool_) pool_ = std::make_unique<WorkerPool>(threads_);
  }
  if (static_cast<int>(parts_.size()) < parts) parts_.resize(static_cast<std::size_t>(parts));
  partEnd_.assign(static_cast<std::size_t>(parts) + 1, 0);
  partEnd_[parts] = colLen;
  if (parts > 1) {
    // Contiguous runs of rows holding about work / parts entries each.
    long long sum = 0;
    int part = 1;
    for (int t = 0; t < colLen && part < parts; ++t) {
      sum += Count(r_[cactive_[i] + t]);
      while (part < parts && sum * parts >= work * part) partEnd_[part++] = t + 1;
    }
    for (; part < parts; ++part) partEnd_[part] = colLen;
  }
  for (int p = 0; p < parts; ++p) {
    parts_[p].drops.clear();
    parts_[p].fillBits.clear();
  }
  auto run = [&](int part) {
    PartBuffers& buf = parts_[part];
    const int from = partEnd_[part];
    const int to = partEnd_[part + 1];
    // The rows of the pivot column lie anywhere in the row list, in the order of the
    // column list. Each row's new values depend on nothing but the row and the pivot
    // row, and its task keeps its own list position, so the part goes through its rows
    // in the order of their places: the sweeps then run on through memory from one row
    // to the next, as the processor's prefetching expects, instead of starting afresh
    // at every row (bench/row_update_bench.cpp: 0.53 ns per place on the rows of a
    // dense block of order 2000 in the order of their places, 1.56 ns in a shuffled
    // order). Short rows or few of them keep the list order: there the sort would cost
    // more than it saves.
    const bool byPlace = pivotRowLen_ >= kSortedRowsFrom && to - from > 2;
    std::vector<std::uint64_t>& order = buf.byPlace;
    if (byPlace) {
      order.clear();
      for (int t = from; t < to; ++t)
        order.push_back((static_cast<std::uint64_t>(first_[r_[cactive_[i] + t]]) << 32) |
                        static_cast<std::uint32_t>(t));
      std::sort(order.begin(), order.end());
    }
    // The list position of the e-th row to go through.
    auto taskAt = [&](int e) { return byPlace ? static_cast<int>(order[e] & 0xffffffffu) : from + e; };
    const int count = to - from;
    for (int e = 0; e < count; ++e) {
      if (e + 2 < count) {
        // Ask early for the places read first.
        const int qa = cactive_[i] + taskAt(e + 2);
        const int ahead = r_[qa];
        __builtin_prefetch(&a_[rowPos_[qa]]);
        __builtin_prefetch(&a_[first_[ahead]]);
        __builtin_prefetch(&s_[first_[ahead]]);
      }
      const int t = taskAt(e);
      tasks_[t].part = part;
      UpdateRowValues(i, t, tasks_[t], buf);
    }
  };
  if (parts > 1) {
    pool_->Run(parts, run);
  } else {
    run(0);
  }

  // A plain step: every row keeps other entries and has neither drops nor fill-ins, so
  // no place of either list is taken or given back until the step ends. Then the entry of
  // column i leaves every row here (the place it leaves is freed, but first(k) and
  // active(k) advance in the second phase, where the order list reads the counts).
  plainStep_ = true;
  for (int t = 0; t < colLen && plainStep_; ++t) {
    plainStep_ = tasks_[t].plain || r_[cactive_[i] + t] == i;
  }
  if (!plainStep_) return;
  auto leave = [&](int part) {
    const int from = partEnd_[part];
    const int to = partEnd_[part + 1];
    for (int t = from; t < to; ++t) {
      const int qi = cactive_[i] + t;
      const int k = r_[qi];
      if (k == i) continue;
      const RowTask& task = tasks_[t];
      const int p = rowPos_[qi];
      const int fk = first_[k];
      rowPos_[qi] = 0;
      if (p != fk) MoveRowEntry(fk, p);
      if (task.firstMoves) a_[p] = task.firstValue;
      s_[fk] = 0;
    }
  };
  if (parts > 1) {
    pool_->Run(parts, leave);
  } else {
    leave(0);
  }
}

// The second phase of a plain step for the row at place t of the pivot column's list:
// the row's first place is already free (UpdateAllRowValues).
void SparseElimination::ApplyPlainRowUpdate(int i, int t, const RowTask& task) {
  const int k = r_[cactive_[i] + t];
  if (k == i) return;
  const int c0 = Count(k);
  ++first_[k];
  ++active_[k];
  --nz_;
  b_[k] -= task.mu * b_[i];
  if (sparseSolverRecord != nullptr) sparseSolverRecord->push_back({k, i, task.mu});
  if (pivotRowHasMore_ && task.amax > aflag_[7]) aflag_[7] = task.amax;
  MoveDown(k, c0, c0 - 1, i);
}

// 8, second phase, for the row at place t of the pivot column's active list: the entry
// of column i leaves the row, the right-hand side follows, dropped entries leave both
// lists, fill-ins enter both, and the row moves in the order list.
int SparseElimination::ApplyRowUpdate(int i, int t, const RowTask& task, const PartBuffers& buf) {
  const int qi = cactive_[i] + t;
  const int k = r_[qi];
  if (k == i) return 0;
  const int c0 = Count(k);

  // 8.1 The entry of column i leaves row k.
  const int p = rowPos_[qi];
  if (p < active_[k] || p > last_[k] || s_[p] != i) return kPivotMissing;
  const double mu = task.mu;
  rowPos_[qi] = 0;
  const int fk = first_[k];
  if (p != fk) MoveRowEntry(fk, p);
  if (task.firstMoves) a_[p] = task.firstValue;
  s_[fk] = 0;
  first_[k] = fk + 1;
  ++active_[k];
  --nz_;
  // 8.2 Right-hand side.
  b_[k] -= mu * b_[i];
  if (sparseSolverRecord != nullptr) sparseSolverRecord->push_back({k, i, mu});

  if (pivotRowHasMore_) {
    // 8.3 Entries fallen to the drop tolerance: the place takes the entry at active(k),
    // that one the first stored.
    dropped_.clear();
    for (int d = task.dropBegin; d < task.dropEnd; ++d) {
      const int q = fk + buf.drops[d];
      const int j = s_[q];
      dropped_.push_back(j);
      DropFromColumn(j, colPos_[q]);
      const int ak = active_[k];
      const int f0 = first_[k];
      if (q != ak) MoveRowEntry(ak, q);
      if (ak != f0) MoveRowEntry(f0, ak);
      s_[f0] = 0;
      ++first_[k];
      ++active_[k];
      --nz_;
    }
    if (task.amax > aflag_[7]) aflag_[7] = task.amax;
    // 8.4 Fill-in.
    for (int word = task.fillBegin; word < task.fillEnd; ++word) {
      for (std::uint64_t bits = buf.fillBits[word]; bits != 0; bits &= bits - 1) {
        // The pivot row's place (read again: a compression may have moved the row).
        const int q = active_[i] + (word - task.fillBegin) * 64 + __builtin_ctzll(bits);
        const int j = s_[q];
        const double value = -(a_[q] * mu);
        int place = 0;
        int code = 0;
        if (!InsertInRow(k, j, value, place)) {
          code = kRowListFull;
        } else if (!InsertInColumn(k, j, place)) {
          code = kColumnListFull;
        }
        if (code != 0) {
          LeaveWorkRowAsStopped(i, k, j);
          return code;
        }
      }
    }
  }

  // 8.5, 8.6 Row k must keep an entry; its place in the order list follows its count.
  if (active_[k] > last_[k]) return kEmptyRow;
  const int c1 = Count(k);
  if (c1 > c0) {
    MoveUp(k, c0, c1, i);
  } else if (c1 < c0) {
    MoveDown(k, c0, c1, i);
  }
  return 0;
}

// A fill-in of row k in column j found no room: the work row is left as a search for
// the fill-ins in place would leave it, with the columns of row k and of its dropped
// entries cleared and the pivot row written back up to column j.
void SparseElimination::LeaveWorkRowAsStopped(int i, int k, int j) {
  for (int q = active_[k]; q <= last_[k]; ++q) piv_[s_[q]] = 0.0;
  for (const int d : dropped_) piv_[d] = 0.0;
  for (int q = active_[i]; q <= last_[i]; ++q) {
    piv_[s_[q]] = a_[q];
    if (s_[q] == j) break;
  }
}

// 9. The work row is cleared and column i freed; 10. row i leaves the active part of
// every column it holds. Each place of column i, and each column of row i, changes only
// its own places: long lists share them between the threads. A column that row i would
// leave empty stops the step there, with the columns before it done.
int SparseElimination::LeaveColumns(int i) {
  const int ai = active_[i];
  const int li = last_[i];
  for (int p = ai; p <= li; ++p) piv_[s_[p]] = 0.0;
  const int cf = cfirst_[i];
  InParts(clast_[i] - cf + 1, [&](int from, int to) {
    for (int q = cf + from; q < cf + to; ++q) {
      if (rowPos_[q] != 0) colPos_[rowPos_[q]] = 0;
      rowPos_[q] = 0;
      r_[q] = 0;
    }
  });
  int end = li + 1;
  for (int p = ai; p <= li; ++p) {
    const int j = s_[p];
    if (cactive_[j] >= clast_[j]) {
      end = p;
      break;
    }
  }
  InParts(end - ai, [&](int from, int to) {
    for (int p = ai + from; p < ai + to; ++p) PlaceInColumn(p, cactive_[s_[p]]++, i);
  });
  return end <= li ? kEmptyColumn : 0;
}

// 8. Eliminates column i from the other active rows of its list: the new values of all
// rows first, then the changes of the lists row by row in list order.
int SparseElimination::EliminateColumn(int i) {
  const int colLen = clast_[i] - cactive_[i] + 1;
  UpdateAllRowValues(i, colLen);
  if (plainStep_) {
    for (int t = 0; t < colLen; ++t) ApplyPlainRowUpdate(i, t, tasks_[t]);
    return 0;
  }
  for (int t = 0; t < colLen; ++t) {
    const RowTask& task = tasks_[t];
    if (const int code = ApplyRowUpdate(i, t, task, parts_[task.part]); code != 0) return code;
  }
  return 0;
}

}  // namespace bemhom::sparse_detail
