#include "studies/converge/refinement_study.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "studies/common/block_cell_deck.hpp"
#include "model/corner_exponent.hpp"

namespace bemhom {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
// With the innermost element fixed and every other element length halved, the field
// between the innermost element and the cell sides is resolved like a smooth one: the
// outer refinement converges like h^2 (the innermost element's share is the inner
// correction).
constexpr double kOuterOrder = 2.0;
// The outer mesh on which the inner levels are computed: the first refined one.
constexpr int kInnerOuter = 1;
// The inner level of the outer sequence that checks Richardson's step: one inner level
// coarser than the given mesh (innermost element growth^6 times larger), whose first
// two outer meshes the cross check computes anyway and whose third lacks the 24
// innermost elements of every graded side of the third outer mesh at the given
// innermost element (the solve's cost growing like the nodes cubed).
constexpr int kCoarseInner = 1;
// A cell of bonded layers: its constants come within about 1e-6 of the laminate values
// already at four divisions per side, and that remainder halves with every doubling
// of the divisions (first order in the element size).
constexpr double kLayeredOrder = 1.0;
// Margin on the error of the finer of two meshes judged from their change at the known
// order (nothing checks the order on two meshes).
constexpr double kTwoMeshMargin = 1.5;
// All constants come from the same fields on the same meshes: once the outer meshes are
// in the range of the expansion their sequences show one order. Orders spread over more
// than this factor show meshes still outside it, where three meshes can hide a remainder
// several times their last change.
constexpr double kOuterOrderSpread = 2.0;
// The reciprocal pair among the constants.
constexpr std::size_t kA1122 = 1, kA2211 = 2;
static_assert(kConstantNames[kA1122][1] == '1' && kConstantNames[kA1122][3] == '2' &&
              kConstantNames[kA2211][1] == '2' && kConstantNames[kA2211][3] == '1');
// Only outer sequences whose last change is at least this fraction of the tolerance
// (relative) take part in that comparison.
constexpr double kSignificantChange = 0.1;
// Where the exponents at both singular points are this or more, the outer sequences slow
// down on fine outer meshes: over five outer meshes at a fixed innermost element their
// orders fall from about 2 to 1.6 and below (to 0.6 for some constants) or wander, on the
// fourteen cells recorded whose smaller exponent lies between 0.35 and 0.71, while three
// meshes still show order 2. None of the five cells whose smaller exponent lies below it
// showed that (0.08 to 0.30, among them P2 with 0.30 and 0.39; orders 1.8 to 2.7 up to
// the fifth outer mesh). On those cells the outer remainder is taken to be at least this
// share of the last outer change: a slower term that made half of that change would
// leave as much again at order 1.
constexpr double kSlowOuterFrom = 1.0 / 3.0;
constexpr double kSlowOuterShare = 0.5;
// Every constant is a functional of the same three fields on the same meshes. One whose
// sequences change far less than the others' (its terms cancelling on these meshes)
// can still have a remainder that does not cancel: its relative error is taken to be at
// least this share of the median over the seven distinct constants (A2211H shares
// A1122H's estimate, G12 is A1212H).
constexpr double kFieldShare = 0.2;
constexpr std::size_t kDistinct[] = {0, 1, 3, 4, 5, 6, 7};
static_assert(kConstantNames[8][0] == 'G' && kConstantNames[4][1] == '1' && kConstantNames[4][2] == '2');

// Value k of a mesh: the nine constants, then the coupling entries.
double ValueOf(const StudyLevel& l, std::size_t k) {
  return k < kConstantCount ? l.constants.value[k] : l.coupling.value[k - kConstantCount];
}
double ResolutionOf(const StudyLevel& l, std::size_t k) {
  return k < kConstantCount ? l.constants.resolution[k] : l.coupling.resolution[k - kConstantCount];
}

double CellHeight(const LayeredCell& cell) {
  if (IsBlockCell(cell)) return BlockCellHeight(cell);
  double H = 0.0;
  for (const Layer& l : cell.layers) H += l.thickness;
  return H;
}

double Relative(double error, double value) {
  if (error == 0.0) return 0.0;
  return error / std::fabs(value);
}

// A1122H (mean sigma11 of load case 2) and A2211H (mean sigma22 of load case 1) are
// equal in the limit: Betti's reciprocal theorem between the two load cases, whose
// prescribed displacements and free side parts make every other boundary product
// vanish. The mesh computes them from different tractions, and A2211H sums
// interface tractions times their height, singular at the points where a free side
// part meets a held one, so its values can converge far less cleanly (on P1 they jump
// with the mesh). A1122H's estimate serves both: taking whichever of the two errors is
// smaller would pick the one that happens to underestimate (on a cell with a nearly
// incompressible free layer A2211H's error, half of A1122H's, missed its true error
// twice over while A1122H's covered it). Where A2211H's estimate lies further from it
// than both errors allow, at least one of them is too small and nothing tells which:
// the error widens to reach A2211H's value (the share of the widening goes to the outer
// part, the direction whose order holds most loosely). While either error is not known
// yet, each keeps its own.
void ShareReciprocalPair(std::array<StudyParts, kConstantCount>& parts) {
  auto total = [](const StudyParts& p) { return p.outer + p.inner + p.cross; };
  StudyParts& a = parts[kA1122];
  StudyParts& b = parts[kA2211];
  const double ea = total(a), eb = total(b);
  if (!std::isfinite(ea) || !std::isfinite(eb)) return;
  const double apart = std::fabs(a.value - b.value);
  if (apart > ea + eb) a.outer += apart - ea;
  b = a;
}

}  // namespace

