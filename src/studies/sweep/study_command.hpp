// The parameter-study command bemhom-sweep: reads or makes the table of cells, checks
// every row, runs the cells on this machine (a pool of bemhom processes) or as a Slurm
// job array, and gathers results.csv and the plots. The command itself lives here so
// that it can be tested; src/tools/bemhom-sweep/main.cpp calls it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "studies/common/cell_options.hpp"

namespace bemhom {

// The command line of bemhom-sweep: the cell options of the base cell and the study's
// own, as given (judged by the command).
struct SweepCommandLine {
  CellOptionSet cell;
  std::string dir = "sweep", tableFile, collect, bemhomPath;
  std::vector<std::string> vary, sbatchOptions;
  bool check = false, slurm = false, noSubmit = false, force = false;
  CLI::Option* outOption = nullptr;
  CLI::Option* jobsOption = nullptr;
  CLI::Option* timeoutOption = nullptr;
  CLI::Option* chunkOption = nullptr;
  CLI::Option* taskOption = nullptr;
  void Define(CLI::App& app);
};

// Runs the command with its arguments (without the program name); `self` is the path
// of the bemhom-sweep program (for the job script and to find bemhom beside it).
// Progress and reports go to `out`, errors to `err`. Exit status: 0 every cell ok,
// 1 a cell failed or is missing, 2 a usage error or a bad table (nothing run), 3 a
// failure of the study itself (a file that cannot be written, sbatch refusing the job),
// 130 interrupted.
int SweepCommand(const std::vector<std::string>& args, const std::string& self, std::ostream& out,
                 std::ostream& err);

extern const char* const kSweepUsage;

}  // namespace bemhom
