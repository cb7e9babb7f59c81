// The arrays of the final system of a cycle, allocated at the start of the cycle from
// the counts of its unknowns and coefficients and released at its end.
#pragma once

#include "common/offset_array.hpp"

namespace bemhom {

// nNonzeros counted coefficients stored as unordered (value, row, column) triplets with
// kFillFactor places per coefficient for the solver's fill-in, the right-hand side
// (overwritten by the solution), the solution, the pivot row and the solver's work table
// (nUnknowns x 11, column-major).
struct FinalSystem {
  int nNonzeros = 0;
  long long capacity = 0;  // kFillFactor * nNonzeros
  ZeroedBuffer<double> sysValue;
  ZeroedBuffer<double> sysSolution;
  ZeroedBuffer<double> sysRhs;
  ZeroedBuffer<double> sysPivot;
  ZeroedBuffer<int> sysRow;
  ZeroedBuffer<int> sysCol;
  ZeroedBuffer<int> sysWork;
};

inline FinalSystem finalSystem;

inline constexpr int kFillFactor = 20;

// Allocates the arrays of the final system of the cycle from nUnknowns and nNonzeros
// (kFillFactor places per coefficient for the solver's fill-in). Stops the run when the
// lists would outgrow the solver's 32-bit positions.
void AllocateCycleSystem();
// Gives the arrays back (nNonzeros and capacity stay as counted).
void ReleaseCycleSystem();

}  // namespace bemhom