std::vector<SingularPoint> SingularPoints(const LayeredCell& cell) {
  if (IsBlockCell(cell)) {
    // The points where blocks of different materials meet in a fan whose field is
    // singular under the cell's conditions (across the periodic sides under periodic
    // ones, each such point listed once).
    std::vector<SingularPoint> points;
    for (const BlockJunction& j : BlockJunctions(cell)) {
      // The name appended piece by piece: g++ 12 at -O3 warns of a false overlapping copy
      // in "literal" + std::string&&.
      std::string name = "J";
      name += std::to_string(points.size() + 1);
      points.push_back({name, "", j.lambda, j.x, j.y});
    }
    return points;
  }
  if (!cell.unilateral || cell.layers.size() != 3) return {};
  auto lambda = [](const Layer& held, const Layer& free) {
    return SingularExponent({held.young, held.poisson}, {free.young, free.poisson});
  };
  // At P the free right side of layer 1 meets the held right side of layer 2; at Q the
  // free left side of layer 3 meets the held left side of layer 2.
  const double h1 = cell.layers[0].thickness, h2 = cell.layers[1].thickness;
  return {{"P", "(W, h1)", lambda(cell.layers[1], cell.layers[0]), cell.width, h1},
          {"Q", "(0, h1 + h2)", lambda(cell.layers[1], cell.layers[2]), 0.0, h1 + h2}};
}

const char* MeshRole(const StudyMesh& mesh) {
  if (mesh.inner == 0) return "outer";
  return mesh.outer == kInnerOuter ? "inner" : "cross";
}

bool MeshBefore(const StudyMesh& a, const StudyMesh& b) {
  if (a.outer != b.outer) return a.outer < b.outer;
  return a.inner > b.inner;
}

LayeredCell StudyStartCell(LayeredCell cell, bool growthGiven) {
  // Under kinematic or static conditions the interfaces of a stack of layers meet the held
  // (or loaded) sides in fans that are singular: the stack is studied as a cell of blocks
  // of one column, graded towards those points like any junction.
  if (!cell.unilateral && !IsBlockCell(cell) && (cell.conditions == "kinematic" || cell.conditions == "static") &&
      cell.layers.size() > 1)
    cell.blocks.columns = {{cell.width, cell.widthDivisions}};
  if (cell.unilateral || IsBlockCell(cell)) {
    if (cell.singularSize < 0.0)
      cell.singularSize = DefaultSingularSize(cell) * (kStudySingularFraction / kDefaultSingularFraction);
    if (!growthGiven) cell.singularGrowth = kStudyGrowth;
  }
  return cell;
}

