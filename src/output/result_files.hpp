// Result files: result/spost<suffix> (boundary displacements and tractions and the
// internal-point fields of every cycle) and result/homog<suffix> (the nine effective
// constants, written at the end of the third cycle); result/spost<suffix>.full holds
// the blocks of the displacement file with every number written to 17 significant
// digits, for the tools that hand the fields on (the VTK files of bemhom-plot).
#pragma once

#include <string>

#include "common/run_file.hpp"

namespace bemhom {

// File names from the 60-character deck name field.
std::string DisplacementFileName(const std::string& deckName60);
std::string HomogenisationFileName(const std::string& deckName60);
std::string FullFieldFileName(const std::string& deckName60);
// result/homog<suffix>.json: the whole tensor (boundary_conditions, stiffness,
// compliance, constants, engineering, voigt, reuss, warnings), written whole after the
// third load case and removed at start-up.
std::string HomogenisationJsonFileName(const std::string& deckName60);
// Opens the displacement file and its full-digit copy and writes their header.
void OpenDisplacementFile();
void OpenHomogenisationFile();
RunFile& DisplacementFile();
RunFile& HomogenisationFile();
RunFile& FullFieldFile();
// Appends the block of load case `cycle` to the displacement file and to its full-digit
// copy; after cycle 3 writes the constants; commits both files to the storage device.
void WriteCycleResults(int cycle);

// Closes the files and forgets the internal-point count carried between bodies (a
// new run, or a test).
void ResetResultFiles();

}  // namespace bemhom
