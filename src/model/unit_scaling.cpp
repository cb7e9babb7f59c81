#include "model/unit_scaling.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "common/console.hpp"
#include "model/interface_reader.hpp"
#include "model/model_store.hpp"

namespace bemhom {

double ThousandsFactor(double value, double lo, double hi) {
  if (!(value > 0.0) || !std::isfinite(value)) return 1.0;
  double factor = 1.0;
  // Exact powers of ten: 1000^k built by repeated multiplication stays exact up to 1e22,
  // and the division by an exact power keeps conversions back correctly rounded.
  for (int k = 0; k < 110 && value * factor >= hi; ++k) factor /= 1000.0;
  for (int k = 0; k < 110 && value * factor < lo; ++k) factor *= 1000.0;
  return factor;
}

namespace {
// A power of ten as 1E-03; a factor that also halves (a unilateral cell's) with its digits.
std::string Power(double factor) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0E", factor);
  if (std::strtod(buf, nullptr) != factor) std::snprintf(buf, sizeof buf, "%.6G", factor);
  return buf;
}
}  // namespace

void ApplyUnitScaling() {
  ModelStore& m = store;
  double xmin = std::numeric_limits<double>::infinity(), xmax = -xmin;
  double ymin = xmin, ymax = -xmin;
  double emax = 0.0;
  // (a + b) / 4 of each body's a x b box, about the logarithmic capacity of its boundary.
  std::vector<double> capacity;
  for (int b = 1; b <= m.NEL; ++b) {
    double lo[2] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    double hi[2] = {-lo[0], -lo[1]};
    for (int i = 1; i <= m.NNOD(b); ++i)
      for (int c = 0; c < 2; ++c) {
        lo[c] = std::min(lo[c], m.X(i, c + 1, b));
        hi[c] = std::max(hi[c], m.X(i, c + 1, b));
      }
    xmin = std::min(xmin, lo[0]);
    xmax = std::max(xmax, hi[0]);
    ymin = std::min(ymin, lo[1]);
    ymax = std::max(ymax, hi[1]);
    capacity.push_back(0.25 * ((hi[0] - lo[0]) + (hi[1] - lo[1])));
    emax = std::max(emax, m.young(b));
  }
  const double size = std::max(xmax - xmin, ymax - ymin);
  m.lengthScale = ThousandsFactor(size, 0.1, 100.0);
  m.modulusScale = ThousandsFactor(emax, 0.01, 10000.0);
  if (m.unilateral) {
    // The degenerate scale of the plane elastic boundary integral equations: the
    // logarithm of the displacement kernel makes the single-layer operator of a body
    // singular when the logarithmic capacity of its boundary is exp(1 / (2 (3 - 4 nu))),
    // 1.07 to 1.65 for a circle of that radius. A unilateral cell 3 wide of layers 1
    // thick (bodies of capacity about 1) came out with A1122H and A2211H 35 % apart, or
    // its mean shear stresses 54 % apart, within a band of widths from 2.95 to 3.1, while
    // the same cells ten times smaller agreed with their neighbours; its free side parts
    // leave that mode in the solution (the layered cells, held on every side, showed no
    // trace of it at any size). The capacity of an a x b rectangle is about (a + b) / 4
    // (to within a fifth). A unilateral cell with a body whose (a + b) / 4 lies in
    // [kDegenerateFrom, kDegenerateTo] has its lengths halved until none does (its moduli
    // too, so that the coefficients, lengths over moduli, keep their size; halving is
    // exact). Cells away from that band, P1 and P2 of the reference among them, run as
    // they are: the results of a mesh depend on its size at the level of its
    // discretisation error (a few 1e-3 on coarse meshes), and nothing favours one size.
    auto nearDegenerate = [&] {
      for (double c : capacity)
        if (c * m.lengthScale >= kDegenerateFrom && c * m.lengthScale <= kDegenerateTo) return true;
      return false;
    };
    for (int k = 0; k < 64 && nearDegenerate(); ++k) {
      m.lengthScale *= 0.5;
      m.modulusScale *= 0.5;
    }
  }
  // Coordinates are taken from the cell's lower-left corner: a cell far from the origin
  // keeps the full precision of its own extent in every difference the kernels form.
  m.origin = {0.0, std::isfinite(xmin) ? xmin : 0.0, std::isfinite(ymin) ? ymin : 0.0};

  const double L = m.lengthScale;
  const double M = m.modulusScale;
  if (L != 1.0 || m.origin[1] != 0.0 || m.origin[2] != 0.0) {
    for (int b = 1; b <= m.NEL; ++b) {
      for (int i = 0; i <= m.NNOD(b) + 1; ++i)
        for (int c = 1; c <= m.DIM; ++c) m.X(i, c, b) = (m.X(i, c, b) - m.origin[c]) * L;
      for (int i = 1; i <= m.NNOD(b); ++i)
        for (int e = 1; e <= 2; ++e)
          for (int c = 1; c <= m.DIM; ++c) m.elemEnds(i, e, c, b) = (m.elemEnds(i, e, c, b) - m.origin[c]) * L;
    }
  }
  if (M != 1.0) {
    for (int b = 1; b <= m.NEL; ++b) {
      m.young(b) *= M;
      m.shear(b) *= M;
      m.lame(b) *= M;
      m.mu(b) *= M;
      m.muStar(b) *= M;
    }
  }
  ScaleInterfaceStiffness(M, L);
  if (L == 1.0 && M == 1.0) return;
  Say("Internal units: lengths x " + Power(L) + ", moduli x " + Power(M) +
      " (results are written in the units of the deck)");
}

}  // namespace bemhom