RefinementStudy::RefinementStudy(const LayeredCell& base, double tolerance)
    : base_(base), tolerance_(tolerance), points_(SingularPoints(base)) {
  base_.singularSize = EffectiveSingularSize(base);
  double smallest = 1.0;
  for (const SingularPoint& p : points_) smallest = std::min(smallest, p.lambda);
  // A point whose exponent is not below 1 does not slow the convergence.
  if (smallest >= 1.0 || !(base_.singularSize > 0.0)) points_.clear();
  order_ = points_.empty() ? kLayeredOrder : 2.0 * smallest;
  slowOuter_ = !points_.empty() && smallest >= kSlowOuterFrom;
  // The terms of the constants in the innermost element: each point contributes
  // s^(2 lambda), s^(4 lambda), s^(6 lambda) (powers of its singular coefficient's
  // error); orders closer than 2 % are one term.
  for (const SingularPoint& p : points_)
    for (int k = 1; k <= 3; ++k) innerOrders_.push_back(2.0 * k * p.lambda);
  std::sort(innerOrders_.begin(), innerOrders_.end());
  std::vector<double> merged;
  for (double q : innerOrders_)
    if (merged.empty() || q > 1.02 * merged.back()) merged.push_back(q);
  innerOrders_ = merged;
}

LayeredCell RefinementStudy::CellOf(const StudyMesh& mesh) const {
  LayeredCell c = base_;
  const int factor = 1 << mesh.outer;
  c.widthDivisions *= factor;
  for (Layer& l : c.layers) l.divisions *= factor;
  // A cell of blocks: its columns and rows with divisions of their own, and its divisions
  // per unit length for the others.
  for (BlockSpan& s : c.blocks.columns) s.divisions *= factor;
  for (BlockSpan& s : c.blocks.rows) s.divisions *= factor;
  c.blocks.density *= factor;
  if (Singular()) {
    // Inner: a whole number of growth steps of the given mesh, so that the graded zones
    // of the inner levels are nested. Outer: every element length halves, also in the
    // graded zone (the growth ratio goes to its square root).
    c.singularSize = base_.singularSize * std::pow(base_.singularGrowth, kInnerSteps * mesh.inner);
    c.singularGrowth = std::pow(base_.singularGrowth, 1.0 / factor);
  }
  return c;
}

double RefinementStudy::InnermostOf(const StudyMesh& mesh) const {
  return Singular() ? CellOf(mesh).singularSize : 0.0;
}

double RefinementStudy::BaseSizeOf(const StudyMesh& mesh) const {
  BlockLayout l;
  if (IsBlockCell(base_) && ResolveBlockLayout(base_, &l).empty()) {
    // The longest base element of the given mesh, halved per outer level.
    double longest = 0.0;
    for (std::size_t i = 0; i < l.Columns(); ++i) longest = std::max(longest, (l.xs[i + 1] - l.xs[i]) / l.nx[i]);
    for (std::size_t j = 0; j < l.Rows(); ++j) longest = std::max(longest, (l.ys[j + 1] - l.ys[j]) / l.ny[j]);
    return longest / (1 << mesh.outer);
  }
  return base_.width / (static_cast<double>(base_.widthDivisions) * (1 << mesh.outer));
}

void RefinementStudy::Record(const StudyLevel& level) { levels_.push_back(level); }

const StudyLevel* RefinementStudy::Find(const StudyMesh& mesh) const {
  for (const StudyLevel& l : levels_)
    if (l.mesh == mesh) return &l;
  return nullptr;
}

namespace {

// The walk of the study over the meshes that `known` holds (those computed, or those
// computed and one under way).
template <class Known>
int FinestOuterOf(const Known& known) {
  int m = 0;
  while (known(StudyMesh{m + 1, 0})) ++m;
  return m;
}

template <class Known>
int FinestInnerOf(const Known& known, int outer) {
  int j = 0;
  while (known(StudyMesh{outer, j - 1})) --j;
  return j;
}

// The first of the meshes every unilateral study computes that `known` lacks: the outer
// meshes up to the inner outer one, its inner levels, the levels of the cross check and,
// while the outer meshes at the given innermost element are two, the outer meshes at the
// coarse inner level that check Richardson's step (a third one there costs little, and
// without them the outer error is Richardson's whole correction, many times the true
// one). None once all are there. The given mesh (0, 0) must be known.
template <class Known>
std::optional<StudyMesh> FirstMissingFixed(const Known& known) {
  const int M = FinestOuterOf(known);
  if (M < kInnerOuter) return StudyMesh{M + 1, 0};
  for (const StudyMesh& mesh : {StudyMesh{kInnerOuter, 1}, StudyMesh{kInnerOuter, 2}, StudyMesh{M, 1},
                                StudyMesh{kInnerOuter - 1, 1}})
    if (!known(mesh)) return mesh;
  if (M == kInnerOuter)
    for (int m = 0; m <= kInnerOuter + 1; ++m)
      if (!known(StudyMesh{m, kCoarseInner})) return StudyMesh{m, kCoarseInner};
  return std::nullopt;
}

}  // namespace

