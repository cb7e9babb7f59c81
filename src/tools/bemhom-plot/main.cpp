// bemhom-plot: SVG pictures of a finished bemhom run (cell geometry and the deformed
// cell with its boundary tractions in each of the three load cases). See --help.
#include <iostream>
#include <string>
#include <vector>

#include "studies/plot/plot_command.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return bemhom::PlotCommand(args, std::cout, std::cerr);
}
