// Gauss-Legendre rules: tabulated values, polynomial exactness, the symmetric stores and
// the degenerate counts.
#include "common/gauss_legendre.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace bemhom {
namespace {

// Exact integral of x^d over [a, b].
// The weight takes the derivative of P_n at the iterate before the last Newton update,
// which leaves a relative error of a few 1e-15 in the weights.
constexpr double kWeightTolerance = 1e-14;

double MonomialIntegral(int d, double a, double b) {
  return (std::pow(b, d + 1) - std::pow(a, d + 1)) / (d + 1);
}

TEST(GaussLegendre, SmallRulesMatchTheirClosedForms) {
  // n = 2: +-1/sqrt(3), weights 1; n = 3: 0, +-sqrt(3/5), weights 8/9, 5/9.
  double x[3], w[3];
  GaussLegendre(-1.0, 1.0, x, w, 2);
  EXPECT_NEAR(x[0], -1.0 / std::sqrt(3.0), 1e-15);
  EXPECT_NEAR(x[1], 1.0 / std::sqrt(3.0), 1e-15);
  EXPECT_NEAR(w[0], 1.0, 1e-15);
  EXPECT_NEAR(w[1], 1.0, 1e-15);
  GaussLegendre(-1.0, 1.0, x, w, 3);
  EXPECT_NEAR(x[0], -std::sqrt(0.6), 1e-15);
  EXPECT_NEAR(x[1], 0.0, 1e-16);
  EXPECT_NEAR(x[2], std::sqrt(0.6), 1e-15);
  EXPECT_NEAR(w[0], 5.0 / 9.0, kWeightTolerance);
  EXPECT_NEAR(w[1], 8.0 / 9.0, kWeightTolerance);
  EXPECT_NEAR(w[2], 5.0 / 9.0, kWeightTolerance);
}

TEST(GaussLegendre, OnePointRuleIsTheMidpoint) {
  double x[1] = {7.0}, w[1] = {7.0};
  GaussLegendre(2.0, 5.0, x, w, 1);
  EXPECT_DOUBLE_EQ(x[0], 3.5);
  EXPECT_DOUBLE_EQ(w[0], 3.0);
}

TEST(GaussLegendre, NonPositiveCountWritesNothing) {
  double x[2] = {11.0, 12.0}, w[2] = {13.0, 14.0};
  GaussLegendre(-1.0, 1.0, x, w, 0);
  GaussLegendre(-1.0, 1.0, x, w, -3);
  EXPECT_EQ(x[0], 11.0);
  EXPECT_EQ(x[1], 12.0);
  EXPECT_EQ(w[0], 13.0);
  EXPECT_EQ(w[1], 14.0);
}

TEST(GaussLegendre, ModuleRulesMatchTabulatedValues) {
  BuildGaussRules();
  // Positive abscissae and weights of the 12-point rule (Abramowitz & Stegun, table 25.4).
  const double x12[6] = {0.125233408511468915, 0.367831498998180194, 0.587317954286617447,
                         0.769902674194304687, 0.904117256370474857, 0.981560634246719251};
  const double w12[6] = {0.249147045813402785, 0.233492536538354809, 0.203167426723065922,
                         0.160078328543346226, 0.106939325995318431, 0.047175336386511827};
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(GaussGreenAbscissae[6 + i], x12[i], 1e-15) << i;
    EXPECT_NEAR(GaussGreenAbscissae[5 - i], -x12[i], 1e-15) << i;
    EXPECT_NEAR(GaussGreenWeights[6 + i], w12[i], kWeightTolerance) << i;
    EXPECT_NEAR(GaussGreenWeights[5 - i], w12[i], kWeightTolerance) << i;
  }
  // Extreme and central nodes of the 18-point rule.
  EXPECT_NEAR(GaussBemAbscissae[17], 0.991565168420930947, 1e-15);
  EXPECT_NEAR(GaussBemWeights[17], 0.021616013526483310, kWeightTolerance);
  EXPECT_NEAR(GaussBemAbscissae[9], 0.084775013041735301, 1e-15);
  EXPECT_NEAR(GaussBemWeights[9], 0.169142382963143592, kWeightTolerance);
}

TEST(GaussLegendre, RulesAreAscendingSymmetricAndExactToDegreeTwoNMinusOne) {
  struct Case {
    int n;
    double a, b;
  };
  for (const Case c : {Case{12, -1.0, 1.0}, Case{18, -1.0, 1.0}, Case{7, 0.0, 2.0},
                       Case{12, -0.5, 3.0}, Case{18, 1.0, 4.0}}) {
    std::vector<double> x(c.n), w(c.n);
    GaussLegendre(c.a, c.b, x.data(), w.data(), c.n);
    double wsum = 0.0;
    for (int i = 0; i < c.n; ++i) {
      wsum += w[i];
      if (i > 0) {
        EXPECT_LT(x[i - 1], x[i]) << c.n;
      }
      EXPECT_GT(x[i], c.a);
      EXPECT_LT(x[i], c.b);
      EXPECT_NEAR(x[i] + x[c.n - 1 - i], c.a + c.b, 1e-14);
      EXPECT_EQ(w[i], w[c.n - 1 - i]);
    }
    EXPECT_NEAR(wsum, c.b - c.a, 1e-13);
    for (int d = 0; d <= 2 * c.n - 1; ++d) {
      double sum = 0.0;
      for (int i = 0; i < c.n; ++i) sum += w[i] * std::pow(x[i], d);
      const double exact = MonomialIntegral(d, c.a, c.b);
      EXPECT_NEAR(sum, exact, 1e-13 * std::max(1.0, std::fabs(exact))) << "n " << c.n << " d " << d;
    }
    // Degree 2n is no longer exact: the rule really has n points.
    double sum = 0.0;
    for (int i = 0; i < c.n; ++i) sum += w[i] * std::pow(x[i], 2 * c.n);
    EXPECT_GT(std::fabs(sum - MonomialIntegral(2 * c.n, c.a, c.b)), 1e-12);
  }
}

TEST(GaussLegendre, OddRuleStoresTheMidpointOnce) {
  double x[5], w[5];
  GaussLegendre(1.0, 3.0, x, w, 5);
  EXPECT_NEAR(x[2], 2.0, 1e-15);
  EXPECT_NEAR(w[2], 128.0 / 225.0, kWeightTolerance);  // 2 x 64/225 on [-1, 1] scaled by 1
}

}  // namespace
}  // namespace bemhom
