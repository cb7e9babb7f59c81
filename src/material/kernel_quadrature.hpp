// Kernel formulas, part 2: the angular quadratures of the regime form (log-cosine and
// principal-value 12-point sums, evaluated once per field point for every member that
// needs them). Private to src/material (through kernel_formulas.hpp).
#pragma once

#include <cmath>

#include "common/gauss_legendre.hpp"
#include "material/current_material.hpp"
#include "material/kernel_closed_forms.hpp"

namespace bemhom::kernel_detail {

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

}  // namespace bemhom::kernel_detail
