// Loading of the current material for one body: regime classification of the
// incremental equations by the roots of their characteristic equation, the kernel
// coefficients, and the characteristic function P with its first two derivatives.
// Called by the system construction and the internal-field stage before any kernel.
#include "material/current_material.hpp"

#include <cmath>

#include "common/console.hpp"
#include "common/fatal.hpp"

namespace bemhom {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kLn2 = 0.6931471805599453;
constexpr const char* kUndefined = "Regime non definito: k o mu*/mu non sono numeri finiti";

// Steps shared by both set-ups: load k, mu, mu*, classify, set the flags and the
// regime and isotropic coefficients.
void LoadBody(const BodyConstants& c, bool print) {
  CurrentMaterial& m = currentMaterial;
  m.k = c.stressRatio;
  m.mu = c.mu;
  m.muStar = c.muStar;
  m.xi = m.muStar / m.mu;
  m.p = 0.0;

  ClassifyRegime(print);

  m.isotropic = m.k == 0.0 && m.p == 0.0 && c.mu == c.muStar;
  m.incompressible = c.poisson == 0.5;

  // Regime coefficients of the prestressed incompressible material.
  m.dispCoef = 1.0 / ((m.k + 1.0) * (2.0 * m.mu * kPi));
  m.dispCoef2 = m.dispCoef / kPi;
  m.logCosIntegral = -(kPi * 0.5) * kLn2;

  // Plane-strain point-force solution of a compressible isotropic body.
  if (m.isotropic && !m.incompressible) {
    const double nu = c.poisson;
    const double G = c.shear;
    m.dispCoef = 1.0 / ((1.0 - nu) * 8.0 * G * kPi);
    m.dispCoef2 = 3.0 - 4.0 * nu;
    m.stressCoef = 1.0 / ((1.0 - nu) * 4.0 * kPi);
    m.stressCoef2 = 1.0 - 2.0 * nu;
  }

  // Coefficients of ln r in U11 and U22 of the regime.
  const double r1 = m.root1;
  const double r2 = m.root2;
  if (m.complexRoots) {
    const double halfSin = std::sin(m.rootAngle / 2.0);
    m.logCoef2 = 2.0 * std::sqrt(r1) * halfSin;
    m.logCoef1 = -2.0 * r1 * std::sqrt(r1) * halfSin;
  } else {
    m.logCoef2 = std::sqrt(r1) + std::sqrt(r2);
    m.logCoef1 = -(r1 * std::sqrt(r2) + r2 * std::sqrt(r1));
  }
}

}  // namespace

void ClassifyRegime(bool print) {
  CurrentMaterial& m = currentMaterial;
  const double k = m.k;
  const double xi = m.xi;
  const double D = k * k - 4.0 * xi + 4.0 * xi * xi;

  if (std::fabs(k) > 1.0) StopRun("Regime Parabolico P: la soluzione non converge");
  if (std::fabs(k) == 1.0) {
    if (std::fabs(xi - 0.5) < 1e-7) StopRun("Frontiera EI/EC/H/P: la soluzione non converge");
    if (xi > 0.5) StopRun("Frontiera EI/P: la soluzione non converge");
    StopRun("Frontiera H/P: la soluzione non converge");
  }
  // A NaN k or xi (a record with mu = 0) fits no regime.
  if (!(std::fabs(k) < 1.0)) StopRun(kUndefined);

  if (D == 0.0) {
    if (!(xi > 0.5)) StopRun("Frontiera EC/H: la soluzione non converge");
    // complexRoots keeps its previous value: on this frontier both forms of P agree.
    m.root1 = (2.0 * xi - 1.0) / (1.0 + k);
    m.root2 = m.root1;
    m.rootAngle = kPi;
    if (print) Say("Frontiera EI/EC");
    return;
  }
  if (D < 0.0) {
    m.root1 = std::sqrt((1.0 - k) / (1.0 + k));
    m.root2 = m.root1;
    double imag = std::sqrt(-D);
    double real = 1.0 - 2.0 * xi;
    m.rootAngle = PolarAngle(imag, real);
    m.complexRoots = true;
    if (print) Say("Regime Ellittico Complesso EC");
    return;
  }
  if (D > 0.0) {
    const double s = std::sqrt(D);
    if ((1.0 - 2.0 * xi) - s > 0.0 && (1.0 - 2.0 * xi) + s > 0.0)
      StopRun("Regime Iperbolico H: la soluzione non converge");
    m.root1 = (2.0 * xi - 1.0 + s) / (1.0 + k);
    m.root2 = (2.0 * xi - 1.0 - s) / (1.0 + k);
    m.rootAngle = kPi;
    m.complexRoots = false;
    if (print) Say("Regime Ellittico Immaginario EI");
    return;
  }
  // D is NaN (xi undefined, e.g. mu = 0): no regime can be assigned.
  StopRun(kUndefined);
}

