// bemhom-converge: the refinement study of a layered cell, with error bars on the nine
// effective constants. See --help.
#include <iostream>
#include <string>
#include <vector>

#include "studies/converge/converge_command.hpp"

int main(int argc, char** argv) {
  return bemhom::ConvergeCommand(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
