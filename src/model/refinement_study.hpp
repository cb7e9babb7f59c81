// The refinement study of a layered cell: which meshes to compute, in which order, and
// the limit of the nine effective constants with an error estimate from the meshes
// computed so far. Running a mesh (writing its deck, running the program, reading its
// constants) is the caller's part; the study only plans and judges.
//
// A cell of bonded layers (*LAYERED) has no singular point: its levels refine the uniform
// mesh (every division count doubled per level), and its constants, exact on any mesh up
// to the printing, agree from the second level on.
//
// A unilateral cell has two points where a free side part meets a held one, where the
// displacement goes like r^lambda and the constants converge like s^(2 lambda) in the
// length s of the innermost element there (lambda from the corner's eigenvalue equation
// of the two bonded layers). Its study has two directions:
//  - inner: at the base mesh (the cell as given), the innermost element shrinks by
//    growth^-6 per level (the graded zone keeps its elements and gains six towards the
//    point), down to a floor where double precision stops helping; Richardson in s with
//    the known order gives the limit of the base mesh and the inner correction;
//  - outer: at the finest s, the base mesh is refined (division counts doubled); the
//    values converge in the base element size h (like h^(2 lambda) at a fixed growth
//    ratio, else with the order observed), which gives the outer correction. One more
//    mesh at the finest base mesh and the next-to-finest s checks that the inner
//    correction measured on the base mesh still holds there.
// The estimate adds the two corrections to the finest value and their errors (and the
// change of the inner correction between the base and the finest mesh) to its error.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "model/extrapolation.hpp"
#include "model/layered_cell_deck.hpp"
#include "output/constants_reader.hpp"

namespace bemhom {

// Innermost element length at the singular points below which the constants stop
// improving in double precision, relative to the smaller cell extent.
inline constexpr double kSmallestInnermost = 5e-8;
// Inner levels shrink the innermost element by growth^-kInnerSteps.
inline constexpr int kInnerSteps = 6;

// The exponent lambda at the two singular points of a unilateral cell (the smaller of
// the two ways the load cases hold the side), P = (W, h1) then Q = (0, h1 + h2); empty
// for a layered cell.
struct SingularPoint {
  std::string name;
  double lambda = 1.0;
};
std::vector<SingularPoint> SingularPoints(const LayeredCell& cell);

// A mesh of the study: outer refinement m (every division count times 2^m) and inner
// refinement j (innermost element singularSize * growth^(-kInnerSteps j)).
struct StudyMesh {
  int outer = 0;
  int inner = 0;
  bool operator==(const StudyMesh&) const = default;
};

struct StudyLevel {
  StudyMesh mesh;
  PrintedConstants constants;
};

struct ConstantEstimate {
  double value = 0.0;
  double error = 0.0;     // absolute
  double relError = 0.0;  // error / |value| (infinite while unknown)
};

class RefinementStudy {
 public:
  // `base` is the cell as given (its mesh is level 1); `tolerance` the relative error
  // sought for every constant.
  RefinementStudy(const LayeredCell& base, double tolerance);

  bool Singular() const { return order_ > 0.0 && !points_.empty(); }
  // The convergence order used for every constant (2 lambda, or 2 for a layered cell).
  double Order() const { return order_; }
  const std::vector<SingularPoint>& Points() const { return points_; }

  LayeredCell CellOf(const StudyMesh& mesh) const;
  // The innermost element of a mesh (0 for a layered cell) and its base element size.
  double InnermostOf(const StudyMesh& mesh) const;
  double BaseSizeOf(const StudyMesh& mesh) const;

  // The next mesh to compute, or none once every estimated relative error is within
  // the tolerance.
  std::optional<StudyMesh> Next() const;
  void Record(const StudyLevel& level);
  const std::vector<StudyLevel>& Levels() const { return levels_; }

  std::array<ConstantEstimate, kConstantCount> Estimate() const;
  bool Converged() const;

 private:
  std::vector<MeshValue> Sequence(int constant, bool inner, int fixed) const;
  const StudyLevel* Find(const StudyMesh& mesh) const;
  int InnerLevels() const;  // inner levels computed on the base mesh
  int FinestOuter() const;  // highest outer index computed at the finest inner level
  int InnerFloor() const;   // the finest inner index above the double-precision floor
  bool InnerDone() const;

  LayeredCell base_;
  double tolerance_;
  double order_ = 2.0;
  std::vector<SingularPoint> points_;
  std::vector<StudyLevel> levels_;
};

}  // namespace bemhom
