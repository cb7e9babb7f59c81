// Integration along a straight boundary element that lies close to the source point (a
// collocation node or an internal point) compared with its own length. The kernels vary
// there on the scale of that distance, which a single 18-point rule over the whole
// element cannot follow (a node 1/20 of an element length away already costs a few per
// cent of a traction integral). Such an element is cut into pieces graded geometrically
// away from its point nearest to the source, each piece no longer than a small multiple
// of its own distance to the source, and the 18-point rule is applied on every piece:
// the error of each piece is then at the level of rounding, whatever the ratio of
// distance to length (down to 1e-15).
//
// Only elements closer than kNearFraction of their length to the source are treated so
// (and, at their own end nodes, elements much longer than the node's scale, see
// IsLongBeside); all others keep the single 18-point rule, so that ordinary meshes (no
// element longer than about three times its distance to a node) give the same
// coefficients to the last bit.
#pragma once

#include <string>
#include <vector>

namespace bemhom {

// An element is near a source point when their distance is below this fraction of the
// element length. With the single rule, a traction integral over an element whose
// distance is this fraction of its length is still accurate to about 3e-8 (relative),
// a gradient integral of an internal point to about 1e-6.
inline constexpr double kNearFraction = 0.3;
// Bodies whose Young moduli lie more than kContrastedModuli apart amplify the errors of
// the integrals by about the ratio of their moduli: the single rule's 3e-8 of a traction
// integral at kNearFraction, and its 1e-5 of the share of an element at its own end node
// (IsLongBeside), became 2 % of A1212H on a cell 0.97 wide of moduli 1.1e7 apart with a
// layer 5.6 thick of one element across. Such a cell treats elements as near up to
// kContrastedNearFraction of their length, which grades nearly every element towards its
// end nodes as well (that cell: 4e-4; the end-node grading is what mends it), at the
// cost of more graded integrals (negligible beside the solve on the cells measured).
inline constexpr double kContrastedModuli = 1e3;
inline constexpr double kContrastedNearFraction = 3.0;
// The fraction of the run: kNearFraction, or kContrastedNearFraction for a cell whose
// moduli lie more than kContrastedModuli apart (SetNearFractionForModuli, before the
// integration).
inline double nearFraction = kNearFraction;
void SetNearFractionForModuli(double smallest, double largest);

// Rounding of coordinates: a coordinate of magnitude X is known to about kRounding X.
inline constexpr double kRounding = 1.1e-16;
// Below this fraction of the magnitude of a body's coordinates, a gap between a node and
// the rest of its boundary (a thin layer, a tiny element) is fixed by the rounded
// coordinates only to more than about 1e-6 of itself, and the integrals and the solution
// there lose as much, whatever the rule. The element integration warns about such a node.
inline constexpr double kUnresolvedGap = 1e-10;
// An internal point closer to an element than this fraction of its length: its gradient
// integrals cancel terms about length/distance times larger than their sum, which may
// leave rounding errors up to about kCancellation length/distance (relative) in the
// gradient and stress at the point, beyond 1e-4 here. The internal fields warn about it.
inline constexpr double kInternalCancellation = 1e-10;
inline constexpr double kCancellation = 1e-14;

// A short number for a console line (two significant digits).
std::string ShortNumber(double v);

// A straight boundary element: its start and end nodes, unit outward normal (the unit
// tangent is (-n2, n1)) and length. The single rule places its points at start + s length
// tangent; the graded rule measures a source near the end from the end node itself, so
// that two elements meeting at a node see a source near that node alike.
struct ElementSpan {
  double x1 = 0, x2 = 0;  // start node
  double e1 = 0, e2 = 0;  // end node
  double n1 = 0, n2 = 0;
  double length = 0;
};

// Whether the source point (y1, y2) lies closer to the element than nearFraction of its
// length. Squares only: it is asked for every pair of element and collocation node.
inline bool IsNear(const ElementSpan& e, double y1, double y2) {
  // Along the tangent (-n2, n1) the source lies at tau from the start node, h off the line.
  const double bx = e.x1 - y1, by = e.x2 - y2;
  const double tau = bx * e.n2 - by * e.n1;
  const double h = bx * e.n1 + by * e.n2;
  const double beyond = tau < 0.0 ? -tau : (tau > e.length ? tau - e.length : 0.0);
  const double limit = nearFraction * e.length;
  return beyond * beyond + h * h < limit * limit;
}

// At its own end nodes an element is integrated against the shape function that is 1
// there in closed form; the shape function that vanishes there leaves an integrand like
// s ln s, which the single rule integrates to about 1e-5 of the element's share. That is
// negligible unless the element is much longer than the node's scale, the distance from
// the node to the rest of its boundary (its neighbour nodes and every element that does
// not end at it): beside a much shorter neighbouring element, or across a thin body,
// where the equations of the nodes on both faces differ only by terms of the order of
// the thickness. The element is then graded towards the end node: when the node's scale
// is below nearFraction of the element's length. (In a cell of widely different moduli,
// nearFraction = 3 makes that nearly every element: the 1e-5 of the single rule there,
// times the contrast, is what had left A1212H 2 % off on the cell described above.)
inline bool IsLongBeside(double length, double nodeScale) {
  return nodeScale < nearFraction * length;
}

// Which nodes and elements of a closed boundary of n straight elements are near one
// another; element k runs from node k (its start, e[k].x1, e[k].x2) to node k + 1 (node
// 0 after node n - 1).
struct Nearness {
  // Per node: the smaller of the lengths of its two elements and of its distances to the
  // elements that do not end at it. Exact wherever it is below nearFraction of the
  // longest element (the only range IsLongBeside and the warnings ask about); larger
  // distances are not looked for.
  std::vector<double> scale;
  // Per element: some node that is not one of its ends is near it (IsNear).
  std::vector<char> nearNode;
};
// Each element is compared only with the nodes inside its box widened by nearFraction
// of the longest element, found in the nodes sorted along x1 and along x2: about n log n
// work for the cells' rectangles, not n^2. Boundaries with coordinates that are not
// finite get the element lengths as scales and no near node.
void MapNearness(const std::vector<ElementSpan>& e, Nearness& out);

// Distance from the source point to the nearest point of the element.
double DistanceToElement(const ElementSpan& e, double y1, double y2);

// One point of the graded rule.
struct NearPoint {
  double s;       // position on the element: 0 at its start node, 1 at its end node
  double c;       // 1 - s, formed without cancellation next to the end node
  double w;       // weight; the weights of one element sum to 2, as on [-1, 1]
  double dx, dy;  // vector from the source point to the point on the element
};

// The graded rule for the element and the source point (y1, y2), for the displacement
// and traction kernels. Clears and fills pts.
void NearRule(const ElementSpan& e, double y1, double y2, std::vector<NearPoint>& pts);
// The same, graded twice as finely, for integrals that include the gradient kernels
// (1/r^2) of the internal fields.
void NearGradientRule(const ElementSpan& e, double y1, double y2, std::vector<NearPoint>& pts);
// The same for a source point at one of the element's ends (the end node itself),
// graded down to a millionth of the element: the shape function that vanishes there
// makes the rest negligible.
void EndRule(const ElementSpan& e, double y1, double y2, std::vector<NearPoint>& pts);

}  // namespace bemhom
