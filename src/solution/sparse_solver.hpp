// Sparse direct solver: Gaussian elimination on a dynamically stored sparse matrix with
// a Markowitz pivot search over the two sparsest rows, a stability threshold, a drop
// tolerance and growth monitoring; the right-hand side is transformed during the
// elimination and a back substitution with U gives the solution.
//
// The row updates of each step are shared between ThreadCount() threads
// (common/threads.hpp); the results do not depend on the count.
//
// Arrays are passed as pointers to their first element: A[k-1] is A(k), W[(c-1)*IW +
// (i-1)] is W(i, c), AFLAG[k-1] is AFLAG(k), IFLAG[k-1] is IFLAG(k).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/large_pages.hpp"

namespace bemhom {

void SolveSparse(int N, int& Z, double* A, int* S, int NN, int* R, int NN1, double* PIV,
                 int* W, int IW, double* AFLAG, int* IFLAG, double* B, int& IFAIL);

namespace sparse_solver_checks {
// When set, every elimination step ends with a full consistency check of the row list,
// the column list, the order list and the work row, throwing std::logic_error at the
// first fault. Costs a pass over all stored entries per step: for tests only.
inline bool verifyEachStep = false;
// The rows of an elimination step are split between threads when their entries add up
// to at least this many. Below it the hand-over to a sleeping worker, and the rows that
// then travel between the caches of two cores, cost more than the shared work saves: on
// two cores, systems of dense blocks of order 400 and less (cells of some 600 boundary
// nodes) ran no faster with a second thread and took more processor time, while the large
// steps of blocks of order 600 and more gain (bench/run_solver_bench.sh with
// BEMHOM_SOLVER_ROW_WORK). Tests lower it to split the steps of small systems.
inline long long parallelRowWork = 262144;
// The list changes of a step that stay within one row or one column each (the row and
// column exchanges, the pivot row leaving its columns) are split between threads for
// lists of at least this many entries, in parts of at least a quarter of it: shorter
// ones take less time than the hand-over. On many cores these changes, one thread's
// work otherwise, are what keeps the other cores waiting in the large steps. Tests
// lower it to split the lists of small systems.
inline int sharedListFrom = 1024;
}  // namespace sparse_solver_checks


// One operation of the elimination on the right-hand side, in the order applied: an
// exchange of B(i) and B(-k) when k < 0, else B(k) := B(k) - mu B(i).
struct RhsOperation {
  int k = 0;
  int i = 0;
  double mu = 0.0;
};

// The right-hand side operations of a factorisation in the order applied: the factor L
// kept as the sequence that transformed B. A large system records tens of millions of
// them, one per row update, on the thread that orders the steps: they go into blocks
// that double in size up to some ten megabytes, the large ones on huge pages
// (common/large_pages), so that the record costs a few hundred page faults instead of
// tens of thousands, and no block is ever copied.
class RhsRecord {
 public:
  using Block = std::vector<RhsOperation, LargePageAllocator<RhsOperation>>;

  void push_back(const RhsOperation& op) {
    if (blocks_.empty() || blocks_.back().size() == blocks_.back().capacity()) AddBlock();
    blocks_.back().push_back(op);
  }
  std::size_t size() const {
    std::size_t n = 0;
    for (const Block& b : blocks_) n += b.size();
    return n;
  }
  bool empty() const { return blocks_.empty(); }
  void clear() { blocks_.clear(); }

  // Forward iteration over the operations in order (no block is empty).
  class const_iterator {
   public:
    const_iterator(const std::vector<Block>* blocks, std::size_t block, std::size_t place)
        : blocks_(blocks), block_(block), place_(place) {}
    const RhsOperation& operator*() const { return (*blocks_)[block_][place_]; }
    const RhsOperation* operator->() const { return &**this; }
    const_iterator& operator++() {
      if (++place_ == (*blocks_)[block_].size()) {
        ++block_;
        place_ = 0;
      }
      return *this;
    }
    bool operator==(const const_iterator& o) const { return block_ == o.block_ && place_ == o.place_; }

   private:
    const std::vector<Block>* blocks_;
    std::size_t block_;
    std::size_t place_;
  };
  const_iterator begin() const { return {&blocks_, 0, 0}; }
  const_iterator end() const { return {&blocks_, blocks_.size(), 0}; }

 private:
  // The first block holds 4096 operations (64 kB); each next one twice the last, up to
  // 2^20 (16 MB, of which at most one 2 MB stretch at each end misses a huge page).
  static constexpr std::size_t kFirstBlock = std::size_t{1} << 12;
  static constexpr std::size_t kLargestBlock = std::size_t{1} << 20;
  void AddBlock() {
    const std::size_t n = blocks_.empty() ? kFirstBlock : std::min(2 * blocks_.back().capacity(), kLargestBlock);
    blocks_.emplace_back().reserve(n);
  }

  std::vector<Block> blocks_;  // none empty; a record moved from has none
};

// When set, SolveSparse appends to it the right-hand side operations of its
// factorisation.
inline RhsRecord* sparseSolverRecord = nullptr;

// Solves once more with the factors that a successful SolveSparse left in A, S, PIV and W
// and the operations it recorded: B goes through exactly the arithmetic that a new
// factorisation of the same matrix would apply to it (same multipliers, same order,
// same back substitution), so the solution is the same to the last bit.
void ResolveSparse(int N, const double* A, const int* S, const double* PIV, const int* W, int IW,
                   const RhsRecord& ops, double* B);

// What ResolveSparse needs of a factorisation, without the free places and the work
// arrays: the rows of U one after the other (each in its storage order), the pivots, the
// pivot columns and the right-hand side operations.
struct SparseFactors {
  int n = 0;
  // U of a large system fills hundreds of megabytes: on huge pages (common/large_pages).
  std::vector<double, LargePageAllocator<double>> value;
  std::vector<int, LargePageAllocator<int>> column;
  std::vector<std::int64_t> rowStart;  // row i: rowStart[i - 1] .. rowStart[i] - 1
  std::vector<double> pivot;
  std::vector<int> pivotColumn;        // W(i, 8), i = 1 .. N - 1
  RhsRecord ops;
};

// Copies the factors that a successful SolveSparse left in A, S, PIV and W; takes the
// recorded operations over.
SparseFactors CompactFactors(int N, const double* A, const int* S, const double* PIV, const int* W,
                             int IW, RhsRecord&& ops);

// ResolveSparse with compact factors: the same arithmetic in the same order.
void ResolveSparse(const SparseFactors& factors, double* B);

}  // namespace bemhom
