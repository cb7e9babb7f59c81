/*
 * Plans a series of ever finer meshes and extrapolates the effective constants to their limit. A
 * mesh has two levels: the outer one doubles all divisions, the inner one shrinks the innermost
 * element at the singular points. Next names a mesh, its result is expected back through Record,
 * and this repeats until Next returns nothing. The recorded levels are the only state that
 * changes, and both the estimates and the choice of the next mesh are worked out from them afresh.
 */
#include "model/refinement_study.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "model/corner_exponent.hpp"

namespace bemhom {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

double CellHeight(const LayeredCell& cell) {
  double H = 0.0;
  for (const Layer& l : cell.layers) H += l.thickness;
  return H;
}

// A zero error counts as converged even for a zero value, where the division would give NaN. A
// nonzero error on a zero value gives infinity, which meets no finite tolerance.
double Relative(double error, double value) {
  if (error == 0.0) return 0.0;
  return error / std::fabs(value);
}

}  // namespace

std::vector<SingularPoint> SingularPoints(const LayeredCell& cell) {
  if (!cell.unilateral || cell.layers.size() != 3) return {};
  // The held layer comes first and the free one second. The smaller of the two exponents is kept
  // because it belongs to the stronger singularity and so limits the convergence.
  auto lambda = [](const Layer& held, const Layer& free) {
    const CornerMaterial h{held.young, held.poisson}, f{free.young, free.poisson};
    return std::min(CornerExponent(h, f, HeldFace::kNormalDisplacement),
                    CornerExponent(h, f, HeldFace::kTangentialDisplacement));
  };
  // At P the free right side of layer 1 meets the held right side of layer 2; at Q the
  // free left side of layer 3 meets the held left side of layer 2.
  return {{"(W, h1)", lambda(cell.layers[1], cell.layers[0])},
          {"(0, h1 + h2)", lambda(cell.layers[1], cell.layers[2])}};
}

RefinementStudy::RefinementStudy(const LayeredCell& base, double tolerance)
    : base_(base), tolerance_(tolerance), points_(SingularPoints(base)) {
  double smallest = 1.0;
  for (const SingularPoint& p : points_) smallest = std::min(smallest, p.lambda);
  // A point whose exponent is not below 1 does not slow the convergence.
  if (smallest >= 1.0 || !(base.singularSize > 0.0)) points_.clear();
  // The weakest exponent sets the order for all constants: 0.75 gives 1.5, while a cell without
  // singular points keeps 2.
  order_ = points_.empty() ? 2.0 : 2.0 * smallest;
}

LayeredCell RefinementStudy::CellOf(const StudyMesh& mesh) const {
  LayeredCell c = base_;
  // Outer level 3 multiplies every division count by 8. The level must stay small enough for the
  // shift to fit an int.
  const int factor = 1 << mesh.outer;
  c.widthDivisions *= factor;
  for (Layer& l : c.layers) l.divisions *= factor;
  if (Singular()) c.singularSize = base_.singularSize * std::pow(base_.singularGrowth, -kInnerSteps * mesh.inner);
  return c;
}

double RefinementStudy::InnermostOf(const StudyMesh& mesh) const {
  return Singular() ? CellOf(mesh).singularSize : 0.0;
}

double RefinementStudy::BaseSizeOf(const StudyMesh& mesh) const {
  return base_.width / (static_cast<double>(base_.widthDivisions) * (1 << mesh.outer));
}

void RefinementStudy::Record(const StudyLevel& level) { levels_.push_back(level); }

// The pointer may be invalidated by the next Record. If a mesh was recorded twice, the first
// result is the one found.
const StudyLevel* RefinementStudy::Find(const StudyMesh& mesh) const {
  for (const StudyLevel& l : levels_)
    if (l.mesh == mesh) return &l;
  return nullptr;
}

// Counts the unbroken run of inner levels from 0 on the base mesh, so the finest one is the result
// minus 1.
int RefinementStudy::InnerLevels() const {
  int j = 0;
  while (Find({0, j}) != nullptr) ++j;
  return j;
}

// The last inner level whose innermost element is not below the floor. The loop relies on the size
// shrinking from level to level, which needs a singularGrowth above 1.
int RefinementStudy::InnerFloor() const {
  const double floor = kSmallestInnermost * std::min(base_.width, CellHeight(base_));
  int j = 0;
  while (InnermostOf({0, j + 1}) >= floor) ++j;
  return j;
}

// Only meshes at the finest inner level count, so recording a further inner level on the base mesh
// sets aside the outer results obtained at the previous one.
int RefinementStudy::FinestOuter() const {
  const int inner = Singular() ? std::max(InnerLevels() - 1, 0) : 0;
  int m = 0;
  while (Find({m + 1, inner}) != nullptr) ++m;
  return m;
}

