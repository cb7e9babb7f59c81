// Formulas of the fundamental-solution kernels shared by the member functions and the
// shared-point forms: the closed forms of the compressible and incompressible isotropic
// states, the angular quadratures of the regime form (log-cosine and principal-value
// 12-point sums, evaluated once per field point for every member that needs them) and
// the regime formulas built on them. Private to src/material.
#pragma once

#include <cmath>
#include <string>

#include "common/fatal.hpp"
#include "common/gauss_legendre.hpp"
#include "material/current_material.hpp"
#include "material/kernels.hpp"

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

// ---------------------------------------------------------------------------------
// Regime form: angular quadratures.

// Nodes of the two 12-point angular rules, derived from the Gauss Green rule:
// a_i = (pi/4)(x_i + 1) with lam_i = (pi/4) w_i ln(cos a_i) (log-cosine rule), and
// b_i = (pi/2)(x_i + 1) with rho_i = (pi/2) w_i / cos(b_i) (principal-value rule).
struct RegimeNodeTable {
  double cosA[kGaussGreenPoints], sinA[kGaussGreenPoints], lamA[kGaussGreenPoints];
  double cosB[kGaussGreenPoints], sinB[kGaussGreenPoints], rhoB[kGaussGreenPoints];
};
// The table of the current 12-point rule (rebuilt whenever the rule's content changed;
// stops the run when the rule has not been built).
const RegimeNodeTable& RegimeNodes();

// What a caller needs from the quadratures.
enum RegimeNeed : unsigned {
  kNeedDisp = 1,      // Q+[F], Q+[G], Q-[H]
  kNeedDispD1 = 2,    // Q-[F'], Q-[G']
  kNeedDispD2 = 4,    // Q+[F''], Q+[G'']
  kNeedMean = 8,      // R[H1], R[H2]
  kNeedMeanD1 = 16,   // R[H1'], R[H2']
};

struct RegimeSums {
  double QF = 0, QG = 0, QH = 0;
  double QdF = 0, QdG = 0;
  double QddF = 0, QddG = 0;
  double RH1 = 0, RH2 = 0;
  double RdH1 = 0, RdH2 = 0;
};

// Coefficients of the characteristic function written as
// P = c^4 + A c^2 s^2 + B s^4, P' = -sin(2 psi) [(1 - B) + E cos(2 psi)],
// P'' = 2 [(B - 1) cos(2 psi) - E cos(4 psi)], for real or complex roots.
struct CharCoefs {
  double A, B, oneMinusB, E;
  double xiMinus1, k;  // Q(psi) = 2 (xi - 1) cos(2 psi) - k
};

inline CharCoefs LoadCharCoefs(const CurrentMaterial& m) {
  CharCoefs q;
  const double r1 = m.root1;
  const double r2 = m.root2;
  if (m.complexRoots) {
    const double cosPhi = std::cos(m.rootAngle);
    q.A = -2.0 * r1 * cosPhi;
    q.B = r1 * r1;
    q.E = 1.0 + r1 * r1 + 2.0 * r1 * cosPhi;
  } else {
    q.A = r1 + r2;
    q.B = r1 * r2;
    q.E = (1.0 - r1) * (1.0 - r2);
  }
  q.oneMinusB = 1.0 - q.B;
  q.xiMinus1 = m.xi - 1.0;
  q.k = m.k;
  return q;
}

// Angular functions at one quadrature node psi (cosine cn, sine sn).
struct NodeValues {
  double F = 0, G = 0, H = 0;    // sin^2/P, cos^2/P, sin(2 psi)/(2 P)
  double dF = 0, dG = 0;         // F', G'
  double ddF = 0, ddG = 0;       // F'', G''
  double H1 = 0, H2 = 0;         // Q s^2 c / P, Q s c^2 / P
  double dH1 = 0, dH2 = 0;       // H1', H2'
};

