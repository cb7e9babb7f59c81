// The final sparse system of a cycle: count of the coefficients, then construction body
// by body (material set-up, element integration, assembly of the node, corner and
// contact rows) into the triplet arrays of the cycle (solution/system_arrays.hpp).
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace bemhom {

// The load cases of a run, one cycle each.
inline constexpr int kLoadCases = 3;

void CountNonzeros();
// Displacement components (node, body, direction) held at 0 to remove the rigid
// motions of a cell whose conditions leave them free (the translation under periodic
// conditions, translations and rotation under static ones): BuildSystem replaces the
// first node row of each (force direction = the held direction) by u = 0. Empty for the
// mixed and kinematic conditions. Set before BuildSystem, kept until set again.
void SetPinnedDisplacements(const std::vector<std::array<int, 3>>& held);
// The node rows that the held displacements replaced, evaluated with the solution of the
// cycle (after UnscaleSolution): the largest |residual| / (sum of the magnitudes of the
// row's terms), the force the holding carries. Of the order of rounding for a periodic
// cell (the translation is an exact null vector of its rows and its load consistent) and
// for a homogeneous body under static conditions; on meshes of several bodies under
// static conditions it is the discretisation's imbalance of the loads, which can reach
// 0.1 where the held node rows lie among graded elements while the constants are well
// within 1e-3 (the checkerboard G1). 0 without held rows. The driver evaluates it in
// every cycle; HeldRowResidualOfRun gives the largest of the run (reset by
// SetPinnedDisplacements).
double HeldRowResidual();
double HeldRowResidualOfRun();
// The default limit, in bytes, of the integrals the first load case keeps for the next
// two (0: the integration's own default; BEMHOM_INTEGRAL_CACHE_MB, when set, decides).
// A run with the block solver raises it: that solver needs no fill-in room, and its
// factors take about the size of the coefficients, against the sparse solver's twice that
// and more.
inline std::size_t integralKeepDefault = 0;
// `cycle` is the load case (1 to 3) the console lines name; `elapsed` gets the clock
// reading shown with each node.
void BuildSystem(int cycle, float& elapsed);

// Column scaling of the traction unknowns of short elements. The coefficients of a
// traction unknown are of the order of the length of its elements, so on a mesh graded
// down to elements of 1e-10 of the cell they would fall below the solver's absolute drop
// tolerance (1e-12) during the elimination. After BuildSystem, the column of every
// traction unknown whose elements are shorter than 1e-3 of the cell is multiplied by
// (1e-3 of the cell) / (their length); UnscaleSolution turns the solution of the scaled
// system back into tractions. Meshes without such elements are left exactly as built.
void ScaleShortElementColumns();
void UnscaleSolution();

// Row scaling of a system whose rows differ widely in size. The coefficients of a body's
// rows are of the order of 1 (displacements) and of (element length) / (shear modulus)
// (tractions), so a soft body beside a stiff one gives rows whose largest coefficients
// lie 1e7 apart, and the solver's pivot test, relative to the largest coefficient of
// the whole system, then refuses a pivot of a stiff body's row that is sound in its own
// row. When the largest coefficients of the rows spread over more than a factor 1024,
// every row and its right-hand side are multiplied by the power of two that brings its
// largest coefficient into [0.5, 1) (exact; the solution is unchanged). A system of
// comparable rows is left exactly as built. Returns whether the rows were scaled.
bool EquilibrateRows();

}  // namespace bemhom
