// Regime form of the kernels (prestressed incompressible material, angular integrals by
// 12-point rules): agreement with the closed forms for an isotropic material forced
// through the regime form, derivatives against central differences, incompressibility,
// equilibrium, periodicity and parity.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <utility>
#include <string>

#include "common/gauss_legendre.hpp"
#include "material/kernel_checks.hpp"
#include "material/kernels.hpp"
#include "material/material_fixture.hpp"

namespace bemhom {
namespace {

using namespace testing;

constexpr double kPi = 3.141592653589793;

const double kPoints[][2] = {{1.0, 0.0}, {0.5, 0.7}, {2.0, 2.0},  {1.3, kPi / 2}, {0.8, 3.3},
                             {3.0, 4.1}, {0.6, 5.5}, {1.7, -0.9}, {1.1, 8.0}};

// Regimes with their classification: EI, EC, the EI/EC frontier off isotropy.
const Material kRegimes[] = {Regime(0.3, 1.5), Regime(-0.3, 1.4), Regime(0.5, 0.6),
                             Regime(0.0, 0.5, 2.0), Regime(0.6, 0.9), Regime(0.2, 1.0, 0.7)};

std::string Describe(const Material& m) {
  return "k " + std::to_string(m.k) + " xi " + std::to_string(m.muStar / m.mu);
}

// The isotropic incompressible material through the regime form.
void LoadForcedIsotropic(double mu) {
  LoadMaterial(Incompressible(mu));
  currentMaterial.isotropic = false;
}

TEST(RegimeKernels, ForcedIsotropicDisplacementsMatchTheIncompressibleClosedForm) {
  // mu = 1: D1 = 1/(2 pi), values of order 0.1; the regime differs by less than 4e-8.
  for (const auto& p : {std::array<double, 2>{1.0, 0.0}, {0.5, 0.7}, {2.0, 2.0}}) {
    for (const auto& [j, m] : {std::pair{1, 1}, {2, 2}, {1, 2}}) {
      LoadMaterial(Incompressible(1.0));
      const double closed = DispKernel(j, m, p[0], p[1]);
      currentMaterial.isotropic = false;
      EXPECT_NEAR(DispKernel(j, m, p[0], p[1]), closed, 4e-8) << j << m;
    }
  }
}

TEST(RegimeKernels, ForcedIsotropicMaterialReproducesEveryClosedForm) {
  // To the accuracy of the 12-point rules: a few 1e-7 of the scale of each member
  // (D1 = 1/(2 pi mu) for the displacement family, 1/pi for the stresses) per power of 1/r.
  for (const double mu : {1.0, 2.0}) {
    for (const auto& member : AllMembers()) {
      for (const auto& p : kPoints) {
        const double r = p[0], t = p[1];
        LoadMaterial(Incompressible(mu));
        const double closed = member.f(r, t);
        currentMaterial.isotropic = false;
        const double regime = member.f(r, t);
        const double scale = member.displacementFamily ? 1.0 / (2 * kPi * mu) : 1.0 / kPi;
        const double tol = 3e-6 * scale / std::pow(r, member.order);
        EXPECT_NEAR(regime, closed, tol) << member.name << " mu " << mu << " r " << r << " theta " << t;
      }
    }
  }
}

TEST(RegimeKernels, ForcedIsotropicMeanStressHasNoQuadratureTerm) {
  LoadForcedIsotropic(1.0);
  EXPECT_EQ(MeanStressKernel(1, 1.0, 0.0), -1.0 / (2 * kPi));
  for (const auto& p : kPoints) {
    const double r = p[0], t = p[1];
    EXPECT_NEAR(MeanStressKernel(2, r, t), -std::sin(t) / (2 * kPi * r), 1e-16 / r);
    EXPECT_NEAR(MeanStressGradKernel(1, 1, r, t), std::cos(2 * t) / (2 * kPi * r * r), 1e-16 / (r * r));
  }
}

// Tolerance of the relations that hold only to the accuracy of the angular rules, as a
// fraction of the scale 0.5 / r^order of the members. The rules resolve P well when both
// roots are of order 1; root2 = 0.085 (k = 0.5, xi = 2) gives P a narrow dip.
double QuadratureTolerance(const Material& mat) {
  return mat.k == 0.5 && mat.muStar == 2.0 * mat.mu ? 5e-2 : 2e-3;
}

const Material kAllRegimes[] = {Regime(0.3, 1.5),      Regime(-0.3, 1.4), Regime(0.5, 0.6),
                                Regime(0.0, 0.5, 2.0), Regime(0.6, 0.9),  Regime(0.2, 1.0, 0.7),
                                Regime(0.5, 2.0)};

TEST(RegimeKernels, DerivativeMembersMatchCentralDifferences) {
  for (const Material& mat : kAllRegimes) {
    SCOPED_TRACE(Describe(mat));
    LoadMaterial(mat);
    for (const auto& rel : DerivativeRelations(true)) {
      for (const auto& p : kPoints) {
        const double r = p[0], t = p[1];
        const double fd = Derivative(rel.parent, rel.q, r, t, 1e-3 * r);
        const double value = rel.member(r, t);
        // Exact relations: the quadrature nodes do not move with theta, so the members are
        // the derivatives of the discrete sums.
        const double scale = 0.5 / std::pow(r, rel.order);
        const double tol = rel.exactInRegime ? 2e-9 * scale : QuadratureTolerance(mat) * scale;
        EXPECT_NEAR(value, fd, tol) << rel.name << " r " << r << " theta " << t;
      }
    }
  }
}

// The sums of the regime form written out literally: the characteristic function from
// CharPoly at each shifted angle, the log-cosine rule on [0, pi/2] and the principal-value
// rule on [0, pi] with the value at the pole subtracted.
struct LiteralRegime {
  double k, xi, D1, D2, a1, a2, mu;

