#include "studies/converge/extrapolation.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace bemhom {

namespace {

constexpr double kMinOrder = 0.005;
constexpr double kMaxOrder = 20.0;
// How far (relatively) the observed order may stray from the known one before the fit
// is taken not to hold.
constexpr double kOrderTolerance = 0.25;
// Margin on the error judged from the order of the next term.
constexpr double kNextOrderMargin = 1.5;
// Changes smaller than this many times the printing resolution do not show an order.
constexpr double kMeasurable = 3.0;

// (size ratio)^order - 1 for a coarse and a fine mesh.
double Gain(const MeshValue& coarse, const MeshValue& fine, double order) {
  return std::expm1(order * std::log(coarse.size / fine.size));
}

double Noise(const MeshValue& x, const MeshValue& y) { return x.resolution + y.resolution; }

// (c^p - b^p) / (b^p - a^p), decreasing in p from ln(c/b) / ln(b/a) towards 0.
double ChangeRatio(const MeshValue& a, const MeshValue& b, const MeshValue& c, double p) {
  return std::pow(b.size / a.size, p) * std::expm1(p * std::log(c.size / b.size)) /
         std::expm1(p * std::log(b.size / a.size));
}

}  // namespace

double RichardsonRounding(const MeshValue& coarse, const MeshValue& fine, double order) {
  const double g = Gain(coarse, fine, order);
  if (!(g > 0.0)) return fine.resolution + coarse.resolution;
  return fine.resolution * (1.0 + 1.0 / g) + coarse.resolution / g;
}

double RichardsonLimit(const MeshValue& coarse, const MeshValue& fine, double order) {
  const double g = Gain(coarse, fine, order);
  if (!(g > 0.0) || !std::isfinite(g)) return fine.value;
  return fine.value + (fine.value - coarse.value) / g;
}

