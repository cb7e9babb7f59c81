#include "model/layered_cell_deck.hpp"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace bemhom {

namespace {

std::string Real(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// Positions 0 = t_0 < t_1 < ... < t_n = 1 of n divisions, graded geometrically towards
// both ends so that the largest element is `grade` times the smallest.
std::vector<double> Divide(int n, double grade) {
  std::vector<double> size(n, 1.0);
  const int steps = (n - 1) / 2;
  if (grade > 1.0 && steps > 0) {
    const double q = std::pow(grade, 1.0 / steps);
    for (int k = 0; k < n; ++k) size[k] = std::pow(q, std::min(k, n - 1 - k));
  }
  double total = 0.0;
  for (double s : size) total += s;
  std::vector<double> t(n + 1, 0.0);
  for (int k = 0; k < n; ++k) t[k + 1] = t[k] + size[k] / total;
  t[n] = 1.0;
  return t;
}

struct Point {
  double x, y;
};

// Boundary nodes of a rectangle [0, W] x [y0, y1], counter-clockwise from the lower-left
// corner: bottom (nx), right (ny), top (nx), left (ny).
std::vector<Point> RectangleNodes(double W, double y0, double y1, int nx, int ny, double grade) {
  const auto tx = Divide(nx, grade);
  const auto ty = Divide(ny, grade);
  std::vector<Point> p;
  for (int k = 0; k < nx; ++k) p.push_back({W * tx[k], y0});
  for (int k = 0; k < ny; ++k) p.push_back({W, y0 + (y1 - y0) * ty[k]});
  for (int k = 0; k < nx; ++k) p.push_back({W * (1.0 - tx[k]), y1});
  for (int k = 0; k < ny; ++k) p.push_back({0.0, y1 - (y1 - y0) * ty[k]});
  return p;
}

}  // namespace

std::string CheckLayeredCell(const LayeredCell& cell) {
  if (!(cell.width > 0.0) || !std::isfinite(cell.width)) return "the cell width must be positive";
  if (cell.widthDivisions < 1) return "the divisions along the width must be at least 1";
  if (cell.layers.empty()) return "the cell needs at least one layer";
  for (std::size_t i = 0; i < cell.layers.size(); ++i) {
    const Layer& l = cell.layers[i];
    const std::string which = "layer " + std::to_string(i + 1) + ": ";
    if (!(l.thickness > 0.0) || !std::isfinite(l.thickness)) return which + "the thickness must be positive";
    if (!(l.young > 0.0) || !std::isfinite(l.young)) return which + "the Young modulus must be positive";
    if (!(l.poisson > -1.0 && l.poisson <= 0.5)) return which + "the Poisson ratio must lie in (-1, 0.5]";
    if (l.divisions < 1) return which + "the divisions across the thickness must be at least 1";
  }
  if (cell.internalMode < 0 || cell.internalMode > 2) return "the internal point mode must be 0, 1 or 2";
  if (!(cell.grade >= 1.0) || !std::isfinite(cell.grade)) return "the grading ratio must be at least 1";
  return "";
}

std::string LayeredCellDeck(const LayeredCell& cell) {
  const std::string problem = CheckLayeredCell(cell);
  if (!problem.empty()) throw std::invalid_argument(problem);
  const int nel = static_cast<int>(cell.layers.size());
  const int nx = cell.widthDivisions;
  std::ostringstream d;
  d << "Layered cell: width " << Real(cell.width) << ", " << nel << " layers\n";
  d << "*NEL\n" << nel << "\n*NNOD\n";
  for (int b = 1; b <= nel; ++b) d << b << " " << 2 * (nx + cell.layers[b - 1].divisions) << "\n";
  d << "*DIM\n2\n";
  double y0 = 0.0;
  for (int b = 1; b <= nel; ++b) {
    const Layer& l = cell.layers[b - 1];
    const int ny = l.divisions;
    const double y1 = y0 + l.thickness;
    const auto p = RectangleNodes(cell.width, y0, y1, nx, ny, cell.grade);
    const int corner[5] = {1, nx + 1, nx + ny + 1, 2 * nx + ny + 1, 2 * nx + 2 * ny + 1};
    auto record = [&](int node) {
      const Point& q = p[(node - 1) % p.size()];
      d << node << " " << Real(q.x) << " " << Real(q.y) << "\n";
    };
    d << "*NODE\n" << b << "\n";
    // The four corners first (node generation fills the sides uniformly) ...
    record(corner[0]);
    const int counts[4] = {nx, ny, nx, ny};
    for (int k = 1; k <= 4; ++k) {
      d << counts[k - 1] << "\n";
      record(corner[k]);
    }
    // ... then every other node given explicitly, which places graded nodes.
    if (cell.grade > 1.0) {
      for (int node = 2; node <= 2 * (nx + ny); ++node) {
        d << "1\n";
        record(node);
      }
    }
    d << "0\n";
    y0 = y1;
  }
  d << "*NINTERNAL\n1 " << nel << " " << cell.internalMode << "\n0 0 0\n";
  d << (cell.unilateral ? "*UNILATERAL\n" : "*LAYERED\n");
  // Body b's top side (upper-right to upper-left) lies on body b+1's bottom side
  // (lower-right back to lower-left).
  for (int b = 1; b < nel; ++b) {
    const int ny = cell.layers[b - 1].divisions;
    d << "*CONTACT\n" << b << " " << b + 1 << "\n";
    d << nx + ny + 1 << " " << 2 * nx + ny + 1 << " " << nx + 1 << " " << 1 << "\n0 0 0 0\n";
  }
  d << "*MATERIAL\n";
  for (int b = 1; b <= nel; ++b)
    d << b << " " << Real(cell.layers[b - 1].poisson) << " " << Real(cell.layers[b - 1].young) << "\n";
  return d.str();
}

EffectiveConstants ExactLaminateConstants(const LayeredCell& cell) {
  // Per layer, with M = lambda + 2G: a = lambda/M, b = 1/M, c = M - lambda^2/M = 2G/(1-nu);
  // all three stay finite for an incompressible layer (a = 1, b = 0, c = 4G).
  double H = 0.0, sumHa = 0.0, sumHb = 0.0, sumHc = 0.0, sumHoverG = 0.0;
  for (const Layer& l : cell.layers) {
    const double nu = l.poisson;
    const double G = l.young / (2.0 * (1.0 + nu));
    const double a = nu / (1.0 - nu);
    const double b = (1.0 - 2.0 * nu) / (2.0 * G * (1.0 - nu));
    const double c = 2.0 * G / (1.0 - nu);
    H += l.thickness;
    sumHa += l.thickness * a;
    sumHb += l.thickness * b;
    sumHc += l.thickness * c;
    sumHoverG += l.thickness / G;
  }
  EffectiveConstants k;
  // Load case 2 (unit strain across the layers): one normal traction s2 in every layer.
  k.A2222H = H / sumHb;
  // Load cases 1 and 2 share the coupling term s = sum(h a) / sum(h b).
  const double s = sumHa / sumHb;
  k.A2211H = s;
  k.A1122H = s;
  // Load case 1 (unit strain along the layers): sigma11 = c + a s in each layer.
  k.A1111H = (sumHc + s * sumHa) / H;
  // Load case 3: one shear traction in every layer.
  k.A1212H = H / sumHoverG;
  const double D = k.A1111H * k.A2222H - k.A1122H * k.A1122H;
  k.E11 = D / k.A2222H;
  k.E22 = D / k.A1111H;
  k.v12 = k.A1122H / k.A2222H;
  k.G12 = k.A1212H;
  return k;
}

}  // namespace bemhom