  static double Sq(double x) { return x * x; }
  double F(double p) const { return Sq(std::sin(p)) / CharPoly(p); }
  double G(double p) const { return Sq(std::cos(p)) / CharPoly(p); }
  double H(double p) const { return std::sin(2 * p) / (2 * CharPoly(p)); }
  double Q(double p) const { return 2 * (xi - 1) * std::cos(2 * p) - k; }
  double H1(double p) const { return Q(p) * Sq(std::sin(p)) * std::cos(p) / CharPoly(p); }
  double H2(double p) const { return Q(p) * std::sin(p) * Sq(std::cos(p)) / CharPoly(p); }

  template <class Fn>
  double LogCos(Fn f, int sigma, double theta) const {
    const double L = -kPi / 2 * std::log(2.0);
    const double pole = 2 * f(theta + kPi / 2);
    double sum = 0;
    for (int i = 0; i < kGaussGreenPoints; ++i) {
      const double a = kPi / 4 * (GaussGreenAbscissae[i] + 1);
      sum += GaussGreenWeights[i] * std::log(std::cos(a)) * (f(a + theta) + sigma * f(a - theta) - pole);
    }
    return L * pole + kPi / 4 * sum;
  }
  template <class Fn>
  double PrincipalValue(Fn f, double theta) const {
    double sum = 0;
    for (int i = 0; i < kGaussGreenPoints; ++i) {
      const double b = kPi / 2 * (GaussGreenAbscissae[i] + 1);
      sum += GaussGreenWeights[i] * (f(b + theta) - f(kPi / 2 + theta)) / std::cos(b);
    }
    return kPi / 2 * sum;
  }
};

TEST(RegimeKernels, DisplacementsAndMeanStressAreTheStatedAngularSums) {
  for (const Material& mat : kAllRegimes) {
    SCOPED_TRACE(Describe(mat));
    LoadMaterial(mat);
    const CurrentMaterial& m = currentMaterial;
    const LiteralRegime lit{m.k, m.xi, m.dispCoef, m.dispCoef2, m.dispCoef / m.logCoef1,
                            m.dispCoef / m.logCoef2, m.mu};
    auto F = [&](double p) { return lit.F(p); };
    auto G = [&](double p) { return lit.G(p); };
    auto H = [&](double p) { return lit.H(p); };
    auto H1 = [&](double p) { return lit.H1(p); };
    auto H2 = [&](double p) { return lit.H2(p); };
    for (const auto& p : kPoints) {
      const double r = p[0], t = p[1];
      const double U11 = lit.a1 * std::log(r) - lit.D2 * lit.LogCos(F, +1, t);
      const double U22 = -lit.a2 * std::log(r) - lit.D2 * lit.LogCos(G, +1, t);
      const double U12 = lit.D2 * lit.LogCos(H, -1, t);
      const double Pi1 = -std::cos(t) / (2 * kPi * r) + lit.mu * lit.D2 / r * lit.PrincipalValue(H1, t);
      const double Pi2 = -std::sin(t) / (2 * kPi * r) - lit.mu * lit.D2 / r * lit.PrincipalValue(H2, t);
      EXPECT_NEAR(DispKernel(1, 1, r, t), U11, 1e-13);
      EXPECT_NEAR(DispKernel(2, 2, r, t), U22, 1e-13);
      EXPECT_NEAR(DispKernel(1, 2, r, t), U12, 1e-13);
      EXPECT_NEAR(MeanStressKernel(1, r, t), Pi1, 1e-13 / r);
      EXPECT_NEAR(MeanStressKernel(2, r, t), Pi2, 1e-13 / r);
    }
  }
}

TEST(RegimeKernels, StatesOfUnitForceAreDivergenceFree) {
  for (const Material& mat : kAllRegimes) {
    SCOPED_TRACE(Describe(mat));
    LoadMaterial(mat);
    const double D1 = currentMaterial.dispCoef;
    for (const auto& p : kPoints)
      for (int m = 1; m <= 2; ++m) {
        const double r = p[0], t = p[1];
        const double div = Derivative(Disp(1, m), 1, r, t, 1e-3 * r) + Derivative(Disp(2, m), 2, r, t, 1e-3 * r);
        EXPECT_NEAR(div, 0.0, QuadratureTolerance(mat) * D1 / r) << "m " << m << " r " << r << " theta " << t;
      }
  }
}

// sigma(i,j) = sum over k, l of Cijkl v(l),k up to the hydrostatic part, and
// sigma(1,1) = (C1111 - C1122) v(1),1 + pr with the pressure member, from central
// differences of the displacement members.
TEST(RegimeKernels, StressesFollowFromTheIncrementalTensor) {
  for (const Material& mat : kAllRegimes) {
    SCOPED_TRACE(Describe(mat));
    LoadMaterial(mat);
    const auto& C = currentMaterial.incTensor;
    const double tol = QuadratureTolerance(mat);
    for (const auto& p : kPoints)
      for (int m = 1; m <= 2; ++m) {
        const double r = p[0], t = p[1], h = 1e-3 * r;
        double g[2][2];  // g[l][k] = v(l),k of the state of force m
        for (int l = 1; l <= 2; ++l)
          for (int k = 1; k <= 2; ++k) g[l - 1][k - 1] = Derivative(Disp(l, m), k, r, t, h);
        auto sigma = [&](int i, int j) {
          double s = 0;
          for (int k = 0; k < 2; ++k)
            for (int l = 0; l < 2; ++l) s += C[i - 1][j - 1][k][l] * g[l][k];
          return s;
        };
        const double scale = 0.5 / r;
        EXPECT_NEAR(StressKernel(m, 1, 2, r, t), sigma(1, 2), tol * scale) << "m " << m;
        EXPECT_NEAR(StressKernel(m, 2, 1, r, t), sigma(2, 1), tol * scale) << "m " << m;
        EXPECT_NEAR(StressKernel(m, 1, 1, r, t) - StressKernel(m, 2, 2, r, t), sigma(1, 1) - sigma(2, 2),
                    tol * scale)
            << "m " << m;
        const double C1111 = C[0][0][0][0], C1122 = C[0][0][1][1];
        EXPECT_NEAR(StressKernel(m, 1, 1, r, t), (C1111 - C1122) * g[0][0] + PressKernel(m, r, t),
                    tol * scale)
            << "m " << m;
      }
  }
}

// sigma(1,j),1 + sigma(2,j),2 = 0 with the stress-gradient members. With xi = 1 the
// factor Q of the mean stress is the constant -k and the principal-value rule resolves
// it well (1e-5 to 1e-4); otherwise that 12-point rule limits the balance, at its worst
// angle, to about 1e-2 of the stress gradient for k = -0.3, xi = 1.4 and about a
// quarter for k = 0.5, xi = 2.
TEST(RegimeKernels, StressesAreInEquilibriumToTheAccuracyOfTheRules) {
  struct Case {
    Material mat;
    double tol;  // fraction of the larger of the two terms, at worst over the angles
  };
  const Case cases[] = {{Regime(0.2, 1.0), 1e-5},  {Regime(-0.4, 1.0, 2.0), 3e-4},
                        {Regime(-0.3, 1.4), 3e-2}, {Regime(0.3, 1.5), 5e-2},
                        {Regime(0.5, 0.6), 3e-2},  {Regime(0.5, 2.0), 0.4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Describe(c.mat));
    LoadMaterial(c.mat);
    for (const double r : {0.5, 1.0, 2.0})
      for (int m = 1; m <= 2; ++m)
        for (int j = 1; j <= 2; ++j) {
          double worst = 0.0, largest = 0.0;
          for (double t = 0.0; t < 2 * kPi; t += 0.05) {
            const double a = StressGradKernel(m, 1, j, 1, r, t);
            const double b = StressGradKernel(m, 2, j, 2, r, t);
            worst = std::max(worst, std::fabs(a + b));
            largest = std::max(largest, std::max(std::fabs(a), std::fabs(b)));
          }
          EXPECT_LE(worst, c.tol * largest) << "r " << r << " m " << m << " j " << j;
        }
  }
}

// The traction of the state of force m on a circle around the source, with the normal
// pointing away from the source, integrates to minus the unit force: the normalisation
// of the regime form (the factor 1/(1 + k) of its coefficients included).
TEST(RegimeKernels, TractionOnACircleBalancesTheUnitForce) {
  for (const Material& mat : kRegimes) {
    SCOPED_TRACE(Describe(mat));
    LoadMaterial(mat);
    const double R = 0.7;
    for (int m = 1; m <= 2; ++m)
      for (int j = 1; j <= 2; ++j) {
        const double sum = CircleTractionResultant(m, j, R, 16);
        EXPECT_NEAR(sum, m == j ? -1.0 : 0.0, 2e-6) << "m " << m << " j " << j;
      }
  }
}

TEST(RegimeKernels, PeriodicAndOfDefiniteParityInTheta) {
  for (const Material& mat : kRegimes) {
    SCOPED_TRACE(Describe(mat));
    LoadMaterial(mat);
    for (const auto& member : AllMembers())
      for (const auto& p : kPoints) {
        const double r = p[0], t = p[1];
        const double v = member.f(r, t);
        const double tol = 1e-12 / std::pow(r, member.order);
        EXPECT_NEAR(member.f(r, t + 2 * kPi), v, tol) << member.name;
        EXPECT_NEAR(member.f(r, t - 4 * kPi), v, tol) << member.name;
        EXPECT_NEAR(member.f(r, t + kPi), member.parity * v, tol) << member.name;
      }
  }
}

TEST(RegimeKernels, ComplexRootsKeptOnTheFrontierChangeNothing) {
  // Frontier EI/EC body after an EC body (complexRoots stays true) against the same
  // body loaded fresh (real roots).
  LoadMaterial(Regime(0.5, 0.6));
  StoreMaterial(Regime(0.6, 0.9));
  SetUpMaterialInternal(1);
  ASSERT_TRUE(currentMaterial.complexRoots);
  const CurrentMaterial kept = currentMaterial;
  LoadMaterial(Regime(0.6, 0.9));
  ASSERT_FALSE(currentMaterial.complexRoots);
  const CurrentMaterial fresh = currentMaterial;
  for (const auto& member : AllMembers())
    for (const auto& p : kPoints) {
      currentMaterial = fresh;
      const double a = member.f(p[0], p[1]);
      currentMaterial = kept;
      EXPECT_NEAR(member.f(p[0], p[1]), a, 1e-13 * (1 + std::fabs(a))) << member.name;
    }
}

}  // namespace
}  // namespace bemhom
