#include "model/corner_exponent.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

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

// The smallest root in (0, 1) of g by a scan and bisection, or 1 (for the closed forms
// below).
template <class G>
double FirstRoot(G g) {
  for (int k = 1; k < 1000; ++k) {
    double lo = 0.001 * (k - 1) + 1e-9, hi = 0.001 * k;
    if ((g(lo) < 0.0) == (g(hi) < 0.0)) continue;
    const bool rising = g(lo) < 0.0;
    for (int it = 0; it < 100; ++it) ((g(0.5 * (lo + hi)) < 0.0) == rising ? lo : hi) = 0.5 * (lo + hi);
    return 0.5 * (lo + hi);
  }
  return 1.0;
}

constexpr OuterFace kBothHeld[] = {OuterFace::kNormalDisplacement, OuterFace::kTangentialDisplacement};

// A crack in one material, as a single wedge from -pi to pi with free faces: its
// symmetric and antisymmetric modes share the exponent 1/2, a double root of the
// determinant that does not change its sign.
TEST(JunctionExponent, CrackTipIsFoundAsADoubleRoot) {
  for (double nu : {0.0, 0.3, 0.5}) {
    const std::vector<Wedge> crack = {{-kPi, kPi, {3.0, nu}}};
    EXPECT_NEAR(JunctionExponent(crack, OuterFace::kFree, OuterFace::kFree), 0.5, 1e-6) << nu;
  }
}

// A crack along the interface of two materials: its exponents are 1/2 +- i epsilon, with
// epsilon = ln((kappa1 / mu1 + 1 / mu2) / (kappa2 / mu2 + 1 / mu1)) / (2 pi), and no real
// one below 1; the field oscillates, and its real part 1/2 is the exponent that counts.
TEST(JunctionExponent, InterfaceCrackGivesTheRealPartOfItsComplexExponent) {
  const CornerMaterial pairs[][2] = {{{10.0, 0.3}, {1.0, 0.45}}, {{100.0, 0.2}, {1.0, 0.3}}, {{2.0, 0.0}, {7.0, 0.49}}};
  for (const auto& p : pairs) {
    const std::vector<Wedge> crack = {{-kPi, 0.0, p[1]}, {0.0, kPi, p[0]}};
    EXPECT_NEAR(JunctionExponent(crack, OuterFace::kFree, OuterFace::kFree), 0.5, 2e-4) << p[0].young;
  }
}

// The corner of a square inclusion: a quarter plane inside the three quarters of the
// matrix. A rigid inclusion clamps the matrix wedge of 3 pi / 2, an empty one leaves it
// free, and Williams' equations for that wedge (opening 2 alpha) give the exponents:
// kappa sin(2 lambda alpha) = +-lambda sin(2 alpha) clamped, sin(2 lambda alpha) =
// +-lambda sin(2 alpha) free (the re-entrant corner's 0.5445).
TEST(JunctionExponent, InclusionCornerTendsToTheClampedAndTheFreeWedge) {
  const double twoAlpha = 1.5 * kPi;
  for (double nu : {0.0, 0.3, 0.49}) {
    const double kappa = 3.0 - 4.0 * nu;
    auto lowest = [&](double k) {
      return std::min(FirstRoot([&](double x) { return k * std::sin(twoAlpha * x) - x * std::sin(twoAlpha); }),
                      FirstRoot([&](double x) { return k * std::sin(twoAlpha * x) + x * std::sin(twoAlpha); }));
    };
    const CornerMaterial matrix{1.0, nu};
    const std::vector<Wedge> rigid = {{0.0, kPi / 2, {1e12, 0.3}}, {kPi / 2, 2 * kPi, matrix}};
    const std::vector<Wedge> empty = {{0.0, kPi / 2, {1e-12, 0.3}}, {kPi / 2, 2 * kPi, matrix}};
    EXPECT_NEAR(JunctionExponent(rigid, OuterFace::kBonded, OuterFace::kBonded), lowest(kappa), 1e-8) << nu;
    EXPECT_NEAR(JunctionExponent(empty, OuterFace::kBonded, OuterFace::kBonded), lowest(1.0), 1e-8) << nu;
  }
}

// A straight interface through the point, and an interface that meets a held cell side
// (mirrored about the side by the way it is held, two half planes): no exponent below 1.
// Nor has a checkerboard of one material.
TEST(JunctionExponent, StraightInterfacesAndLayerEndsAreRegular) {
  const CornerMaterial pairs[][2] = {{{10.0, 0.3}, {1.0, 0.45}}, {{1e3, 0.1}, {1.0, 0.49}}, {{1.0, -0.5}, {50.0, 0.3}}};
  for (const auto& p : pairs) {
    const std::vector<Wedge> halves = {{0.3, 0.3 + kPi, p[0]}, {0.3 + kPi, 0.3 + 2 * kPi, p[1]}};
    EXPECT_EQ(JunctionExponent(halves, OuterFace::kBonded, OuterFace::kBonded), 1.0);
    const std::vector<Wedge> atSide = {{kPi / 2, kPi, p[0]}, {kPi, 1.5 * kPi, p[1]}};
    for (OuterFace how : kBothHeld) EXPECT_EQ(JunctionExponent(atSide, how, how), 1.0);
  }
  const CornerMaterial one{5.0, 0.3};
  const std::vector<Wedge> plain = {
      {0.0, kPi / 2, one}, {kPi / 2, kPi, one}, {kPi, 1.5 * kPi, one}, {1.5 * kPi, 2 * kPi, one}};
  EXPECT_EQ(JunctionExponent(plain, OuterFace::kBonded, OuterFace::kBonded), 1.0);
}

// The corner of a unilateral cell is a junction of two wedges with a free and a held
// face, wherever the angles start: the reference cell P1's exponent.
TEST(JunctionExponent, TurnedCornerKeepsTheReferenceExponent) {
  for (double turn : {0.0, 0.7, -2.0}) {
    const std::vector<Wedge> corner = {{turn - kPi / 2, turn, {100.0, 0.3}}, {turn, turn + kPi / 2, {1.0, 0.3}}};
    for (OuterFace how : kBothHeld)
      EXPECT_NEAR(JunctionExponent(corner, OuterFace::kFree, how), 0.085195, 1e-6) << turn;
  }
}

// A checkerboard point (four quarter planes of two materials in turn) is more singular
// the stronger the contrast, and only the ratio of the moduli counts.
TEST(JunctionExponent, CheckerboardPointFallsWithTheContrast) {
  auto board = [](double ratio, double scale) {
    const CornerMaterial a{ratio * scale, 0.3}, b{scale, 0.3};
    const std::vector<Wedge> w = {{0.0, kPi / 2, a}, {kPi / 2, kPi, b}, {kPi, 1.5 * kPi, a}, {1.5 * kPi, 2 * kPi, b}};
    return JunctionExponent(w, OuterFace::kBonded, OuterFace::kBonded);
  };
  double previous = 1.0;
  for (double ratio : {2.0, 10.0, 100.0, 1000.0}) {
    const double lambda = board(ratio, 1.0);
    EXPECT_LT(lambda, previous) << ratio;
    EXPECT_GT(lambda, 0.0) << ratio;
    EXPECT_NEAR(board(ratio, 1e-6), lambda, 1e-10) << ratio;
    EXPECT_NEAR(board(1.0 / ratio, 1.0), lambda, 1e-10) << ratio;  // the materials exchanged: the board turned
    previous = lambda;
  }
}

}  // namespace
}  // namespace bemhom
