// The analysis driver: start-up (run files, deck, model, preparation, quadrature
// rules) and the three load-case cycles of the homogenisation of the cell.
#pragma once

#include <string>

namespace bemhom {

// The whole run: deck prompt, log files, result folder, start-up and the three cycles.
// Ends by returning, or by a FatalError from the stage that stopped it.
void RunAnalysis();
// The same run on the deck `name` (a path) without the prompt.
void RunAnalysisOnDeck(const std::string& name);
// Start-up and cycles once the log files and the deck are open and deckName is set.
void RunOnOpenDeck();
// The start-up alone: result files, sizing, model, deck body, internal units, cell
// preparation and quadrature rules.
void StartUpOnOpenDeck();
// Prescribes the displacements of load case `cycle` on the four cell sides (resets U,
// T and KU first).
void PrescribeLoadCase(int cycle);

}  // namespace bemhom
