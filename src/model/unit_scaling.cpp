#include "model/unit_scaling.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "common/console.hpp"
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
std::string Power(double factor) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0E", factor);
  return buf;
}
}  // namespace

void ApplyUnitScaling() {
  ModelStore& m = store;
  double xmin = std::numeric_limits<double>::infinity(), xmax = -xmin;
  double ymin = xmin, ymax = -xmin;
  double emax = 0.0;
  for (int b = 1; b <= m.NEL; ++b) {
    for (int i = 1; i <= m.NNOD(b); ++i) {
      xmin = std::min(xmin, m.X(i, 1, b));
      xmax = std::max(xmax, m.X(i, 1, b));
      ymin = std::min(ymin, m.X(i, 2, b));
      ymax = std::max(ymax, m.X(i, 2, b));
    }
    emax = std::max(emax, m.young(b));
  }
  const double size = std::max(xmax - xmin, ymax - ymin);
  m.lengthScale = ThousandsFactor(size, 0.1, 100.0);
  m.modulusScale = ThousandsFactor(emax, 0.01, 10000.0);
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
  if (L == 1.0 && M == 1.0) return;
  Say("Internal units: lengths x " + Power(L) + ", moduli x " + Power(M) +
      " (results are written in the units of the deck)");
}

}  // namespace bemhom
