// Checks of the effective constants after the third load case: the stiffness tensor
// (or the five constants under mixed conditions) must be finite, positive definite and,
// where the conditions make it so, symmetric; the mean shear stresses must agree; and
// the singular terms at corners, junctions and crack tips that the mesh leaves
// unresolved draw console warnings. Called by CellAverageAndConstants (cycle_update.cpp)
// once the third load case has completed the tensor.
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "common/environment.hpp"
#include "common/fatal.hpp"
#include "integration/contact_numbering.hpp"
#include "integration/near_integration.hpp"
#include "model/element_geometry.hpp"
#include "model/model_store.hpp"
#include "model/unit_scaling.hpp"
#include "solution/cycle_update.hpp"
#include "solution/singular_terms.hpp"

namespace bemhom {

namespace {

void CheckSymmetricTensor();
void CheckMixedConstants();
void CheckShearAndSingularTerms();

}  // namespace

std::string EffectiveConstantsFault(double a1111, double a1122, double a2211, double a2222, double a1212,
                                    double* asymmetry) {
  auto text = [](const char* name, double v) { return std::string(name) + " = " + ShortNumber(v); };
  const double det = a1111 * a2222 - a1122 * a2211;
  if (!(std::isfinite(a1111) && std::isfinite(a1122) && std::isfinite(a2211) && std::isfinite(a2222) &&
        std::isfinite(a1212))) {
    return "The effective constants are not finite";
  }
  if (!(a1111 > 0.0 && a2222 > 0.0 && a1212 > 0.0 && det > 0.0)) {
    return "The effective constants are not those of a stable material (" + text("A1111H", a1111) + ", " +
           text("A1122H", a1122) + ", " + text("A2211H", a2211) + ", " + text("A2222H", a2222) + ", " +
           text("A1212H", a1212) + "): the mesh cannot resolve this cell; refine it";
  }
  // Measured against the stiffness of the cell, not against A1122H itself, which may be
  // near zero for materials of small Poisson ratio.
  *asymmetry = std::fabs(a1122 - a2211) / std::sqrt(a1111 * a2222);
  if (*asymmetry > kAsymmetryRefused) {
    return "A1122H = " + ShortNumber(a1122) + " and A2211H = " + ShortNumber(a2211) + " differ by " +
           ShortNumber(100.0 * *asymmetry) +
           " % of the stiffness of the cell (they are equal for the exact solution): the mesh cannot "
           "resolve this cell; refine it";
  }
  return "";
}

// With BEMHOM_STUDY_LEVEL set (and not "0") the run is a mesh of a refinement study
// (bemhom-converge), whose coarser inner levels are meant to be coarse: the study
// extrapolates their constants and judges their errors itself. The checks that stop a
// run whose mesh cannot resolve the cell (the symmetry of A1122H and A2211H, the mean
// shear stresses) then only warn, once; constants that are not finite or not positive
// definite still stop it.
bool StudyLevel() { return EnvironmentFlag("BEMHOM_STUDY_LEVEL"); }

std::string TensorFault(const Tensor3& c, bool symmetric, double* asymmetry) {
  *asymmetry = 0.0;
  for (const auto& row : c)
    for (double v : row)
      if (!std::isfinite(v)) return "The effective stiffness tensor is not finite";
  // Positive definite: the leading minors of its symmetric part (the energy it stores).
  Tensor3 sym{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) sym[i][j] = 0.5 * (c[i][j] + c[j][i]);
  const double m1 = sym[0][0];
  const double m2 = sym[0][0] * sym[1][1] - sym[0][1] * sym[1][0];
  const double m3 = Determinant(sym);
  if (!(m1 > 0.0 && m2 > 0.0 && m3 > 0.0)) {
    std::string entries;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        entries += (entries.empty() ? "" : ", ") + std::string("C") + std::to_string(i + 1) + std::to_string(j + 1) +
                   " = " + ShortNumber(c[i][j]);
    return "The effective stiffness tensor is not positive definite (" + entries +
           "): it is not that of a stable material; the mesh cannot resolve this cell; refine it";
  }
  if (!symmetric) return "";
  // Each pair of coupling entries measured against the stiffness of its two directions.
  int worst = -1;
  const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (int p = 0; p < 3; ++p) {
    const int i = pairs[p][0], j = pairs[p][1];
    const double a = std::fabs(c[i][j] - c[j][i]) / std::sqrt(c[i][i] * c[j][j]);
    if (a > *asymmetry) *asymmetry = a, worst = p;
  }
  if (worst >= 0 && *asymmetry > kAsymmetryRefused) {
    const int i = pairs[worst][0] + 1, j = pairs[worst][1] + 1;
    return "C" + std::to_string(i) + std::to_string(j) + " = " + ShortNumber(c[i - 1][j - 1]) + " and C" +
           std::to_string(j) + std::to_string(i) + " = " + ShortNumber(c[j - 1][i - 1]) + " differ by " +
           ShortNumber(100.0 * *asymmetry) +
           " % of the stiffness of the cell (the tensor is symmetric for the exact solution under these "
           "conditions): the mesh cannot resolve this cell; refine it";
  }
  return "";
}

void CheckEffectiveConstants() {
  const ModelStore& m = store;
  if (m.conditions != CellConditions::kMixed) {
    CheckSymmetricTensor();
  } else {
    CheckMixedConstants();
  }
  CheckShearAndSingularTerms();
}

namespace {

// Periodic, kinematic and static conditions: the whole tensor is symmetric (the mean
// strain and the mean stress are energy conjugates) and positive definite.
void CheckSymmetricTensor() {
  const ModelStore& m = store;
  double asymmetry = 0.0;
  const std::string fault = TensorFault(m.stiffness, true, &asymmetry);
  const bool onlyAsymmetric = asymmetry > kAsymmetryRefused;
  if (!fault.empty()) {
    if (!StudyLevel() || !onlyAsymmetric) StopRun(fault, 2);
    Warn("Warning (a level of a refinement study, written all the same): " + fault);
  } else if (asymmetry > kAsymmetryWarned) {
    Warn("Warning: the coupling entries of the stiffness tensor differ from their transposes by up to " +
         ShortNumber(100.0 * asymmetry) +
         " % of the stiffness of the cell (the tensor is symmetric for the exact solution): the constants are no "
         "more accurate than that. Refine the mesh.");
  }
}

// The mixed conditions: the checks of the five constants, then the whole tensor, whose
// coupling entries need not be symmetric, must still be finite and positive definite.
void CheckMixedConstants() {
  const ModelStore& m = store;
  double asymmetry = 0.0;
  const std::string fault = EffectiveConstantsFault(m.A1111H, m.A1122H, m.A2211H, m.A2222H, m.A1212H, &asymmetry);
  // Only the symmetry fault is relaxed for a study level: constants that are not finite
  // or not positive definite still stop it (the fault sets the asymmetry only once they
  // are positive definite).
  const bool onlyAsymmetric = asymmetry > kAsymmetryRefused;
  if (!fault.empty()) {
    if (!StudyLevel() || !onlyAsymmetric) StopRun(fault, 2);
    Warn("Warning (a level of a refinement study, written all the same): " + fault);
  } else if (asymmetry > kAsymmetryWarned) {
    Warn("Warning: A1122H and A2211H differ by " + ShortNumber(100.0 * asymmetry) +
        " % of the stiffness of the cell (they are equal for the exact solution): the constants are no "
        "more accurate than that. Refine the mesh.");
  }
  double unused = 0.0;
  const std::string whole = TensorFault(m.stiffness, false, &unused);
  if (!whole.empty()) StopRun(whole, 2);
}

void CheckShearAndSingularTerms() {
  const ModelStore& m = store;
  // The mean shear stresses sigma12 and sigma21 of load case 3 (the boundary integrals of
  // t1 x2 and t2 x1) are equal for the exact solution, where the tractions of every body
  // are in moment equilibrium; A1212H is their mean. Their difference shows what the mesh
  // leaves out of the shear field, roughly: on fourteen coarse random unilateral meshes,
  // differences of 16 to 52 % of the mean went with A1212H 0.5 to 68 % off a mesh with
  // four times the divisions, differences of 2.6 to 4.8 % with 0.3 to 10 %.
  const double shear = std::fabs(m.A1212H);
  const double shearAsymmetry = shear > 0.0 ? std::fabs(m.shearMoment) / (2.0 * shear) : 0.0;
  if (shearAsymmetry > kAsymmetryRefused) {
    const std::string shearFault =
        "The mean shear stresses sigma12 and sigma21 of load case 3 differ by " + ShortNumber(200.0 * shearAsymmetry) +
        " % of their mean (they are equal for the exact solution): the mesh cannot resolve this cell; refine it";
    if (!StudyLevel()) StopRun(shearFault, 2);
    Warn("Warning (a level of a refinement study, written all the same): " + shearFault);
  } else if (shearAsymmetry > kAsymmetryWarned) {
    Warn("Warning: the mean shear stresses sigma12 and sigma21 of load case 3 differ by " +
        ShortNumber(200.0 * shearAsymmetry) +
        " % of their mean (they are equal for the exact solution): the mesh does not resolve the shear field, "
        "and A1212H may be off by as much. Refine the mesh.");
  }
  const SingularTerm singular = UnresolvedSingularTerm();
  if (singular.Largest() > kSingularTermWarned) {
    // The points in the deck's coordinates.
    auto point = [&](int p) {
      char buf[80];
      std::snprintf(buf, sizeof buf, "(%.5g, %.5g)", ToDeckCoordinate(singular.x1[p], m.lengthScale, m.origin[1]),
                    ToDeckCoordinate(singular.x2[p], m.lengthScale, m.origin[2]));
      return std::string(buf);
    };
    std::string where, sizes;
    for (int p = 0; p < 2; ++p) {
      if (!singular.found[p]) continue;
      where += (where.empty() ? "" : " and ") + ShortNumber(singular.lambda[p]) + " at " + point(p);
      sizes += (sizes.empty() ? "" : " and ") + ShortNumber(singular.innermost[p]);
    }
    Warn("Warning: at the points where a free side part meets a held one the constants converge like "
        "(innermost element)^(2 lambda), with lambda = " + where + "; on this mesh (innermost elements " + sizes +
        " of the smaller cell extent) that term is still about " + ShortNumber(singular.Largest()) +
        " of the constants, and their error may be larger. Grade the mesh further towards the points, or run "
        "bemhom-converge, which extrapolates in the innermost element.");
  }
  // The ends of faces with a zero stiffness (a crack along an interface, a gap between
  // bricks) are crack tips: the stresses there grow like r^(lambda - 1) with lambda = 1/2
  // (1/2 +- i epsilon between different materials), which the junction exponents of
  // bonded wedges do not see, and the constants converge like (element size there)^1.
  {
    double shortest = std::numeric_limits<double>::infinity();
    double tipX = 0.0, tipY = 0.0;
    for (int g = 1; g <= GroupCount(); ++g) {
      const std::vector<SpringLink> links = GroupSpringLinks(g);
      bool free = false;
      for (const SpringLink& l : links) free = free || l.kn == 0.0 || l.kt == 0.0;
      const int code = m.multiNode(0, g);
      // Inside a straight free line (no corner) is no tip.
      if (!free || (code == 200 && !IsCornerAt(m.multiNode(2, g), m.multiNode(1, g)))) continue;
      for (int k = 1; k <= GroupMembers(g); ++k) {
        const int b = m.multiNode(2 * k - 1, g), n = m.multiNode(2 * k, g);
        const double h = detail::ShorterSegmentAt(n, b);
        if (h < shortest) {
          shortest = h;
          tipX = m.X(n, 1, b);
          tipY = m.X(n, 2, b);
        }
      }
    }
    const double l = detail::SmallerCellExtent();
    if (std::isfinite(shortest) && l > 0.0 && shortest / l > kSingularTermWarned) {
      char buf[80];
      std::snprintf(buf, sizeof buf, "(%.5g, %.5g)", ToDeckCoordinate(tipX, m.lengthScale, m.origin[1]),
                    ToDeckCoordinate(tipY, m.lengthScale, m.origin[2]));
      Warn("Warning: the faces of the *INTERFACE records with a zero stiffness end at crack tips, where the stresses "
           "grow like r^(-1/2) and the constants converge like (element size there)^1; on this mesh (shortest element "
           "at a tip " + ShortNumber(shortest / l) + " of the smaller cell extent, at " + buf +
           ") their error may be of that size. Grade the mesh towards the ends of the free faces.");
    }
  }
  const std::vector<JunctionTerm> junctions = JunctionSingularTerms();
  if (!junctions.empty() && junctions.front().term > kSingularTermWarned) {
    // The three largest terms, their points in the deck's coordinates.
    std::string where, sizes;
    std::size_t shown = 0;
    for (const JunctionTerm& t : junctions) {
      if (shown == 3 || !(t.term > kSingularTermWarned)) break;
      char buf[80];
      std::snprintf(buf, sizeof buf, "(%.5g, %.5g)", ToDeckCoordinate(t.x1, m.lengthScale, m.origin[1]),
                    ToDeckCoordinate(t.x2, m.lengthScale, m.origin[2]));
      where += (where.empty() ? "" : ", ") + ShortNumber(t.lambda) + " at " + buf;
      sizes += (sizes.empty() ? "" : ", ") + ShortNumber(t.size);
      ++shown;
    }
    std::size_t more = 0;
    for (const JunctionTerm& t : junctions) more += t.term > kSingularTermWarned ? 1 : 0;
    more -= shown;
    Warn("Warning: where bodies of different materials meet at a point the stresses are singular and the "
        "constants converge like (element size there)^(2 lambda), with lambda = " + where +
        (more > 0 ? " (and " + std::to_string(more) + " more such points)" : std::string()) +
        "; on this mesh (shortest elements " + sizes +
        " of the smaller cell extent there) that term is still about " + ShortNumber(junctions.front().term) +
        " of the constants, and their error may be of that size or larger. Grade the mesh towards these points.");
  }
}

}  // namespace

}  // namespace bemhom
