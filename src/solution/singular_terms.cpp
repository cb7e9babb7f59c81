// Singular terms of a cell: the exponents lambda < 1 of the stress fields at the points
// where free side parts of a unilateral cell meet held ones, or where bodies of different
// materials meet other than along one straight interface, and the error term
// (s / l)^(2 lambda) they leave on a mesh. Called by the checks of the effective
// constants after the third load case (tensor_checks.cpp), which warn of large terms.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "model/corner_exponent.hpp"
#include "model/element_geometry.hpp"
#include "model/geometry_checks.hpp"
#include "model/model_store.hpp"
#include "solution/cycle_update.hpp"
#include "solution/singular_terms.hpp"

namespace bemhom {

namespace detail {

double CellCoordinate(const NodeRef& r, int c) { return store.X(r.node, c, r.body); }

double SmallerCellExtent() {
  const ModelStore& m = store;
  return std::min(CellCoordinate(m.cornerLR, 1) - CellCoordinate(m.cornerLL, 1),
                  CellCoordinate(m.cornerUR, 2) - CellCoordinate(m.cornerLR, 2));
}

double ShorterSegmentAt(int i, int b) {
  const int before = i == 1 ? store.NNOD(b) : i - 1;
  return std::min(ElemLengthOf(before, b), ElemLengthOf(i, b));
}

}  // namespace detail

using detail::CellCoordinate;
using detail::ShorterSegmentAt;
using detail::SmallerCellExtent;

SingularTerm UnresolvedSingularTerm() {
  const ModelStore& m = store;
  SingularTerm t;
  if (!m.unilateral || m.NEL != 3) return t;
  const double l = SmallerCellExtent();
  if (!(l > 0.0)) return t;
  auto shorter = ShorterSegmentAt;
  auto at = CellCoordinate;
  // The free side parts are body 1's right side and body 3's left side. A point where one
  // meets a held part is a corner of the free body on that side that is also a corner of
  // another body (for layers stacked from body 1 up: P, body 1's upper-right corner on
  // body 2's lower-right one, and Q, body 3's lower-left corner on body 2's upper-left
  // one); the corners of the cell itself have no such partner. The corners are the key
  // nodes 1 to 4 of each body.
  const double xR = at(m.cornerLR, 1), xL = at(m.cornerLL, 1);
  const int freeBody[2] = {1, 3};
  for (int p = 0; p < 2; ++p) {
    const int f = freeBody[p];
    const double side = p == 0 ? xR : xL;
    for (int k = 1; k <= 4; ++k) {
      const int i = m.keyNode(k, f);
      if (i < 1 || i > m.NNOD(f) || std::fabs(m.X(i, 1, f) - side) > 1e-9 * l) continue;
      for (int b = 1; b <= m.NEL; ++b) {
        if (b == f) continue;
        for (int kb = 1; kb <= 4; ++kb) {
          const int j = m.keyNode(kb, b);
          if (j < 1 || j > m.NNOD(b)) continue;
          const double s = std::min(shorter(i, f), shorter(j, b));
          if (std::hypot(m.X(j, 1, b) - m.X(i, 1, f), m.X(j, 2, b) - m.X(i, 2, f)) > 0.5 * s) continue;
          const double lambda = SingularExponent({m.young(b), m.poisson(b)}, {m.young(f), m.poisson(f)});
          const double term = lambda < 1.0 && s > 0.0 ? std::pow(s / l, 2.0 * lambda) : 0.0;
          if (t.found[p] && term <= t.term[p]) continue;
          t.found[p] = true;
          t.term[p] = term;
          t.lambda[p] = lambda;
          t.innermost[p] = s / l;
          t.x1[p] = m.X(i, 1, f);
          t.x2[p] = m.X(i, 2, f);
        }
      }
    }
  }
  return t;
}

namespace {

constexpr double kPi = 3.14159265358979323846;

bool SameMaterial(const CornerMaterial& a, const CornerMaterial& b) {
  return a.young == b.young && a.poisson == b.poisson;
}

// The wedges of the bodies around a point, counter-clockwise, neighbours of one material
// merged; closed when they go all the way round (a point inside the cell), else the
// point lies on a cell side and the first and the last face are held.
struct Fan {
  std::vector<Wedge> wedges;
  bool closed = false;
};

// The fan of the wedges met at a point (in any order), or none when they do not make one.
std::optional<Fan> FanOf(std::vector<Wedge> wedges) {
  if (wedges.empty()) return std::nullopt;
  // Counter-clockwise from the wedge that follows no other (the first after the outside
  // of the cell), or from the first for a point inside the cell.
  std::sort(wedges.begin(), wedges.end(), [](const Wedge& x, const Wedge& y) { return x.from < y.from; });
  auto follows = [](const Wedge& w, double angle) { return std::fabs(std::remainder(w.from - angle, 2 * kPi)) < 1e-9; };
  std::size_t start = 0;
  for (std::size_t w = 0; w < wedges.size(); ++w) {
    bool after = false;
    for (const Wedge& v : wedges) after = after || follows(wedges[w], v.to);
    if (!after) {
      start = w;
      break;
    }
  }
  Fan fan;
  std::vector<Wedge>& chain = fan.wedges;
  chain.push_back(wedges[start]);
  std::vector<bool> used(wedges.size(), false);
  used[start] = true;
  for (bool more = true; more;) {
    more = false;
    for (std::size_t w = 0; w < wedges.size(); ++w) {
      if (used[w] || !follows(wedges[w], chain.back().to)) continue;
      Wedge next = wedges[w];
      const double shift = chain.back().to - next.from;
      next.from += shift;
      next.to += shift;
      // Neighbours of one material are one wedge.
      if (SameMaterial(next.material, chain.back().material)) chain.back().to = next.to;
      else chain.push_back(next);
      used[w] = more = true;
    }
  }
  if (std::count(used.begin(), used.end(), false) > 0) return std::nullopt;
  fan.closed = std::fabs(chain.back().to - chain.front().from - 2 * kPi) < 1e-9;
  if (fan.closed && chain.size() > 1 && SameMaterial(chain.back().material, chain.front().material)) {
    // The last wedge and the first are one: the round starts where the last began.
    chain.front().from = chain.back().from - 2 * kPi;
    chain.pop_back();
  }
  return fan;
}

// One material all round, or one straight interface: two half planes, or two quarter
// planes on a held cell side, which the load cases' holding mirrors into two half
// planes. As regular as a smooth boundary.
bool Regular(const Fan& fan) {
  const std::vector<Wedge>& w = fan.wedges;
  if (w.size() < 2) return true;
  const double straight = fan.closed ? kPi : kPi / 2;
  return w.size() == 2 && std::fabs(w[0].to - w[0].from - straight) < 1e-9 &&
         std::fabs(w[1].to - w[1].from - straight) < 1e-9;
}

// The exponents of the fans met so far (a grid of bodies repeats its junctions).
class FanExponents {
 public:
  double Of(const Fan& fan) {
    for (const auto& [known, value] : known_)
      if (Same(known, fan)) return value;
    // A point on a cell side: its outer faces are held as the load cases hold the sides,
    // both ways in turn.
    const std::vector<Wedge>& w = fan.wedges;
    const double lambda =
        fan.closed ? JunctionExponent(w, OuterFace::kBonded, OuterFace::kBonded)
                   : std::min(JunctionExponent(w, OuterFace::kNormalDisplacement, OuterFace::kNormalDisplacement),
                              JunctionExponent(w, OuterFace::kTangentialDisplacement,
                                               OuterFace::kTangentialDisplacement));
    known_.emplace_back(fan, lambda);
    return lambda;
  }

