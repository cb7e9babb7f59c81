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
template <class T>
struct TermRowsOf {
  std::array<T, 4> F, dF, Ur, Ut;
};
using TermRows = TermRowsOf<Complex>;

// For a real exponent every entry is real, and the scans for roots run in real
// arithmetic; the complex form serves the fields of a given term.
template <class T>
TermRowsOf<T> Terms(const CornerMaterial& m, T lambda, double theta) {
  const T p = lambda + 1.0, q = lambda - 1.0;
  const T cp = std::cos(p * theta), sp = std::sin(p * theta);
  const T cq = std::cos(q * theta), sq = std::sin(q * theta);
  const double k = Kappa(m);
  TermRowsOf<T> t;
  t.F = {cp, sp, cq, sq};
  t.dF = {-p * sp, p * cp, -q * sq, q * cq};
  t.Ur = {-p * cp, -p * sp, (k - lambda) * cq, (k - lambda) * sq};
  t.Ut = {p * sp, -p * cp, (k + lambda) * sq, -(k + lambda) * cq};
  return t;
}

Complex Dot(const std::array<Complex, 4>& row, const std::array<Complex, 4>& c) {
  return row[0] * c[0] + row[1] * c[1] + row[2] * c[2] + row[3] * c[3];
}

// Determinant of the n x n matrix a (row-major) by Gaussian elimination with partial
// pivoting.
template <class T>
T Determinant(std::vector<T> a, std::size_t n) {
  T det = 1.0;
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t pivot = k;
    for (std::size_t i = k + 1; i < n; ++i)
      if (std::abs(a[i * n + k]) > std::abs(a[pivot * n + k])) pivot = i;
    if (a[pivot * n + k] == 0.0) return 0.0;
    if (pivot != k) {
      for (std::size_t j = k; j < n; ++j) std::swap(a[pivot * n + j], a[k * n + j]);
      det = -det;
    }
    det *= a[k * n + k];
    for (std::size_t i = k + 1; i < n; ++i) {
      const T f = a[i * n + k] / a[k * n + k];
      if (f == 0.0) continue;
      for (std::size_t j = k; j < n; ++j) a[i * n + j] -= f * a[k * n + j];
    }
  }
  return det;
}

std::vector<Wedge> CornerWedges(const CornerMaterial& held, const CornerMaterial& free) {
  // The free wedge [-pi/2, 0] with its free face at -pi/2, bonded at 0 to the held wedge
  // [0, pi/2] with its held face at pi/2.
  return {{-kPi / 2, 0.0, free}, {0.0, kPi / 2, held}};
}

