// After the solve of a cycle: the solution goes back to the boundary displacements and
// tractions (and to the bodies in contact that share it), the free traction component
// is cleared on the end segments of the cell sides, and the mean stress of the cell
// gives the effective constants of the load case.
#pragma once

#include <string>

namespace bemhom {

// The effective stiffness of bonded elastic bodies is symmetric (A1122H = A2211H) and
// positive definite. A computed pair A1122H, A2211H that differs by more than
// kAsymmetryWarned of sqrt(A1111H A2222H) draws a console warning; by more than
// kAsymmetryRefused, or constants that are not positive definite, end the run (status 2)
// before the homogenisation file is written.
inline constexpr double kAsymmetryWarned = 1e-2;
inline constexpr double kAsymmetryRefused = 0.1;

void UpdateBoundary();
// The free traction component of load case `cycle` on the end segments.
void ClearEndSegments(int cycle);
// Boundary integral of traction times position over body b: out[0..3] = S11, S12, S21, S22
// (not yet divided by the cell area).
void BodyStressIntegral(int b, double out[4]);
// cellStress over all bodies divided by cellArea, then the constants of load case `cycle`.
void CellAverageAndConstants(int cycle);
// Why the five stiffness constants cannot be reported (empty when they can); sets
// *asymmetry to |A1122H - A2211H| / sqrt(A1111H A2222H) once they are positive definite.
std::string EffectiveConstantsFault(double a1111, double a1122, double a2211, double a2222, double a1212,
                                    double* asymmetry);
// Applies the checks above to the constants of the model store after the third cycle.
void CheckEffectiveConstants();

}  // namespace bemhom
