// Stress kernels sigma(i,j) of the states of unit force m, the mean stress Pi(m) and
// its gradient, one member per call. Called by the element integration (tractions of
// the fundamental solution), the free term and the internal fields.
#include <cmath>

#include "material/kernel_formulas.hpp"

namespace bemhom {

using namespace kernel_detail;

// Uses the quadrature for isotropic materials too, unlike StressKernel. r must not be zero, since
// 1/r is formed.
double MeanStressKernel(int m, double r, double theta) {
  if (m < 1 || m > 2) BadIndex("MeanStressKernel");
  const CurrentMaterial& cm = currentMaterial;
  const Trig t = TrigOf(theta);
  const double invr = 1.0 / r;
  RegimeSums q;
  RegimeQuadrature<kNeedMean>(cm, t.c, t.s, q);
  // Formed directly, since no other regime coefficient is needed here.
  const double muD2 = cm.mu * cm.dispCoef2;
  return m == 1 ? mean::Pi1(muD2, q, t, invr) : mean::Pi2(muD2, q, t, invr);
}

// Derivative of Pi(m) in direction k. It needs the sums for the first derivatives besides those of
// the mean stress itself, and takes 1/r^2 as its factor.
double MeanStressGradKernel(int m, int k, double r, double theta) {
  if (m < 1 || m > 2 || k < 1 || k > 2) BadIndex("MeanStressGradKernel");
  const CurrentMaterial& cm = currentMaterial;
  const Trig t = TrigOf(theta);
  const double invr = 1.0 / r;
  const double ir2 = invr * invr;
  RegimeSums q;
  RegimeQuadrature<kNeedMean | kNeedMeanD1>(cm, t.c, t.s, q);
  const double muD2 = cm.mu * cm.dispCoef2;
  if (m == 1) return k == 1 ? mean::Pi1_1(muD2, q, t, ir2) : mean::Pi1_2(muD2, q, t, ir2);
  return k == 1 ? mean::Pi2_1(muD2, q, t, ir2) : mean::Pi2_2(muD2, q, t, ir2);
}

// One stress component of unit force m, from closed forms for isotropic materials and from the
// full stress array otherwise.
double StressKernel(int m, int i, int j, double r, double theta) {
  if (m < 1 || m > 2 || i < 1 || i > 2 || j < 1 || j > 2) BadIndex("StressKernel");
  const CurrentMaterial& cm = currentMaterial;
  const Trig t = TrigOf(theta);
  const double invr = 1.0 / r;
  if (cm.isotropic) {
    // sigma(2,1) = sigma(1,2) in both closed forms.
    const bool diag1 = i == 1 && j == 1;
    // With both flags false, (1, 2) and (2, 1) fall through to the same shear form.
    const bool diag2 = i == 2 && j == 2;
    if (cm.incompressible) {
      const double ipr = kInvPi * invr;
      if (m == 1) return diag1 ? inc::S111(t, ipr) : diag2 ? inc::S122(t, ipr) : inc::S112(t, ipr);
      return diag1 ? inc::S211(t, ipr) : diag2 ? inc::S222(t, ipr) : inc::S212(t, ipr);
    }
    const double S1 = cm.stressCoef;
    const double S2 = cm.stressCoef2;
    if (m == 1) {
      return diag1 ? comp::S111(S1, S2, t, invr)
             : diag2 ? comp::S122(S1, S2, t, invr)
                     : comp::S112(S1, S2, t, invr);
    }
    return diag1 ? comp::S211(S1, S2, t, invr)
           : diag2 ? comp::S222(S1, S2, t, invr)
                   : comp::S212(S1, S2, t, invr);
  }
  // The sums give dU and Pi, and RegimeStress joins the two with the coefficients, so both must be
  // filled before it runs.
  RegimeSums q;
  RegimeQuadrature<kNeedDispD1 | kNeedMean>(cm, t.c, t.s, q);
  const RegimeCoefs rc = LoadRegimeCoefs(cm);
  double dU[2][2][2];
  RegimeDispGrad(cm, rc, q, t, invr, dU);
  double Pi[2];
  MeanStresses(rc.muD2, q, t, invr, Pi);
  double S[2][2][2];
  RegimeStress(rc, Pi, dU, S);
  // (2, 1) has its own entry here and is not replaced by (1, 2).
  return S[m - 1][i - 1][j - 1];
}

}  // namespace bemhom