int RefinementStudy::FinestOuter() const {
  return FinestOuterOf([this](const StudyMesh& mesh) { return Find(mesh) != nullptr; });
}

int RefinementStudy::FinestInner(int outer) const {
  return FinestInnerOf([this](const StudyMesh& mesh) { return Find(mesh) != nullptr; }, outer);
}

bool RefinementStudy::AboveFloor(int inner) const {
  return InnermostOf({0, inner}) >= kSmallestInnermost * std::max(base_.width, CellHeight(base_));
}

std::vector<MeshValue> RefinementStudy::OuterSequence(std::size_t constant, int inner) const {
  std::vector<MeshValue> seq;
  for (int m = 0; const StudyLevel* l = Find({m, inner}); ++m)
    seq.push_back({BaseSizeOf({m, inner}), ValueOf(*l, constant), ResolutionOf(*l, constant)});
  return seq;
}

LimitEstimate RefinementStudy::Outer(int constant) const {
  const std::vector<MeshValue> seq = OuterSequence(static_cast<std::size_t>(constant), 0);
  if (!Singular() && seq.size() == 2) {
    // Two meshes of a layered cell: the finer value, its error the change scaled by the
    // known order, with a margin. Richardson's value would be closer, but nothing on
    // two meshes would tell how close, and its error would be overstated many times.
    const MeshValue& b = seq[0];
    const MeshValue& c = seq[1];
    LimitEstimate e;
    e.value = c.value;
    e.error = kTwoMeshMargin * std::fabs(c.value - b.value) / std::expm1(order_ * std::log(b.size / c.size)) +
              b.resolution + c.resolution;
    e.basis = LimitBasis::kKnownOrder;
    return e;
  }
  if (Singular() && seq.size() == 2) {
    const LimitEstimate viaCoarse = OuterViaCoarseInner(constant, seq);
    if (std::isfinite(viaCoarse.error)) return viaCoarse;
  }
  LimitEstimate e = EstimateLimit(seq, Singular() ? kOuterOrder : order_);
  e.error = std::max(e.error, SlowOuterRemainder(seq));
  return e;
}

double RefinementStudy::SlowOuterRemainder(const std::vector<MeshValue>& seq) const {
  if (!slowOuter_ || seq.size() < 2) return 0.0;
  return kSlowOuterShare * std::fabs(seq.back().value - seq[seq.size() - 2].value);
}

// Two outer meshes at the given innermost element leave Richardson's step unchecked: its
// remainder (the next terms of the field's expansion in the element size) is not seen,
// and counting the whole correction as error overstates it many times. Three outer
// meshes one inner level coarser (innermost element growth^6 times larger, far cheaper)
// show it: the outer meshes refine the same field there, apart from the six elements
// nearest each singular point, and what the two-level step leaves out there, rho, is
// added at the given innermost element. Those six elements make the remainder differ
// between the two inner levels (on the reference cells by up to a third): the
// error counts the whole of rho as well (the remainder taken to lie between none and
// twice the one seen), besides the error of the three-mesh limit.
LimitEstimate RefinementStudy::OuterViaCoarseInner(int constant, const std::vector<MeshValue>& given) const {
  LimitEstimate none;
  none.error = kInfinity;
  const std::vector<MeshValue> coarse = OuterSequence(static_cast<std::size_t>(constant), kCoarseInner);
  if (coarse.size() < 3) return none;
  const LimitEstimate three = EstimateLimit(coarse, kOuterOrder);
  if (!std::isfinite(three.error)) return none;
  const double twoCoarse = RichardsonLimit(coarse[0], coarse[1], kOuterOrder);
  const double rho = three.value - twoCoarse;
  const double twoGiven = RichardsonLimit(given[0], given[1], kOuterOrder);
  LimitEstimate e;
  e.value = twoGiven + rho;
  e.error = three.error + std::fabs(rho) + RichardsonRounding(given[0], given[1], kOuterOrder);
  // The slower outer term, like the rest of the remainder, taken as that of the finest
  // outer mesh at the coarse inner level.
  e.error = std::max(e.error, SlowOuterRemainder(coarse));
  e.observedOrder = three.observedOrder;
  e.basis = three.basis;
  return e;
}

