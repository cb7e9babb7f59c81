// Driver state of a run: the cycle number, the last clock reading, and the solver's
// error code and statistics of the current cycle. The stages of a cycle get what they
// need of it as arguments.
#pragma once

#include <array>

namespace bemhom {

struct DriverState {
  int cycle = 0;
  float elapsed = 0.0f;
  int IFAIL = 0;
  std::array<double, 8> AFLAG{};  // AFLAG[k-1] = AFLAG(k)
  std::array<int, 10> IFLAG{};    // IFLAG[k-1] = IFLAG(k)
};

inline DriverState driver;

}  // namespace bemhom