double ObservedOrder(const MeshValue& a, const MeshValue& b, const MeshValue& c) {
  if (!(a.size > b.size && b.size > c.size && c.size > 0.0)) return 0.0;
  const double d1 = b.value - a.value, d2 = c.value - b.value;
  if (!(std::fabs(d1) > kMeasurable * Noise(a, b)) || !(std::fabs(d2) > kMeasurable * Noise(b, c))) return 0.0;
  const double t = d2 / d1;
  double lo = kMinOrder, hi = kMaxOrder;
  if (!(t < ChangeRatio(a, b, c, lo)) || !(t > ChangeRatio(a, b, c, hi))) return 0.0;
  for (int it = 0; it < 200 && hi - lo > 1e-13 * hi; ++it) {
    const double mid = 0.5 * (lo + hi);
    (ChangeRatio(a, b, c, mid) > t ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

namespace {

// The estimate for one known order (knownOrder <= 0: none) with, when known, the order
// of the next term (nextOrder <= 0: not known).
LimitEstimate EstimateOneOrder(const std::vector<MeshValue>& meshes, double knownOrder, double nextOrder) {
  LimitEstimate e;
  const double inf = std::numeric_limits<double>::infinity();
  const std::size_t n = meshes.size();
  if (n == 0) {
    e.error = inf;
    return e;
  }
  const MeshValue& c = meshes[n - 1];
  if (n == 1) {
    e.value = c.value;
    e.error = inf;
    e.basis = LimitBasis::kSingleMesh;
    return e;
  }
  const MeshValue& b = meshes[n - 2];
  const bool known = knownOrder > 0.0;
  // The last values agree to their printing (and so do the two before them, if any):
  // nothing is left to see.
  const bool lastPairAtResolution =
      std::fabs(c.value - b.value) <= Noise(b, c) &&
      (n == 2 || std::fabs(b.value - meshes[n - 3].value) <= Noise(meshes[n - 3], b));

  if (n == 2 || lastPairAtResolution) {
    // Two meshes show no order: with a known one Richardson's correction is the error
    // (the values agreeing to their printing makes it the printing's share alone).
    if (known) {
      e.value = RichardsonLimit(b, c, knownOrder);
      e.error = std::fabs(e.value - c.value) + RichardsonRounding(b, c, knownOrder);
      e.basis = lastPairAtResolution ? LimitBasis::kResolution : LimitBasis::kKnownOrder;
    } else {
      e.value = c.value;
      e.error = 2.0 * std::fabs(c.value - b.value) + c.resolution + Noise(b, c);
      e.basis = lastPairAtResolution ? LimitBasis::kResolution : LimitBasis::kSpread;
    }
    return e;
  }

  const MeshValue& a = meshes[n - 3];
  const double observed = ObservedOrder(a, b, c);
  e.observedOrder = observed;
  const bool fits = known && observed > 0.0 && std::fabs(observed - knownOrder) <= kOrderTolerance * knownOrder;

  if (fits) {
    // The known order holds: the Richardson values of the last two pairs converge like
    // the next term. Its order is known, or four meshes show it, or it is at least the
    // known one; the change of the last two Richardson values, scaled by it, is the
    // error (with a margin).
    const double rc = RichardsonLimit(b, c, knownOrder);
    const double rb = RichardsonLimit(a, b, knownOrder);
    double next = nextOrder;
    double turned = 0.0;
    if (n >= 4) {
      const MeshValue& z = meshes[n - 4];
      const MeshValue ra{a.size, RichardsonLimit(z, a, knownOrder), RichardsonRounding(z, a, knownOrder)};
      const MeshValue rbm{b.size, rb, RichardsonRounding(a, b, knownOrder)};
      const MeshValue rcm{c.size, rc, RichardsonRounding(b, c, knownOrder)};
      // The slower of the known next order and the one the values show.
      const double seen = ObservedOrder(ra, rbm, rcm);
      if (seen > 0.0) {
        next = std::max(next > 0.0 ? std::min(next, seen) : seen, knownOrder);
      } else if (std::fabs(rb - ra.value) > kMeasurable * Noise(ra, rbm)) {
        // The Richardson values turn (or stall) after a change that shows: the last
        // change is small by cancellation between the terms left, not because they are.
        // What is left at the finest mesh is judged from the change before, decaying
        // with the next order (at least the known one).
        const double q = next > 0.0 ? next : knownOrder;
        const double left = std::fabs(rb - ra.value) /
                            (std::pow(a.size / c.size, q) - std::pow(b.size / c.size, q));
        turned = kNextOrderMargin * left;
      }
    }
    // The next term decays faster than the one removed: its order, when neither known
    // nor seen, is at least the known one; the observed order, which may stray from the
    // known one by up to kOrderTolerance, then keeps its limit covered as well.
    double spread = 0.0;
    if (!(next > 0.0)) {
      next = knownOrder;
      spread = std::fabs(rc - RichardsonLimit(b, c, observed));
    }
    spread = std::max({spread, turned, kNextOrderMargin * std::fabs(rc - rb) / Gain(b, c, next)});
    e.value = rc;
    e.error = spread + RichardsonRounding(b, c, knownOrder);
    e.basis = LimitBasis::kKnownOrder;
    return e;
  }
  if (observed > 0.0) {
    // The values follow another order than the known one (or none was known): take the
    // observed order's limit, the error covering the finest value and the known-order
    // limit as well.
    const double ro = RichardsonLimit(b, c, observed);
    double spread = std::fabs(ro - c.value);
    if (known) spread = std::max(spread, std::fabs(ro - RichardsonLimit(b, c, knownOrder)));
    // Values that turned just before the last three (their change before of the other
    // sign) have not shown that they converge at all, let alone at the observed order:
    // the limit may lie as far beyond the finest value as the last change.
    if (n >= 4 && (a.value - meshes[n - 4].value) * (b.value - a.value) < 0.0)
      spread = std::max(spread, std::fabs(c.value - b.value));
    e.value = ro;
    e.error = spread + RichardsonRounding(b, c, observed);
    e.basis = LimitBasis::kObservedOrder;
    return e;
  }
  // The last change is lost in the printing while the one before is not: converging
  // at least as fast as the known order is consistent with that, and then the change of
  // the known-order limits between the last two pairs is the error.
  const double d1 = b.value - a.value, d2 = c.value - b.value;
  if (known && !(std::fabs(d2) > kMeasurable * Noise(b, c)) &&
      std::fabs(d2) <= std::fabs(d1) * ChangeRatio(a, b, c, knownOrder) + kMeasurable * Noise(b, c)) {
    const double rc = RichardsonLimit(b, c, knownOrder);
    e.value = rc;
    e.error = std::fabs(rc - RichardsonLimit(a, b, knownOrder)) + RichardsonRounding(b, c, knownOrder);
    e.basis = LimitBasis::kKnownOrder;
    return e;
  }
  // No order at all (changes of alternating sign, growing, or lost in the printing):
  // the finest value, the error covering the last changes and, with a known order, twice
  // the Richardson correction of the larger of them.
  double spread = std::max(std::fabs(c.value - b.value), std::fabs(b.value - a.value));
  if (known) spread = std::max(spread, 2.0 * spread / Gain(b, c, knownOrder));
  e.value = c.value;
  e.error = spread + c.resolution;
  e.basis = LimitBasis::kSpread;
  return e;
}

// The values after Richardson's step with `order` between neighbours (one fewer).
std::vector<MeshValue> Eliminate(const std::vector<MeshValue>& meshes, double order) {
  std::vector<MeshValue> out;
  for (std::size_t i = 1; i < meshes.size(); ++i)
    out.push_back({meshes[i].size, RichardsonLimit(meshes[i - 1], meshes[i], order),
                   RichardsonRounding(meshes[i - 1], meshes[i], order)});
  return out;
}

}  // namespace

LimitEstimate EstimateLimit(const std::vector<MeshValue>& meshes, double knownOrder) {
  return EstimateLimit(meshes, knownOrder > 0.0 ? std::vector<double>{knownOrder} : std::vector<double>{});
}

LimitEstimate EstimateLimit(const std::vector<MeshValue>& meshes, const std::vector<double>& orders) {
  if (orders.empty()) return EstimateOneOrder(meshes, 0.0, 0.0);
  const std::size_t n = meshes.size();
  // As many known terms removed as leave three values to check the next one on (two
  // meshes: one term, unchecked); fewer while the values do not follow them.
  const std::size_t most = std::min(orders.size(), n > 3 ? n - 2 : 1);
  for (std::size_t terms = most; terms >= 1; --terms) {
    std::vector<MeshValue> column = meshes;
    for (std::size_t k = 0; k + 1 < terms; ++k) column = Eliminate(column, orders[k]);
    const double next = terms < orders.size() ? orders[terms] : 0.0;
    const LimitEstimate e = EstimateOneOrder(column, orders[terms - 1], next);
    if (terms == 1 || e.basis == LimitBasis::kKnownOrder || e.basis == LimitBasis::kResolution) return e;
  }
  return EstimateOneOrder(meshes, orders[0], orders.size() > 1 ? orders[1] : 0.0);
}

}  // namespace bemhom
