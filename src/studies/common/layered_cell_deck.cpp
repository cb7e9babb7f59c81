#include "studies/common/layered_cell_deck.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "studies/common/block_cell_deck.hpp"
#include "model/deck_reader.hpp"

namespace bemhom {

namespace {

std::string Real(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

std::vector<double> Divide(int n, double grade) { return GradedDivisions(n, grade); }

struct Point {
  double x, y;
};

// The nodes of one body side from its start corner up to (not including) its end
// corner, counter-clockwise.
using SideNodes = std::vector<Point>;

// Which end of a side a singular point lies at.
enum class Singular { kNone, kAtStart, kAtEnd };

// Whether the singular grading applies (a unilateral cell of three layers).
bool SingularGrading(const LayeredCell& cell) {
  return cell.unilateral && cell.layers.size() == 3 && EffectiveSingularSize(cell) > 0.0;
}

// Singular ends of the sides (bottom, right, top, left) of body b, 1-based: P = (W, h1)
// is body 1's upper-right and body 2's lower-right corner, Q = (0, h1 + h2) body 2's
// upper-left and body 3's lower-left corner.
std::array<Singular, 4> SingularEnds(const LayeredCell& cell, int b) {
  using S = Singular;
  if (!SingularGrading(cell)) return {S::kNone, S::kNone, S::kNone, S::kNone};
  switch (b) {
    case 1: return {S::kNone, S::kAtEnd, S::kAtStart, S::kNone};
    case 2: return {S::kAtEnd, S::kAtStart, S::kAtEnd, S::kAtStart};
    default: return {S::kAtStart, S::kNone, S::kNone, S::kAtEnd};
  }
}

// Boundary nodes of the rectangle [0, W] x [y0, y1] of body b, side by side.
std::array<SideNodes, 4> BodySides(const LayeredCell& cell, int b, double y0, double y1) {
  const double W = cell.width;
  const int nx = cell.widthDivisions;
  const int ny = cell.layers[static_cast<std::size_t>(b) - 1].divisions;
  const auto ends = SingularEnds(cell, b);
  std::array<SideNodes, 4> sides;
  // Sides without a singular end keep the positions of the all-corner grading (or the
  // uniform ones).
  const auto tx = Divide(nx, cell.grade);
  const auto ty = Divide(ny, cell.grade);
  // Coordinate of the point at distance d from the singular end along side k: the end is
  // a corner of the rectangle, the distance runs into the side. Both bodies that meet at
  // the singular point compute the interface nodes the same way, so they coincide.
  auto graded = [&](int k, double length, int n) {
    const auto d = GradedDistances(length, n, EffectiveSingularSize(cell), cell.singularGrowth);
    const int m = static_cast<int>(d.size()) - 1;
    SideNodes p;
    for (int j = 0; j < m; ++j) {
      // Distance of node j (from the start corner) to the singular end.
      const double e = ends[k] == Singular::kAtStart ? d[j] : d[m - j];
      switch (k) {
        case 0: p.push_back({ends[k] == Singular::kAtStart ? e : W - e, y0}); break;
        case 1: p.push_back({W, ends[k] == Singular::kAtStart ? y0 + e : y1 - e}); break;
        case 2: p.push_back({ends[k] == Singular::kAtStart ? W - e : e, y1}); break;
        default: p.push_back({0.0, ends[k] == Singular::kAtStart ? y1 - e : y0 + e}); break;
      }
    }
    return p;
  };
  for (int k = 0; k < 4; ++k) {
    const bool horizontal = k % 2 == 0;
    if (ends[k] != Singular::kNone) {
      sides[k] = graded(k, horizontal ? W : y1 - y0, horizontal ? nx : ny);
      continue;
    }
    const auto& t = horizontal ? tx : ty;
    const int n = horizontal ? nx : ny;
    for (int j = 0; j < n; ++j) {
      switch (k) {
        case 0: sides[k].push_back({W * t[j], y0}); break;
        case 1: sides[k].push_back({W, y0 + (y1 - y0) * t[j]}); break;
        case 2: sides[k].push_back({W * (1.0 - t[j]), y1}); break;
        default: sides[k].push_back({0.0, y1 - (y1 - y0) * t[j]}); break;
      }
    }
  }
  return sides;
}

// Lower and upper height of every layer.
std::vector<std::pair<double, double>> LayerHeights(const LayeredCell& cell) {
  std::vector<std::pair<double, double>> h;
  double y0 = 0.0;
  for (const Layer& l : cell.layers) {
    const double y1 = y0 + l.thickness;
    h.emplace_back(y0, y1);
    y0 = y1;
  }
  return h;
}

}  // namespace

std::string ConditionsLine(const LayeredCell& cell) {
  if (cell.conditions.empty()) return "";
  std::string keyword = cell.conditions;
  for (char& c : keyword) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return "*" + keyword + "\n";
}

std::vector<double> GradedDivisions(int n, double grade) {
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

std::vector<double> GradedDistances(double length, int divisions, double first, double growth) {
  const double base = length / std::max(divisions, 1);
  std::vector<double> d{0.0};
  if (first > 0.0 && growth > 1.0) {
    // Geometric elements while they stay below the base size and leave room for at
    // least one more that is larger still (a side of a single base element is graded
    // too).
    double h = first;
    while (h < base && d.back() + h * (1.0 + growth) <= length) {
      d.push_back(d.back() + h);
      h *= growth;
    }
  }
  const double rest = length - d.back();
  const int m = std::max(1, static_cast<int>(std::ceil(rest / base - 1e-9)));
  const double start = d.back();
  for (int j = 1; j < m; ++j) d.push_back(start + rest * j / m);
  d.push_back(length);
  return d;
}

double DefaultSingularSize(const LayeredCell& cell) {
  if (IsBlockCell(cell)) return DefaultBlockSingularSize(cell);
  if (!cell.unilateral) return 0.0;
  double H = 0.0;
  for (const Layer& l : cell.layers) H += l.thickness;
  return kDefaultSingularFraction * std::min(cell.width, H);
}

double EffectiveSingularSize(const LayeredCell& cell) {
  return cell.singularSize < 0.0 ? DefaultSingularSize(cell) : cell.singularSize;
}

std::vector<int> NodesPerBody(const LayeredCell& cell) {
  if (IsBlockCell(cell)) return BlockNodesPerBody(cell);
  std::vector<int> n;
  const auto heights = LayerHeights(cell);
  for (std::size_t b = 1; b <= cell.layers.size(); ++b) {
    const auto sides = BodySides(cell, static_cast<int>(b), heights[b - 1].first, heights[b - 1].second);
    n.push_back(static_cast<int>(sides[0].size() + sides[1].size() + sides[2].size() + sides[3].size()));
  }
  return n;
}

std::string CheckLayeredCell(const LayeredCell& cell) {
  if (!cell.conditions.empty() && cell.conditions != "mixed" && cell.conditions != "periodic" &&
      cell.conditions != "kinematic" && cell.conditions != "static")
    return "the boundary conditions are mixed, periodic, kinematic or static, not '" + cell.conditions + "'";
  if (cell.unilateral && !cell.conditions.empty() && cell.conditions != "mixed")
    return "the unilateral interface takes the mixed conditions only (its free side parts have no periodic "
           "partner, and uniform conditions would hold them), not --bc " + cell.conditions;
  if (IsBlockCell(cell)) return CheckBlockCell(cell);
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
  if (!cell.unilateral && std::all_of(cell.layers.begin(), cell.layers.end(),
                                      [](const Layer& l) { return l.poisson == 0.5; }))
    return "every layer is incompressible (Poisson ratio 0.5): in plane strain a layered cell cannot change "
           "its area, so A1111H, A1122H, A2211H and A2222H are unbounded; give at least one layer a Poisson "
           "ratio below 0.5";
  if (cell.internalMode < 0 || cell.internalMode > 2) return "the internal point mode must be 0, 1 or 2";
  if (!(cell.grade >= 1.0) || !std::isfinite(cell.grade)) return "the grading ratio must be at least 1";
  if (cell.unilateral && cell.layers.size() != 3)
    return "the unilateral interface needs exactly three layers, not " + std::to_string(cell.layers.size());
  if (!std::isfinite(cell.singularSize))
    return "the innermost element at the singular points must be 0 (none) or positive";
  if (cell.unilateral && cell.singularSize > 0.0) {
    // The deck's coordinates resolve elements down to about 1e-13 of the cell, and the
    // program refuses shorter ones.
    double H = 0.0;
    for (const Layer& l : cell.layers) H += l.thickness;
    if (cell.singularSize < 1e-13 * std::max(cell.width, H))
      return "the innermost element at the singular points must be at least 1e-13 of the cell size";
  }
  for (std::size_t i = 0; i < cell.interfaces.size(); ++i) {
    const InterfaceStiffness& f = cell.interfaces[i];
    const std::string which = "interface " + std::to_string(f.below) + ": ";
    if (cell.unilateral) return "spring interfaces are for layered cells, not the unilateral interface";
    if (f.below < 1 || f.below >= static_cast<int>(cell.layers.size()))
      return which + "an interface lies between layers K and K + 1, K from 1 to " +
             std::to_string(cell.layers.size() - 1);
    if (!(f.kn >= 0.0 && std::isfinite(f.kn)) || !(f.kt >= 0.0 && std::isfinite(f.kt)))
      return which + "the stiffnesses kn and kt must be finite and >= 0";
    for (std::size_t j = 0; j < i; ++j)
      if (cell.interfaces[j].below == f.below) return which + "given twice";
  }
  if (!(cell.singularGrowth > 1.0 && cell.singularGrowth <= 4.0))
    return "the growth ratio of the singular grading must lie in (1, 4]";
  // A deck the program would refuse for its size is not written (with graded nodes, each
  // given on a line of its own, it could take more memory than the machine has).
  long long most = 0;
  for (const Layer& l : cell.layers) most = std::max(most, 2LL * (cell.widthDivisions + l.divisions));
  const long long bodies = static_cast<long long>(cell.layers.size());
  if (most > deckLimits.maxNodesPerBody || bodies * (most + 2) > deckLimits.maxNodeRows)
    return "the cell would have " + std::to_string(bodies) + " bodies of up to " + std::to_string(most) +
           " nodes, more than bemhom reads (at most " + std::to_string(deckLimits.maxNodesPerBody) +
           " nodes in a body, and bodies times their largest node count plus 2 at most " +
           std::to_string(deckLimits.maxNodeRows) + ")";
  return "";
}

std::string LayeredCellDeck(const LayeredCell& cell) {
  if (IsBlockCell(cell)) return BlockCellDeck(cell);
  const std::string problem = CheckLayeredCell(cell);
  if (!problem.empty()) throw std::invalid_argument(problem);
  const int nel = static_cast<int>(cell.layers.size());
  const auto heights = LayerHeights(cell);
  std::vector<std::array<SideNodes, 4>> bodies;
  for (int b = 1; b <= nel; ++b) bodies.push_back(BodySides(cell, b, heights[b - 1].first, heights[b - 1].second));
  auto count = [&](int b, int k) { return static_cast<int>(bodies[b - 1][k].size()); };
  std::ostringstream d;
  d << "Layered cell: width " << Real(cell.width) << ", " << nel << " layers\n";
  d << "*NEL\n" << nel << "\n*NNOD\n";
  for (int b = 1; b <= nel; ++b) d << b << " " << count(b, 0) + count(b, 1) + count(b, 2) + count(b, 3) << "\n";
  d << "*DIM\n2\n";
  for (int b = 1; b <= nel; ++b) {
    std::vector<Point> p;
    for (const SideNodes& side : bodies[b - 1]) p.insert(p.end(), side.begin(), side.end());
    int corner[5] = {1, 0, 0, 0, 0};
    for (int k = 1; k <= 4; ++k) corner[k] = corner[k - 1] + count(b, k - 1);
    auto record = [&](int node) {
      const Point& q = p[static_cast<std::size_t>(node - 1) % p.size()];
      d << node << " " << Real(q.x) << " " << Real(q.y) << "\n";
    };
    d << "*NODE\n" << b << "\n";
    // The four corners first (node generation fills the sides uniformly) ...
    record(corner[0]);
    for (int k = 1; k <= 4; ++k) {
      d << count(b, k - 1) << "\n";
      record(corner[k]);
    }
    // ... then every other node given explicitly, which places graded nodes.
    if (cell.grade > 1.0 || SingularGrading(cell)) {
      for (int node = 2; node < corner[4]; ++node) {
        d << "1\n";
        record(node);
      }
    }
    d << "0\n";
  }
  d << "*NINTERNAL\n1 " << nel << " " << cell.internalMode << "\n0 0 0\n";
  d << (cell.unilateral ? "*UNILATERAL\n" : "*LAYERED\n");
  d << ConditionsLine(cell);
  // Body b's top side (upper-right to upper-left) lies on body b+1's bottom side
  // (lower-right back to lower-left).
  for (int b = 1; b < nel; ++b) {
    const int ur = count(b, 0) + count(b, 1) + 1;
    d << "*CONTACT\n" << b << " " << b + 1 << "\n";
    d << ur << " " << ur + count(b, 2) << " " << count(b + 1, 0) + 1 << " " << 1 << "\n0 0 0 0\n";
  }
  d << "*MATERIAL\n";
  for (int b = 1; b <= nel; ++b)
    d << b << " " << Real(cell.layers[b - 1].poisson) << " " << Real(cell.layers[b - 1].young) << "\n";
  if (!cell.interfaces.empty()) {
    d << "*INTERFACE\n";
    for (const InterfaceStiffness& f : cell.interfaces)
      d << f.below << " " << f.below + 1 << " " << Real(f.kn) << " " << Real(f.kt) << "\n";
  }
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
  for (const InterfaceStiffness& f : cell.interfaces) {
    sumHb += 1.0 / f.kn;  // the opening sigma22 / kn
    sumHoverG += 1.0 / f.kt;  // the slip sigma12 / kt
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
