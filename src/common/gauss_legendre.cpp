// Gauss-Legendre abscissae and weights by Newton iteration on the Legendre polynomial,
// and the two module rules (12 points inside the kernels, 18 points along the boundary
// elements) that the driver builds once before the first cycle.
#include "common/gauss_legendre.hpp"

#include <cmath>

namespace bemhom {

void GaussLegendre(double a, double b, double* x, double* w, int n) {
  if (n <= 0) return;
  constexpr double kPi = 3.141592653589793;
  constexpr long double kTolerance = 3e-14L;
  const int m = (n + 1) / 2;
  const long double xm = 0.5L * (static_cast<long double>(b) + a);
  const long double xl = 0.5L * (static_cast<long double>(b) - a);
  for (int ii = 1; ii <= m; ++ii) {
    const double i = ii;
    // Guess for the ii-th root counted from +1 downwards.
    long double z = std::cos(kPi * (i - 0.25) / (n + 0.5));
    long double z1 = 0.0L;
    long double pp = 0.0L;
    do {
      // Three-term recurrence: p1 = P_n(z), p2 = P_(n-1)(z).
      long double p1 = 1.0L;
      long double p2 = 0.0L;
      for (int j = 1; j <= n; ++j) {
        const long double p3 = p2;
        p2 = p1;
        p1 = ((2.0L * j - 1.0L) * z * p2 - (j - 1.0L) * p3) / j;
      }
      pp = n * (z * p1 - p2) / (z * z - 1.0L);
      z1 = z;
      z = z1 - p1 / pp;
    } while (std::fabs(z - z1) > kTolerance);
    x[ii - 1] = static_cast<double>(xm - xl * z);
    x[n - ii] = static_cast<double>(xm + xl * z);
    const long double weight = 2.0L * xl / ((1.0L - z * z) * pp * pp);
    w[ii - 1] = static_cast<double>(weight);
    w[n - ii] = static_cast<double>(weight);
  }
}

void BuildGaussRules() {
  GaussLegendre(-1.0, 1.0, GaussGreenAbscissae.data(), GaussGreenWeights.data(),
                kGaussGreenPoints);
  GaussLegendre(-1.0, 1.0, GaussBemAbscissae.data(), GaussBemWeights.data(), kGaussBemPoints);
}

}  // namespace bemhom
