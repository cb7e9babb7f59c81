// After the solve of a cycle: the solution goes back to the boundary displacements and
// tractions (and to the bodies in contact that share it), the free traction component
// is cleared on the end segments of the cell sides, and the mean stress of the cell
// gives the effective constants of the load case.
#pragma once

namespace bemhom {

void UpdateBoundary();
// The free traction component of load case `cycle` on the end segments.
void ClearEndSegments(int cycle);
// Boundary integral of traction times position over body b: out[0..3] = S11, S12, S21, S22
// (not yet divided by the cell area).
void BodyStressIntegral(int b, double out[4]);
// cellStress over all bodies divided by cellArea, then the constants of load case `cycle`.
void CellAverageAndConstants(int cycle);

}  // namespace bemhom
