// Graded 18-point integration along a boundary element close to the source point.
#include "integration/near_integration.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/gauss_legendre.hpp"

namespace bemhom {

namespace {

// How an element is cut: a piece is at most `first` (the first piece on each side of the
// point nearest to the source, which may lie straight above its end) or `later` (every
// later one, seen from further along the element) times as long as its distance to the
// source, and no piece is shorter than `smallest` times the element length.
struct Grading {
  double first, later, smallest;
};
// For the displacement and traction kernels (1/r at most) 2 and 4 keep the 18-point
// rule at the level of rounding; the gradient kernels of the internal fields (1/r^2)
// need pieces half as long for the same. The smallest piece, 1e-15 of the element, only
// matters for a source on the element itself (a fault of the geometry): about 25 pieces
// on each side instead of an endless loop.
constexpr Grading kBoundaryGrading{2.0, 4.0, 1e-15};
constexpr Grading kGradientGrading{1.0, 2.0, 1e-15};
// A source at an end node (EndRule): the integrand u ln u of the shape function that
// vanishes there leaves an error of about 2e-6 a^2 on a first piece of length a
// (element length 1), so the pieces stop at 1e-6.
constexpr Grading kEndGrading{2.0, 4.0, 1e-6};
// Bound on the pieces on one side of the nearest point (about 25 are needed at most).
constexpr int kMaxPieces = 200;

// The source in the element's frame, measured from the nearer end node (the anchor):
// tau along the tangent from the anchor to the foot of the perpendicular, h the signed
// distance along the normal. Offsets near a node are thus formed from the node's own
// coordinates, alike for both elements that meet there, whose contributions may cancel
// to much less than each of them; and the element's ends lie at offsets from the foot
// that carry no rounding of the element length.
struct Frame {
  bool fromEnd;
  double tau, h;
  double lo, hi;  // the element's ends as offsets from the foot
};

// tau and h of the vector w from a node to the source; t = (-n2, n1).
void Project(const ElementSpan& e, double w1, double w2, double& tau, double& h) {
  tau = -w1 * e.n2 + w2 * e.n1;
  h = w1 * e.n1 + w2 * e.n2;
}

Frame FrameOf(const ElementSpan& e, double y1, double y2) {
  Frame f;
  Project(e, y1 - e.x1, y2 - e.x2, f.tau, f.h);
  f.fromEnd = f.tau > 0.5 * e.length;
  if (f.fromEnd) {
    Project(e, y1 - e.e1, y2 - e.e2, f.tau, f.h);
    f.lo = -e.length - f.tau;
    f.hi = -f.tau;
  } else {
    f.lo = -f.tau;
    f.hi = e.length - f.tau;
  }
  return f;
}

void AddPiece(const ElementSpan& e, const Frame& g, double a, double b,
              std::vector<NearPoint>& pts) {
  const double half = 0.5 * (b - a);
  const double mid = 0.5 * (a + b);
  const double t1 = -e.n2, t2 = e.n1;
  for (int k = 0; k < kGaussBemPoints; ++k) {
    // u: offset along the tangent from the foot of the perpendicular; the vector from
    // the source is u t - h n, formed from the small offsets so that a point next to the
    // source keeps its full relative precision.
    const double u = mid + half * GaussBemAbscissae[k];
    const double q = g.tau + u;  // from the anchor
    NearPoint p;
    if (g.fromEnd) {
      p.s = (e.length + q) / e.length;
      p.c = -q / e.length;
    } else {
      p.s = q / e.length;
      p.c = (e.length - q) / e.length;
    }
    p.w = 2.0 * half * GaussBemWeights[k] / e.length;
    p.dx = u * t1 - g.h * e.n1;
    p.dy = u * t2 - g.h * e.n2;
    pts.push_back(p);
  }
}

void GradedRule(const ElementSpan& e, double y1, double y2, const Grading& grading,
                std::vector<NearPoint>& pts) {
  pts.clear();
  const Frame g = FrameOf(e, y1, y2);
  // Offsets u from the foot of the perpendicular: the element is [lo, hi], its nearest
  // point to the source c, and the distance of the point at offset u is hypot(u, h).
  const double lo = g.lo, hi = g.hi;
  const double c = std::clamp(0.0, lo, hi);
  const double smallest = grading.smallest * e.length;
  auto pieceLength = [&](double u, int n) {
    return (n == 0 ? grading.first : grading.later) * std::max(std::hypot(u, g.h), smallest);
  };
  double a = c;
  for (int n = 0; a < hi; ++n) {
    const double b = n + 1 == kMaxPieces ? hi : std::min(a + pieceLength(a, n), hi);
    AddPiece(e, g, a, b, pts);
    a = b;
  }
  a = c;
  for (int n = 0; a > lo; ++n) {
    const double b = n + 1 == kMaxPieces ? lo : std::max(a - pieceLength(a, n), lo);
    AddPiece(e, g, b, a, pts);
    a = b;
  }
}

}  // namespace

std::string ShortNumber(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2G", v);
  return buf;
}

double DistanceToElement(const ElementSpan& e, double y1, double y2) {
  const Frame f = FrameOf(e, y1, y2);
  const double beyond = f.lo > 0.0 ? f.lo : (f.hi < 0.0 ? -f.hi : 0.0);
  return std::hypot(beyond, f.h);
}

void MapNearness(const std::vector<ElementSpan>& e, Nearness& out) {
  const std::size_t n = e.size();
  std::vector<double> sq(n);  // squared scales
  double longest = 0.0;
  bool finite = true;
  for (std::size_t k = 0; k < n; ++k) {
    const double shorter = std::min(e[k == 0 ? n - 1 : k - 1].length, e[k].length);
    sq[k] = shorter * shorter;
    longest = std::max(longest, e[k].length);
    finite = finite && std::isfinite(e[k].x1) && std::isfinite(e[k].x2) && std::isfinite(e[k].length);
  }
  out.nearNode.assign(n, 0);
  if (finite && n > 2) {
    // The nodes sorted along each axis, with their sorted coordinates.
    std::vector<std::size_t> byX(n), byY(n);
    for (std::size_t k = 0; k < n; ++k) byX[k] = byY[k] = k;
    std::sort(byX.begin(), byX.end(), [&](std::size_t a, std::size_t b) { return e[a].x1 < e[b].x1; });
    std::sort(byY.begin(), byY.end(), [&](std::size_t a, std::size_t b) { return e[a].x2 < e[b].x2; });
    std::vector<double> xs(n), ys(n);
    for (std::size_t k = 0; k < n; ++k) {
      xs[k] = e[byX[k]].x1;
      ys[k] = e[byY[k]].x2;
    }
    const double reach = nearFraction * longest;
    for (std::size_t k = 0; k < n; ++k) {
      const ElementSpan& el = e[k];
      const std::size_t next = k + 1 == n ? 0 : k + 1;
      const double xlo = std::min(el.x1, el.e1) - reach, xhi = std::max(el.x1, el.e1) + reach;
      const double ylo = std::min(el.x2, el.e2) - reach, yhi = std::max(el.x2, el.e2) + reach;
      const auto xa = std::lower_bound(xs.begin(), xs.end(), xlo) - xs.begin();
      const auto xb = std::upper_bound(xs.begin(), xs.end(), xhi) - xs.begin();
      const auto ya = std::lower_bound(ys.begin(), ys.end(), ylo) - ys.begin();
      const auto yb = std::upper_bound(ys.begin(), ys.end(), yhi) - ys.begin();
      // The shorter of the two lists of candidates.
      const bool alongX = xb - xa <= yb - ya;
      const std::vector<std::size_t>& order = alongX ? byX : byY;
      const auto from = alongX ? xa : ya, to = alongX ? xb : yb;
      const double limit = nearFraction * el.length;
      for (auto c = from; c < to; ++c) {
        const std::size_t j = order[c];
        if (j == k || j == next) continue;
        const double w1 = e[j].x1 - el.x1, w2 = e[j].x2 - el.x2;
        const double tau = w2 * el.n1 - w1 * el.n2;
        const double h = w1 * el.n1 + w2 * el.n2;
        const double beyond = std::max(std::max(0.0, -tau), tau - el.length);
        const double d2 = beyond * beyond + h * h;
        sq[j] = std::min(sq[j], d2);
        if (d2 < limit * limit) out.nearNode[k] = 1;
      }
    }
  }
  out.scale.resize(n);
  for (std::size_t k = 0; k < n; ++k) out.scale[k] = std::sqrt(sq[k]);
}

void NearRule(const ElementSpan& e, double y1, double y2, std::vector<NearPoint>& pts) {
  GradedRule(e, y1, y2, kBoundaryGrading, pts);
}

void NearGradientRule(const ElementSpan& e, double y1, double y2, std::vector<NearPoint>& pts) {
  GradedRule(e, y1, y2, kGradientGrading, pts);
}

void EndRule(const ElementSpan& e, double y1, double y2, std::vector<NearPoint>& pts) {
  GradedRule(e, y1, y2, kEndGrading, pts);
}

void SetNearFractionForModuli(double smallest, double largest) {
  nearFraction = smallest > 0.0 && largest > kContrastedModuli * smallest ? kContrastedNearFraction : kNearFraction;
}

}  // namespace bemhom
