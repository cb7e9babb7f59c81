// Placeholder until the sparse solver is built.
#include "common/fatal.hpp"
#include "solution/sparse_solver.hpp"

namespace bemhom {
void SolveSparse(int, int&, double*, int*, int, int*, int, double*, int*, int, double*, int*,
                 double*, int&) {
  StopRun("sparse solver not built");
}
}  // namespace bemhom
