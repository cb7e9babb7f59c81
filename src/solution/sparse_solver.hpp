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

#include <cstdint>
#include <deque>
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
}  // namespace sparse_solver_checks


// One operation of the elimination on the right-hand side, in the order applied: an
// exchange of B(i) and B(-k) when k < 0, else B(k) := B(k) - mu B(i).
struct RhsOperation {
  int k = 0;
  int i = 0;
  double mu = 0.0;
};

// When set, SolveSparse appends to it the right-hand side operations of its
// factorisation (the factor L, kept as the sequence that transformed B).
inline std::deque<RhsOperation>* sparseSolverRecord = nullptr;

// Solves once more with the factors that a successful SolveSparse left in A, S, PIV and W
// and the operations it recorded: B goes through exactly the arithmetic that a new
// factorisation of the same matrix would apply to it (same multipliers, same order,
// same back substitution), so the solution is the same to the last bit.
void ResolveSparse(int N, const double* A, const int* S, const double* PIV, const int* W, int IW,
                   const std::deque<RhsOperation>& ops, double* B);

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
  std::deque<RhsOperation> ops;
};

// Copies the factors that a successful SolveSparse left in A, S, PIV and W; takes the
// recorded operations over.
SparseFactors CompactFactors(int N, const double* A, const int* S, const double* PIV, const int* W,
                             int IW, std::deque<RhsOperation>&& ops);

// ResolveSparse with compact factors: the same arithmetic in the same order.
void ResolveSparse(const SparseFactors& factors, double* B);

}  // namespace bemhom
