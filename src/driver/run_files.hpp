// Run files and console dialogue: log.txt (solver reports), err.txt (solver failure
// report), the deck (named on the command line or asked for at the prompt), the folder
// result/, the progress shown on a terminal's status line and the end of a run.
#pragma once

#include <string>
#include <string_view>

#include "common/run_file.hpp"
#include "output/deck_name.hpp"

namespace bemhom {

RunFile& LogFile();
RunFile& ErrFile();
// Opens err.txt then log.txt in the working directory (once the deck has opened, so
// that a refused name leaves nothing behind).
void OpenLogFiles();
// Prompts for the deck name until the deck opens. Ends the run at end of input.
void AskForDeck();
// Opens the deck `given` (a path, its blanks around it dropped), or ends the run with
// the line that says why it cannot be read.
void OpenNamedDeck(const std::string& given);
// Makes the folder result/ of the result files when it is missing, and says so.
void MakeResultFolder();

// Before the solve of a system of more than kLongSolveUnknowns unknowns, during which
// the solver prints nothing: one line that says the solve may take a while.
inline constexpr int kLongSolveUnknowns = 2000;
void SayIfTheSolveIsLong(int unknowns);

// The watcher of the status line: the load case and stage of the run from its progress
// lines.
void WatchProgress(std::string_view line);

// The end of a complete run: every warning of the run repeated (where none can be
// missed among the progress lines), then the nine constants as the homogenisation file
// holds them.
void ReportEndOfRun();

}  // namespace bemhom