template <unsigned Need>
inline NodeValues EvalNode(const CharCoefs& q, double cn, double sn) {
  constexpr bool needP1 = (Need & (kNeedDispD1 | kNeedDispD2 | kNeedMeanD1)) != 0;
  constexpr bool needP2 = (Need & kNeedDispD2) != 0;
  NodeValues v;
  const double cc = cn * cn;
  const double ss = sn * sn;
  const double cs = cn * sn;
  const double P = cc * (cc + q.A * ss) + q.B * ss * ss;
  const double invP = 1.0 / P;
  const double sin2 = 2.0 * cs;
  const double cos2 = cc - ss;
  double q1 = 0.0;  // P'/P
  double q2 = 0.0;  // P''/P
  if constexpr (needP1) {
    const double P1 = -sin2 * (q.oneMinusB + q.E * cos2);
    q1 = P1 * invP;
  }
  if constexpr (needP2) {
    const double cos4 = cos2 * cos2 - sin2 * sin2;
    const double P2 = 2.0 * ((q.B - 1.0) * cos2 - q.E * cos4);
    q2 = P2 * invP;
  }
  if constexpr ((Need & kNeedDisp) != 0) {
    v.F = ss * invP;
    v.G = cc * invP;
    v.H = cs * invP;
  }
  if constexpr ((Need & kNeedDispD1) != 0 || (Need & kNeedDispD2) != 0) {
    v.dF = (sin2 - ss * q1) * invP;
    v.dG = (-sin2 - cc * q1) * invP;
  }
  if constexpr ((Need & kNeedDispD2) != 0) {
    const double q1sq2 = 2.0 * q1 * q1;
    v.ddF = (2.0 * cos2 - 2.0 * sin2 * q1 - ss * q2 + ss * q1sq2) * invP;
    v.ddG = (-2.0 * cos2 + 2.0 * sin2 * q1 - cc * q2 + cc * q1sq2) * invP;
  }
  if constexpr ((Need & (kNeedMean | kNeedMeanD1)) != 0) {
    const double Q = 2.0 * q.xiMinus1 * cos2 - q.k;
    const double QoverP = Q * invP;
    if constexpr ((Need & kNeedMean) != 0) {
      v.H1 = QoverP * ss * cn;
      v.H2 = QoverP * sn * cc;
    }
    if constexpr ((Need & kNeedMeanD1) != 0) {
      const double dQ = -4.0 * q.xiMinus1 * sin2;
      const double slope = dQ - Q * q1;
      v.dH1 = QoverP * (2.0 * cc * sn - ss * sn) + (cn * ss * invP) * slope;
      v.dH2 = QoverP * (cc * cn - 2.0 * ss * cn) + (cc * sn * invP) * slope;
    }
  }
  return v;
}