bool RefinementStudy::OuterOrdersAgree() const {
  if (!Singular()) return true;
  // The sequence the outer limit is taken from: the given innermost element once it has
  // three outer meshes, else the coarse inner level that checks the two-mesh step.
  const int inner = Find({2, 0}) != nullptr ? 0 : kCoarseInner;
  double lo = kInfinity, hi = 0.0;
  for (std::size_t k = 0; k < static_cast<std::size_t>(kConstantCount); ++k) {
    // A2211H's values jump with the mesh (see ShareReciprocalPair): its order says
    // nothing about the others'.
    if (k == kA2211) continue;
    const std::vector<MeshValue> seq = OuterSequence(k, inner);
    if (seq.size() < 3) return true;
    const std::size_t n = seq.size();
    // Changes far below the tolerance show orders that terms of no consequence at the
    // accuracy sought can upset (a constant nearly independent of the outer mesh).
    const double lastChange = std::fabs(seq[n - 1].value - seq[n - 2].value);
    if (!(lastChange >= kSignificantChange * tolerance_ * std::fabs(seq[n - 1].value))) continue;
    const double p = ObservedOrder(seq[n - 3], seq[n - 2], seq[n - 1]);
    if (!(p > 0.0)) continue;  // no order to compare (alternating, or lost in the printing)
    lo = std::min(lo, p);
    hi = std::max(hi, p);
  }
  return !(hi > kOuterOrderSpread * lo);
}

// The inner levels of one outer mesh, coarse to fine: j = ..., 2, 1 above the given
// innermost element, then 0, -1, ... below it, as far as they run without a gap.
LimitEstimate RefinementStudy::Inner(int constant, int outer) const {
  const std::size_t k = static_cast<std::size_t>(constant);
  int top = 0;
  while (Find({outer, top + 1}) != nullptr) ++top;
  std::vector<MeshValue> seq;
  for (int j = top; j >= FinestInner(outer); --j) {
    const StudyLevel* l = Find({outer, j});
    seq.push_back({InnermostOf({outer, j}), ValueOf(*l, k), ResolutionOf(*l, k)});
  }
  return EstimateLimit(seq, innerOrders_);
}

StudyParts RefinementStudy::PartsOf(int k) const {
  const std::size_t kk = static_cast<std::size_t>(k);
  StudyParts p;
  const int M = FinestOuter();
  const LimitEstimate eo = Outer(k);
  p.value = eo.value;
  p.outer = eo.error;
  if (!Singular()) return p;
  if (M < kInnerOuter) {
    p.inner = p.cross = kInfinity;
    return p;
  }
  // The inner correction of the inner outer mesh, from its given innermost element to
  // none, moved to the finest outer mesh by the change of the two-level correction.
  const LimitEstimate ei = Inner(k, kInnerOuter);
  p.value += ei.value - ValueOf(*Find({kInnerOuter, 0}), kk);
  p.inner = ei.error;
  auto twoLevel = [&](int m) {
    const StudyLevel* fine = Find({m, 0});
    const StudyLevel* coarse = Find({m, 1});
    if (fine == nullptr || coarse == nullptr) return kInfinity;
    const MeshValue f{InnermostOf({m, 0}), ValueOf(*fine, kk), ResolutionOf(*fine, kk)};
    const MeshValue c{InnermostOf({m, 1}), ValueOf(*coarse, kk), ResolutionOf(*coarse, kk)};
    return RichardsonLimit(c, f, order_) - f.value;
  };
  // On the inner outer mesh itself the change from the mesh before shows how far the
  // correction still depends on the outer mesh.
  const double here = twoLevel(M), there = twoLevel(M > kInnerOuter ? kInnerOuter : M - 1);
  // (Until the finest outer mesh has its coarser inner level, its correction is unknown:
  // the value stays that of the inner outer mesh, the error infinite.)
  if (M > kInnerOuter && std::isfinite(here - there)) p.value += here - there;
  p.cross = std::fabs(here - there);
  if (std::isnan(p.cross)) p.cross = kInfinity;
  return p;
}