// Values of one constant along one direction: inner (at the base mesh, by innermost
// element) or outer (at inner level `fixed`, by base element size).
std::vector<MeshValue> RefinementStudy::Sequence(int constant, bool inner, int fixed) const {
  std::vector<MeshValue> seq;
  const std::size_t k = static_cast<std::size_t>(constant);
  // Runs from coarse to fine up to the first mesh not recorded, so back() is the finest value.
  for (int i = 0;; ++i) {
    const StudyMesh mesh = inner ? StudyMesh{0, i} : StudyMesh{i, fixed};
    const StudyLevel* l = Find(mesh);
    if (l == nullptr) break;
    seq.push_back({inner ? InnermostOf(mesh) : BaseSizeOf(mesh), l->constants.value[k], l->constants.resolution[k]});
  }
  return seq;
}

bool RefinementStudy::InnerDone() const {
  const int J = InnerLevels();
  if (J == 0) return false;
  // At the size floor the inner direction ends whatever its error; that error still enters the
  // estimate.
  if (J - 1 >= InnerFloor()) return true;
  if (J < 3) return false;
  for (int k = 0; k < kConstantCount; ++k) {
    const LimitEstimate e = EstimateLimit(Sequence(k, true, 0), order_);
    // Half the tolerance is left for the outer direction. The negated comparison also treats NaN
    // as not done.
    if (!(Relative(e.error, e.value) <= 0.5 * tolerance_)) return false;
  }
  return true;
}

std::array<ConstantEstimate, kConstantCount> RefinementStudy::Estimate() const {
  std::array<ConstantEstimate, kConstantCount> out;
  // Infinite errors from the start make every early return read as not converged.
  for (ConstantEstimate& c : out) c.relError = c.error = kInfinity;
  if (levels_.empty()) return out;
  if (!Singular()) {
    for (int k = 0; k < kConstantCount; ++k) {
      const LimitEstimate e = EstimateLimit(Sequence(k, false, 0), order_);
      out[static_cast<std::size_t>(k)] = {e.value, e.error, Relative(e.error, e.value)};
    }
    return out;
  }
  const int J = InnerLevels();
  if (J == 0) return out;
  const int jF = J - 1;
  const int M = FinestOuter();
  for (int k = 0; k < kConstantCount; ++k) {
    const std::size_t kk = static_cast<std::size_t>(k);
    // Inner: the limit of the base mesh and the inner correction of its finest value.
    const std::vector<MeshValue> inner = Sequence(k, true, 0);
    const LimitEstimate ei = EstimateLimit(inner, order_);
    double innerCorrection = ei.value - inner.back().value;
    double error = ei.error;
    double finest = inner.back().value;
    if (M >= 1) {
      // Outer: the limit in the base element size at the finest innermost element.
      const std::vector<MeshValue> outer = Sequence(k, false, jF);
      const LimitEstimate eo = EstimateLimit(outer, order_);
      finest = outer.back().value;
      error += eo.error;
      const double outerCorrection = eo.value - finest;
      // The inner correction on the finest base mesh, from its two finest inner levels.
      const StudyLevel* cross = jF >= 1 ? Find({M, jF - 1}) : nullptr;
      if (cross != nullptr) {
        const MeshValue coarse{InnermostOf({M, jF - 1}), cross->constants.value[kk], cross->constants.resolution[kk]};
        // Uses finest before the outer correction is added to it. Example: an inner correction of
        // 0.2 on the base mesh, a finest outer value of 10.5 with limit 10.6, and an inner limit
        // of 10.65 here give a correction of 0.15, an added error of 0.05 and a value of 10.75.
        const double there = RichardsonLimit(coarse, outer.back(), order_) - finest;
        error += std::fabs(there - innerCorrection);
        innerCorrection = there;
      } else {
        error = kInfinity;
      }
      finest += outerCorrection;
    } else {
      error = kInfinity;  // no outer refinement yet
    }
    const double value = finest + innerCorrection;
    out[kk] = {value, error, Relative(error, value)};
  }
  return out;
}

bool RefinementStudy::Converged() const {
  for (const ConstantEstimate& c : Estimate())
    if (!(c.relError <= tolerance_)) return false;
  return true;
}

// Refines inward on the base mesh first, then outward at the finest inner level. With four inner
// levels the meshes go on as {1, 3}, {2, 3} and so forth.
std::optional<StudyMesh> RefinementStudy::Next() const {
  if (levels_.empty()) return StudyMesh{0, 0};
  if (Converged()) return std::nullopt;
  if (!Singular()) return StudyMesh{FinestOuter() + 1, 0};
  const int J = InnerLevels();
  if (!InnerDone()) return StudyMesh{0, J};
  const int jF = J - 1;
  const int M = FinestOuter();
  if (M == 0) return StudyMesh{1, jF};
  bool outerDone = true;
  for (int k = 0; k < kConstantCount; ++k) {
    const LimitEstimate e = EstimateLimit(Sequence(k, false, jF), order_);
    if (!(Relative(e.error, e.value) <= 0.5 * tolerance_)) outerDone = false;
  }
  // The cross mesh is asked for only once the outer error is small, because the estimate uses it
  // at the finest outer level alone and each further level needs its own.
  if (outerDone && jF >= 1 && Find({M, jF - 1}) == nullptr) return StudyMesh{M, jF - 1};
  return StudyMesh{M + 1, jF};
}

}  // namespace bemhom
