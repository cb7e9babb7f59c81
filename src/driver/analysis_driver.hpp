// The analysis driver: start-up (run files, deck, model, preparation, quadrature
// rules) and the three load-case cycles of the homogenisation of the cell.
#pragma once

namespace bemhom {

// The whole run. Ends by returning, or by a FatalError from the stage that stopped it.
void RunAnalysis();
// Prescribes the displacements of load case `cycle` on the four cell sides (resets U,
// T and KU first).
void PrescribeLoadCase(int cycle);

}  // namespace bemhom
