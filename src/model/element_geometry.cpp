/*
 * Computes an element's direction and size afresh from its two end points in the store on each
 * call, keeping nothing between calls. The normals come from the sine and cosine of its polar
 * angle, and the tangents reuse the normals, so both share one flush to zero.
 */
#include "model/element_geometry.hpp"

#include <cmath>

#include "material/current_material.hpp"
#include "model/model_store.hpp"

namespace bemhom {

namespace {
// Axis-parallel elements get exact 0 and +-1 components although pi/2 and pi are not
// exact in floating point.
constexpr double kFlush = 2e-7;

void Wrap(int& i, int b) {
  const int n = store.NNOD(b);
  if (i == 0) {
    i = n;
  } else if (i == n + 1) {
    i = 1;
  }
}

double Direction(int i, int b) {
  const auto& e = store.elemEnds;
  return PolarAngle(e(i, 2, 2, b) - e(i, 1, 2, b), e(i, 2, 1, b) - e(i, 1, 1, b));
}
}  // namespace

double ElemNormal1(int& i, int b) {
  Wrap(i, b);
  const double v = std::sin(Direction(i, b));
  return std::fabs(v) <= kFlush ? 0.0 : v;
}

double ElemNormal2(int& i, int b) {
  Wrap(i, b);
  const double v = std::cos(Direction(i, b));
  return std::fabs(v) <= kFlush ? 0.0 : -v;
}

double ElemTangent1(int& i, int b) {
  Wrap(i, b);
  return -ElemNormal2(i, b);
}

double ElemTangent2(int& i, int b) {
  Wrap(i, b);
  return ElemNormal1(i, b);
}

double ElemLength(int& i, int b) {
  Wrap(i, b);
  const auto& e = store.elemEnds;
  const double dx = e(i, 2, 1, b) - e(i, 1, 1, b);
  const double dy = e(i, 2, 2, b) - e(i, 1, 2, b);
  return std::sqrt(dx * dx + dy * dy);
}

bool IsCorner(int& i, int b) {
  // j is a separate copy, so for i = 1 it wraps from 0 to the last element without disturbing i.
  // Needs i from 1 to NNOD(b)+1: i = 0 would give j = -1, which Wrap leaves as it is.
  int j = i - 1;
  const double n1j = ElemNormal1(j, b);
  const double n2j = ElemNormal2(j, b);
  const double n1i = ElemNormal1(i, b);
  const double n2i = ElemNormal2(i, b);
  return 1.0 - (n1i * n1j + n2i * n2j) > 0.1;
}

}  // namespace bemhom
