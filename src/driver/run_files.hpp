// Run files and console dialogue: log.txt (solver reports), err.txt (solver failure
// report) and the prompt for the deck name (kept in output/deck_name.hpp).
#pragma once

#include <string>

#include "common/run_file.hpp"
#include "output/deck_name.hpp"

namespace bemhom {

RunFile& LogFile();
RunFile& ErrFile();
// Opens err.txt then log.txt in the working directory.
void OpenLogFiles();
// Prompts for the deck name until the deck opens. Ends the run at end of input.
void AskForDeck();

}  // namespace bemhom
