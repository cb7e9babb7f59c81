/*
 * Gives the angle of (x, y), shifting negative atan2 results up by 2 pi.
 */
#include <cmath>

#include "material/current_material.hpp"

namespace bemhom {

double PolarAngle(double y, double x) {
  if (x == 0.0 && y == 0.0) return 0.0;
  double t = std::atan2(y, x);
  if (t < 0.0) t += 2.0 * 3.141592653589793;
  return t;
}

}  // namespace bemhom
