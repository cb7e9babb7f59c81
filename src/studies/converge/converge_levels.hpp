// One mesh of a refinement study as bemhom-converge ran it, and the JSON report of the
// study (converge_report.cpp). Internal to studies/converge: shared by the command
// (converge_command.cpp), which runs the meshes, and the report it writes with --json.
#pragma once

#include <string>
#include <vector>

#include "studies/common/layered_cell_deck.hpp"
#include "studies/converge/printed_constants.hpp"
#include "studies/converge/refinement_study.hpp"

namespace bemhom::detail {

struct LevelRun {
  StudyMesh mesh;
  std::vector<int> nodes;
  double seconds = 0.0;
  double cpuSeconds = 0.0;
  double innermost = 0.0;
  double baseSize = 0.0;
  std::string folder;
  int run = 0;    // the order it was computed in (1, 2, ...)
  int level = 0;  // its place in mesh order (1, 2, ...), once the study is over
  PrintedConstants constants;
  CouplingValues coupling;  // from the run's tensor, when it wrote one
  bool fullDigits = false;  // read with all their digits
};

// The --json report: the cell, the estimated limits with their errors, every mesh run
// (with its folder when the folders are kept) and the whole tensor.
std::string JsonReport(const RefinementStudy& study, const LayeredCell& cell, const std::vector<LevelRun>& runs,
                       bool converged, double tolerance, int maxNodes, bool kept);

}  // namespace bemhom::detail
