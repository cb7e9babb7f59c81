// Sparse direct solver: Gaussian elimination on a dynamically stored sparse matrix with
// a Markowitz pivot search over the two sparsest rows, a stability threshold, a drop
// tolerance and growth monitoring; the right-hand side is transformed during the
// elimination and a back substitution with U gives the solution.
//
// Arrays are passed as pointers to their first element: A[k-1] is A(k), W[(c-1)*IW +
// (i-1)] is W(i, c), AFLAG[k-1] is AFLAG(k), IFLAG[k-1] is IFLAG(k).
#pragma once

namespace bemhom {

void SolveSparse(int N, int& Z, double* A, int* S, int NN, int* R, int NN1, double* PIV,
                 int* W, int IW, double* AFLAG, int* IFLAG, double* B, int& IFAIL);

namespace sparse_solver_checks {
// When set, every elimination step ends with a full consistency check of the row list,
// the column list, the order list and the work row, throwing std::logic_error at the
// first fault. Costs a pass over all stored entries per step: for tests only.
inline bool verifyEachStep = false;
}  // namespace sparse_solver_checks

}  // namespace bemhom
