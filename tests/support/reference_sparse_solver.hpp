// The sparse direct solver as it stood before its row updates were shared between
// threads, kept verbatim as the reference the solver is compared with entry for entry.
//
// Sparse direct solver: Gaussian elimination on a dynamically stored sparse matrix with
// a Markowitz pivot search over the two sparsest rows, a stability threshold, a drop
// tolerance and growth monitoring; the right-hand side is transformed during the
// elimination and a back substitution with U gives the solution.
//
// Arrays are passed as pointers to their first element: A[k-1] is A(k), W[(c-1)*IW +
// (i-1)] is W(i, c), AFLAG[k-1] is AFLAG(k), IFLAG[k-1] is IFLAG(k).
#pragma once

#include <deque>

namespace bemhom::reference_solver {

void SolveSparse(int N, int& Z, double* A, int* S, int NN, int* R, int NN1, double* PIV,
                 int* W, int IW, double* AFLAG, int* IFLAG, double* B, int& IFAIL);

namespace sparse_solver_checks {
// When set, every elimination step ends with a full consistency check of the row list,
// the column list, the order list and the work row, throwing std::logic_error at the
// first fault. Costs a pass over all stored entries per step: for tests only.
inline bool verifyEachStep = false;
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

}  // namespace bemhom::reference_solver
