// Current material: regime classification with its roots, console lines and stops, the
// kernel coefficients of the two set-ups, the characteristic function and PolarAngle.
#include "material/current_material.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/fatal.hpp"
#include "material/material_fixture.hpp"

namespace bemhom {
namespace {

using testing::LoadMaterial;
using testing::Material;

constexpr double kPi = 3.141592653589793;

// root1, root2 and angle are compared with root1, root2 and rootAngle of the current material to
// 1e-14. The angle of the row k = 0.6, xi = 0.1 is the exception: that row gets a range check
// instead.
struct RegimeCase {
  double k, xi;
  std::string line;  // console text of the set-up
  bool complex;
  double root1, root2, angle;
};

TEST(ClassifyRegime, ConvergentRegimesGiveTheirRootsAndLine) {
  const double s825 = std::sqrt(8.25);
  // The roots come from t^2 (1 + k) + 2 (2 xi - 1) t + (1 - k), with D = 4 xi^2 - 4 xi + k^2
  // deciding the regime. For k = 0.5, xi = 2, D = 16 - 8 + 0.25 = 8.25 and the stored values are
  // (3 +- sqrt(8.25)) / 1.5. For xi = 0.6, D = -0.71: both values hold the modulus sqrt((1 - k) /
  // (1 + k)) = sqrt(1/3), and the angle is that of -0.2 + i sqrt(0.71).
  const RegimeCase cases[] = {
      {0.0, 1.0, " Frontiera EI/EC\n", false, 1.0, 1.0, kPi},
      {0.6, 0.9, " Frontiera EI/EC\n", false, 0.5, 0.5, kPi},
      {0.5, 2.0, " Regime Ellittico Immaginario EI\n", false, (3.0 + s825) / 1.5,
       (3.0 - s825) / 1.5, kPi},
      {0.5, 0.6, " Regime Ellittico Complesso EC\n", true, std::sqrt(1.0 / 3.0),
       std::sqrt(1.0 / 3.0), std::atan2(std::sqrt(0.71), -0.2)},
      {0.0, 0.5, " Regime Ellittico Complesso EC\n", true, 1.0, 1.0, kPi / 2.0},
      // D is about -2.8e-17 in 64-bit arithmetic: EC, not the frontier.
      {0.6, 0.1, " Regime Ellittico Complesso EC\n", true, 0.5, 0.5, 0.0},
  };
  for (const RegimeCase& c : cases) {
    SCOPED_TRACE("k " + std::to_string(c.k) + " xi " + std::to_string(c.xi));
    // mu is 1, so the third entry, muStar, is xi itself.
    const std::string out = LoadMaterial({c.k, 1.0, c.xi, 0.5, 1.0}, /*internal=*/false);
    EXPECT_EQ(out, c.line);
    const CurrentMaterial& m = currentMaterial;
    EXPECT_EQ(m.complexRoots, c.complex);
    EXPECT_NEAR(m.root1, c.root1, 1e-14);
    EXPECT_NEAR(m.root2, c.root2, 1e-14);
    if (c.k != 0.6 || c.xi != 0.1) {
      EXPECT_NEAR(m.rootAngle, c.angle, 1e-14);
    } else {
      // The angle of a vanishing imaginary part: just above 0.
      EXPECT_GT(m.rootAngle, 0.0);
      // A D of order 1e-17 leaves an imaginary part of order 1e-9 to 1e-8 beside a real part of
      // 0.8, well inside this bound.
      EXPECT_LT(m.rootAngle, 1e-7);
    }
  }
}

TEST(ClassifyRegime, InternalSetUpPrintsNothing) {
  EXPECT_EQ(LoadMaterial({0.5, 1.0, 2.0, 0.5, 1.0}, /*internal=*/true), "");
  EXPECT_EQ(LoadMaterial(testing::Compressible(), /*internal=*/true), "");
}

TEST(ClassifyRegime, DivergentRegimesStopWithTheirMessage) {
  struct Stop {
    double k, xi;
    const char* message;
  };
  // Both signs of k are covered: |k| = 1 lies on a frontier and |k| > 1 is parabolic. On |k| = 1,
  // xi above 0.5 borders EI and xi below it borders H. The second row sits 5e-8 off xi = 0.5 and
  // must still count as the common corner, so the comparison there needs a tolerance.
  const Stop cases[] = {
      {0.5, 0.01, "Regime Iperbolico H: la soluzione non converge"},
      {1.0, 0.5 + 5e-8, "Frontiera EI/EC/H/P: la soluzione non converge"},
      {-1.0, 0.5, "Frontiera EI/EC/H/P: la soluzione non converge"},
      {1.0, 0.8, "Frontiera EI/P: la soluzione non converge"},
      {-1.0, 0.2, "Frontiera H/P: la soluzione non converge"},
      {1.2, 1.0, "Regime Parabolico P: la soluzione non converge"},
      {-3.0, 0.01, "Regime Parabolico P: la soluzione non converge"},
  };
  for (const Stop& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      LoadMaterial({c.k, 1.0, c.xi, 0.5, 1.0}, /*internal=*/false);
      // Without this line a set-up that returns normally would let the test pass.
      ADD_FAILURE() << "no stop for k " << c.k << " xi " << c.xi;
    } catch (const FatalError& e) {
      // STREQ compares the characters; EXPECT_EQ on two C strings would compare their addresses.
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

TEST(ClassifyRegime, FrontierEcHStopsWhenDIsExactlyZero) {
  // k = 0, xi = 0: D = 0 exactly and xi <= 0.5.
  currentMaterial = CurrentMaterial{};
  // k and xi are written straight into the record, so ClassifyRegime runs alone, without the rest
  // of the set-up.
  currentMaterial.k = 0.0;
  currentMaterial.xi = 0.0;
  try {
    ClassifyRegime(true);
    ADD_FAILURE() << "no stop";
  } catch (const FatalError& e) {
    EXPECT_STREQ(e.what(), "Frontiera EC/H: la soluzione non converge");
  }
  // The message is the same whether or not the line would be printed.
  EXPECT_THROW(ClassifyRegime(false), FatalError);
}

TEST(ClassifyRegime, UndefinedMaterialStopsInsteadOfPassing) {
  // mu = 0 makes xi infinite and D undefined; a NaN k fits no regime either.
  try {
    // xi = 1/0 is infinite, so D subtracts infinity from infinity and becomes NaN. Every ordering
    // comparison with NaN is false, so a chain of regime tests needs a final stop of its own to
    // catch it.
    LoadMaterial({0.0, 0.0, 1.0, 0.5, 1.0}, false);
    ADD_FAILURE() << "no stop";
  } catch (const FatalError& e) {
    EXPECT_NE(std::string(e.what()).find("Regime non definito"), std::string::npos);
  }
  EXPECT_THROW(LoadMaterial({std::nan(""), 1.0, 1.0, 0.5, 1.0}, false), FatalError);
}

TEST(ClassifyRegime, FrontierKeepsComplexRootsOfThePreviousBody) {
  LoadMaterial({0.5, 1.0, 0.6, 0.5, 1.0}, false);  // EC
  // Fatal on failure: without complex roots here, the flag check after the next set-up would show
  // nothing about what is carried over.
  ASSERT_TRUE(currentMaterial.complexRoots);
  // Next body on the EI/EC frontier, loaded without resetting the record.
  testing::StoreMaterial({0.6, 1.0, 0.9, 0.5, 1.0});
  ConsoleCaptureBegin();
  SetUpMaterial(1);
  EXPECT_EQ(ConsoleCaptureEnd(), " Frontiera EI/EC\n");
  // A copy, not a reference, because the record is changed and reset below while this state still
  // serves as the reference.
  const CurrentMaterial withComplex = currentMaterial;
  EXPECT_TRUE(withComplex.complexRoots);
  // The same frontier body with real roots gives the same P, P', P'' and log coefficients.
  for (double theta : {0.0, 0.3, 1.1, 2.5, 4.0, -0.7}) {
    // Restored for each angle, since the previous pass left complexRoots false. The two forms can
    // agree because the frontier body has modulus 0.5 and angle pi: the complex pair collapses
    // onto the double real root -0.5.
    currentMaterial = withComplex;
    const double P = CharPoly(theta), P1 = CharPolyD1(theta), P2 = CharPolyD2(theta);
    currentMaterial.complexRoots = false;
    EXPECT_NEAR(CharPoly(theta), P, 1e-15);
    EXPECT_NEAR(CharPolyD1(theta), P1, 1e-15);
    EXPECT_NEAR(CharPolyD2(theta), P2, 1e-15);
  }
  currentMaterial = CurrentMaterial{};
  testing::StoreMaterial({0.6, 1.0, 0.9, 0.5, 1.0});
  // Starting from a cleared record, the same body ends with complexRoots false, yet its log
  // coefficients must match those found with the flag carried over.
  SetUpMaterialInternal(1);
  EXPECT_FALSE(currentMaterial.complexRoots);
  EXPECT_NEAR(currentMaterial.logCoef1, withComplex.logCoef1, 1e-15);
  EXPECT_NEAR(currentMaterial.logCoef2, withComplex.logCoef2, 1e-15);
}

TEST(SetUpMaterial, IsotropicBodiesGetTheirClosedFormCoefficients) {
  // Compressible, G = 2, nu = 0.25.
  LoadMaterial({0.0, 2.0, 2.0, 0.25, 2.0}, false);
  // A reference to the global record, so the checks after the second LoadMaterial below see the
  // new body through the same name.
  const CurrentMaterial& m = currentMaterial;
  EXPECT_TRUE(m.isotropic);
  EXPECT_FALSE(m.incompressible);
  EXPECT_NEAR(m.dispCoef, 1.0 / (8.0 * kPi * 2.0 * 0.75), 1e-16);
  // 3 - 4 nu = 2 for nu = 0.25; stressCoef2 below is 1 - 2 nu = 0.5.
  EXPECT_DOUBLE_EQ(m.dispCoef2, 2.0);
  EXPECT_NEAR(m.stressCoef, 1.0 / (4.0 * kPi * 0.75), 1e-16);
  EXPECT_DOUBLE_EQ(m.stressCoef2, 0.5);
  EXPECT_DOUBLE_EQ(m.logCoef1, -2.0);
  EXPECT_DOUBLE_EQ(m.logCoef2, 2.0);
  // The value equals the integral of ln(cos) from 0 to pi/2.
  EXPECT_NEAR(m.logCosIntegral, -kPi / 2.0 * std::log(2.0), 1e-15);
  // P = 1 for every angle.
  for (double theta : {0.0, 0.4, 1.3, 3.0, 5.9}) {
    // With k = 0 and xi = 1 the polynomial is c^4 + 2 c^2 s^2 + s^4 = (c^2 + s^2)^2, hence 1 with
    // zero derivatives.
    EXPECT_NEAR(CharPoly(theta), 1.0, 1e-15);
    EXPECT_NEAR(CharPolyD1(theta), 0.0, 1e-15);
    EXPECT_NEAR(CharPolyD2(theta), 0.0, 1e-15);
  }
  // Incompressible, mu = 3.
  LoadMaterial(testing::Incompressible(3.0), false);
  EXPECT_TRUE(m.isotropic);
  EXPECT_TRUE(m.incompressible);
  EXPECT_NEAR(m.dispCoef, 1.0 / (6.0 * kPi), 1e-16);
  EXPECT_NEAR(m.dispCoef2, 1.0 / (6.0 * kPi * kPi), 1e-17);
}

TEST(SetUpMaterialInternal, FillsTheIncrementalTensorAndPressureCoefficients) {
  const double k = 0.3, mu = 2.0, xi = 1.5;
  LoadMaterial({k, mu, xi * mu, 0.5, mu}, true);
  const CurrentMaterial& m = currentMaterial;
  const auto& C = m.incTensor;
  EXPECT_DOUBLE_EQ(C[0][0][0][0], mu * (xi - k));
  EXPECT_DOUBLE_EQ(C[1][1][1][1], mu * (xi + k));
  EXPECT_DOUBLE_EQ(C[0][0][1][1], -mu * xi);
  EXPECT_DOUBLE_EQ(C[1][1][0][0], -mu * xi);
  EXPECT_DOUBLE_EQ(C[0][1][0][1], mu * (1 + k));
  EXPECT_DOUBLE_EQ(C[1][0][1][0], mu * (1 - k));
  EXPECT_DOUBLE_EQ(C[0][1][1][0], mu);
  EXPECT_DOUBLE_EQ(C[1][0][0][1], mu);
  // Eight entries are checked above, so a count of eight nonzero ones proves that the other eight
  // of the sixteen are zero.
  int nonzero = 0;
  for (auto& a : C)
    for (auto& b : a)
      for (auto& c : b)
        for (double d : c) nonzero += d != 0.0;
  EXPECT_EQ(nonzero, 8);
  EXPECT_NEAR(m.pressCoef1, k * 2 * mu * mu * (k + 1), 1e-14);
  // For k = 0.3, xi = 1.5, mu = 2 the bracket is 0.15 + 1.5 - 2.25 - 0.45 - 0.045 = -1.095, giving
  // -17.52.
  EXPECT_NEAR(m.pressCoef2, (k / 2 + xi - xi * xi - k * xi - k * k / 2) * 4 * mu * mu, 1e-14);
  EXPECT_FALSE(m.isotropic);
  // Isotropic incompressible: both pressure coefficients vanish.
  LoadMaterial(testing::Incompressible(1.0), true);
  // k = 0 cancels the first coefficient, and xi - xi^2 = 0 at xi = 1 cancels the second, so exact
  // zeros are expected.
  EXPECT_EQ(m.pressCoef1, 0.0);
  EXPECT_EQ(m.pressCoef2, 0.0);
}

// Fourth-order central difference.
double Difference(double (*f)(double), double x) {
  const double h = 1e-3;
  // The weights cancel the h^3 terms: 8 (h^3 / 3) - (2h)^3 / 3 = 0, while the first-order terms
  // give 16h - 4h = 12h. The error left is of order h^4 = 1e-12, which the 1e-9 tolerances below
  // allow for.
  return (8 * (f(x + h) - f(x - h)) - (f(x + 2 * h) - f(x - 2 * h))) / (12 * h);
}

TEST(CharPoly, AgreesWithTheMaterialFormAndItsDerivatives) {
  // P = [(1 + k) c^4 + 2 (2 xi - 1) c^2 s^2 + (1 - k) s^4] / (1 + k) in every regime.
  const Material mats[] = {{0.5, 1.0, 2.0, 0.5, 1.0}, {0.5, 1.0, 0.6, 0.5, 1.0},
                           {-0.3, 1.0, 1.4, 0.5, 1.0}, {0.0, 1.0, 0.5, 0.5, 1.0},
                           {0.6, 1.0, 0.9, 0.5, 1.0}};
  for (const Material& mat : mats) {
    LoadMaterial(mat, false);
    const double k = mat.k, xi = mat.muStar / mat.mu;
    // The range runs below 0 and past 2 pi, so angles outside one period are tested too.
    for (double theta = -3.0; theta < 7.0; theta += 0.37) {
      const double c = std::cos(theta), s = std::sin(theta);
      const double expect =
          ((1 + k) * std::pow(c, 4) + 2 * (2 * xi - 1) * c * c * s * s + (1 - k) * std::pow(s, 4)) /
          (1 + k);
      EXPECT_NEAR(CharPoly(theta), expect, 1e-14) << theta;
      const double d1 = Difference(CharPoly, theta);
      // The second derivative is differenced from CharPolyD1, so this check relies on the first
      // derivative being right, which the first comparison below establishes separately.
      const double d2 = Difference(CharPolyD1, theta);
      EXPECT_NEAR(CharPolyD1(theta), d1, 1e-9) << theta;
      EXPECT_NEAR(CharPolyD2(theta), d2, 1e-9) << theta;
    }
  }
}

// The arguments are (y, x), as in atan2, but the result runs from 0 to 2 pi instead of -pi to pi:
// (-1, 1) gives 7 pi / 4, not -pi / 4. The origin gives 0.
TEST(PolarAngle, QuadrantsAndBoundaries) {
  EXPECT_EQ(PolarAngle(0.0, 0.0), 0.0);
  EXPECT_EQ(PolarAngle(0.0, 1.0), 0.0);
  EXPECT_DOUBLE_EQ(PolarAngle(1.0, 0.0), kPi / 2);
  EXPECT_DOUBLE_EQ(PolarAngle(0.0, -1.0), kPi);
  EXPECT_DOUBLE_EQ(PolarAngle(-1.0, 0.0), 3 * kPi / 2);
  EXPECT_DOUBLE_EQ(PolarAngle(-1.0, 1.0), 7 * kPi / 4);
  EXPECT_DOUBLE_EQ(PolarAngle(1.0, -1.0), 3 * kPi / 4);
  // A vanishing negative y rounds to 2 pi itself; every user treats angles modulo 2 pi.
  const double t = PolarAngle(-1e-300, 1.0);
  EXPECT_GE(t, 0.0);
  EXPECT_LE(t, 2 * kPi);
  // The sine accepts either end of the range: at 2 pi in double precision it is about -2.4e-16,
  // within the tolerance.
  EXPECT_NEAR(std::sin(t), 0.0, 1e-15);
}

}  // namespace
}  // namespace bemhom