// The log-cosine sums Q_sigma (sigma = +1 for F, G, F'', G''; -1 for H, F', G') and the
// principal-value sums R of the field point with cos theta = c, sin theta = s.
template <unsigned Need>
inline void RegimeQuadrature(const CurrentMaterial& m, double c, double s, RegimeSums& out) {
  constexpr bool needDisp = (Need & (kNeedDisp | kNeedDispD1 | kNeedDispD2)) != 0;
  constexpr bool needMean = (Need & (kNeedMean | kNeedMeanD1)) != 0;
  const RegimeNodeTable& tab = RegimeNodes();
  const CharCoefs q = LoadCharCoefs(m);
  const double L = m.logCosIntegral;
  // psi = theta + pi/2, the pole of both rules.
  const NodeValues mid = EvalNode<Need>(q, -s, c);
  RegimeSums sum;
  if constexpr (needDisp) {
    const double twoF = 2.0 * mid.F, twoG = 2.0 * mid.G, twoH = 2.0 * mid.H;
    const double twodF = 2.0 * mid.dF, twodG = 2.0 * mid.dG;
    const double twoddF = 2.0 * mid.ddF, twoddG = 2.0 * mid.ddG;
    for (int i = 0; i < kGaussGreenPoints; ++i) {
      const double ca = tab.cosA[i];
      const double sa = tab.sinA[i];
      const double lam = tab.lamA[i];
      // a_i + theta and a_i - theta.
      const NodeValues p = EvalNode<Need & (kNeedDisp | kNeedDispD1 | kNeedDispD2)>(q, ca * c - sa * s, sa * c + ca * s);
      const NodeValues n = EvalNode<Need & (kNeedDisp | kNeedDispD1 | kNeedDispD2)>(q, ca * c + sa * s, sa * c - ca * s);
      if constexpr ((Need & kNeedDisp) != 0) {
        sum.QF += lam * (p.F + n.F - twoF);
        sum.QG += lam * (p.G + n.G - twoG);
        sum.QH += lam * (p.H - n.H - twoH);
      }
      if constexpr ((Need & kNeedDispD1) != 0) {
        sum.QdF += lam * (p.dF - n.dF - twodF);
        sum.QdG += lam * (p.dG - n.dG - twodG);
      }
      if constexpr ((Need & kNeedDispD2) != 0) {
        sum.QddF += lam * (p.ddF + n.ddF - twoddF);
        sum.QddG += lam * (p.ddG + n.ddG - twoddG);
      }
    }
    out.QF = 2.0 * L * mid.F + sum.QF;
    out.QG = 2.0 * L * mid.G + sum.QG;
    out.QH = 2.0 * L * mid.H + sum.QH;
    out.QdF = 2.0 * L * mid.dF + sum.QdF;
    out.QdG = 2.0 * L * mid.dG + sum.QdG;
    out.QddF = 2.0 * L * mid.ddF + sum.QddF;
    out.QddG = 2.0 * L * mid.ddG + sum.QddG;
  }
  if constexpr (needMean) {
    // With k = 0 and xi = 1 the factor Q vanishes and every term of R is zero.
    if (q.k == 0.0 && q.xiMinus1 == 0.0) {
      out.RH1 = out.RH2 = out.RdH1 = out.RdH2 = 0.0;
      return;
    }
    for (int i = 0; i < kGaussGreenPoints; ++i) {
      const double cb = tab.cosB[i];
      const double sb = tab.sinB[i];
      const double rho = tab.rhoB[i];
      // b_i + theta.
      const NodeValues v = EvalNode<Need & (kNeedMean | kNeedMeanD1)>(q, cb * c - sb * s, sb * c + cb * s);
      if constexpr ((Need & kNeedMean) != 0) {
        sum.RH1 += rho * (v.H1 - mid.H1);
        sum.RH2 += rho * (v.H2 - mid.H2);
      }
      if constexpr ((Need & kNeedMeanD1) != 0) {
        sum.RdH1 += rho * (v.dH1 - mid.dH1);
        sum.RdH2 += rho * (v.dH2 - mid.dH2);
      }
    }
    out.RH1 = sum.RH1;
    out.RH2 = sum.RH2;
    out.RdH1 = sum.RdH1;
    out.RdH2 = sum.RdH2;
  }
}

// ---------------------------------------------------------------------------------
// Regime form: the members from the sums.
struct RegimeCoefs {
  double D1, D2;
  double a1, a2;  // D1 / logCoef1, D1 / logCoef2
  double mu, xi, k, p;
  double muD2;
};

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
inline double U11(const RegimeCoefs& r, const RegimeSums& q, double lnr) { return r.a1 * lnr - r.D2 * q.QF; }
inline double U22(const RegimeCoefs& r, const RegimeSums& q, double lnr) { return -r.a2 * lnr - r.D2 * q.QG; }
inline double U12(const RegimeCoefs& r, const RegimeSums& q) { return r.D2 * q.QH; }
inline double U11_1(const RegimeCoefs& r, const RegimeSums& q, const Trig& t, double invr) { return (r.a1 * t.c + r.D2 * t.s * q.QdF) * invr; }
inline double U11_2(const RegimeCoefs& r, const RegimeSums& q, const Trig& t, double invr) { return (r.a1 * t.s - r.D2 * t.c * q.QdF) * invr; }
inline double U22_2(const RegimeCoefs& r, const RegimeSums& q, const Trig& t, double invr) { return -(r.a2 * t.s + r.D2 * t.c * q.QdG) * invr; }
inline double U22_1(const RegimeCoefs& r, const RegimeSums& q, const Trig& t, double invr) { return -(r.a2 * t.c - r.D2 * t.s * q.QdG) * invr; }