OuterFace HeldAs(HeldFace how) {
  return how == HeldFace::kNormalDisplacement ? OuterFace::kNormalDisplacement : OuterFace::kTangentialDisplacement;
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

namespace {

template <class T>
T JunctionDeterminantOf(const std::vector<Wedge>& wedges, OuterFace first, OuterFace last, T lambda) {
  const std::size_t n = wedges.size();
  if (n == 0) return 0.0;
  const bool closed = first == OuterFace::kBonded || last == OuterFace::kBonded;
  // Unknowns: the {a, b, c, d} of wedge w in columns 4w..4w+3.
  const std::size_t size = 4 * n;
  std::vector<T> a(size * size, T(0.0));
  std::size_t row = 0;
  auto put = [&](std::size_t w, const std::array<T, 4>& values, double factor) {
    for (std::size_t j = 0; j < 4; ++j) a[row * size + 4 * w + j] += factor * values[j];
  };
  // Bonded faces: tractions and displacements continuous (the displacement rows in units
  // of 2 mu of the first wedge, so that the determinant does not depend on the units of
  // the moduli).
  const double mu0 = ShearModulus(wedges.front().material);
  auto bond = [&](std::size_t w, std::size_t v) {
    const TermRowsOf<T> here = Terms(wedges[w].material, lambda, wedges[w].to);
    const TermRowsOf<T> there = Terms(wedges[v].material, lambda, wedges[v].from);
    const double rw = mu0 / ShearModulus(wedges[w].material), rv = mu0 / ShearModulus(wedges[v].material);
    put(w, here.F, 1.0), put(v, there.F, -1.0), ++row;
    put(w, here.dF, 1.0), put(v, there.dF, -1.0), ++row;
    put(w, here.Ur, rw), put(v, there.Ur, -rv), ++row;
    put(w, here.Ut, rw), put(v, there.Ut, -rv), ++row;
  };
  for (std::size_t w = 0; w + 1 < n; ++w) bond(w, w + 1);
  if (closed) {
    bond(n - 1, 0);
  } else {
    // An outer face: free of traction, or one displacement component and the other
    // traction component zero (the prescribed value belongs to the regular part of the
    // field). On a ray the normal displacement is u_theta and the tangential one u_r.
    auto face = [&](std::size_t w, double theta, OuterFace how) {
      const TermRowsOf<T> t = Terms(wedges[w].material, lambda, theta);
      switch (how) {
        case OuterFace::kFree: put(w, t.F, 1.0), ++row, put(w, t.dF, 1.0), ++row; break;
        case OuterFace::kNormalDisplacement: put(w, t.Ut, 1.0), ++row, put(w, t.dF, 1.0), ++row; break;
        case OuterFace::kTangentialDisplacement: put(w, t.Ur, 1.0), ++row, put(w, t.F, 1.0), ++row; break;
        case OuterFace::kClamped: put(w, t.Ur, 1.0), ++row, put(w, t.Ut, 1.0), ++row; break;
        case OuterFace::kBonded: break;  // not reached: handled above
      }
    };
    face(0, wedges.front().from, first);
    face(n - 1, wedges.back().to, last);
  }
  return Determinant(std::move(a), size);
}

}  // namespace

Complex JunctionDeterminant(const std::vector<Wedge>& wedges, OuterFace first, OuterFace last, Complex lambda) {
  return JunctionDeterminantOf(wedges, first, last, lambda);
}

Complex CornerDeterminant(const CornerMaterial& held, const CornerMaterial& free, HeldFace how, Complex lambda) {
  return JunctionDeterminantOf(CornerWedges(held, free), OuterFace::kFree, HeldAs(how), lambda);
}

namespace {

// The smallest root in (0, 1) of the real function f, or 1 when there is none: the first
// change of sign on a scan (geometrically near 0, where strong stiffness contrasts put
// the root, then in even steps), refined by bisection; or, before it, a local minimum of
// |f| that falls to nothing against its neighbours (a double root, which does not
// change the sign).
template <class F>
double SmallestRoot(F f, double step) {
  std::vector<double> grid;
  for (double x = 1e-12; x < 0.01; x *= 1.25) grid.push_back(x);
  for (double x = 0.01; x < 1.0 - 0.5 * step; x += step) grid.push_back(x);
  grid.push_back(1.0 - 1e-9);
  std::vector<double> v(grid.size());
  for (std::size_t k = 0; k < grid.size(); ++k) v[k] = f(grid[k]);
  for (std::size_t k = 0; k < grid.size(); ++k) {
    if (v[k] == 0.0) return grid[k];
    if (k + 1 < grid.size() && (v[k] < 0.0) != (v[k + 1] < 0.0)) {
      // Bisection to the resolution of double precision.
      double lo = grid[k], hi = grid[k + 1], flo = v[k];
      for (int it = 0; it < 200 && hi - lo > 4e-16 * hi; ++it) {
        const double mid = 0.5 * (lo + hi);
        const double fm = f(mid);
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
    if (k > 0 && k + 1 < grid.size() && std::fabs(v[k]) < std::fabs(v[k - 1]) &&
        std::fabs(v[k]) < std::fabs(v[k + 1])) {
      // Golden-section search for the minimum of |f| between the neighbours.
      constexpr double kGolden = 0.6180339887498949;
      double lo = grid[k - 1], hi = grid[k + 1];
      double x1 = hi - kGolden * (hi - lo), x2 = lo + kGolden * (hi - lo);
      double f1 = std::fabs(f(x1)), f2 = std::fabs(f(x2));
      for (int it = 0; it < 200 && hi - lo > 4e-16 * hi; ++it) {
        if (f1 == 0.0) return x1;
        if (f2 == 0.0) return x2;
        if (f1 < f2) {
          hi = x2, x2 = x1, f2 = f1;
          x1 = hi - kGolden * (hi - lo), f1 = std::fabs(f(x1));
        } else {
          lo = x1, x1 = x2, f1 = f2;
          x2 = lo + kGolden * (hi - lo), f2 = std::fabs(f(x2));
        }
      }
      constexpr double kDoubleRoot = 1e-6;  // of the larger neighbour
      if (std::min(f1, f2) <= kDoubleRoot * std::max(std::fabs(v[k - 1]), std::fabs(v[k + 1])))
        return f1 < f2 ? x1 : x2;
    }
  }
  return 1.0;
}

}  // namespace

double CornerExponent(const CornerMaterial& held, const CornerMaterial& free, HeldFace how) {
  const std::vector<Wedge> wedges = CornerWedges(held, free);
  return SmallestRoot([&](double x) { return JunctionDeterminantOf(wedges, OuterFace::kFree, HeldAs(how), x); },
                      0.001);
}

namespace {

// The number of zeros of f inside the rectangle [a, b] x [c, d] of the complex plane: the
// winding of f along its boundary (the argument principle), sampled with steps that
// keep the change of log f small. -1 when f vanishes on the boundary or the phase cannot
// be followed.
template <class F>
int ZerosInside(F f, double a, double b, double c, double d) {
  const Complex corners[5] = {{a, c}, {b, c}, {b, d}, {a, d}, {a, c}};
  double turned = 0.0;
  Complex previous = f(corners[0]);
  if (previous == 0.0) return -1;
  for (int e = 0; e < 4; ++e) {
    const Complex z0 = corners[e], z1 = corners[e + 1];
    double t = 0.0, dt = 1.0 / 16;
    while (t < 1.0) {
      const double next = std::min(1.0, t + dt);
      const Complex value = f(z0 + next * (z1 - z0));
      if (value == 0.0) return -1;
      // The change of log f over the step, phase and modulus: both small, so that no
      // turn of the phase near a zero close to the boundary slips between two samples.
      const Complex ratio = value / previous;
      const double step = std::arg(ratio);
      if (std::fabs(step) > kPi / 6 || std::fabs(std::log(std::abs(ratio))) > 0.7) {
        dt *= 0.5;
        if (dt < 1e-9) return -1;
        continue;
      }
      turned += step;
      previous = value;
      t = next;
      dt = std::min(1.0 / 16, 1.5 * dt);
    }
  }
  return static_cast<int>(std::lround(turned / (2 * kPi)));
}

// The smallest real part, below `below`, of the exponents off the real axis (they come in
// conjugate pairs: the upper half plane up to an imaginary part of 1/2 is searched), or
// `below` when there is none. Such exponents appear where the wedges' materials make the
// field oscillate (as at a crack along a bimaterial interface, 1/2 +- i epsilon); the
// displacement then goes like r^(real part), which is what the convergence follows.
// Found by the argument principle and bisection in the real part to 1e-4.
template <class F>
double SmallestComplexReal(F f, double below) {
  // Clear of the root 0 (the rigid translations) and of the real root found: exponents
  // within 0.02 of either are not told apart from them.
  constexpr double kFrom = 0.02;
  constexpr double kImaginary = 0.5;
  const double b = below - 0.02;
  if (!(b > kFrom) || ZerosInside(f, kFrom, b, 0.0, kImaginary) < 1) return below;
  double lo = kFrom, hi = b;
  while (hi - lo > 1e-4) {
    const double mid = 0.5 * (lo + hi);
    // A count that fails has met a zero on (or next to) the line Re = mid: its real
    // part is mid.
    const int n = ZerosInside(f, kFrom, mid, 0.0, kImaginary);
    (n != 0 ? hi : lo) = mid;
  }
  return hi;
}

}  // namespace

double JunctionExponent(const std::vector<Wedge>& wedges, OuterFace first, OuterFace last) {
  if (wedges.empty()) return 1.0;
  // A coarser scan than the corner's: a cell may hold many junctions of its own, and
  // the exponent serves a warning. Roots closer than the step may be missed in pairs.
  const double real = SmallestRoot([&](double x) { return JunctionDeterminantOf(wedges, first, last, x); }, 0.004);
  return SmallestComplexReal([&](Complex z) { return JunctionDeterminantOf(wedges, first, last, z); }, real);
}

double SingularExponent(const CornerMaterial& held, const CornerMaterial& free) {
  return std::min(CornerExponent(held, free, HeldFace::kNormalDisplacement),
                  CornerExponent(held, free, HeldFace::kTangentialDisplacement));
}

}  // namespace bemhom