std::array<StudyParts, kConstantCount> RefinementStudy::Parts() const {
  std::array<StudyParts, kConstantCount> out;
  if (Find({0, 0}) == nullptr) {
    for (StudyParts& p : out) p = {std::numeric_limits<double>::quiet_NaN(), kInfinity, kInfinity, kInfinity};
    return out;
  }
  for (int k = 0; k < kConstantCount; ++k) out[static_cast<std::size_t>(k)] = PartsOf(k);
  ShareReciprocalPair(out);
  return out;
}

bool RefinementStudy::HasCoupling() const {
  return !levels_.empty() &&
         std::all_of(levels_.begin(), levels_.end(), [](const StudyLevel& l) { return l.coupling.known; });
}

std::array<StudyParts, kCouplingCount> RefinementStudy::CouplingParts() const {
  std::array<StudyParts, kCouplingCount> out;
  for (int c = 0; c < kCouplingCount; ++c)
    out[static_cast<std::size_t>(c)] = HasCoupling() && Find({0, 0}) != nullptr
                                           ? PartsOf(kConstantCount + c)
                                           : StudyParts{std::numeric_limits<double>::quiet_NaN(), kInfinity,
                                                        kInfinity, kInfinity};
  return out;
}

double RefinementStudy::TensorScale() const {
  // The largest entry of the stiffness tensor: A1111H, A1122H, A2211H, A2222H, A1212H
  // and the coupling entries.
  const auto parts = Parts();
  double scale = 0.0;
  for (std::size_t k = 0; k < 5; ++k) scale = std::max(scale, std::fabs(parts[k].value));
  for (const StudyParts& p : CouplingParts())
    if (std::isfinite(p.value)) scale = std::max(scale, std::fabs(p.value));
  return scale;
}

std::array<ConstantEstimate, kCouplingCount> RefinementStudy::CouplingEstimate() const {
  std::array<ConstantEstimate, kCouplingCount> out;
  const auto parts = CouplingParts();
  const double scale = TensorScale();
  // Their relative errors are taken against the largest entry of the tensor (a coupling
  // entry that the cell's symmetry makes zero has no relative error of its own), and, as
  // for the constants, not below a fifth of the median relative error of the constants.
  double least = 0.0;
  if (Singular() && Find({0, 0}) != nullptr) {
    const auto constants = Estimate();
    std::array<double, std::size(kDistinct)> rel{};
    for (std::size_t i = 0; i < rel.size(); ++i) rel[i] = constants[kDistinct[i]].relError;
    std::nth_element(rel.begin(), rel.begin() + rel.size() / 2, rel.end());
    least = kFieldShare * rel[rel.size() / 2];
  }
  for (std::size_t c = 0; c < out.size(); ++c) {
    const StudyParts& p = parts[c];
    double error = p.outer + p.inner + p.cross;
    if (std::isnan(error)) error = kInfinity;
    double resolution = 0.0;
    for (const StudyLevel& l : levels_) resolution = std::max(resolution, Relative(l.coupling.resolution[c], scale));
    double rel = scale > 0.0 ? error / scale : kInfinity;
    if (std::isfinite(least) && rel < least) {
      rel = least;
      error = least * scale;
    }
    out[c] = {p.value, error, rel, resolution, resolution > 0.0 && rel <= kPrintingFloor * resolution};
  }
  return out;
}

