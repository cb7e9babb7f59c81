// Run files and console dialogue: log.txt (solver reports), err.txt (solver failure
// report) and the deck name typed at the prompt, kept as a 60-character field from
// which the result file names are built.
#pragma once

#include <string>

#include "common/run_file.hpp"

namespace bemhom {

inline std::string deckName(60, ' ');

RunFile& LogFile();
RunFile& ErrFile();
// Opens err.txt then log.txt in the working directory.
void OpenLogFiles();
// Prompts for the deck name until the deck opens. Ends the run at end of input.
void AskForDeck();
// Sets the 60-character field from a typed line (cut or blank-padded).
void SetDeckName(const std::string& typed);

}  // namespace bemhom
