// The deck writer bemhom-cell: a deck for a layered cell from command-line options. The
// command itself lives here so that it can be tested; src/tools/bemhom-cell/main.cpp
// calls it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "studies/common/cell_options.hpp"

namespace bemhom {

// The command line of bemhom-cell: the cell options, --out (also --output, -o) and --exact.
struct CellCommandLine {
  CellOptionSet cell;
  std::string output;
  bool exact = false;
  void Define(CLI::App& app);
};

// Runs the command with its arguments (without the program name); the deck goes to `out`
// unless --out names a file, errors (one line) to `err`. Exit status: 0 done (or --help,
// --version), 3 the deck could not be written, kExitUsage a usage error or a cell that
// cannot be built (nothing written).
int CellCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

extern const char* const kCellUsage;

}  // namespace bemhom
