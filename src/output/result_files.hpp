// Result files: result/spost<suffix> (boundary displacements and tractions and the
// internal-point fields of every cycle) and result/homog<suffix> (the nine effective
// constants, written at the end of the third cycle).
#pragma once

#include <string>

#include "common/run_file.hpp"

namespace bemhom {

// File names from the 60-character deck name field.
std::string DisplacementFileName(const std::string& deckName60);
std::string HomogenisationFileName(const std::string& deckName60);
// result/homog<suffix>.json: the whole tensor (boundary_conditions, stiffness,
// compliance, constants, engineering, voigt, reuss, warnings), written whole after the
// third load case and removed at start-up.
std::string HomogenisationJsonFileName(const std::string& deckName60);
void OpenDisplacementFile();
void OpenHomogenisationFile();
RunFile& DisplacementFile();
RunFile& HomogenisationFile();
// Appends the block of load case `cycle`; after cycle 3 writes the constants; commits
// the displacement file to the storage device.
void WriteCycleResults(int cycle);

// Closes both files and forgets the internal-point count carried between bodies (a
// new run, or a test).
void ResetResultFiles();

}  // namespace bemhom
