// The refinement study bemhom-converge: the cell at a sequence of meshes, each run by
// bemhom (the program beside this one), the limit of the nine effective constants and
// their estimated errors. The command itself lives here so that it can be tested;
// src/tools/bemhom-converge/main.cpp calls it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "studies/common/cell_options.hpp"

namespace bemhom {

// The command line of bemhom-converge: the cell options and the study's own, as given
// (judged by the command).
struct ConvergeCommandLine {
  CellOptionSet cell;
  std::string tol, maxNodes, json, picture, keepDir;
  bool force = false;
  CLI::Option* tolOption = nullptr;
  CLI::Option* maxNodesOption = nullptr;
  CLI::Option* jsonOption = nullptr;
  CLI::Option* pictureOption = nullptr;
  bool bracket = false;  // --bracket: the kinematic, periodic and static studies
  void Define(CLI::App& app);
};

// Runs the study with its arguments (without the program name). Progress and the
// estimates go to `out`, errors to `err`. Exit status: 0 every estimated relative error
// within the tolerance, 2 the node limit stopped the study first, 3 a mesh failed to run
// or to be read (or the JSON file could not be written), kExitUsage a usage error
// (nothing run).
int ConvergeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

extern const char* const kConvergeUsage;

}  // namespace bemhom
