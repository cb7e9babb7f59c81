// The refinement study of a layered cell: which meshes to compute, in which order, and
// the limit of the nine effective constants with an error estimate from the meshes
// computed so far. Running a mesh (writing its deck, running the program, reading its
// constants) is the caller's part; the study only plans and judges.
//
// A cell of bonded layers (*LAYERED) has no singular point: its levels refine the uniform
// mesh (every division count doubled per level). Its constants are within about 1e-6 of
// the laminate values on any mesh, that remainder halving per level: the second level
// ends the study, with the finer value and an error from the change between the two.
//
// A1122H and A2211H are equal in the limit (reciprocity of load cases 1 and 2): the
// estimate of A1122H, which converges the more cleanly, serves both, its error reaching
// A2211H's estimate where the two lie further apart than their errors allow.
//
// A unilateral cell has two points where a free side part meets a held one, where the
// displacement goes like r^lambda and the constants converge like s^(2 lambda) in the
// length s of the innermost element there (lambda from the corner's eigenvalue equation
// of the two bonded layers). Its study has two directions:
//  - outer: the innermost element s* of the cell as given stays, and every other
//    element length halves per level (division counts doubled, the growth ratio of the
//    graded zone square-rooted). The field outside the innermost element is then
//    resolved like a smooth one and the values converge like h^2 in the base element
//    size h; their limit is the value of the cell with its innermost element s* and
//    everything else exact.
//  - inner: on the first refined outer mesh, meshes with the innermost element grown by
//    growth^6 and growth^12 of the given mesh (the graded zone of each is that of the
//    next with six elements more towards the point), and finer ones (shrunk by
//    growth^6 each, down to the floor where double precision stops helping) while the
//    inner error is the larger share; Richardson in s with the known order gives the
//    correction from s* to s = 0.
//  - cross: the two-level inner correction (growth^6 coarser innermost element, then
//    s*) on the finest outer mesh against the one on the inner outer mesh moves the
//    correction to the finest mesh, and its change counts as error (on the inner outer
//    mesh itself, the change from the given mesh).
// With only two outer meshes at the given innermost element, the remainder of their
// Richardson step comes from three outer meshes one inner level coarser (much cheaper),
// computed even when the errors are already within the tolerance.
// The estimate is the outer limit plus the inner correction, its error the sum of the
// three parts. Where both exponents are 1/3 or more the outer error is at least half
// the last outer change (the outer sequences slow down on fine outer meshes there, which
// three meshes do not show), and no constant's relative error is taken below a fifth of
// the median over the seven distinct constants (one functional of the fields can change
// little by cancellation). Each new level goes to the direction with the larger share of
// the error.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "studies/converge/extrapolation.hpp"
#include "studies/common/layered_cell_deck.hpp"
#include "studies/converge/printed_constants.hpp"

namespace bemhom {

// Innermost element length at the singular points below which the constants stop
// improving in double precision, relative to the larger cell extent (the deck's
// coordinates resolve no shorter element, and the program refuses one).
inline constexpr double kSmallestInnermost = 1e-13;
// Inner levels shrink the innermost element by growth^-kInnerSteps.
inline constexpr int kInnerSteps = 6;

// The exponent lambda at the two singular points of a unilateral cell (the smaller of
// the two ways the load cases hold the side), P = (W, h1) then Q = (0, h1 + h2); empty
// for a layered cell.
struct SingularPoint {
  std::string name;  // "P", "Q"; "J1", "J2", ... where blocks meet
  std::string at;    // where, in the cell's terms: "(W, h1)"; empty for a junction of blocks
  double lambda = 1.0;
  double x = 0.0, y = 0.0;  // where, in the deck's coordinates
};
std::vector<SingularPoint> SingularPoints(const LayeredCell& cell);

// A mesh of the study: outer refinement m (every division count times 2^m, the growth
// ratio to the power 2^-m) and inner level j (innermost element
// singularSize * growth^(kInnerSteps j) with the growth of the cell as given: j > 0
// coarser, j < 0 finer).
struct StudyMesh {
  int outer = 0;
  int inner = 0;
  bool operator==(const StudyMesh&) const = default;
};

// The part a mesh plays in the study: "outer" (the innermost element of the cell as
// given, the other elements refined), "inner" (the innermost element refined or
// coarsened on the inner outer mesh) or "cross" (another innermost element on another
// outer mesh: the cross check and the check of the outer extrapolation).
const char* MeshRole(const StudyMesh& mesh);

// Mesh order: by outer level, then from the coarsest innermost element to the finest.
bool MeshBefore(const StudyMesh& a, const StudyMesh& b);

// The coupling entries of the whole stiffness tensor of a mesh (C13, C23, C31, C32, in
// Voigt order 11, 22, 12), when the run wrote its tensor.
inline constexpr int kCouplingCount = 4;
inline constexpr std::array<const char*, kCouplingCount> kCouplingNames = {"C13", "C23", "C31", "C32"};
struct CouplingValues {
  bool known = false;
  std::array<double, kCouplingCount> value{};
  std::array<double, kCouplingCount> resolution{};
};

struct StudyLevel {
  StudyLevel() = default;
  StudyLevel(const StudyMesh& m, const PrintedConstants& c, const CouplingValues& k = {})
      : mesh(m), constants(c), coupling(k) {}
  StudyMesh mesh;
  PrintedConstants constants;
  CouplingValues coupling;
};

// The estimate of one constant and the three parts of its error (absolute).
struct StudyParts {
  double value = 0.0;
  double outer = 0.0;  // of the outer limit
  double inner = 0.0;  // of the inner correction
  double cross = 0.0;  // change of the inner correction with the outer mesh
};

struct ConstantEstimate {
  double value = 0.0;
  double error = 0.0;     // absolute
  double relError = 0.0;  // error / |value| (infinite while unknown)
  // The relative resolution of the printed values (the largest over the meshes), and
  // whether the error is within kPrintingFloor of it: then it states what the printed
  // digits can show, and the true error may be far smaller.
  double relResolution = 0.0;
  bool atPrinting = false;
};

// An error within this many times the relative resolution of the printed values is
// the printing's floor.
inline constexpr double kPrintingFloor = 10.0;

// Grading of the first mesh of a unilateral study unless given: an innermost element of
// this fraction of the smaller cell extent and this growth ratio (a single mesh would
// use a finer and gentler one).
inline constexpr double kStudySingularFraction = 1e-5;
inline constexpr double kStudyGrowth = 2.0;

// The cell a study starts from: `cell` as given, with the study's own grading towards
// the singular points where the size (negative: not given) or, unless `growthGiven`,
// the growth ratio were left to it. A stack of layers under kinematic or static
// conditions becomes a cell of blocks of one column, graded towards the ends of its
// interfaces on the cell sides (singular there under those conditions).
LayeredCell StudyStartCell(LayeredCell cell, bool growthGiven);

class RefinementStudy {
 public:
  // `base` is the cell as given (its mesh is level 1); `tolerance` the relative error
  // sought for every constant.
  RefinementStudy(const LayeredCell& base, double tolerance);