void SetUpMaterial(const BodyConstants& body) { LoadBody(body, true); }

void SetUpMaterialInternal(const BodyConstants& body) {
  LoadBody(body, false);
  CurrentMaterial& m = currentMaterial;

  // Incremental tensor: sigma(i,j) = sum over k, l of Cijkl v(l),k.
  ClearIncrementalTensor();
  auto& C = m.incTensor;
  C[0][0][0][0] = m.mu * (m.xi - m.k) - m.p;  // C1111
  C[1][1][1][1] = m.mu * (m.xi + m.k) - m.p;  // C2222
  C[0][0][1][1] = -m.muStar;                  // C1122
  C[1][1][0][0] = -m.muStar;                  // C2211
  C[0][1][0][1] = m.mu * (1.0 + m.k);         // C1212
  C[1][0][1][0] = m.mu * (1.0 - m.k);         // C2121
  C[0][1][1][0] = m.mu - m.p;                 // C1221
  C[1][0][0][1] = m.mu - m.p;                 // C2112

  if (m.incompressible) {
    const double k = m.k;
    const double xi = m.xi;
    m.pressCoef1 = k * (2.0 * m.mu * m.mu) * (k + 1.0);
    m.pressCoef2 = (k / 2.0 + (xi - xi * xi) - k * xi - k * k / 2.0) * (4.0 * m.mu * m.mu);
  } else {
    const double nu = body.poisson;
    const double G = body.shear;
    m.dispCoef = 1.0 / ((1.0 - nu) * 8.0 * G * kPi);
    m.dispCoef2 = 3.0 - 4.0 * nu;
    m.stressCoef = 1.0 / ((1.0 - nu) * 4.0 * kPi);
    m.stressCoef2 = 1.0 - 2.0 * nu;
  }

  m.isotropic = body.stressRatio == 0.0 && body.mu == body.muStar;
  m.incompressible = body.poisson == 0.5;
}

void ClearIncrementalTensor() {
  for (auto& a : currentMaterial.incTensor)
    for (auto& b : a)
      for (auto& c : b)
        for (auto& d : c) d = 0.0;
}

double CharPoly(double theta) {
  const CurrentMaterial& m = currentMaterial;
  const double c = std::cos(theta);
  const double s = std::sin(theta);
  const double c2 = c * c;
  const double s2 = s * s;
  const double r1 = m.root1;
  const double r2 = m.root2;
  if (!m.complexRoots) return (c2 + r1 * s2) * (c2 + r2 * s2);
  return c2 * c2 - 2.0 * r1 * std::cos(m.rootAngle) * c2 * s2 + r1 * r1 * s2 * s2;
}

double CharPolyD1(double theta) {
  const CurrentMaterial& m = currentMaterial;
  const double sin2 = std::sin(2.0 * theta);
  const double cos2 = std::cos(2.0 * theta);
  const double r1 = m.root1;
  const double r2 = m.root2;
  if (!m.complexRoots) return -sin2 * (1.0 - r1 * r2 + cos2 * (1.0 - r1) * (1.0 - r2));
  return -sin2 * (1.0 - r1 * r1 + cos2 * (1.0 + r1 * r1 + 2.0 * r1 * std::cos(m.rootAngle)));
}

double CharPolyD2(double theta) {
  const CurrentMaterial& m = currentMaterial;
  const double cos2 = std::cos(2.0 * theta);
  const double cos4 = std::cos(4.0 * theta);
  const double r1 = m.root1;
  const double r2 = m.root2;
  if (!m.complexRoots) return 2.0 * ((r1 * r2 - 1.0) * cos2 - (1.0 - r1) * (1.0 - r2) * cos4);
  return 2.0 * ((r1 * r1 - 1.0) * cos2 -
                (1.0 + r1 * r1 + 2.0 * r1 * std::cos(m.rootAngle)) * cos4);
}

}  // namespace bemhom
