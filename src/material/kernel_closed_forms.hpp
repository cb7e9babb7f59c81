// Kernel formulas, part 1: the constants and angular values shared by every kernel
// formula, and the closed forms of the compressible and incompressible isotropic
// states. Private to src/material (through kernel_formulas.hpp).
#pragma once

#include <cmath>
#include <string>

#include "common/fatal.hpp"

namespace bemhom::kernel_detail {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kInvPi = 1.0 / kPi;
inline constexpr double kInv2Pi = 0.5 / kPi;
// ln 2 - 1/2: makes the incompressible closed form equal to the regime form of the
// same material.
inline constexpr double kIncompressibleShift = 0.1931471805599453;

[[noreturn]] inline void BadIndex(const char* member) {
  StopRun(std::string("kernel index out of range in ") + member);
}

// Angular values of the field point, all derived from c = cos theta, s = sin theta.
struct Trig {
  double c, s;
  double cc, ss;      // c^2, s^2
  double cos2, sin2;  // cos(2 theta), sin(2 theta)
};

inline Trig MakeTrig(double c, double s) {
  Trig t;
  t.c = c;
  t.s = s;
  t.cc = c * c;
  t.ss = s * s;
  t.cos2 = t.cc - t.ss;
  t.sin2 = 2.0 * c * s;
  return t;
}
// The same from the angle itself (the members that take theta).
inline Trig TrigOf(double theta) { return MakeTrig(std::cos(theta), std::sin(theta)); }
inline double Cos4(const Trig& t) { return t.cos2 * t.cos2 - t.sin2 * t.sin2; }
inline double Sin4(const Trig& t) { return 2.0 * t.sin2 * t.cos2; }
inline double Sin3(const Trig& t) { return t.s * (3.0 - 4.0 * t.ss); }

// ---------------------------------------------------------------------------------
// Compressible isotropic body: plane-strain point-force solution.
// D1 = 1/(8 pi G (1 - nu)), D2 = 3 - 4 nu, S1 = 1/(4 pi (1 - nu)), S2 = 1 - 2 nu.
namespace comp {
inline double U11(double D1, double D2, const Trig& t, double lnr) { return D1 * (t.cc - D2 * lnr); }
inline double U22(double D1, double D2, const Trig& t, double lnr) { return D1 * (t.ss - D2 * lnr); }
inline double U12(double D1, const Trig& t) { return D1 * t.c * t.s; }
inline double U11_1(double D1, double D2, const Trig& t, double invr) { return D1 * t.c * (2.0 * t.ss - D2) * invr; }
inline double U11_2(double D1, double D2, const Trig& t, double invr) { return -D1 * t.s * (2.0 * t.cc + D2) * invr; }
inline double U22_1(double D1, double D2, const Trig& t, double invr) { return -D1 * t.c * (2.0 * t.ss + D2) * invr; }
inline double U22_2(double D1, double D2, const Trig& t, double invr) { return D1 * t.s * (2.0 * t.cc - D2) * invr; }
// U(1,2),k of every body that is not incompressible.
inline double U12_1(double D1, const Trig& t, double invr) { return D1 * t.s * (t.ss - t.cc) * invr; }
inline double U12_2(double D1, const Trig& t, double invr) { return D1 * t.c * (t.cc - t.ss) * invr; }

// sigma(i,j) of force m, named S<m><i><j>; sigma(2,1) = sigma(1,2).
inline double S111(double S1, double S2, const Trig& t, double invr) { return -S1 * t.c * (2.0 * t.cc + S2) * invr; }
inline double S122(double S1, double S2, const Trig& t, double invr) { return S1 * t.c * (S2 - 2.0 * t.ss) * invr; }
inline double S112(double S1, double S2, const Trig& t, double invr) { return -S1 * t.s * (2.0 * t.cc + S2) * invr; }
inline double S211(double S1, double S2, const Trig& t, double invr) { return S1 * t.s * (S2 - 2.0 * t.cc) * invr; }
inline double S222(double S1, double S2, const Trig& t, double invr) { return -S1 * t.s * (2.0 * t.ss + S2) * invr; }
inline double S212(double S1, double S2, const Trig& t, double invr) { return -S1 * t.c * (2.0 * t.ss + S2) * invr; }

// sigma(i,j),q of force m, named G<m>_<i><j><q>; ir2 = 1/r^2.
inline double G1_111(double S1, double S2, const Trig& t, double ir2) { return S1 * (S2 * t.cos2 + 2.0 * t.cc * (4.0 * t.cc - 3.0)) * ir2; }
inline double G1_112(double S1, double S2, const Trig& t, double ir2) { return S1 * t.sin2 * (4.0 * t.cc + S2) * ir2; }
inline double G1_121(double S1, double S2, const Trig& t, double ir2) { return S1 * t.sin2 * (2.0 * t.cos2 + S2) * ir2; }
inline double G1_122(double S1, double S2, const Trig& t, double ir2) { return S1 * (2.0 * t.cc * (4.0 * t.ss - 1.0) - S2 * t.cos2) * ir2; }
inline double G1_221(double S1, double S2, const Trig& t, double ir2) { return S1 * (2.0 * t.ss * (4.0 * t.cc - 1.0) - S2 * t.cos2) * ir2; }
inline double G1_222(double S1, double S2, const Trig& t, double ir2) { return -S1 * t.sin2 * (2.0 * t.cos2 + S2) * ir2; }
inline double G2_111(double S1, double S2, const Trig& t, double ir2) { return S1 * t.sin2 * (2.0 * t.cos2 - S2) * ir2; }
inline double G2_112(double S1, double S2, const Trig& t, double ir2) { return S1 * (S2 * t.cos2 + 2.0 * t.cc * (4.0 * t.ss - 1.0)) * ir2; }
inline double G2_121(double S1, double S2, const Trig& t, double ir2) { return S1 * (S2 * t.cos2 + 2.0 * t.ss * (4.0 * t.cc - 1.0)) * ir2; }
inline double G2_122(double S1, double S2, const Trig& t, double ir2) { return S1 * t.sin2 * (S2 - 2.0 * t.cos2) * ir2; }
inline double G2_221(double S1, double S2, const Trig& t, double ir2) { return S1 * t.sin2 * (4.0 * t.ss + S2) * ir2; }
inline double G2_222(double S1, double S2, const Trig& t, double ir2) { return S1 * (2.0 * t.ss * (4.0 * t.ss - 3.0) - S2 * t.cos2) * ir2; }
}  // namespace comp

// ---------------------------------------------------------------------------------
// Incompressible isotropic body (nu = 0.5), D1 = 1/(2 pi mu).
namespace inc {
inline double U11(double D1, const Trig& t, double lnr) {
  const double halfD1 = D1 / 2.0;
  return halfD1 * kIncompressibleShift - (lnr - t.cc) * halfD1;
}
inline double U22(double D1, const Trig& t, double lnr) {
  const double halfD1 = D1 / 2.0;
  return halfD1 * kIncompressibleShift - (lnr - t.ss) * halfD1;
}
inline double U12(double D1, const Trig& t) { return (D1 / 4.0) * t.sin2; }
inline double U11_1(double D1, const Trig& t, double invr) { return -(D1 / 2.0) * t.c * t.cos2 * invr; }
inline double U11_2(double D1, const Trig& t, double invr) { return -(2.0 * t.cc + 1.0) * (D1 / 2.0) * t.s * invr; }
inline double U22_1(double D1, const Trig& t, double invr) { return -(D1 / 2.0) * t.c * (2.0 * t.ss + 1.0) * invr; }
inline double U22_2(double D1, const Trig& t, double invr) { return (D1 / 2.0) * t.s * (1.0 - 2.0 * t.ss) * invr; }

// ipr = 1/(pi r).
inline double S111(const Trig& t, double ipr) { return -t.c * t.cc * ipr; }
inline double S122(const Trig& t, double ipr) { return -t.s * t.sin2 * 0.5 * ipr; }
inline double S112(const Trig& t, double ipr) { return -t.c * t.sin2 * 0.5 * ipr; }
inline double S211(const Trig& t, double ipr) { return -t.c * t.sin2 * 0.5 * ipr; }
inline double S222(const Trig& t, double ipr) { return -t.s * t.ss * ipr; }
inline double S212(const Trig& t, double ipr) { return -t.s * t.sin2 * 0.5 * ipr; }

// ipr2 = 1/(pi r^2).
inline double G1_111(const Trig& t, double ipr2) { return -t.cc * (3.0 * t.ss - t.cc) * ipr2; }
inline double G1_112(const Trig& t, double ipr2) { return 2.0 * t.cc * t.sin2 * ipr2; }
inline double G1_121(const Trig& t, double ipr2) { return t.cos2 * t.sin2 * ipr2; }
inline double G1_122(const Trig& t, double ipr2) { return -t.cc * (1.0 - 4.0 * t.ss) * ipr2; }
inline double G1_221(const Trig& t, double ipr2) { return -(1.0 - 4.0 * t.cc) * t.ss * ipr2; }
inline double G1_222(const Trig& t, double ipr2) { return -t.cos2 * t.sin2 * ipr2; }
inline double G2_111(const Trig& t, double ipr2) { return t.cos2 * t.sin2 * ipr2; }
inline double G2_112(const Trig& t, double ipr2) { return -t.cc * (1.0 - 4.0 * t.ss) * ipr2; }
inline double G2_121(const Trig& t, double ipr2) { return -(1.0 - 4.0 * t.cc) * t.ss * ipr2; }
inline double G2_122(const Trig& t, double ipr2) { return -t.cos2 * t.sin2 * ipr2; }
inline double G2_221(const Trig& t, double ipr2) { return (2.0 * t.sin2 - Sin4(t)) / 2.0 * ipr2; }
inline double G2_222(const Trig& t, double ipr2) { return (1.0 - 4.0 * t.cc) * t.ss * ipr2; }
}  // namespace inc

// Second derivatives of an isotropic body (incompressible state), ir2 = 1/r^2:
// n = 1 U(1,1),11; 2 U(2,2),11; 3 U(1,1),12; 4 U(1,1),22; 5 -U(2,2),12.
namespace iso {
inline double Hess1(double D1, const Trig& t, double ir2) { return D1 * Cos4(t) / 2.0 * ir2; }
inline double Hess2(double D1, const Trig& t, double ir2) { return -D1 * (Cos4(t) - 2.0 * t.cos2) / 2.0 * ir2; }
inline double Hess3(double D1, const Trig& t, double ir2) { return D1 * t.c * Sin3(t) * ir2; }
inline double Hess4(double D1, const Trig& t, double ir2) { return -D1 * (Cos4(t) + 2.0 * t.cos2) / 2.0 * ir2; }
inline double Hess5(double D1, const Trig& t, double ir2) { return -D1 * (t.sin2 - Sin4(t)) / 2.0 * ir2; }
// Pressure of an isotropic body and its gradient.
inline double Press1(const Trig& t, double invr) { return -t.c * kInv2Pi * invr; }
inline double Press2(const Trig& t, double invr) { return -t.s * kInv2Pi * invr; }
inline double Press1_1(const Trig& t, double ir2) { return t.cos2 * kInv2Pi * ir2; }
inline double Press1_2(const Trig& t, double ir2) { return t.sin2 * kInv2Pi * ir2; }
inline double Press2_1(const Trig& t, double ir2) { return t.sin2 * kInv2Pi * ir2; }
inline double Press2_2(const Trig& t, double ir2) { return -t.cos2 * kInv2Pi * ir2; }
}  // namespace iso

}  // namespace bemhom::kernel_detail