inline double Hess1(const RegimeCoefs& r, const RegimeSums& q, const Trig& t, double ir2) {
  return -(r.D2 * t.ss * q.QddF + r.a1 * t.cos2 + r.D2 * t.sin2 * q.QdF) * ir2;
}
inline double Hess2(const RegimeCoefs& r, const RegimeSums& q, const Trig& t, double ir2) {
  return (r.a2 * t.cos2 - r.D2 * t.sin2 * q.QdG - r.D2 * t.ss * q.QddG) * ir2;
}
inline double Hess3(const RegimeCoefs& r, const RegimeSums& q, const Trig& t, double ir2) {
  return ((r.D2 / 2.0) * t.sin2 * q.QddF + r.D2 * t.cos2 * q.QdF - r.a1 * t.sin2) * ir2;
}
inline double Hess4(const RegimeCoefs& r, const RegimeSums& q, const Trig& t, double ir2) {
  return (r.a1 * t.cos2 + r.D2 * t.sin2 * q.QdF - r.D2 * t.cc * q.QddF) * ir2;
}
inline double Hess5(const RegimeCoefs& r, const RegimeSums& q, const Trig& t, double ir2) {
  return -((r.D2 / 2.0) * t.sin2 * q.QddG + r.D2 * t.cos2 * q.QdG + r.a2 * t.sin2) * ir2;
}
}  // namespace reg

