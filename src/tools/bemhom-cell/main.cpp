// bemhom-cell: writes a deck for a layered cell (layers stacked along x2, body 1 at the
// bottom; three unless asked otherwise) so that node numbers, division counts and contact
// ranges need not be written by hand; --exact also prints the exact plane-strain laminate
// constants. See --help.
#include <iostream>
#include <string>
#include <vector>

#include "studies/cell/cell_command.hpp"

int main(int argc, char** argv) {
  return bemhom::CellCommand(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
