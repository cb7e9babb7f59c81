// Displacement kernels U(j,m) of the fundamental solution and their first derivatives
// U(j,m),k, one member per call. Called by the element integration, the internal
// fields and the stress kernels; the shared-point forms give the same values in bulk.
#include <cmath>

#include "material/kernel_formulas.hpp"

namespace bemhom {

using namespace kernel_detail;

namespace {


// U(1,1),1 and U(2,2),2 by their own branch rule (closed forms for isotropic bodies,
// regime form otherwise).
double DispGrad11_1(const CurrentMaterial& cm, const Trig& t, double invr) {
  if (cm.isotropic) {
    if (cm.incompressible) return inc::U11_1(cm.dispCoef, t, invr);
    return comp::U11_1(cm.dispCoef, cm.dispCoef2, t, invr);
  }
  RegimeSums q;
  RegimeQuadrature<kNeedDispD1>(cm, t.c, t.s, q);
  return reg::U11_1(LoadRegimeCoefs(cm), q, t, invr);
}

double DispGrad22_2(const CurrentMaterial& cm, const Trig& t, double invr) {
  if (cm.isotropic) {
    if (cm.incompressible) return inc::U22_2(cm.dispCoef, t, invr);
    return comp::U22_2(cm.dispCoef, cm.dispCoef2, t, invr);
  }
  RegimeSums q;
  RegimeQuadrature<kNeedDispD1>(cm, t.c, t.s, q);
  return reg::U22_2(LoadRegimeCoefs(cm), q, t, invr);
}

}  // namespace

double DispKernel(int j, int m, double r, double theta) {
  const CurrentMaterial& cm = currentMaterial;
  const bool u11 = j == 1 && m == 1;
  const bool u22 = j == 2 && m == 2;
  const bool u12 = (j == 1 && m == 2) || (j == 2 && m == 1);
  if (!u11 && !u22 && !u12) BadIndex("DispKernel");
  const Trig t = TrigOf(theta);
  const double D1 = cm.dispCoef;
  const double D2 = cm.dispCoef2;
  if (cm.isotropic) {
    if (u12) return cm.incompressible ? inc::U12(D1, t) : comp::U12(D1, t);
    const double lnr = std::log(r);
    if (cm.incompressible) return u11 ? inc::U11(D1, t, lnr) : inc::U22(D1, t, lnr);
    return u11 ? comp::U11(D1, D2, t, lnr) : comp::U22(D1, D2, t, lnr);
  }
  RegimeSums q;
  RegimeQuadrature<kNeedDisp>(cm, t.c, t.s, q);
  const RegimeCoefs rc = LoadRegimeCoefs(cm);
  if (u12) return reg::U12(rc, q);
  const double lnr = std::log(r);
  return u11 ? reg::U11(rc, q, lnr) : reg::U22(rc, q, lnr);
}

double DispGradKernel(int i, int j, int k, double r, double theta) {
  const CurrentMaterial& cm = currentMaterial;
  if (i < 1 || i > 2 || j < 1 || j > 2 || k < 1 || k > 2) BadIndex("DispGradKernel");
  const Trig t = TrigOf(theta);
  const double invr = 1.0 / r;
  const double D1 = cm.dispCoef;
  const double D2 = cm.dispCoef2;

  if (i != j) {
    // U(1,2),k: the rule follows incompressibility alone; the incompressible rows are
    // the vanishing divergence of the states of force 1 and 2.
    if (k == 2) return cm.incompressible ? -DispGrad11_1(cm, t, invr) : comp::U12_2(D1, t, invr);
    return cm.incompressible ? -DispGrad22_2(cm, t, invr) : comp::U12_1(D1, t, invr);
  }
  if (cm.isotropic) {
    if (cm.incompressible) {
      if (i == 1) return k == 1 ? inc::U11_1(D1, t, invr) : inc::U11_2(D1, t, invr);
      return k == 1 ? inc::U22_1(D1, t, invr) : inc::U22_2(D1, t, invr);
    }
    if (i == 1) return k == 1 ? comp::U11_1(D1, D2, t, invr) : comp::U11_2(D1, D2, t, invr);
    return k == 1 ? comp::U22_1(D1, D2, t, invr) : comp::U22_2(D1, D2, t, invr);
  }
  RegimeSums q;
  RegimeQuadrature<kNeedDispD1>(cm, t.c, t.s, q);
  const RegimeCoefs rc = LoadRegimeCoefs(cm);
  if (i == 1) return k == 1 ? reg::U11_1(rc, q, t, invr) : reg::U11_2(rc, q, t, invr);
  return k == 1 ? reg::U22_1(rc, q, t, invr) : reg::U22_2(rc, q, t, invr);
}

}  // namespace bemhom
