// Closed forms of the kernels (compressible and incompressible isotropic bodies): known
// values, derivatives against central differences, equilibrium, the point-force
// solution of plane strain, and the force balance of the stress kernels on a circle.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/fatal.hpp"
#include "common/gauss_legendre.hpp"
#include "material/kernel_checks.hpp"
#include "material/kernels.hpp"
#include "material/material_fixture.hpp"

namespace bemhom {
namespace {

using namespace testing;

constexpr double kPi = 3.141592653589793;

// Field points (r, theta) off the axes and on them, with angles outside [0, 2 pi).
const double kPoints[][2] = {{1.0, 0.0},  {0.5, 0.7},  {2.0, 2.0},   {1.3, kPi / 2},
                             {0.8, kPi},  {3.0, 4.1},  {0.25, 5.5},  {1.7, -0.9},
                             {1.1, 8.0},  {0.6, 2.3}};

TEST(ClosedFormKernels, KnownValues) {
  // Incompressible, mu = 1: D1 = 1/(2 pi).
  LoadMaterial(Incompressible(1.0));
  EXPECT_NEAR(DispKernel(1, 1, 1.0, 0.0), (std::log(2.0) + 0.5) / (4 * kPi), 1e-16);
  EXPECT_NEAR(DispKernel(2, 2, 1.0, 0.0), (std::log(2.0) - 0.5) / (4 * kPi), 1e-16);
  EXPECT_NEAR(StressKernel(1, 1, 1, 1.0, 0.0), -1.0 / kPi, 1e-16);
  EXPECT_EQ(MeanStressKernel(1, 1.0, 0.0), -1.0 / (2 * kPi));
  // Compressible, G = 1, nu = 0.3: D1 = 1/(5.6 pi), D2 = 1.8, S1 = 1/(2.8 pi), S2 = 0.4.
  LoadMaterial(Compressible(0.3, 1.0));
  const double D1 = 1.0 / (5.6 * kPi);
  EXPECT_NEAR(DispKernel(1, 1, 2.0, kPi / 3), D1 * (0.25 - 1.8 * std::log(2.0)), 1e-16);
  EXPECT_NEAR(DispKernel(1, 2, 2.0, kPi / 3), D1 * std::sqrt(3.0) / 4, 1e-16);
  EXPECT_NEAR(DispKernel(2, 1, 7.0, kPi / 3), D1 * std::sqrt(3.0) / 4, 1e-16);
  EXPECT_NEAR(DispGradKernel(1, 1, 1, 2.0, kPi / 3), -(3.0 / 40.0) * D1, 1e-16);
  EXPECT_NEAR(StressKernel(1, 1, 1, 1.0, 0.0), -6.0 / (7 * kPi), 1e-15);
  EXPECT_NEAR(StressGradKernel(1, 1, 1, 1, 1.0, 0.0), 6.0 / (7 * kPi), 1e-15);
  EXPECT_EQ(MeanStressKernel(1, 1.0, 0.0), -1.0 / (2 * kPi));
}

// Every derivative member against a central difference of its parent.
void CheckDerivatives(bool withHessian) {
  for (const auto& rel : DerivativeRelations(withHessian)) {
    for (const auto& p : kPoints) {
      const double r = p[0], theta = p[1];
      const double h = 1e-3 * r;
      const double fd = Derivative(rel.parent, rel.q, r, theta, h);
      const double value = rel.member(r, theta);
      EXPECT_NEAR(value, fd, 1e-9 / (r * r)) << rel.name << " at r " << r << " theta " << theta;
    }
  }
}

TEST(ClosedFormKernels, CompressibleDerivativesMatchCentralDifferences) {
  LoadMaterial(Compressible(0.3, 1.0));
  CheckDerivatives(false);
  LoadMaterial(Compressible(0.1, 2.5));
  CheckDerivatives(false);
}

TEST(ClosedFormKernels, IncompressibleDerivativesMatchCentralDifferences) {
  LoadMaterial(Incompressible(1.0));
  CheckDerivatives(true);
  LoadMaterial(Incompressible(0.4));
  CheckDerivatives(true);
}

// sigma(1,j),1 + sigma(2,j),2 = 0 for each force and j.
void CheckEquilibrium(double tol) {
  for (const auto& p : kPoints)
    for (int m = 1; m <= 2; ++m)
      for (int j = 1; j <= 2; ++j) {
        const double r = p[0], t = p[1];
        const double a = StressGradKernel(m, 1, j, 1, r, t);
        const double b = StressGradKernel(m, 2, j, 2, r, t);
        EXPECT_NEAR(a + b, 0.0, tol * (std::fabs(a) + std::fabs(b) + 1e-300))
            << "m " << m << " j " << j << " r " << r << " theta " << t;
      }
}

TEST(ClosedFormKernels, StressesAreInEquilibrium) {
  LoadMaterial(Compressible(0.3, 1.0));
  CheckEquilibrium(1e-14);
  LoadMaterial(Compressible(0.45, 3.0));
  CheckEquilibrium(1e-14);
  LoadMaterial(Incompressible(1.0));
  CheckEquilibrium(1e-14);
}

TEST(ClosedFormKernels, IncompressibleStateIsDivergenceFreeWithMeanStressAndHessian) {
  LoadMaterial(Incompressible(2.0));
  const double D1 = currentMaterial.dispCoef;
  for (const auto& p : kPoints) {
    const double r = p[0], t = p[1];
    for (int m = 1; m <= 2; ++m) {
      const double sum = StressKernel(m, 1, 1, r, t) + StressKernel(m, 2, 2, r, t);
      EXPECT_NEAR(sum, 2 * MeanStressKernel(m, r, t), 1e-15 / r);
      EXPECT_NEAR(PressKernel(m, r, t), MeanStressKernel(m, r, t), 1e-15 / r);
      // div v(m) = U(1,m),1 + U(2,m),2 = 0.
      EXPECT_NEAR(DispGradKernel(1, m, 1, r, t) + DispGradKernel(2, m, 2, r, t), 0.0, 1e-15 / r);
    }
    // U(1,1),11 + U(1,1),22 = -D1 cos(2 theta) / r^2.
    EXPECT_NEAR(DispHessKernel(1, r, t) + DispHessKernel(4, r, t), -D1 * std::cos(2 * t) / (r * r),
                1e-15 / (r * r));
  }
}

// Plane-strain point-force solution written from elasticity: the displacement of a unit
// force in direction m, u_i = [-(3 - 4 nu) ln r delta_im + x_i x_m / r^2] / (8 pi G (1 - nu)),
// and Hooke's law sigma_ij = lambda delta_ij u_k,k + G (u_i,j + u_j,i).
TEST(ClosedFormKernels, CompressibleKernelsAreThePlaneStrainPointForceSolution) {
  for (const double nu : {0.0, 0.3, 0.49}) {
    const double G = 1.7;
    const double lambda = 2 * G * nu / (1 - 2 * nu);
    LoadMaterial(Compressible(nu, G));
    auto kelvin = [&](int i, int m, double x1, double x2) {
      const double r2 = x1 * x1 + x2 * x2;
      const double x[2] = {x1, x2};
      return (-(3 - 4 * nu) * 0.5 * std::log(r2) * (i == m) + x[i - 1] * x[m - 1] / r2) /
             (8 * kPi * G * (1 - nu));
    };
    for (const auto& p : kPoints) {
      const double r = p[0], t = p[1];
      const double x1 = r * std::cos(t), x2 = r * std::sin(t);
      for (int i = 1; i <= 2; ++i)
        for (int m = 1; m <= 2; ++m)
          EXPECT_NEAR(DispKernel(i, m, r, t), kelvin(i, m, x1, x2), 1e-15);
      // Gradient of the Kelvin displacement by differences, then Hooke's law.
      const double h = 1e-3 * r;
      auto d = [&](int i, int m, int j) {  // u_i,j of force m, fourth-order difference
        const double e1 = j == 1 ? h : 0.0, e2 = j == 2 ? h : 0.0;
        return (8 * (kelvin(i, m, x1 + e1, x2 + e2) - kelvin(i, m, x1 - e1, x2 - e2)) -
                (kelvin(i, m, x1 + 2 * e1, x2 + 2 * e2) - kelvin(i, m, x1 - 2 * e1, x2 - 2 * e2))) /
               (12 * h);
      };
      for (int m = 1; m <= 2; ++m) {
        double grad[2][2];  // grad[i][j] = u_i,j
        for (int i = 1; i <= 2; ++i) {
          grad[i - 1][0] = d(i, m, 1);
          grad[i - 1][1] = d(i, m, 2);
        }
        const double div = grad[0][0] + grad[1][1];
        for (int i = 1; i <= 2; ++i)
          for (int j = 1; j <= 2; ++j) {
            const double hooke =
                lambda * div * (i == j) + G * (grad[i - 1][j - 1] + grad[j - 1][i - 1]);
            EXPECT_NEAR(StressKernel(m, i, j, r, t), hooke, 1e-8 / r)
                << "nu " << nu << " m " << m << " i " << i << " j " << j;
          }
      }
    }
  }
}

// The incompressible state: divergence-free displacement, deviatoric stress from the
// displacement gradient (sigma11 - sigma22 = 2 mu (u1,1 - u2,2), sigma12 = mu (u1,2 + u2,1)).
TEST(ClosedFormKernels, IncompressibleStressesFollowFromTheDisplacements) {
  const double mu = 1.3;
  LoadMaterial(Incompressible(mu));
  for (const auto& p : kPoints) {
    const double r = p[0], t = p[1];
    for (int m = 1; m <= 2; ++m) {
      const double u11 = DispGradKernel(1, m, 1, r, t), u12 = DispGradKernel(1, m, 2, r, t);
      const double u21 = DispGradKernel(2, m, 1, r, t), u22 = DispGradKernel(2, m, 2, r, t);
      const double s11 = StressKernel(m, 1, 1, r, t), s22 = StressKernel(m, 2, 2, r, t);
      EXPECT_NEAR(s11 - s22, 2 * mu * (u11 - u22), 1e-14 / r);
      EXPECT_NEAR(StressKernel(m, 1, 2, r, t), mu * (u12 + u21), 1e-14 / r);
      EXPECT_NEAR(StressKernel(m, 2, 1, r, t), mu * (u12 + u21), 1e-14 / r);
    }
  }
}

// The traction of the state of force m on a circle around the source, with the normal
// pointing away from the source, integrates to minus the unit force.
TEST(ClosedFormKernels, TractionOnACircleBalancesTheUnitForce) {
  BuildGaussRules();
  for (const Material& mat : {Compressible(0.3, 1.0), Compressible(0.0, 4.0), Incompressible(2.0)}) {
    LoadMaterial(mat);
    for (const double R : {0.3, 1.0, 5.0}) {
      for (int m = 1; m <= 2; ++m)
        for (int j = 1; j <= 2; ++j) {
          const double sum = CircleTractionResultant(m, j, R, 8);
          EXPECT_NEAR(sum, m == j ? -1.0 : 0.0, 1e-13) << "R " << R << " m " << m << " j " << j;
        }
    }
  }
}

TEST(ClosedFormKernels, PeriodicAndOfDefiniteParityInTheta) {
  for (const Material& mat : {Compressible(0.3, 1.0), Incompressible(1.0)}) {
    LoadMaterial(mat);
    for (const auto& member : AllMembers())
      for (const auto& p : kPoints) {
        const double r = p[0], t = p[1];
        const double v = member.f(r, t);
        const double tol = 1e-13 * (1 + std::fabs(v));
        EXPECT_NEAR(member.f(r, t + 2 * kPi), v, tol) << member.name;
        EXPECT_NEAR(member.f(r, t + kPi), member.parity * v, tol) << member.name;
      }
  }
}

TEST(ClosedFormKernels, CrossDerivativesFollowIncompressibilityAlone) {
  // A compressible body uses the compressible closed form of U(1,2),k; an incompressible
  // one the vanishing divergence of each state.
  LoadMaterial(Compressible(0.3, 1.0));
  const double D1 = currentMaterial.dispCoef;
  const double r = 1.4, t = 0.6, c = std::cos(t), s = std::sin(t);
  EXPECT_NEAR(DispGradKernel(1, 2, 2, r, t), D1 * c * (c * c - s * s) / r, 1e-16);
  EXPECT_NEAR(DispGradKernel(1, 2, 1, r, t), D1 * s * (s * s - c * c) / r, 1e-16);
  LoadMaterial(Incompressible(1.0));
  EXPECT_EQ(DispGradKernel(1, 2, 2, r, t), -DispGradKernel(1, 1, 1, r, t));
  EXPECT_EQ(DispGradKernel(2, 1, 1, r, t), -DispGradKernel(2, 2, 2, r, t));
}

TEST(ClosedFormKernels, BadIndicesStopTheRun) {
  LoadMaterial(Compressible());
  EXPECT_THROW(DispKernel(0, 1, 1.0, 0.0), FatalError);
  EXPECT_THROW(DispGradKernel(1, 3, 1, 1.0, 0.0), FatalError);
  EXPECT_THROW(StressKernel(3, 1, 1, 1.0, 0.0), FatalError);
  EXPECT_THROW(StressGradKernel(1, 1, 1, 0, 1.0, 0.0), FatalError);
  EXPECT_THROW(DispHessKernel(6, 1.0, 0.0), FatalError);
  EXPECT_THROW(PressGradKernel(1, 3, 1.0, 0.0), FatalError);
}

}  // namespace
}  // namespace bemhom
