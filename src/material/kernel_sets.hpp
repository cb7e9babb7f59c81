// Kernel formulas, part 4: whole sets at one field point, used by the members of the
// costlier families and by the shared-point forms. Index layouts as in
// InternalKernelSet. Private to src/material (through kernel_formulas.hpp).
#pragma once

#include "material/current_material.hpp"
#include "material/kernel_closed_forms.hpp"
#include "material/kernel_quadrature.hpp"
#include "material/kernel_regime.hpp"
#include "material/kernels.hpp"

namespace bemhom::kernel_detail {

// U(1,2),k = U(2,1),k of a non-isotropic body from U(1,1),1 and U(2,2),2: the vanishing
// divergence for an incompressible body, the compressible closed form otherwise.
inline void FillCrossGrad(const CurrentMaterial& cm, const Trig& t, double invr, double dU[2][2][2]) {
  // Reads dU[0][0][0] and dU[1][1][1], so callers must fill those first. Zero divergence for force
  // 2 gives U(1,2),1 = -U(2,2),2, and for force 1 it gives U(2,1),2 = -U(1,1),1.
  if (cm.incompressible) {
    dU[0][1][0] = -dU[1][1][1];
    dU[0][1][1] = -dU[0][0][0];
  } else {
    dU[0][1][0] = comp::U12_1(cm.dispCoef, t, invr);
    dU[0][1][1] = comp::U12_2(cm.dispCoef, t, invr);
  }
  // U(2,1) equals U(1,2), so its derivatives are copied rather than computed again.
  dU[1][0][0] = dU[0][1][0];
  dU[1][0][1] = dU[0][1][1];
}

// Closed forms of an isotropic body.
inline void ClosedDisp(const CurrentMaterial& cm, const Trig& t, double lnr, DispSet& u) {
  const double D1 = cm.dispCoef;
  const double D2 = cm.dispCoef2;
  // The incompressible forms take a single coefficient; D2 enters the compressible diagonal
  // members alone. U12 has no ln r argument in either case.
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
  // Must come last: in the incompressible case the cross terms are taken from the diagonal entries
  // just written.
  FillCrossGrad(cm, t, invr, dU);
}

inline void ClosedStress(const CurrentMaterial& cm, const Trig& t, double invr, double S[2][2][2]) {
  // The incompressible stresses depend on direction and distance alone, with no material
  // coefficient; the compressible ones need both stress coefficients.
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
  // Isotropic stress is symmetric, so sigma(2,1) is a copy of sigma(1,2) for each force.
  // RegimeStress cannot use this shortcut.
  S[0][1][0] = S[0][0][1];
  S[1][1][0] = S[1][0][1];
}

inline void ClosedStressGrad(const CurrentMaterial& cm, const Trig& t, double ir2, double dS[2][2][2][2]) {
  if (cm.incompressible) {
    const double ipr2 = kInvPi * ir2;
    // The digits of a G name give the force, then i, j and the derivative direction, each lowered
    // by one for the array: G1_121 is sigma(1,2),1 of force 1 and goes to dS[0][0][1][0].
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
  // Fills the four sigma(2,1) gradients from sigma(1,2); for example dS[1][1][0][0] takes
  // dS[1][0][1][0]. It has to follow both branches, which leave these entries unset.
  for (int m = 0; m < 2; ++m)
    for (int q = 0; q < 2; ++q) dS[m][1][0][q] = dS[m][0][1][q];
}

// Keeps the order of DispHessKernel, so h[4] holds -U(2,2),12 with its minus sign. One coefficient
// serves both isotropic cases.
inline void IsoHess(double D1, const Trig& t, double ir2, double h[5]) {
  h[0] = iso::Hess1(D1, t, ir2);
  h[1] = iso::Hess2(D1, t, ir2);
  h[2] = iso::Hess3(D1, t, ir2);
  h[3] = iso::Hess4(D1, t, ir2);
  h[4] = iso::Hess5(D1, t, ir2);
}

// Takes no material argument: the pressure members of an isotropic body depend on position alone.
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
  // Needs the sums of kNeedDisp. If they were not requested they stay zero, and the result would
  // silently reduce to the logarithmic terms.
  u.U11 = reg::U11(rc, q, lnr);
  u.U22 = reg::U22(rc, q, lnr);
  u.U12 = reg::U12(rc, q);
}

inline void RegimeDispGrad(const CurrentMaterial& cm, const RegimeCoefs& rc, const RegimeSums& q,
                           const Trig& t, double invr, double dU[2][2][2]) {
  // Needs the sums of kNeedDispD1. The four diagonal-member derivatives are written before
  // FillCrossGrad, which reads two of them.
  dU[0][0][0] = reg::U11_1(rc, q, t, invr);
  dU[0][0][1] = reg::U11_2(rc, q, t, invr);
  dU[1][1][0] = reg::U22_1(rc, q, t, invr);
  dU[1][1][1] = reg::U22_2(rc, q, t, invr);
  FillCrossGrad(cm, t, invr, dU);
}

// Mean stresses Pi(m) (needs R[H1], R[H2]).
inline void MeanStresses(double muD2, const RegimeSums& q, const Trig& t, double invr, double Pi[2]) {
  // When k = 0 and xi = 1 both sums are zero and just the material-independent terms remain.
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
  // With mu = 2, xi = 1, k = 0.5 and p = 0.4 these are a = 3.6, b = 1.6, muPlus = 3 and muMinus =
  // 1.
  const double a = 2.0 * rc.mu * rc.xi - rc.p;
  const double b = rc.mu - rc.p;
  const double muPlus = rc.mu * (1.0 + rc.k);
  const double muMinus = rc.mu * (1.0 - rc.k);
  const double U11_1 = dU[0][0][0];
  const double U11_2 = dU[0][0][1];
  const double U22_1 = dU[1][1][0];
  const double U22_2 = dU[1][1][1];
  // The a terms have opposite signs because U(2,1),2 = -U(1,1),1, so the two normal stresses add
  // up to 2 Pi(m), as the definition of the mean stress requires.
  S[0][0][0] = Pi[0] + a * U11_1;
  S[0][1][1] = Pi[0] - a * U11_1;
  // Here -U(2,2),2 stands for U(2,1),1. The factors of sigma(1,2) and sigma(2,1) differ, so both
  // are computed; they coincide when k = 0 and p = 0, where b, muPlus and muMinus all equal mu.
  S[0][0][1] = b * U11_2 - muPlus * U22_2;
  S[0][1][0] = muMinus * U11_2 - b * U22_2;
  S[1][0][0] = Pi[1] - a * U22_2;
  S[1][1][1] = Pi[1] + a * U22_2;
  S[1][0][1] = muPlus * U22_1 - b * U11_1;
  S[1][1][0] = b * U22_1 - muMinus * U11_1;
}

inline void RegimeHess(const RegimeCoefs& rc, const RegimeSums& q, const Trig& t, double ir2, double h[5]) {
  // Needs the sums of both kNeedDispD1 and kNeedDispD2, since each entry mixes first and second
  // theta derivatives.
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
  // Uses the cross derivative U(1,2),1, so dU must already have passed through FillCrossGrad.
  press[1] = Pi[1] + kmu * dU[0][1][0];
  dpress[0][0] = kmu * h[0] + dPi[0][0];
  dpress[0][1] = kmu * h[2] + dPi[0][1];
  // h[4] serves as U(1,2),11, which zero divergence makes equal to -U(2,2),12. Likewise U(1,2),12
  // = -U(1,1),11 gives the minus sign of h[0] in the next line.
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
  // In the shear entries C(i,j,k,l) multiplies the derivative of component l along k: C1212 goes
  // with u2,1 and C1221 with u1,2. Swapping them would exchange the two shear contributions.
  const double C1212 = C[0][1][0][1];
  const double C2121 = C[1][0][1][0];
  const double C1221 = C[0][1][1][0];
  const double C2112 = C[1][0][0][1];
  const double U11_11 = h[0];
  const double U22_11 = h[1];
  const double U11_12 = h[2];
  const double U11_22 = h[3];
  // The leading m marks the minus sign: the value is -U(2,2),12, not U(2,2),12.
  const double mU22_12 = h[4];
  // Zero divergence turns C1111 U(1,1),11 + C1122 U(2,1),21 into one difference of moduli times
  // U(1,1),11. The normal stresses add the pressure gradient; the shear stresses do not.
  dS[0][0][0][0] = (C1111 - C1122) * U11_11 + dpress[0][0];
  dS[0][0][0][1] = (C1111 - C1122) * U11_12 + dpress[0][1];
  dS[0][0][1][0] = C1212 * mU22_12 + C1221 * U11_12;
  dS[0][0][1][1] = C1221 * U11_22 - C1212 * U11_11;
  dS[0][1][0][0] = C2112 * mU22_12 + C2121 * U11_12;
  dS[0][1][0][1] = C2121 * U11_22 - C2112 * U11_11;
  dS[0][1][1][0] = (C2211 - C2222) * U11_11 + dpress[0][0];
  dS[0][1][1][1] = (C2211 - C2222) * U11_12 + dpress[0][1];
  dS[1][0][0][0] = (C1111 - C1122) * mU22_12 + dpress[1][0];
  // For force 2, U(1,2),12 = -U(1,1),11 and U(2,2),22 = U(1,1),11, which reverses the order of the
  // moduli compared with force 1.
  dS[1][0][0][1] = (C1122 - C1111) * U11_11 + dpress[1][1];
  dS[1][0][1][0] = C1212 * U22_11 - C1221 * U11_11;
  dS[1][0][1][1] = -(C1221 * U11_12 + C1212 * mU22_12);
  dS[1][1][0][0] = C2112 * U22_11 - C2121 * U11_11;
  dS[1][1][0][1] = -(C2121 * U11_12 + C2112 * mU22_12);
  dS[1][1][1][0] = (C2211 - C2222) * mU22_12 + dpress[1][0];
  dS[1][1][1][1] = (C2222 - C2211) * U11_11 + dpress[1][1];
}

}  // namespace bemhom::kernel_detail
