// After the solve of a cycle: the solution goes back to the boundary displacements and
// tractions (and to the bodies in contact that share it), the free traction component
// is cleared on the end segments of the cell sides, and the mean stress of the cell
// gives the effective constants of the load case.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace bemhom {

// The effective stiffness of bonded elastic bodies is symmetric (A1122H = A2211H) and
// positive definite. A computed pair A1122H, A2211H that differs by more than
// kAsymmetryWarned of sqrt(A1111H A2222H) draws a console warning; by more than
// kAsymmetryRefused, or constants that are not positive definite, end the run (status 2)
// before the homogenisation file is written.
inline constexpr double kAsymmetryWarned = 1e-2;
inline constexpr double kAsymmetryRefused = 0.1;

// At the points of a unilateral cell where a free side part meets a held one the
// constants converge like (s / l)^(2 lambda), s the innermost element there and l the
// smaller cell extent (on the reference cells the error of a single mesh is 1 to 2 times
// that term: P2 at s = 1e-4 and 1e-5 of l gives 3.3e-3 and 9.6e-4 against 3.7e-3 and
// 9.3e-4; P1 at 1e-6, 18 % against 9.5 %). A term above this draws a console warning.
inline constexpr double kSingularTermWarned = 1e-3;
// The singular terms (s / l)^(2 lambda) at the points of a unilateral cell where its free
// side parts meet held ones, with their exponents and innermost elements (none found
// for a layered cell; Largest() is then 0).
struct SingularTerm {
  // Per free side part (body 1's right side, body 3's left side): whether a point where
  // it meets a held part was found, its exponent, innermost element (relative to the
  // smaller cell extent), term and internal coordinates.
  bool found[2] = {false, false};
  double lambda[2] = {1.0, 1.0};
  double innermost[2] = {0.0, 0.0};
  double term[2] = {0.0, 0.0};
  double x1[2] = {0.0, 0.0}, x2[2] = {0.0, 0.0};
  double Largest() const { return term[0] > term[1] ? term[0] : term[1]; }
};
SingularTerm UnresolvedSingularTerm();

// The same for a cell without free side parts at the points where bodies of different
// materials meet other than along one straight interface (a corner of one body inside
// a side of another, or corners of three or four bodies): the exponent lambda < 1 of the
// junction of the bonded wedges there, the shortest element at the point (relative to
// the smaller cell extent), the term (s / l)^(2 lambda) and the point (internal
// coordinates); largest term first. A stack of layers or columns has none: where an
// interface meets a held cell side the field is as regular as on a straight interface.
// Exponents above this converge like a regular boundary (bodies of nearly one material,
// whose singular part vanishes with their contrast) and are not counted.
inline constexpr double kRegularExponent = 0.99;
struct JunctionTerm {
  double lambda = 1.0, size = 0.0, term = 0.0, x1 = 0.0, x2 = 0.0;
};
std::vector<JunctionTerm> JunctionSingularTerms();

void UpdateBoundary();
// The free traction component of load case `cycle` on the end segments.
void ClearEndSegments(int cycle);
// Boundary integral of traction times position over body b: out[0..3] = S11, S12, S21, S22
// (not yet divided by the cell area; S12 and S21 both the mean of the integrals of t1 x2
// and t2 x1). With `moment`, also the integral of t1 x2 - t2 x1 (zero for tractions in
// moment equilibrium).
void BodyStressIntegral(int b, double out[4], double* moment = nullptr);
// cellStress over all bodies divided by cellArea, then the constants of load case `cycle`.
void CellAverageAndConstants(int cycle);
// Why the five stiffness constants cannot be reported (empty when they can); sets
// *asymmetry to |A1122H - A2211H| / sqrt(A1111H A2222H) once they are positive definite.
std::string EffectiveConstantsFault(double a1111, double a1122, double a2211, double a2222, double a1212,
                                    double* asymmetry);
// Applies the checks above to the constants of the model store after the third cycle.
void CheckEffectiveConstants();

// The whole tensor, 3 x 3 in Voigt order (11, 22, 12), engineering shear, [row][column].
using Tensor3 = std::array<std::array<double, 3>, 3>;
double Determinant(const Tensor3& a);
Tensor3 Inverse(const Tensor3& a);
// The fault of a stiffness tensor: not finite, not positive definite (its symmetric
// part), or, when `symmetric` is asked, a coupling entry that differs from its transpose
// by more than kAsymmetryRefused of sqrt(Cii Cjj); "" when sound. `asymmetry` gets the
// largest such difference (0 unless asked and positive definite).
std::string TensorFault(const Tensor3& c, bool symmetric, double* asymmetry);
// The mean strain of the cell, (1/A) of the closed integral of sym(u (x) n) over the
// boundaries of the bodies, as (eps11, eps22, gamma12 = 2 eps12).
std::array<double, 3> CellMeanStrain();
// After the third load case: store.stiffness and store.compliance from the three
// columns; under periodic, kinematic and static conditions also the nine constants of
// the homogenisation file (its A entries from the stiffness, E11, E22, v12 and G12 from
// the compliance).
void FinishTensor();

}  // namespace bemhom
