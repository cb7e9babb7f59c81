#include "solution/system_arrays.hpp"

#include <limits>
#include <string>

#include "common/fatal.hpp"
#include "model/model_store.hpp"

namespace bemhom {

void AllocateCycleSystem() {
  FinalSystem& s = finalSystem;
  const long long nz = s.nNonzeros > 0 ? s.nNonzeros : 0;
  const long long n = store.nUnknowns > 0 ? store.nUnknowns : 0;
  s.capacity = kFillFactor * nz;
  // The solver addresses its lists with 32-bit positions.
  if (s.capacity > std::numeric_limits<int>::max()) {
    StopRun(" The final system of this model has " + std::to_string(nz) +
            " coefficients: too many for the sparse solver (at most " +
            std::to_string(std::numeric_limits<int>::max() / kFillFactor) + ")");
  }
  // calloc'd storage is zero already; the room the solver never reaches stays untouched.
  s.sysValue.allocate(s.capacity);
  s.sysSolution.allocate(n);
  s.sysRhs.allocate(n);
  s.sysPivot.allocate(n);
  s.sysRow.allocate(s.capacity);
  s.sysCol.allocate(s.capacity);
  s.sysWork.allocate(n * 11);
}

void ReleaseCycleSystem() {
  FinalSystem& s = finalSystem;
  s.sysValue.release();
  s.sysSolution.release();
  s.sysRhs.release();
  s.sysPivot.release();
  s.sysRow.release();
  s.sysCol.release();
  s.sysWork.release();
}

}  // namespace bemhom
