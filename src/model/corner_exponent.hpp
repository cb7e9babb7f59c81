// Singular exponents of the elastic field at a point where bonded bodies meet. First
// the point where a free part of a cell side meets a held part: two isotropic elastic
// quarter planes (plane strain) bonded along the layer interface, the outer face of one
// free of traction, the outer face of the other held as in the load cases. Near the point
// the displacement behaves like r^lambda; the effective constants then converge like
// (size of the smallest element there)^(2 lambda). Then any junction: a fan of bonded
// wedges around a point inside the cell or on one of its sides.
//
// The field of each wedge is the Williams expansion of an Airy function
// phi = r^(lambda+1) [a cos((lambda+1)t) + b sin((lambda+1)t) + c cos((lambda-1)t) +
// d sin((lambda-1)t)]; the two face conditions of each outer face and the four bonding
// conditions of each interface make a homogeneous system (8 x 8 for the corner, 4 per
// wedge in general) whose determinant vanishes at the admissible exponents.
#pragma once

#include <array>
#include <complex>
#include <vector>

namespace bemhom {

struct CornerMaterial {
  double young = 1.0;
  double poisson = 0.3;
};

// How the held outer face is held: its normal displacement prescribed with no
// tangential traction (load cases 1 and 2 on the left and right cell sides), or its
// tangential displacement prescribed with no normal traction (load case 3).
enum class HeldFace { kNormalDisplacement, kTangentialDisplacement };

// Stresses (over r^(lambda-1)) and displacements (over r^lambda) of one term set of a
// wedge at the polar angle theta, for the Airy coefficients {a, b, c, d}.
struct WedgeField {
  std::complex<double> srr, stt, srt;  // sigma_rr, sigma_tt, sigma_rt
  std::complex<double> ur, ut;         // u_r, u_theta
};
WedgeField WedgeFieldAt(const CornerMaterial& m, std::complex<double> lambda,
                        const std::array<std::complex<double>, 4>& coefficients, double theta);

// Determinant of the corner system at the exponent lambda (scaled so that its size does
// not depend on the units of the moduli). The held wedge spans theta in [0, pi/2] with
// its held face at pi/2, the free wedge spans [-pi/2, 0] with its free face at -pi/2, and
// the interface lies at theta = 0.
std::complex<double> CornerDeterminant(const CornerMaterial& held, const CornerMaterial& free,
                                       HeldFace how, std::complex<double> lambda);

// The smallest real exponent in (0, 1), or 1 when there is none (the field is then as
// regular as at a smooth part of the boundary and does not slow the convergence).
double CornerExponent(const CornerMaterial& held, const CornerMaterial& free, HeldFace how);

// The exponent of the point: the smaller of those of the two ways of holding the held
// face (the load cases hold it both ways; both give the same smallest root).
double SingularExponent(const CornerMaterial& held, const CornerMaterial& free);

// A junction: the wedges of bonded bodies around one point, listed counter-clockwise,
// each spanning the polar angles [from, to] and the next starting where one ends. The
// face at the start of the first wedge and the face at the end of the last are outer
// faces of the cell, held as the load cases hold the cell sides, or free; or, for a
// point inside the cell (the wedges going all the way round), bonded to each other.
struct Wedge {
  double from = 0.0, to = 0.0;
  CornerMaterial material;
};
// kClamped holds both components (uniform-displacement conditions on the cell sides).
enum class OuterFace { kFree, kNormalDisplacement, kTangentialDisplacement, kBonded, kClamped };

// Determinant of the junction's system of Williams terms (four per wedge: two face
// conditions per outer face, four bonding conditions per interface; kBonded for either
// face bonds the last wedge to the first), scaled by the shear
// modulus of the first wedge.
std::complex<double> JunctionDeterminant(const std::vector<Wedge>& wedges, OuterFace first, OuterFace last,
                                         std::complex<double> lambda);

// The smallest real part in (0, 1) of the junction's exponents, or 1 when there is none.
// Double roots (two modes of one exponent, as at a crack tip) are found as well, and
// exponents off the real axis (an oscillating field, as at a crack along a bimaterial
// interface), whose real part sets the convergence.
double JunctionExponent(const std::vector<Wedge>& wedges, OuterFace first, OuterFace last);

}  // namespace bemhom
