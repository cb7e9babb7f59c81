// Exact linear elastic states and a dense solve of the final system (see linear_field.hpp).
#include "linear_field.hpp"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "model/model_store.hpp"
#include "solution/system_arrays.hpp"

namespace bemhom::testing {

// Reads the material from the global store, which must be filled first. With shear modulus and
// Lame constant both 1 and e11 = 0.1 as the only strain, s11 = 0.1 + 0.2 = 0.3 and s22 = 0.1.
std::array<std::array<double, 2>, 2> FieldStress(const LinearField& f, int b) {
  const ModelStore& m = store;
  const double e11 = f.A[0][0], e22 = f.A[1][1], e12 = 0.5 * (f.A[0][1] + f.A[1][0]);
  const double G = m.shear(b);
  const double lam = m.poisson(b) == 0.5 ? 0.0 : m.lame(b);
  const bool incompressible = m.poisson(b) == 0.5;
  // The pressure term is free only in an incompressible body.
  const double tr = incompressible ? f.p : lam * (e11 + e22);
  std::array<std::array<double, 2>, 2> s{};
  s[0][0] = tr + 2 * G * e11;
  s[1][1] = tr + 2 * G * e22;
  s[0][1] = s[1][0] = 2 * G * e12;
  return s;
}

std::array<double, 2> FieldDisplacement(const LinearField& f, double x1, double x2) {
  return {f.u0[0] + f.A[0][0] * x1 + f.A[0][1] * x2, f.u0[1] + f.A[1][0] * x1 + f.A[1][1] * x2};
}

void ImposeFields(const std::vector<LinearField>& fields) {
  ModelStore& m = store;
  for (int b = 1; b <= m.NEL; ++b) {
    const LinearField& f = fields[b - 1];
    const auto s = FieldStress(f, b);
    const int nn = m.NNOD(b);
    // Rows 0 and nn + 1 are written directly, so the coordinates and normals in those rows must
    // already hold their cyclic copies.
    for (int n = 0; n <= nn + 1; ++n) {
      const auto u = FieldDisplacement(f, m.X(n, 1, b), m.X(n, 2, b));
      m.U(n, 1, b) = u[0];
      m.U(n, 2, b) = u[1];
      const double n1 = m.elemNormal(n, 1, b), n2 = m.elemNormal(n, 2, b);
      for (int d = 0; d < 2; ++d) {
        // The stress is uniform and the normal belongs to the segment, so both ends of a segment
        // get the same traction.
        const double t = s[0][d] * n1 + s[1][d] * n2;
        m.T(n, d + 1, 1, b) = t;
        m.T(n, d + 1, 2, b) = t;
      }
    }
  }
}

double ExactValueOf(const std::vector<LinearField>& fields, int n, int b, int kind, int d) {
  const ModelStore& m = store;
  const LinearField& f = fields[b - 1];
  if (kind == 1) return FieldDisplacement(f, m.X(n, 1, b), m.X(n, 2, b))[d - 1];
  const auto s = FieldStress(f, b);
  // Kind 2 is the traction on the segment arriving at the node, kind 3 on the one leaving it. For
  // n = 1 the arriving segment is row 0, the cyclic copy of the last one.
  const int seg = kind == 2 ? n - 1 : n;
  return s[0][d - 1] * m.elemNormal(seg, 1, b) + s[1][d - 1] * m.elemNormal(seg, 2, b);
}

std::vector<double> ExactUnknowns(const std::vector<LinearField>& fields) {
  const ModelStore& m = store;
  std::vector<double> x(static_cast<std::size_t>(m.nUnknowns) + 1, 0.0);
  for (int b = 1; b <= m.NEL; ++b) {
    for (int n = 1; n <= m.NNOD(b); ++n) {
      for (int kind = 1; kind <= 3; ++kind) {
        for (int d = 1; d <= 2; ++d) {
          const int e = m.unknownNo(n, b, kind, d);
          // Numbers below 1 have no slot in x, and flagged tractions are passed over. If several
          // values share a number, the last one visited stays.
          if (e < 1 || (kind > 1 && m.unknownFlag(n, b, kind, d) != 0)) continue;
          x[e] = ExactValueOf(fields, n, b, kind, d);
        }
      }
    }
  }
  return x;
}

std::vector<double> SolveFinalSystemDensely() {
  const FinalSystem& s = finalSystem;
  const int n = store.nUnknowns;
  // The extra column n carries the right-hand side, so row swaps and elimination act on it
  // together with the matrix.
  std::vector<std::vector<double>> a(n, std::vector<double>(n + 1, 0.0));
  for (long long k = 1; k <= s.nNonzeros; ++k) {
    const int r = s.sysRow(k), c = s.sysCol(k);
    if (r < 1 || r > n || c < 1 || c > n) throw std::runtime_error("entry outside the system");
    // Triplets naming the same position add up.
    a[r - 1][c - 1] += s.sysValue(k);
  }
  for (int r = 0; r < n; ++r) a[r][n] = s.sysRhs(r + 1);
  for (int c = 0; c < n; ++c) {
    int piv = c;
    for (int r = c + 1; r < n; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[piv][c])) piv = r;
    // The pivot is the largest entry left in the column, so a zero here means that no remaining
    // row can determine this unknown.
    if (a[piv][c] == 0.0) throw std::runtime_error("singular system");
    std::swap(a[piv], a[c]);
    for (int r = c + 1; r < n; ++r) {
      const double f = a[r][c] / a[c][c];
      if (f == 0.0) continue;
      for (int k = c; k <= n; ++k) a[r][k] -= f * a[c][k];
    }
  }
  std::vector<double> x(static_cast<std::size_t>(n) + 1, 0.0);
  for (int r = n - 1; r >= 0; --r) {
    double v = a[r][n];
    // Unknowns after r are already solved; x is 1-based while the rows of a are 0-based, hence the
    // shift by one.
    for (int k = r + 1; k < n; ++k) v -= a[r][k] * x[k + 1];
    x[r + 1] = v / a[r][r];
  }
  return x;
}

}  // namespace bemhom::testing
