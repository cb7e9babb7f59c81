// bemhom-sweep: parameter studies of layered cells, run on every core of this machine or
// as a Slurm job array, with results.csv and plots. See --help.
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "studies/sweep/study_command.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // The program's own path, for the job script and to find bemhom beside it.
  std::error_code ec;
  std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  if (ec || self.empty()) self = argv[0];
  return bemhom::SweepCommand(args, self, std::cout, std::cerr);
}