  bool Singular() const { return order_ > 0.0 && !points_.empty(); }
  // The convergence order in the innermost element (2 lambda), or in the element size
  // for a layered cell (1).
  double Order() const { return order_; }
  const std::vector<SingularPoint>& Points() const { return points_; }
  const std::vector<double>& InnerOrders() const { return innerOrders_; }

  LayeredCell CellOf(const StudyMesh& mesh) const;
  // The innermost element of a mesh (0 for a layered cell) and its base element size.
  double InnermostOf(const StudyMesh& mesh) const;
  double BaseSizeOf(const StudyMesh& mesh) const;

  // The next mesh to compute, or none once every estimated relative error is within
  // the tolerance.
  std::optional<StudyMesh> Next() const;
  void Record(const StudyLevel& level);
  // A mesh the study is likely to ask for once `next` is recorded, for running it at the
  // same time on another core: the next of the meshes every unilateral study computes,
  // then a finer innermost element on the inner outer mesh (the direction the error of a
  // small lambda keeps asking for). None for a layered cell past its first refinement or
  // where nothing cheap is likely; whether it is used is up to Next().
  std::optional<StudyMesh> LikelyAfter(const StudyMesh& next) const;
  const std::vector<StudyLevel>& Levels() const { return levels_; }

  std::array<ConstantEstimate, kConstantCount> Estimate() const;
  std::array<StudyParts, kConstantCount> Parts() const;
  // The coupling entries, once every mesh has them (their relative errors against the
  // largest entry of the tensor; the study converges only once they are within the
  // tolerance too).
  bool HasCoupling() const;
  std::array<ConstantEstimate, kCouplingCount> CouplingEstimate() const;
  std::array<StudyParts, kCouplingCount> CouplingParts() const;
  double TensorScale() const;
  bool Converged() const;

 private:
  const StudyLevel* Find(const StudyMesh& mesh) const;
  int FinestOuter() const;  // highest outer index m with the meshes (0..m, 0) computed
  int FinestInner(int outer) const;  // lowest j with the meshes (outer, j..0) computed
  bool AboveFloor(int inner) const;  // innermost element of level j above the floor
  // The values of one constant on the outer meshes 0, 1, ... (as far as they run without
  // a gap) at inner level `inner`, with their base element sizes.
  std::vector<MeshValue> OuterSequence(std::size_t constant, int inner) const;
  // Limit and error of one constant along one direction.
  LimitEstimate Outer(int constant) const;
  // The outer limit from two outer meshes at the given innermost element, Richardson's
  // remainder taken from three at the coarse inner level (error infinite without them).
  LimitEstimate OuterViaCoarseInner(int constant, const std::vector<MeshValue>& given) const;
  LimitEstimate Inner(int constant, int outer) const;
  // The estimate and error parts of value k (the nine constants, then the couplings).
  StudyParts PartsOf(int k) const;
  // The least outer error a sequence leaves where the outer sequences slow down on fine
  // outer meshes (0 elsewhere).
  double SlowOuterRemainder(const std::vector<MeshValue>& seq) const;
  // Whether the orders the outer sequences show (on the last three outer meshes the
  // outer limit is taken from) agree among the constants, as they do once the meshes are
  // in the range of the field's expansion.
  bool OuterOrdersAgree() const;

  LayeredCell base_;
  double tolerance_;
  double order_ = 2.0;
  std::vector<double> innerOrders_;  // known orders of the terms in the innermost element
  std::vector<SingularPoint> points_;
  bool slowOuter_ = false;  // exponents at which the outer sequences slow down
  std::vector<StudyLevel> levels_;
};

}  // namespace bemhom
