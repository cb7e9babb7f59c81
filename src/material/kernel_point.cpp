// Shared-point forms of the kernels: every member a caller needs at one field point,
// with cos, sin, ln r and 1/r computed once and, in the regime form, the characteristic
// function evaluated once per quadrature node for all members. Called by the element
// integration (displacements and stresses per Gauss point) and the internal fields.
#include <cmath>
#include <cstring>
#include <limits>

#include "material/kernel_formulas.hpp"

namespace bemhom {

using namespace kernel_detail;

namespace kernel_detail {

// The returned reference points at one function-local static table that is overwritten in place,
// so a reference kept from before a rebuild shows the new values afterwards.
const RegimeNodeTable& RegimeNodes() {
  static RegimeNodeTable table;
  static std::array<double, kGaussGreenPoints> builtX{};
  static std::array<double, kGaussGreenPoints> builtW{};
  static bool built = false;
  // A byte comparison with the saved copy of the rule detects a change of nodes or weights, so an
  // unchanged rule costs two compares and no cosines.
  if (built && std::memcmp(builtX.data(), GaussGreenAbscissae.data(), sizeof builtX) == 0 &&
      std::memcmp(builtW.data(), GaussGreenWeights.data(), sizeof builtW) == 0)
    return table;
  // All nodes are checked before the table is touched. The negated comparisons also reject NaN.
  // With x strictly inside (-1, 1) the logarithm of cos(a) stays finite, and x = 0 is refused
  // because it puts b at pi/2, where rho divides by cos(b) = 0.
  for (int i = 0; i < kGaussGreenPoints; ++i) {
    const double w = GaussGreenWeights[i];
    const double x = GaussGreenAbscissae[i];
    if (!(w > 0.0) || !(x > -1.0 && x < 1.0) || x == 0.0)
      StopRun("kernels: the 12-point Gauss Green rule has not been built");
  }
  for (int i = 0; i < kGaussGreenPoints; ++i) {
    const double x = GaussGreenAbscissae[i];
    const double w = GaussGreenWeights[i];
    // The interval (-1, 1) maps to (0, pi/2) for a and to (0, pi) for b: x = 0.5 gives a = 3 pi/8
    // and b = 3 pi/4.
    const double a = (kPi / 4.0) * (x + 1.0);
    const double b = (kPi / 2.0) * (x + 1.0);
    table.cosA[i] = std::cos(a);
    table.sinA[i] = std::sin(a);
    table.lamA[i] = (kPi / 4.0) * w * std::log(std::cos(a));
    table.cosB[i] = std::cos(b);
    table.sinB[i] = std::sin(b);
    table.rhoB[i] = (kPi / 2.0) * w / std::cos(b);
  }
  // The copies are what the next call compares against, so they must be saved together with the
  // table they produced.
  builtX = GaussGreenAbscissae;
  builtW = GaussGreenWeights;
  built = true;
  return table;
}

}  // namespace kernel_detail

// Needs r > 0, since both ln r and 1/r are singular at zero.
KernelPoint MakeKernelPoint(double r, double theta) {
  KernelPoint pt;
  pt.r = r;
  pt.theta = theta;
  pt.c = std::cos(theta);
  pt.s = std::sin(theta);
  pt.lnr = std::log(r);
  pt.invr = 1.0 / r;
  return pt;
}

// The cosine and sine come from the quotients, without a trigonometric call: (3, 4) gives r = 5, c
// = 0.6, s = 0.8. A zero vector makes 1/r infinite and c and s NaN.
KernelPoint MakeKernelPointFromVector(double dx, double dy) {
  KernelPoint pt;
  pt.r = std::sqrt(dx * dx + dy * dy);
  pt.theta = PolarAngle(dy, dx);
  pt.invr = 1.0 / pt.r;
  pt.c = dx * pt.invr;
  pt.s = dy * pt.invr;
  pt.lnr = std::log(pt.r);
  return pt;
}

KernelPoint MakeKernelPointNoAngle(double dx, double dy) {
  KernelPoint pt;
  pt.r = std::sqrt(dx * dx + dy * dy);
  // Arithmetic on this theta yields NaN; the Eval functions below read c, s, lnr and invr, not
  // theta.
  pt.theta = std::numeric_limits<double>::quiet_NaN();
  pt.invr = 1.0 / pt.r;
  pt.c = dx * pt.invr;
  pt.s = dy * pt.invr;
  pt.lnr = std::log(pt.r);
  return pt;
}

void EvalDisp(const KernelPoint& pt, DispSet& u) {
  const CurrentMaterial& cm = currentMaterial;
  const Trig t = MakeTrig(pt.c, pt.s);
  if (cm.isotropic) {
    ClosedDisp(cm, t, pt.lnr, u);
    return;
  }
  RegimeSums q;
  // Requests the undifferentiated sums alone, so the nodes skip P' and P''.
  RegimeQuadrature<kNeedDisp>(cm, t.c, t.s, q);
  RegimeDisp(LoadRegimeCoefs(cm), q, pt.lnr, u);
}

void EvalStress(const KernelPoint& pt, StressSet& s) {
  const CurrentMaterial& cm = currentMaterial;
  const Trig t = MakeTrig(pt.c, pt.s);
  if (cm.isotropic) {
    ClosedStress(cm, t, pt.invr, s.S);
    return;
  }
  RegimeSums q;
  // The stresses need first derivatives of the displacements and the mean stress, hence these two
  // flags; U itself is not required.
  RegimeQuadrature<kNeedDispD1 | kNeedMean>(cm, t.c, t.s, q);
  const RegimeCoefs rc = LoadRegimeCoefs(cm);
  double dU[2][2][2];
  RegimeDispGrad(cm, rc, q, t, pt.invr, dU);
  double Pi[2];
  MeanStresses(rc.muD2, q, t, pt.invr, Pi);
  RegimeStress(rc, Pi, dU, s.S);
}

void EvalDispStress(const KernelPoint& pt, DispSet& u, StressSet& s) {
  const CurrentMaterial& cm = currentMaterial;
  const Trig t = MakeTrig(pt.c, pt.s);
  if (cm.isotropic) {
    ClosedDisp(cm, t, pt.lnr, u);
    ClosedStress(cm, t, pt.invr, s.S);
    return;
  }
  RegimeSums q;
  // Joining the flags in one call lets displacements and stresses share each node evaluation,
  // which separate EvalDisp and EvalStress calls would repeat.
  RegimeQuadrature<kNeedDisp | kNeedDispD1 | kNeedMean>(cm, t.c, t.s, q);
  const RegimeCoefs rc = LoadRegimeCoefs(cm);
  RegimeDisp(rc, q, pt.lnr, u);
  double dU[2][2][2];
  RegimeDispGrad(cm, rc, q, t, pt.invr, dU);
  double Pi[2];
  MeanStresses(rc.muD2, q, t, pt.invr, Pi);
  RegimeStress(rc, Pi, dU, s.S);
}

void EvalInternal(const KernelPoint& pt, InternalKernelSet& k, bool withPressure) {
  const CurrentMaterial& cm = currentMaterial;
  const Trig t = MakeTrig(pt.c, pt.s);
  const double invr = pt.invr;
  const double ir2 = invr * invr;
  if (cm.isotropic) {
    ClosedDisp(cm, t, pt.lnr, k.U);
    ClosedDispGrad(cm, t, invr, k.dU);
    ClosedStress(cm, t, invr, k.S.S);
    ClosedStressGrad(cm, t, ir2, k.dS);
    if (withPressure) {
      IsoPress(t, invr, ir2, k.press, k.dpress);
      IsoHess(cm.dispCoef, t, ir2, k.hess);
    }
    return;
  }
  RegimeSums q;
  // The second derivatives and mean-stress gradients are requested even without pressure output,
  // because the stress gradients are built from them.
  RegimeQuadrature<kNeedDisp | kNeedDispD1 | kNeedDispD2 | kNeedMean | kNeedMeanD1>(cm, t.c, t.s, q);
  const RegimeCoefs rc = LoadRegimeCoefs(cm);
  RegimeDisp(rc, q, pt.lnr, k.U);
  RegimeDispGrad(cm, rc, q, t, invr, k.dU);
  double Pi[2];
  MeanStresses(rc.muD2, q, t, invr, Pi);
  // Reads k.dU, so RegimeDispGrad must have filled it first; RegimePress below depends on it too.
  RegimeStress(rc, Pi, k.dU, k.S.S);
  double dPi[2][2];
  MeanStressGrads(rc.muD2, q, t, ir2, dPi);
  double h[5];
  RegimeHess(rc, q, t, ir2, h);
  double press[2];
  double dpress[2][2];
  RegimePress(rc, Pi, dPi, k.dU, h, press, dpress);
  RegimeStressGrad(cm, h, dpress, k.dS);
  // The flag controls the copy, not the computation: press, dpress and h are already known here.
  // When it is false the caller's k.press, k.dpress and k.hess keep their earlier contents.
  if (withPressure) {
    for (int n = 0; n < 5; ++n) k.hess[n] = h[n];
    for (int m = 0; m < 2; ++m) {
      k.press[m] = press[m];
      for (int q2 = 0; q2 < 2; ++q2) k.dpress[m][q2] = dpress[m][q2];
    }
  }
}

}  // namespace bemhom