 private:
  static bool Same(const Fan& a, const Fan& b) {
    if (a.closed != b.closed || a.wedges.size() != b.wedges.size()) return false;
    for (std::size_t v = 0; v < a.wedges.size(); ++v) {
      const Wedge &x = a.wedges[v], &y = b.wedges[v];
      if (!SameMaterial(x.material, y.material) || std::fabs((x.to - x.from) - (y.to - y.from)) >= 1e-9 ||
          std::fabs(std::remainder(x.from - y.from, 2 * kPi)) >= 1e-9)
        return false;
    }
    return true;
  }
  std::vector<std::pair<Fan, double>> known_;
};

}  // namespace

std::vector<JunctionTerm> JunctionSingularTerms() {
  const ModelStore& m = store;
  std::vector<JunctionTerm> out;
  if (m.unilateral || m.NEL < 2) return out;
  const double l = SmallerCellExtent();
  if (!(l > 0.0)) return out;
  auto shorter = ShorterSegmentAt;
  // The sides of every body (its corners are the key nodes 1 to 4: lower-left,
  // lower-right, upper-right, upper-left; checked to be a rectangle before the run) as
  // indices into the distinct coordinates of all sides, which count as one where they
  // differ by no more than the geometry checks allow. The points and the bodies around
  // them are then told exactly, whatever the sizes of the bodies and their elements.
  std::vector<std::array<double, 4>> sides(static_cast<std::size_t>(m.NEL) + 1);
  std::vector<double> xs, ys;
  for (int b = 1; b <= m.NEL; ++b) {
    const int ll = m.keyNode(1, b), ur = m.keyNode(3, b);
    if (ll < 1 || ll > m.NNOD(b) || ur < 1 || ur > m.NNOD(b)) return out;
    sides[static_cast<std::size_t>(b)] = {m.X(ll, 1, b), m.X(ll, 2, b), m.X(ur, 1, b), m.X(ur, 2, b)};
    xs.insert(xs.end(), {m.X(ll, 1, b), m.X(ur, 1, b)});
    ys.insert(ys.end(), {m.X(ll, 2, b), m.X(ur, 2, b)});
  }
  const double tol = kGeometryTolerance * std::max(CellCoordinate(m.cornerLR, 1) - CellCoordinate(m.cornerLL, 1),
                                                   CellCoordinate(m.cornerUR, 2) - CellCoordinate(m.cornerLR, 2));
  auto levels = [tol](std::vector<double>& v) {
    std::sort(v.begin(), v.end());
    std::vector<double> out;
    for (double x : v)
      if (out.empty() || x > out.back() + tol) out.push_back(x);
    return out;
  };
  const std::vector<double> xl = levels(xs), yl = levels(ys);
  auto level = [tol](const std::vector<double>& lv, double x) {
    // The last level not above x + tol: the one x belongs to.
    return static_cast<int>(std::upper_bound(lv.begin(), lv.end(), x + tol) - lv.begin()) - 1;
  };
  struct Box {
    int x0, y0, x1, y1;
  };
  std::vector<Box> box(static_cast<std::size_t>(m.NEL) + 1);
  std::vector<std::pair<int, int>> points;
  for (int b = 1; b <= m.NEL; ++b) {
    const auto& q = sides[static_cast<std::size_t>(b)];
    const Box k = {level(xl, q[0]), level(yl, q[1]), level(xl, q[2]), level(yl, q[3])};
    box[static_cast<std::size_t>(b)] = k;
    points.insert(points.end(), {{k.x0, k.y0}, {k.x1, k.y0}, {k.x1, k.y1}, {k.x0, k.y1}});
  }
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  FanExponents exponents;
  for (const auto& [ix, iy] : points) {
    const double px = xl[static_cast<std::size_t>(ix)], py = yl[static_cast<std::size_t>(iy)];
    // Under periodic conditions a point of the left side is the point of the right side
    // at the same x2 (and bottom and top likewise): its fan gathers the wedges of the
    // bodies at every image, and the images on the right and top sides are not points of
    // their own.
    const int lastX = static_cast<int>(xl.size()) - 1, lastY = static_cast<int>(yl.size()) - 1;
    const bool periodic = m.conditions == CellConditions::kPeriodic;
    if (periodic && (ix == lastX || iy == lastY)) continue;
    std::vector<std::pair<int, int>> images = {{ix, iy}};
    if (periodic && ix == 0) images.push_back({lastX, iy});
    if (periodic && iy == 0) images.push_back({ix, lastY});
    if (periodic && ix == 0 && iy == 0) images.push_back({lastX, lastY});
    // The wedge of every body at the point: a quarter plane at a corner, a half plane
    // on a side; and the shortest element of any of them there (at the body's node
    // nearest the point).
    std::vector<Wedge> wedges;
    double s = std::numeric_limits<double>::infinity();
    for (const auto& [jx, jy] : images) {
      const double qx = xl[static_cast<std::size_t>(jx)], qy = yl[static_cast<std::size_t>(jy)];
      for (int c = 1; c <= m.NEL; ++c) {
        const Box& q = box[static_cast<std::size_t>(c)];
        const bool onLeft = jx == q.x0, onRight = jx == q.x1, onBottom = jy == q.y0, onTop = jy == q.y1;
        const bool withinX = jx > q.x0 && jx < q.x1, withinY = jy > q.y0 && jy < q.y1;
        double from = 0.0, span = kPi;
        if (onLeft && onBottom) from = 0.0, span = kPi / 2;
        else if (onRight && onBottom) from = kPi / 2, span = kPi / 2;
        else if (onRight && onTop) from = kPi, span = kPi / 2;
        else if (onLeft && onTop) from = 3 * kPi / 2, span = kPi / 2;
        else if (onBottom && withinX) from = 0.0;
        else if (onRight && withinY) from = kPi / 2;
        else if (onTop && withinX) from = kPi;
        else if (onLeft && withinY) from = 3 * kPi / 2;
        else continue;
        wedges.push_back({from, from + span, {m.young(c), m.poisson(c)}});
        int nearest = 1;
        double best = std::numeric_limits<double>::infinity();
        for (int j = 1; j <= m.NNOD(c); ++j) {
          const double d = std::hypot(m.X(j, 1, c) - qx, m.X(j, 2, c) - qy);
          if (d < best) best = d, nearest = j;
        }
        s = std::min(s, shorter(nearest, c));
      }
    }
    if (wedges.size() < 2) continue;
    const std::optional<Fan> fan = FanOf(std::move(wedges));
    if (!fan || Regular(*fan)) continue;
    const double lambda = exponents.Of(*fan);
    if (!(lambda < kRegularExponent) || !(s > 0.0)) continue;
    out.push_back({lambda, s / l, std::pow(s / l, 2.0 * lambda), px, py});
  }
  std::stable_sort(out.begin(), out.end(), [](const JunctionTerm& a, const JunctionTerm& b) { return a.term > b.term; });
  return out;
}

}  // namespace bemhom
