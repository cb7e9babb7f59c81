#include "model/corner_exponent.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace bemhom {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr HeldFace kBothHolds[] = {HeldFace::kNormalDisplacement, HeldFace::kTangentialDisplacement};

// The exponents of the finite element reference cells (P1: E = 100 / 1 / 100, nu = 0.3;
// P2: E = 30 / 10 / 60, nu = 0.25 / 0.35 / 0.3). At (W, h1) layer 1's free right side
// meets layer 2's held one, at (0, h1 + h2) layer 3's free left side meets layer 2's held
// one. Both ways of holding the side give the same smallest exponent.
TEST(CornerExponent, ReferenceCells) {
  struct Case {
    const char* point;
    CornerMaterial held, free;
    double lambda, tolerance;
  };
  const Case cases[] = {
      {"P1 (W, h1)", {1.0, 0.3}, {100.0, 0.3}, 0.085195, 1e-6},
      {"P1 (0, h1 + h2)", {1.0, 0.3}, {100.0, 0.3}, 0.085195, 1e-6},
      {"P2 (W, h1)", {10.0, 0.35}, {30.0, 0.25}, 0.38895, 1e-5},
      {"P2 (0, h1 + h2)", {10.0, 0.35}, {60.0, 0.3}, 0.303955, 1e-6},
  };
  for (const Case& c : cases)
    for (HeldFace how : kBothHolds)
      EXPECT_NEAR(CornerExponent(c.held, c.free, how), c.lambda, c.tolerance) << c.point;
}

// One material: mirrored about the held face the corner is the tip of a straight crack
// in a homogeneous plane, where the displacement goes like r^(1/2).
TEST(CornerExponent, EqualMaterialsGiveTheCrackTip) {
  for (double nu : {0.0, 0.3, 0.45, 0.5})
    for (HeldFace how : kBothHolds) EXPECT_NEAR(CornerExponent({7.0, nu}, {7.0, nu}, how), 0.5, 1e-12) << nu;
}

// A free layer far softer than the held one sees it as rigid: a right-angled wedge
// clamped on one face and free on the other, whose exponents solve
// kappa sin^2(lambda alpha) = (1 + kappa)^2 / 4 - lambda^2 sin^2(alpha), alpha = pi/2.
// For nu = 0 that equation has no root below 1 (the corner is then not singular).
TEST(CornerExponent, SoftFreeLayerGivesTheClampedFreeWedge) {
  for (double nu : {0.0, 0.2, 0.3, 0.45, 0.5}) {
    const double kappa = 3.0 - 4.0 * nu;
    auto g = [&](double x) {
      const double s = std::sin(x * kPi / 2);
      return kappa * s * s - (1.0 + kappa) * (1.0 + kappa) / 4.0 + x * x;
    };
    double root = 1.0;
    for (int k = 1; k < 1000 && root == 1.0; ++k) {
      double lo = 0.001 * (k - 1) + 1e-9, hi = 0.001 * k;
      if ((g(lo) < 0.0) == (g(hi) < 0.0)) continue;
      const bool rising = g(lo) < 0.0;
      for (int it = 0; it < 100; ++it) ((g(0.5 * (lo + hi)) < 0.0) == rising ? lo : hi) = 0.5 * (lo + hi);
      root = 0.5 * (lo + hi);
    }
    if (nu == 0.0) {
      EXPECT_EQ(root, 1.0);
    }
    for (HeldFace how : kBothHolds) {
      EXPECT_NEAR(CornerExponent({1.0, 0.3}, {1e-12, nu}, how), root, 1e-9) << nu;
    }
  }
}

// Only the ratio of the moduli counts, and a stiffer free layer makes the corner more
// singular (towards a free rigid wedge that can slide along the held face, lambda -> 0).
TEST(CornerExponent, DependsOnTheModulusRatioAndFallsWithIt) {
  const double reference = CornerExponent({10.0, 0.35}, {30.0, 0.25}, HeldFace::kNormalDisplacement);
  for (double scale : {1e-6, 1e-3, 1e3, 1e6})
    EXPECT_NEAR(CornerExponent({10.0 * scale, 0.35}, {30.0 * scale, 0.25}, HeldFace::kNormalDisplacement),
                reference, 1e-12);
  double previous = 1.0;
  for (double ratio : {0.01, 0.1, 1.0, 10.0, 100.0, 1e4, 1e8}) {
    const double lambda = CornerExponent({1.0, 0.3}, {ratio, 0.3}, HeldFace::kNormalDisplacement);
    EXPECT_GT(lambda, 0.0) << ratio;
    EXPECT_LT(lambda, previous) << ratio;
    previous = lambda;
  }
}

// The Williams terms of one wedge: the displacements must give, through plane-strain
// Hooke's law, the stresses of the Airy function (strains by central differences).
TEST(CornerExponent, WedgeTermsSatisfyHookesLaw) {
  const CornerMaterial m{3.0, 0.28};
  const double mu = m.young / (2.0 * (1.0 + m.poisson));
  const double la = 2.0 * mu * m.poisson / (1.0 - 2.0 * m.poisson);
  const std::complex<double> lambda(0.37, 0.0);
  const std::array<std::complex<double>, 4> c = {0.3, -1.1, 0.7, 0.45};
  // u at (r, t): the field's displacement over r^lambda times r^lambda.
  auto u = [&](double r, double t, bool radial) {
    const WedgeField w = WedgeFieldAt(m, lambda, c, t);
    return ((radial ? w.ur : w.ut) * std::pow(r, lambda.real())).real();
  };
  const double r = 0.8, t = 0.6, d = 1e-5;
  const double err = (u(r + d, t, true) - u(r - d, t, true)) / (2 * d);
  const double ett = u(r, t, true) / r + (u(r, t + d, false) - u(r, t - d, false)) / (2 * d) / r;
  const double grt = (u(r, t + d, true) - u(r, t - d, true)) / (2 * d) / r +
                     (u(r + d, t, false) - u(r - d, t, false)) / (2 * d) - u(r, t, false) / r;
  const WedgeField w = WedgeFieldAt(m, lambda, c, t);
  const double scale = std::pow(r, lambda.real() - 1.0);
  EXPECT_NEAR(2 * mu * err + la * (err + ett), w.srr.real() * scale, 1e-6);
  EXPECT_NEAR(2 * mu * ett + la * (err + ett), w.stt.real() * scale, 1e-6);
  EXPECT_NEAR(mu * grt, w.srt.real() * scale, 1e-6);
}

}  // namespace
}  // namespace bemhom
