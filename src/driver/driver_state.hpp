// Driver state shared with the stages of a cycle: the cycle number, the last clock
// reading, pi, the solver's error code and statistics, and the arrays of the final
// system of the current cycle (allocated at its start, released at its end).
#pragma once

#include <array>

#include "common/offset_array.hpp"

namespace bemhom {

struct DriverState {
  int cycle = 0;
  float elapsed = 0.0f;
  double pi = 3.141592653589793;
  int IFAIL = 0;
  std::array<double, 8> AFLAG{};  // AFLAG[k-1] = AFLAG(k)
  std::array<int, 10> IFLAG{};    // IFLAG[k-1] = IFLAG(k)
};

inline DriverState driver;

// The final system of a cycle: nNonzeros counted coefficients stored as unordered
// (value, row, column) triplets with 20 places per coefficient for the solver's
// fill-in, the right-hand side (overwritten by the solution), the solution, the pivot
// row and the solver's work table (nUnknowns x 11, column-major).
struct FinalSystem {
  int nNonzeros = 0;
  long long capacity = 0;  // 20 * nNonzeros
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

// Wall-clock seconds since the first reading of the run (which returns 0).
float ReadClock();
// Forgets the first reading (tests).
void ResetClock();

}  // namespace bemhom
