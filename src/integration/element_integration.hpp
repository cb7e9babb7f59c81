// Element integration of one body: for boundary node n, the columns of n in the body
// matrices bodyH (displacements) and bodyG (t_prec and t_suc) for every collocation
// node of the body, with the free term at the node itself and the closed forms of the
// singular case.
#pragma once

#include <array>

#include "common/offset_array.hpp"

namespace bemhom {

// Body matrices of the body being treated (1-based): bodyH(2N, 2N), bodyG(2N, 4N+2).
inline OffsetArray<double, 2> bodyH;
inline OffsetArray<double, 2> bodyG;
// Free term c11, c21, c12, c22 of the last FreeTerm call.
struct FreeTermValues {
  double c11 = 0, c21 = 0, c12 = 0, c22 = 0;
};
inline FreeTermValues freeTerm;
// Per-body tractions at unit distance used by the singular case.
inline double perpTrac12 = 0;
inline double perpTrac21 = 0;

void FreeTerm(int n, int b);
// normal1, normal2, length: (segment n-1, segment n).
void IntegrateNode(int b, int n, const std::array<double, 2>& normal1,
                   const std::array<double, 2>& normal2, const std::array<double, 2>& length);

}  // namespace bemhom