// Mean stress Pi(m) and its gradient: one formula for every material (the sums are
// zero for k = 0, xi = 1).
namespace mean {
inline double Pi1(double muD2, const RegimeSums& q, const Trig& t, double invr) {
  return -t.c * kInv2Pi * invr + (muD2 * invr) * q.RH1;
}
inline double Pi2(double muD2, const RegimeSums& q, const Trig& t, double invr) {
  return -t.s * kInv2Pi * invr - (muD2 * invr) * q.RH2;
}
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

// ---------------------------------------------------------------------------------
// Whole sets at one field point, used by the members of the costlier families and by
// the shared-point forms. Index layouts as in InternalKernelSet.

// U(1,2),k = U(2,1),k of a non-isotropic body from U(1,1),1 and U(2,2),2: the vanishing
// divergence for an incompressible body, the compressible closed form otherwise.
inline void FillCrossGrad(const CurrentMaterial& cm, const Trig& t, double invr, double dU[2][2][2]) {
  if (cm.incompressible) {
    dU[0][1][0] = -dU[1][1][1];
    dU[0][1][1] = -dU[0][0][0];
  } else {
    dU[0][1][0] = comp::U12_1(cm.dispCoef, t, invr);
    dU[0][1][1] = comp::U12_2(cm.dispCoef, t, invr);
  }
  dU[1][0][0] = dU[0][1][0];
  dU[1][0][1] = dU[0][1][1];
}

// Closed forms of an isotropic body.
inline void ClosedDisp(const CurrentMaterial& cm, const Trig& t, double lnr, DispSet& u) {
  const double D1 = cm.dispCoef;
  const double D2 = cm.dispCoef2;
  if (cm.incompressible) {
    u.U11 = inc::U11(D1, t, lnr);
    u.U22 = inc::U22(D1, t, lnr);
    u.U12 = inc::U12(D1, t);
  } else {
    u.U11 = comp::U11(D1, D2, t, lnr);
    u.U22 = comp::U22(D1, D2, t, lnr);
    u.U12 = comp::U12(D1, t);
  }
}

inline void ClosedDispGrad(const CurrentMaterial& cm, const Trig& t, double invr, double dU[2][2][2]) {
  const double D1 = cm.dispCoef;
  const double D2 = cm.dispCoef2;
  if (cm.incompressible) {
    dU[0][0][0] = inc::U11_1(D1, t, invr);
    dU[0][0][1] = inc::U11_2(D1, t, invr);
    dU[1][1][0] = inc::U22_1(D1, t, invr);
    dU[1][1][1] = inc::U22_2(D1, t, invr);
  } else {
    dU[0][0][0] = comp::U11_1(D1, D2, t, invr);
    dU[0][0][1] = comp::U11_2(D1, D2, t, invr);
    dU[1][1][0] = comp::U22_1(D1, D2, t, invr);
    dU[1][1][1] = comp::U22_2(D1, D2, t, invr);
  }
  FillCrossGrad(cm, t, invr, dU);
}

inline void ClosedStress(const CurrentMaterial& cm, const Trig& t, double invr, double S[2][2][2]) {
  if (cm.incompressible) {
    const double ipr = kInvPi * invr;
    S[0][0][0] = inc::S111(t, ipr);
    S[0][1][1] = inc::S122(t, ipr);
    S[0][0][1] = inc::S112(t, ipr);
    S[1][0][0] = inc::S211(t, ipr);
    S[1][1][1] = inc::S222(t, ipr);
    S[1][0][1] = inc::S212(t, ipr);
  } else {
    const double S1 = cm.stressCoef;
    const double S2 = cm.stressCoef2;
    S[0][0][0] = comp::S111(S1, S2, t, invr);
    S[0][1][1] = comp::S122(S1, S2, t, invr);
    S[0][0][1] = comp::S112(S1, S2, t, invr);
    S[1][0][0] = comp::S211(S1, S2, t, invr);
    S[1][1][1] = comp::S222(S1, S2, t, invr);
    S[1][0][1] = comp::S212(S1, S2, t, invr);
  }
  S[0][1][0] = S[0][0][1];
  S[1][1][0] = S[1][0][1];
}

inline void ClosedStressGrad(const CurrentMaterial& cm, const Trig& t, double ir2, double dS[2][2][2][2]) {
  if (cm.incompressible) {
    const double ipr2 = kInvPi * ir2;
    dS[0][0][0][0] = inc::G1_111(t, ipr2);
    dS[0][0][0][1] = inc::G1_112(t, ipr2);
    dS[0][0][1][0] = inc::G1_121(t, ipr2);
    dS[0][0][1][1] = inc::G1_122(t, ipr2);
    dS[0][1][1][0] = inc::G1_221(t, ipr2);
    dS[0][1][1][1] = inc::G1_222(t, ipr2);
    dS[1][0][0][0] = inc::G2_111(t, ipr2);
    dS[1][0][0][1] = inc::G2_112(t, ipr2);
    dS[1][0][1][0] = inc::G2_121(t, ipr2);
    dS[1][0][1][1] = inc::G2_122(t, ipr2);
    dS[1][1][1][0] = inc::G2_221(t, ipr2);
    dS[1][1][1][1] = inc::G2_222(t, ipr2);
  } else {
    const double S1 = cm.stressCoef;
    const double S2 = cm.stressCoef2;
    dS[0][0][0][0] = comp::G1_111(S1, S2, t, ir2);
    dS[0][0][0][1] = comp::G1_112(S1, S2, t, ir2);
    dS[0][0][1][0] = comp::G1_121(S1, S2, t, ir2);
    dS[0][0][1][1] = comp::G1_122(S1, S2, t, ir2);
    dS[0][1][1][0] = comp::G1_221(S1, S2, t, ir2);
    dS[0][1][1][1] = comp::G1_222(S1, S2, t, ir2);
    dS[1][0][0][0] = comp::G2_111(S1, S2, t, ir2);
    dS[1][0][0][1] = comp::G2_112(S1, S2, t, ir2);
    dS[1][0][1][0] = comp::G2_121(S1, S2, t, ir2);
    dS[1][0][1][1] = comp::G2_122(S1, S2, t, ir2);
    dS[1][1][1][0] = comp::G2_221(S1, S2, t, ir2);
    dS[1][1][1][1] = comp::G2_222(S1, S2, t, ir2);
  }
  for (int m = 0; m < 2; ++m)
    for (int q = 0; q < 2; ++q) dS[m][1][0][q] = dS[m][0][1][q];
}

inline void IsoHess(double D1, const Trig& t, double ir2, double h[5]) {
  h[0] = iso::Hess1(D1, t, ir2);
  h[1] = iso::Hess2(D1, t, ir2);
  h[2] = iso::Hess3(D1, t, ir2);
  h[3] = iso::Hess4(D1, t, ir2);
  h[4] = iso::Hess5(D1, t, ir2);
}

inline void IsoPress(const Trig& t, double invr, double ir2, double press[2], double dpress[2][2]) {
  press[0] = iso::Press1(t, invr);
  press[1] = iso::Press2(t, invr);
  dpress[0][0] = iso::Press1_1(t, ir2);
  dpress[0][1] = iso::Press1_2(t, ir2);
  dpress[1][0] = iso::Press2_1(t, ir2);
  dpress[1][1] = iso::Press2_2(t, ir2);
}

// Regime form from the quadrature sums.
inline void RegimeDisp(const RegimeCoefs& rc, const RegimeSums& q, double lnr, DispSet& u) {
  u.U11 = reg::U11(rc, q, lnr);
  u.U22 = reg::U22(rc, q, lnr);
  u.U12 = reg::U12(rc, q);
}

inline void RegimeDispGrad(const CurrentMaterial& cm, const RegimeCoefs& rc, const RegimeSums& q,
                           const Trig& t, double invr, double dU[2][2][2]) {
  dU[0][0][0] = reg::U11_1(rc, q, t, invr);
  dU[0][0][1] = reg::U11_2(rc, q, t, invr);
  dU[1][1][0] = reg::U22_1(rc, q, t, invr);
  dU[1][1][1] = reg::U22_2(rc, q, t, invr);
  FillCrossGrad(cm, t, invr, dU);
}

// Mean stresses Pi(m) (needs R[H1], R[H2]).
inline void MeanStresses(double muD2, const RegimeSums& q, const Trig& t, double invr, double Pi[2]) {
  Pi[0] = mean::Pi1(muD2, q, t, invr);
  Pi[1] = mean::Pi2(muD2, q, t, invr);
}

// Gradients Pi(m),k (needs R[H1], R[H2], R[H1'], R[H2']).
inline void MeanStressGrads(double muD2, const RegimeSums& q, const Trig& t, double ir2, double dPi[2][2]) {
  dPi[0][0] = mean::Pi1_1(muD2, q, t, ir2);
  dPi[0][1] = mean::Pi1_2(muD2, q, t, ir2);
  dPi[1][0] = mean::Pi2_1(muD2, q, t, ir2);
  dPi[1][1] = mean::Pi2_2(muD2, q, t, ir2);
}

// Stresses of the incremental tensor with an incompressible state, through Pi.
inline void RegimeStress(const RegimeCoefs& rc, const double Pi[2], const double dU[2][2][2], double S[2][2][2]) {
  const double a = 2.0 * rc.mu * rc.xi - rc.p;
  const double b = rc.mu - rc.p;
  const double muPlus = rc.mu * (1.0 + rc.k);
  const double muMinus = rc.mu * (1.0 - rc.k);
  const double U11_1 = dU[0][0][0];
  const double U11_2 = dU[0][0][1];
  const double U22_1 = dU[1][1][0];
  const double U22_2 = dU[1][1][1];
  S[0][0][0] = Pi[0] + a * U11_1;
  S[0][1][1] = Pi[0] - a * U11_1;
  S[0][0][1] = b * U11_2 - muPlus * U22_2;
  S[0][1][0] = muMinus * U11_2 - b * U22_2;
  S[1][0][0] = Pi[1] - a * U22_2;
  S[1][1][1] = Pi[1] + a * U22_2;
  S[1][0][1] = muPlus * U22_1 - b * U11_1;
  S[1][1][0] = b * U22_1 - muMinus * U11_1;
}

inline void RegimeHess(const RegimeCoefs& rc, const RegimeSums& q, const Trig& t, double ir2, double h[5]) {
  h[0] = reg::Hess1(rc, q, t, ir2);
  h[1] = reg::Hess2(rc, q, t, ir2);
  h[2] = reg::Hess3(rc, q, t, ir2);
  h[3] = reg::Hess4(rc, q, t, ir2);
  h[4] = reg::Hess5(rc, q, t, ir2);
}

// pr(m) = Pi(m) + k mu U(1,m),1 and its gradient.
inline void RegimePress(const RegimeCoefs& rc, const double Pi[2], const double dPi[2][2],
                        const double dU[2][2][2], const double h[5], double press[2], double dpress[2][2]) {
  const double kmu = rc.k * rc.mu;
  press[0] = Pi[0] + kmu * dU[0][0][0];
  press[1] = Pi[1] + kmu * dU[0][1][0];
  dpress[0][0] = kmu * h[0] + dPi[0][0];
  dpress[0][1] = kmu * h[2] + dPi[0][1];
  dpress[1][0] = kmu * h[4] + dPi[1][0];
  dpress[1][1] = dPi[1][1] - kmu * h[0];
}

// sigma(i,j),q of the regime from the second derivatives (h[n-1] = DispHessKernel(n)),
// the pressure gradient and the incremental tensor.
inline void RegimeStressGrad(const CurrentMaterial& cm, const double h[5], const double dpress[2][2],
                             double dS[2][2][2][2]) {
  const auto& C = cm.incTensor;
  const double C1111 = C[0][0][0][0];
  const double C2222 = C[1][1][1][1];
  const double C1122 = C[0][0][1][1];
  const double C2211 = C[1][1][0][0];
  const double C1212 = C[0][1][0][1];
  const double C2121 = C[1][0][1][0];
  const double C1221 = C[0][1][1][0];
  const double C2112 = C[1][0][0][1];
  const double U11_11 = h[0];
  const double U22_11 = h[1];
  const double U11_12 = h[2];
  const double U11_22 = h[3];
  const double mU22_12 = h[4];
  dS[0][0][0][0] = (C1111 - C1122) * U11_11 + dpress[0][0];
  dS[0][0][0][1] = (C1111 - C1122) * U11_12 + dpress[0][1];
  dS[0][0][1][0] = C1212 * mU22_12 + C1221 * U11_12;
  dS[0][0][1][1] = C1221 * U11_22 - C1212 * U11_11;
  dS[0][1][0][0] = C2112 * mU22_12 + C2121 * U11_12;
  dS[0][1][0][1] = C2121 * U11_22 - C2112 * U11_11;
  dS[0][1][1][0] = (C2211 - C2222) * U11_11 + dpress[0][0];
  dS[0][1][1][1] = (C2211 - C2222) * U11_12 + dpress[0][1];
  dS[1][0][0][0] = (C1111 - C1122) * mU22_12 + dpress[1][0];
  dS[1][0][0][1] = (C1122 - C1111) * U11_11 + dpress[1][1];
  dS[1][0][1][0] = C1212 * U22_11 - C1221 * U11_11;
  dS[1][0][1][1] = -(C1221 * U11_12 + C1212 * mU22_12);
  dS[1][1][0][0] = C2112 * U22_11 - C2121 * U11_11;
  dS[1][1][0][1] = -(C2121 * U11_12 + C2112 * mU22_12);
  dS[1][1][1][0] = (C2211 - C2222) * mU22_12 + dpress[1][0];
  dS[1][1][1][1] = (C2222 - C2211) * U11_11 + dpress[1][1];
}

}  // namespace bemhom::kernel_detail
