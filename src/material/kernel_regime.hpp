// Kernel formulas, part 3: the members of the regime form built on the quadrature sums,
// and the mean stress of every material. Private to src/material (through
// kernel_formulas.hpp).
#pragma once

#include "material/current_material.hpp"
#include "material/kernel_closed_forms.hpp"
#include "material/kernel_quadrature.hpp"

namespace bemhom::kernel_detail {

// Regime form: the members from the sums.
struct RegimeCoefs {
  double D1, D2;
  double a1, a2;  // D1 / logCoef1, D1 / logCoef2
  double mu, xi, k, p;
  // The product mu * D2, formed once as the common factor of the quadrature part of Pi(m) and its
  // gradients.
  double muD2;
};

// Divides by logCoef1 and logCoef2, so both must be nonzero. The Eval functions call it after the
// isotropic branch has returned.
inline RegimeCoefs LoadRegimeCoefs(const CurrentMaterial& m) {
  RegimeCoefs r;
  r.D1 = m.dispCoef;
  r.D2 = m.dispCoef2;
  r.a1 = m.dispCoef / m.logCoef1;
  r.a2 = m.dispCoef / m.logCoef2;
  r.mu = m.mu;
  r.xi = m.xi;
  r.k = m.k;
  r.p = m.p;
  r.muD2 = m.mu * m.dispCoef2;
  return r;
}

namespace reg {
// The distance enters through ln r alone and the direction through the sums, so U12, which has no
// logarithm, does not change with r.
inline double U11(const RegimeCoefs& r, const RegimeSums& q, double lnr) { return r.a1 * lnr - r.D2 * q.QF; }
inline double U22(const RegimeCoefs& r, const RegimeSums& q, double lnr) { return -r.a2 * lnr - r.D2 * q.QG; }
inline double U12(const RegimeCoefs& r, const RegimeSums& q) { return r.D2 * q.QH; }
// Chain rule in polar form: ln r has the gradient (c, s)/r and theta has (-s, c)/r, while QdF and
// QdG are the theta derivatives of QF and QG. This explains the opposite signs of the sums in the
// ,1 and ,2 members.
inline double U11_1(const RegimeCoefs& r, const RegimeSums& q, const Trig& t, double invr) { return (r.a1 * t.c + r.D2 * t.s * q.QdF) * invr; }
inline double U11_2(const RegimeCoefs& r, const RegimeSums& q, const Trig& t, double invr) { return (r.a1 * t.s - r.D2 * t.c * q.QdF) * invr; }
inline double U22_2(const RegimeCoefs& r, const RegimeSums& q, const Trig& t, double invr) { return -(r.a2 * t.s + r.D2 * t.c * q.QdG) * invr; }
inline double U22_1(const RegimeCoefs& r, const RegimeSums& q, const Trig& t, double invr) { return -(r.a2 * t.c - r.D2 * t.s * q.QdG) * invr; }

// Differentiates U11_1 once more. At theta = 0 the sine terms vanish and -a1/r^2 remains, the
// second derivative of a1 ln r along the axis.
inline double Hess1(const RegimeCoefs& r, const RegimeSums& q, const Trig& t, double ir2) {
  return -(r.D2 * t.ss * q.QddF + r.a1 * t.cos2 + r.D2 * t.sin2 * q.QdF) * ir2;
}
inline double Hess2(const RegimeCoefs& r, const RegimeSums& q, const Trig& t, double ir2) {
  return (r.a2 * t.cos2 - r.D2 * t.sin2 * q.QdG - r.D2 * t.ss * q.QddG) * ir2;
}
inline double Hess3(const RegimeCoefs& r, const RegimeSums& q, const Trig& t, double ir2) {
  return ((r.D2 / 2.0) * t.sin2 * q.QddF + r.D2 * t.cos2 * q.QdF - r.a1 * t.sin2) * ir2;
}
// Added to Hess1, the a1 and QdF terms cancel and -D2 QddF/r^2 is left, a handy check when either
// sign is edited.
inline double Hess4(const RegimeCoefs& r, const RegimeSums& q, const Trig& t, double ir2) {
  return (r.a1 * t.cos2 + r.D2 * t.sin2 * q.QdF - r.D2 * t.cc * q.QddF) * ir2;
}
// This is minus U(2,2),12. With zero divergence it equals U(1,2),11, the form in which the
// pressure and stress gradients use it.
inline double Hess5(const RegimeCoefs& r, const RegimeSums& q, const Trig& t, double ir2) {
  return -((r.D2 / 2.0) * t.sin2 * q.QddG + r.D2 * t.cos2 * q.QdG + r.a2 * t.sin2) * ir2;
}
}  // namespace reg

// Mean stress Pi(m) and its gradient: one formula for every material (the sums are
// zero for k = 0, xi = 1).
namespace mean {
// The first term does not depend on the material; the sum adds the regime's part. Pi2 subtracts
// its sum where Pi1 adds it, and the gradients below carry that sign difference on.
inline double Pi1(double muD2, const RegimeSums& q, const Trig& t, double invr) {
  return -t.c * kInv2Pi * invr + (muD2 * invr) * q.RH1;
}
inline double Pi2(double muD2, const RegimeSums& q, const Trig& t, double invr) {
  return -t.s * kInv2Pi * invr - (muD2 * invr) * q.RH2;
}
// Both parts fall as 1/r, so the x1 derivative combines -c/r^2 from the distance with -s/r^2 times
// the theta derivative RdH1.
inline double Pi1_1(double muD2, const RegimeSums& q, const Trig& t, double ir2) {
  return t.cos2 * kInv2Pi * ir2 - (muD2 * ir2) * (t.c * q.RH1 + t.s * q.RdH1);
}
inline double Pi1_2(double muD2, const RegimeSums& q, const Trig& t, double ir2) {
  return t.sin2 * kInv2Pi * ir2 - (muD2 * ir2) * (t.s * q.RH1 - t.c * q.RdH1);
}
inline double Pi2_1(double muD2, const RegimeSums& q, const Trig& t, double ir2) {
  return t.sin2 * kInv2Pi * ir2 + (muD2 * ir2) * (t.c * q.RH2 + t.s * q.RdH2);
}
inline double Pi2_2(double muD2, const RegimeSums& q, const Trig& t, double ir2) {
  return -t.cos2 * kInv2Pi * ir2 + (muD2 * ir2) * (t.s * q.RH2 - t.c * q.RdH2);
}
}  // namespace mean

}  // namespace bemhom::kernel_detail
