// Formulas of the fundamental-solution kernels shared by the member functions and the
// shared-point forms: the closed forms of the compressible and incompressible isotropic
// states, the angular quadratures of the regime form (log-cosine and principal-value
// 12-point sums, evaluated once per field point for every member that needs them) and
// the regime formulas built on them. Private to src/material.
// The formulas are kept in four parts, in the order they build on each other:
//   kernel_closed_forms.hpp  constants, angular values, closed isotropic forms
//   kernel_quadrature.hpp    angular quadratures of the regime form
//   kernel_regime.hpp        regime members from the sums, mean stress
//   kernel_sets.hpp          whole sets at one field point
#pragma once

#include "material/kernel_closed_forms.hpp"
#include "material/kernel_quadrature.hpp"
#include "material/kernel_regime.hpp"
#include "material/kernel_sets.hpp"
