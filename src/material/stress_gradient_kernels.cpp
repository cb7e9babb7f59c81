// Second derivatives of the displacement kernels, the pressure of the states of unit
// force and its gradient, and the stress gradients sigma(i,j),q, one member per call.
// Called by the internal fields (displacement gradient and pressure at internal points).
#include <cmath>

#include "material/kernel_formulas.hpp"

namespace bemhom {

using namespace kernel_detail;

namespace {

// Everything the regime form of the pressure and stress gradients needs.
struct RegimeGradients {
  // Second displacement derivatives, filled by RegimeHess and read by RegimePress and
  // RegimeStressGrad.
  double h[5];
  double press[2];
  // Indexed [m - 1][q - 1]: unit force m, derivative direction q.
  double dpress[2][2];
};

// Runs the quadrature once for all the sums needed here. RegimePress comes last because it
// combines the mean stresses, their gradients, the displacement gradients and g.h, which the steps
// before it fill.
RegimeGradients RegimeGradientsAt(const CurrentMaterial& cm, const Trig& t, double invr) {
  RegimeSums q;
  RegimeQuadrature<kNeedDispD1 | kNeedDispD2 | kNeedMean | kNeedMeanD1>(cm, t.c, t.s, q);
  const RegimeCoefs rc = LoadRegimeCoefs(cm);
  const double ir2 = invr * invr;
  RegimeGradients g;
  double dU[2][2][2];
  RegimeDispGrad(cm, rc, q, t, invr, dU);
  double Pi[2];
  MeanStresses(rc.muD2, q, t, invr, Pi);
  double dPi[2][2];
  MeanStressGrads(rc.muD2, q, t, ir2, dPi);
  RegimeHess(rc, q, t, ir2, g.h);
  RegimePress(rc, Pi, dPi, dU, g.h, g.press, g.dpress);
  return g;
}

}  // namespace

// Member n (1 to 5) of the second displacement derivatives. The material is read from the global
// currentMaterial, which must be set up before the call, and r must not be zero because 1/r is
// formed.
double DispHessKernel(int n, double r, double theta) {
  if (n < 1 || n > 5) BadIndex("DispHessKernel");
  const CurrentMaterial& cm = currentMaterial;
  const Trig t = TrigOf(theta);
  const double invr = 1.0 / r;
  const double ir2 = invr * invr;
  // The closed forms need no quadrature; only the other materials pay for the sums below.
  if (cm.isotropic) {
    const double D1 = cm.dispCoef;
    switch (n) {
      case 1: return iso::Hess1(D1, t, ir2);
      case 2: return iso::Hess2(D1, t, ir2);
      case 3: return iso::Hess3(D1, t, ir2);
      case 4: return iso::Hess4(D1, t, ir2);
      default: return iso::Hess5(D1, t, ir2);
    }
  }
  RegimeSums q;
  // No mean stress enters here, so only the two displacement sets of sums are requested.
  RegimeQuadrature<kNeedDispD1 | kNeedDispD2>(cm, t.c, t.s, q);
  const RegimeCoefs rc = LoadRegimeCoefs(cm);
  switch (n) {
    case 1: return reg::Hess1(rc, q, t, ir2);
    case 2: return reg::Hess2(rc, q, t, ir2);
    case 3: return reg::Hess3(rc, q, t, ir2);
    case 4: return reg::Hess4(rc, q, t, ir2);
    default: return reg::Hess5(rc, q, t, ir2);
  }
}

// Isotropic materials have a closed form; otherwise the pressure is the mean stress Pi(m) plus k
// mu times a displacement gradient.
double PressKernel(int m, double r, double theta) {
  if (m < 1 || m > 2) BadIndex("PressKernel");
  const CurrentMaterial& cm = currentMaterial;
  const Trig t = TrigOf(theta);
  const double invr = 1.0 / r;
  if (cm.isotropic) return m == 1 ? iso::Press1(t, invr) : iso::Press2(t, invr);
  RegimeSums q;
  RegimeQuadrature<kNeedDispD1 | kNeedMean>(cm, t.c, t.s, q);
  const RegimeCoefs rc = LoadRegimeCoefs(cm);
  double dU[2][2][2];
  RegimeDispGrad(cm, rc, q, t, invr, dU);
  double Pi[2];
  MeanStresses(rc.muD2, q, t, invr, Pi);
  const double kmu = rc.k * rc.mu;
  // The middle index of dU follows m, while the first and last stay at 0.
  return m == 1 ? Pi[0] + kmu * dU[0][0][0] : Pi[1] + kmu * dU[0][1][0];
}

// Here q is the derivative direction, not the quadrature sums that bear this name in the other
// kernels.
double PressGradKernel(int m, int q, double r, double theta) {
  if (m < 1 || m > 2 || q < 1 || q > 2) BadIndex("PressGradKernel");
  const CurrentMaterial& cm = currentMaterial;
  const Trig t = TrigOf(theta);
  const double invr = 1.0 / r;
  const double ir2 = invr * invr;
  if (cm.isotropic) {
    if (m == 1) return q == 1 ? iso::Press1_1(t, ir2) : iso::Press1_2(t, ir2);
    return q == 1 ? iso::Press2_1(t, ir2) : iso::Press2_2(t, ir2);
  }
  // The whole set is computed for one entry, so a caller looping over m and q repeats the
  // quadrature.
  return RegimeGradientsAt(cm, t, invr).dpress[m - 1][q - 1];
}

double StressGradKernel(int m, int i, int j, int q, double r, double theta) {
  if (m < 1 || m > 2 || i < 1 || i > 2 || j < 1 || j > 2 || q < 1 || q > 2)
    BadIndex("StressGradKernel");
  const CurrentMaterial& cm = currentMaterial;
  const Trig t = TrigOf(theta);
  const double invr = 1.0 / r;
  const double ir2 = invr * invr;
  if (cm.isotropic) {
    // sigma(2,1),q = sigma(1,2),q in both closed forms.
    if (i == 2 && j == 1) {
      i = 1;
      j = 2;
    }
    // For example m = 2, (i, j) = (1, 2), q = 1 gives 200 + 10 + 1 = 211.
    const int code = 100 * m + 10 * (i + j - 2) + q;  // i + j - 2: 0 (1,1), 1 (1,2), 2 (2,2)
    if (cm.incompressible) {
      const double ipr2 = kInvPi * ir2;
      switch (code) {
        case 101: return inc::G1_111(t, ipr2);
        case 102: return inc::G1_112(t, ipr2);
        case 111: return inc::G1_121(t, ipr2);
        case 112: return inc::G1_122(t, ipr2);
        case 121: return inc::G1_221(t, ipr2);
        case 122: return inc::G1_222(t, ipr2);
        case 201: return inc::G2_111(t, ipr2);
        case 202: return inc::G2_112(t, ipr2);
        case 211: return inc::G2_121(t, ipr2);
        case 212: return inc::G2_122(t, ipr2);
        case 221: return inc::G2_221(t, ipr2);
        // For indices within range, 222 is the one code left for the default.
        default: return inc::G2_222(t, ipr2);
      }
    }
    const double S1 = cm.stressCoef;
    const double S2 = cm.stressCoef2;
    switch (code) {
      case 101: return comp::G1_111(S1, S2, t, ir2);
      case 102: return comp::G1_112(S1, S2, t, ir2);
      case 111: return comp::G1_121(S1, S2, t, ir2);
      case 112: return comp::G1_122(S1, S2, t, ir2);
      case 121: return comp::G1_221(S1, S2, t, ir2);
      case 122: return comp::G1_222(S1, S2, t, ir2);
      case 201: return comp::G2_111(S1, S2, t, ir2);
      case 202: return comp::G2_112(S1, S2, t, ir2);
      case 211: return comp::G2_121(S1, S2, t, ir2);
      case 212: return comp::G2_122(S1, S2, t, ir2);
      case 221: return comp::G2_221(S1, S2, t, ir2);
      default: return comp::G2_222(S1, S2, t, ir2);
    }
  }
  const RegimeGradients g = RegimeGradientsAt(cm, t, invr);
  double dS[2][2][2][2];
  // Here sigma(2,1),q is read from its own entry and not taken equal to sigma(1,2),q.
  RegimeStressGrad(cm, g.h, g.dpress, dS);
  return dS[m - 1][i - 1][j - 1][q - 1];
}

}  // namespace bemhom
