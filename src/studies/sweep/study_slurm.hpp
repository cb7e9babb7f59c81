// The cluster path of a parameter study (bemhom-sweep --slurm): a Slurm job-array script
// whose tasks run the study's cells (one cell or a chunk of cells per task) through the
// same cell folders as a local run, with time and memory requests derived from the
// largest cell of the study.
#pragma once

#include <string>
#include <vector>

#include "studies/common/layered_cell_deck.hpp"

namespace bemhom {

// Expected wall time and peak memory of one run of a cell, from its boundary node count
// N (both grow with the sparse direct solver: time about like N^3.1, memory like N^2),
// scaled from the measured runs of three-layer cells in the README (250 nodes per body:
// 1.9 s and 70 MB; 1000 nodes per body: 147 s and 965 MB).
struct CellCost {
  double seconds = 0.0;
  double megabytes = 0.0;
};
CellCost EstimateCellCost(const LayeredCell& cell);

struct JobArray {
  std::string sweep;   // the bemhom-sweep program (absolute path)
  std::string bemhom;  // the bemhom program (absolute path)
  std::string out;     // the study folder (absolute path)
  int chunk = 1;       // cells per array task
  std::vector<int> tasks;  // the array indices to run
  int minutes = 1;     // time request of one task
  int megabytes = 100;  // memory request of one task
  double timeout = 0.0;  // time limit per cell given to the tasks (0: none)
  std::vector<std::string> sbatchOptions;  // extra #SBATCH lines, after the derived ones
};

// The requests of a task of `chunk` cells each costing at most `largest`: three times
// the expected time plus a minute (or the cells' time limit when one is given), and
// twice the expected memory plus 64 MB. Returns "" when done, else why the requests
// cannot be written (the job is then left as it was).
[[nodiscard]] std::string SetRequests(JobArray* job, const CellCost& largest);

// "0-3,5,7-8" for the indices 0 1 2 3 5 7 8.
std::string ArraySpec(const std::vector<int>& tasks);

// A word quoted for the shell.
std::string ShellQuote(const std::string& word);

// The job-array script: #SBATCH lines (array, time, memory, one CPU, output files under
// <out>/slurm/) and the command that runs the task's cells.
std::string JobArrayScript(const JobArray& job);

}  // namespace bemhom