std::array<ConstantEstimate, kConstantCount> RefinementStudy::Estimate() const {
  std::array<ConstantEstimate, kConstantCount> out;
  // Before the first mesh nothing is known: no value, and no error that could pass for
  // an exact one.
  if (Find({0, 0}) == nullptr) {
    for (ConstantEstimate& c : out) c = {std::numeric_limits<double>::quiet_NaN(), kInfinity, kInfinity, 0.0, false};
    return out;
  }
  const auto parts = Parts();
  for (std::size_t k = 0; k < out.size(); ++k) {
    const StudyParts& p = parts[k];
    double error = p.outer + p.inner + p.cross;
    if (std::isnan(error)) error = kInfinity;
    double resolution = 0.0;
    for (const StudyLevel& l : levels_)
      resolution = std::max(resolution, Relative(l.constants.resolution[k], l.constants.value[k]));
    out[k] = {p.value, error, Relative(error, p.value), resolution, false};
  }
  if (Singular()) {
    std::array<double, std::size(kDistinct)> rel{};
    for (std::size_t i = 0; i < rel.size(); ++i) rel[i] = out[kDistinct[i]].relError;
    std::nth_element(rel.begin(), rel.begin() + rel.size() / 2, rel.end());
    const double least = kFieldShare * rel[rel.size() / 2];
    if (std::isfinite(least))
      for (ConstantEstimate& c : out)
        if (c.relError < least) {
          c.relError = least;
          c.error = least * std::fabs(c.value);
        }
  }
  for (ConstantEstimate& c : out) c.atPrinting = c.relResolution > 0.0 && c.relError <= kPrintingFloor * c.relResolution;
  return out;
}

bool RefinementStudy::Converged() const {
  if (!OuterOrdersAgree()) return false;
  for (const ConstantEstimate& c : Estimate())
    if (!(c.relError <= tolerance_)) return false;
  if (HasCoupling())
    for (const ConstantEstimate& c : CouplingEstimate())
      if (!(c.relError <= tolerance_)) return false;
  return true;
}

std::optional<StudyMesh> RefinementStudy::Next() const {
  if (Find({0, 0}) == nullptr) return StudyMesh{0, 0};
  const int M = FinestOuter();
  if (Converged() && !(Singular() && M == kInnerOuter && Find({kInnerOuter + 1, kCoarseInner}) == nullptr))
    return std::nullopt;
  if (!Singular()) return StudyMesh{M + 1, 0};
  if (const std::optional<StudyMesh> fixed = FirstMissingFixed([this](const StudyMesh& mesh) {
        return Find(mesh) != nullptr;
      }))
    return fixed;
  // Outer sequences whose orders disagree are not yet in the range of the expansion,
  // whatever their errors say: the outer mesh first.
  if (!OuterOrdersAgree()) {
    // While the outer limit comes from the coarse inner level, a finer outer mesh there
    // (cheaper than at the given innermost element, and what the outer limit is taken
    // from); else one at the given innermost element.
    if (M == kInnerOuter) {
      int m = 0;
      while (Find({m, kCoarseInner}) != nullptr) ++m;
      return StudyMesh{m, kCoarseInner};
    }
    return StudyMesh{M + 1, 0};
  }
  // Refine where the larger share of the error is: a finer innermost element (while
  // above the floor) or the outer mesh.
  double inner = 0.0, rest = 0.0;
  for (const StudyParts& p : Parts()) {
    inner = std::max(inner, Relative(p.inner, p.value));
    rest = std::max(rest, Relative(p.outer + p.cross, p.value));
  }
  if (HasCoupling()) {
    const double scale = TensorScale();
    for (const StudyParts& p : CouplingParts()) {
      inner = std::max(inner, Relative(p.inner, scale));
      rest = std::max(rest, Relative(p.outer + p.cross, scale));
    }
  }
  const int finest = FinestInner(kInnerOuter);
  if (!(inner <= rest) && AboveFloor(finest - 1)) return StudyMesh{kInnerOuter, finest - 1};
  return StudyMesh{M + 1, 0};
}

std::optional<StudyMesh> RefinementStudy::LikelyAfter(const StudyMesh& next) const {
  auto known = [&](const StudyMesh& mesh) { return mesh == next || Find(mesh) != nullptr; };
  if (!known({0, 0})) return StudyMesh{0, 0};
  // A layered cell ends at its second mesh; its third would be four times larger.
  if (!Singular()) {
    const int M = FinestOuterOf(known);
    return M < 1 ? std::optional<StudyMesh>(StudyMesh{M + 1, 0}) : std::nullopt;
  }
  if (const std::optional<StudyMesh> fixed = FirstMissingFixed(known)) return fixed;
  const int finest = FinestInnerOf(known, kInnerOuter);
  if (AboveFloor(finest - 1)) return StudyMesh{kInnerOuter, finest - 1};
  return std::nullopt;
}

}  // namespace bemhom
