#include "model/corner_exponent.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace bemhom {

namespace {

using Complex = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;

double ShearModulus(const CornerMaterial& m) { return m.young / (2.0 * (1.0 + m.poisson)); }
double Kappa(const CornerMaterial& m) { return 3.0 - 4.0 * m.poisson; }  // plane strain

// The four terms of one wedge at theta as rows of coefficients of {a, b, c, d}: the Airy
// angular function F and its derivative F' (the traction on a ray is
// sigma_tt = lambda (lambda + 1) F and sigma_rt = -lambda F', both over r^(lambda-1)),
// and 2 mu u_r, 2 mu u_theta over r^lambda.
struct TermRows {
  std::array<Complex, 4> F, dF, Ur, Ut;
};

TermRows Terms(const CornerMaterial& m, Complex lambda, double theta) {
  const Complex p = lambda + 1.0, q = lambda - 1.0;
  const Complex cp = std::cos(p * theta), sp = std::sin(p * theta);
  const Complex cq = std::cos(q * theta), sq = std::sin(q * theta);
  const double k = Kappa(m);
  TermRows t;
  t.F = {cp, sp, cq, sq};
  t.dF = {-p * sp, p * cp, -q * sq, q * cq};
  t.Ur = {-p * cp, -p * sp, (k - lambda) * cq, (k - lambda) * sq};
  t.Ut = {p * sp, -p * cp, (k + lambda) * sq, -(k + lambda) * cq};
  return t;
}

Complex Dot(const std::array<Complex, 4>& row, const std::array<Complex, 4>& c) {
  return row[0] * c[0] + row[1] * c[1] + row[2] * c[2] + row[3] * c[3];
}

// Determinant by Gaussian elimination with partial pivoting.
Complex Determinant(std::vector<std::vector<Complex>> a) {
  const std::size_t n = a.size();
  Complex det = 1.0;
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t pivot = k;
    for (std::size_t i = k + 1; i < n; ++i)
      if (std::abs(a[i][k]) > std::abs(a[pivot][k])) pivot = i;
    if (a[pivot][k] == 0.0) return 0.0;
    if (pivot != k) {
      std::swap(a[pivot], a[k]);
      det = -det;
    }
    det *= a[k][k];
    for (std::size_t i = k + 1; i < n; ++i) {
      const Complex f = a[i][k] / a[k][k];
      for (std::size_t j = k; j < n; ++j) a[i][j] -= f * a[k][j];
    }
  }
  return det;
}

double RealDeterminant(const CornerMaterial& held, const CornerMaterial& free, HeldFace how, double lambda) {
  return CornerDeterminant(held, free, how, lambda).real();
}

}  // namespace

WedgeField WedgeFieldAt(const CornerMaterial& m, Complex lambda, const std::array<Complex, 4>& coefficients,
                        double theta) {
  const TermRows t = Terms(m, lambda, theta);
  const Complex p = lambda + 1.0, q = lambda - 1.0;
  // F'' term by term: -(lambda+1)^2 for the first pair, -(lambda-1)^2 for the second.
  const std::array<Complex, 4> d2F = {-p * p * t.F[0], -p * p * t.F[1], -q * q * t.F[2], -q * q * t.F[3]};
  const Complex F = Dot(t.F, coefficients);
  WedgeField w;
  w.stt = lambda * p * F;
  w.srt = -lambda * Dot(t.dF, coefficients);
  w.srr = Dot(d2F, coefficients) + p * F;
  const double twoMu = 2.0 * ShearModulus(m);
  w.ur = Dot(t.Ur, coefficients) / twoMu;
  w.ut = Dot(t.Ut, coefficients) / twoMu;
  return w;
}

Complex CornerDeterminant(const CornerMaterial& held, const CornerMaterial& free, HeldFace how, Complex lambda) {
  // Unknowns: the held wedge's {a, b, c, d} in columns 0..3, the free wedge's in 4..7.
  std::vector<std::vector<Complex>> a(8, std::vector<Complex>(8, 0.0));
  auto put = [&](int row, int column0, const std::array<Complex, 4>& values, Complex factor) {
    for (int j = 0; j < 4; ++j) a[row][column0 + j] += factor * values[j];
  };
  const TermRows heldFace = Terms(held, lambda, kPi / 2);
  const TermRows freeFace = Terms(free, lambda, -kPi / 2);
  const TermRows heldInterface = Terms(held, lambda, 0.0);
  const TermRows freeInterface = Terms(free, lambda, 0.0);
  // Held face: one displacement component and the other traction component vanish (the
  // prescribed value belongs to the regular part of the field). On a ray the normal
  // displacement is u_theta and the tangential one u_r.
  if (how == HeldFace::kNormalDisplacement) {
    put(0, 0, heldFace.Ut, 1.0);
    put(1, 0, heldFace.dF, 1.0);
  } else {
    put(0, 0, heldFace.Ur, 1.0);
    put(1, 0, heldFace.F, 1.0);
  }
  // Free face: no traction.
  put(2, 4, freeFace.F, 1.0);
  put(3, 4, freeFace.dF, 1.0);
  // Interface: tractions and displacements continuous (the displacement rows in units of
  // 2 mu of the held wedge).
  const double ratio = ShearModulus(held) / ShearModulus(free);
  put(4, 0, heldInterface.F, 1.0);
  put(4, 4, freeInterface.F, -1.0);
  put(5, 0, heldInterface.dF, 1.0);
  put(5, 4, freeInterface.dF, -1.0);
  put(6, 0, heldInterface.Ur, 1.0);
  put(6, 4, freeInterface.Ur, -ratio);
  put(7, 0, heldInterface.Ut, 1.0);
  put(7, 4, freeInterface.Ut, -ratio);
  return Determinant(std::move(a));
}

double CornerExponent(const CornerMaterial& held, const CornerMaterial& free, HeldFace how) {
  // Scan (0, 1) for the first change of sign of the (real) determinant: geometrically
  // near 0, where strong stiffness contrasts put the root, then in even steps.
  std::vector<double> grid;
  for (double x = 1e-12; x < 0.01; x *= 1.25) grid.push_back(x);
  for (int k = 1; k < 1000; ++k) grid.push_back(0.001 * k);
  grid.push_back(1.0 - 1e-9);
  double x0 = grid[0];
  double f0 = RealDeterminant(held, free, how, x0);
  for (std::size_t k = 1; k < grid.size(); ++k) {
    const double x1 = grid[k];
    const double f1 = RealDeterminant(held, free, how, x1);
    if (f0 == 0.0) return x0;
    if ((f0 < 0.0) != (f1 < 0.0)) {
      // Bisection to the resolution of double precision.
      double lo = x0, hi = x1, flo = f0;
      for (int it = 0; it < 200 && hi - lo > 4e-16 * hi; ++it) {
        const double mid = 0.5 * (lo + hi);
        const double fm = RealDeterminant(held, free, how, mid);
        if (fm == 0.0) return mid;
        if ((fm < 0.0) == (flo < 0.0)) {
          lo = mid;
          flo = fm;
        } else {
          hi = mid;
        }
      }
      return 0.5 * (lo + hi);
    }
    x0 = x1;
    f0 = f1;
  }
  return 1.0;
}

double SingularExponent(const CornerMaterial& held, const CornerMaterial& free) {
  return std::min(CornerExponent(held, free, HeldFace::kNormalDisplacement),
                  CornerExponent(held, free, HeldFace::kTangentialDisplacement));
}

}  // namespace bemhom
