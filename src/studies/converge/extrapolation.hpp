// The limit of a value computed on a family of meshes as the family's size parameter h
// (for a graded family the length of the smallest element at the singular points) goes
// to zero, and an estimate of the error of that limit.
//
// The values are taken to behave like V + C h^p + (smaller terms): with a known order p
// (for a point where a free side part meets a held one p = 2 lambda, from the corner's
// eigenvalue equation) Richardson's step eliminates the C h^p term between two meshes.
// Three meshes show the order the values actually follow; while it agrees with the known
// one the limit is the known-order Richardson value and its error is judged from the
// change of that value between the last two pairs of meshes (scaled by the order those
// values converge with: known, shown by four meshes, or else at least the known order),
// and covers the observed order's limit. When the observed order disagrees,
// the limit falls back to the observed-order Richardson value and the error widens to
// cover every candidate (the raw value of the finest mesh and both extrapolations).
#pragma once

#include <vector>

namespace bemhom {

struct MeshValue {
  double size = 0.0;        // the mesh parameter h (> 0, decreasing along a sequence)
  double value = 0.0;       // the value computed on that mesh
  double resolution = 0.0;  // how far the value may be off by its printing (absolute)
};

enum class LimitBasis {
  kNone,           // no value at all
  kSingleMesh,     // one mesh: no error estimate (error is infinite)
  kResolution,     // the values agree to their printed resolution
  kKnownOrder,     // Richardson with the known order, the observed order agreeing (or not measurable on two meshes)
  kObservedOrder,  // the observed order disagrees with the known one (or none was given): Richardson with it
  kSpread,         // no consistent order: the finest value, the error covering the spread
};

struct LimitEstimate {
  double value = 0.0;
  double error = 0.0;          // estimated absolute error of `value` (infinity when unknown)
  double observedOrder = 0.0;  // of the last three meshes; 0 when not measurable
  LimitBasis basis = LimitBasis::kNone;
};

// Richardson's limit of two meshes (coarse, then fine) for values converging like h^order.
double RichardsonLimit(const MeshValue& coarse, const MeshValue& fine, double order);
// How far the resolutions of the two values can move their Richardson limit.
double RichardsonRounding(const MeshValue& coarse, const MeshValue& fine, double order);

// The order p for which three meshes a, b, c (coarse to fine) follow V + C h^p exactly,
// or 0 when they do not converge monotonically with an order in (0.005, 20) (their
// changes alternate in sign, grow, or are within the printing resolution).
double ObservedOrder(const MeshValue& a, const MeshValue& b, const MeshValue& c);

// The limit of the sequence `meshes` (coarse to fine) for values expected to converge
// like h^knownOrder (knownOrder <= 0: not known).
LimitEstimate EstimateLimit(const std::vector<MeshValue>& meshes, double knownOrder);

// The same for values expected to follow V + C1 h^p1 + C2 h^p2 + ... with the known
// orders p1 < p2 < ... : the terms are removed one after the other (Richardson's table)
// as far as three values remain to check the next order on, each step only while the
// values follow it; the order after the last one removed, when known, judges the error.
LimitEstimate EstimateLimit(const std::vector<MeshValue>& meshes, const std::vector<double>& orders);

}  // namespace bemhom
