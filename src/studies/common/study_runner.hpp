// Running the cells of a parameter study (bemhom-sweep) on this machine: each cell in
// its own folder <out>/cells/<name>/ (the deck datacell.txt, the program's result/
// folder, log.txt and err.txt, the console output console.txt), as many bemhom processes
// at once as there are jobs, one progress line per finished cell. A finished cell leaves
// a record (status.txt, written whole after the run) so that a study run again skips
// the cells whose results are complete; a cell stopped by an interruption leaves none
// and is run again next time.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "studies/common/study_table.hpp"
#include "studies/common/study_results.hpp"

namespace bemhom {

inline constexpr const char* kCellDeck = "datacell.txt";
inline constexpr const char* kCellHomogenisation = "result/homogcell.txt";
inline constexpr const char* kCellConsole = "console.txt";
inline constexpr const char* kCellRecord = "status.txt";

// <out>/cells/<name>
std::string CellFolder(const std::string& out, const std::string& name);

// The last line of the console output in `folder` (its console.txt) that is not blank,
// trimmed and shortened to 200 characters; empty when there is none.
std::string LastConsoleLine(const std::string& folder);
// The console lines in `folder` (its console.txt) that begin with "Warning", each
// different line once (a run repeats its warnings at its end).
int ConsoleWarnings(const std::string& folder);

// What the folder of a cell says of it: its record and, for a cell run to the end, its
// constants. A cell whose deck differs from the one the table gives now (the table or
// the base options changed) counts as not run.
CellOutcome ReadCellOutcome(const std::string& out, const StudyCell& cell);

// Whether the cell's results are complete: recorded "ok", constants readable, same deck.
bool CellComplete(const std::string& out, const StudyCell& cell);

struct RunOptions {
  std::string bemhom;    // the program
  int jobs = 1;          // processes at once
  double timeout = 0.0;  // seconds per cell; 0 = none
};

struct RunReport {
  int ran = 0;             // cells run to a record in this call
  int failed = 0;          // of which not ok
  bool interrupted = false;  // stopped by a signal
  std::string error;       // why the study could not go on (a folder or process that
                           // could not be made), else empty
};

// Runs the cells `indices` of the table (those already complete are passed over),
// printing one progress line per finished cell to `progress`. SIGINT, SIGTERM and SIGHUP
// stop the study: no cell is started after them, running cells are ended and leave no
// record, finished cells keep theirs. A run ended by one of these signals (a Ctrl-C at
// the terminal reaches every process of the group) counts as interrupted in the same way.
RunReport RunStudyCells(const std::string& out, const StudyTable& table, const std::vector<std::size_t>& indices,
                        const RunOptions& options, std::ostream& progress);

// The processors this process may run on (its affinity mask), at least 1.
int UsableProcessors();

// Runs `argv` (argv[0] searched on PATH when it has no slash) with standard input from
// /dev/null and its standard output (and error) captured in `output`. Returns the exit
// status, 128 + the signal when a signal ended it, or -1 when it could not be started.
int RunCapturing(const std::vector<std::string>& argv, std::string* output);

}  // namespace bemhom
