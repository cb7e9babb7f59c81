// Options of a layered cell by name, shared by the deck writer (bemhom-cell, where they
// are command-line options) and the parameter study (bemhom-sweep, where they are the
// columns of the table of cells): width, nx, interface, internal, grade, layers,
// singular-size, singular-growth, bc (the boundary conditions), the cells of blocks'
// columns, rows, blocks, checkerboard, inclusion, bricks, height, density and
// material.NAME.E, material.NAME.nu, and layerK.h,
// layerK.E, layerK.nu, layerK.n for the thickness, Young modulus, Poisson ratio and
// divisions of layer K, interface-stiffness (K,kn,kt) and interfaceK.kn, interfaceK.kt
// for the spring interface between layers K and K + 1 (a new one starts free: 0, 0). A new option of the cell is one more entry of the table in
// cell_options.cpp and so, at once, one more command-line option and one more column.
#pragma once

#include <string>
#include <vector>

#include "common/command_line.hpp"
#include "studies/common/layered_cell_deck.hpp"

namespace bemhom {

// The cell before any option: width 1, four divisions along it, three layers of
// thickness 1, E = 1, nu = 0.3 and four divisions, layered interface, one central
// internal point per layer, uniform mesh.
LayeredCell DefaultLayeredCell();

// Sets option `name` (without the leading "--") of `cell` from its text `value`.
// Returns an empty string when done, else the one-line reason (the cell is then left
// as it was). Values are checked for their form only; CheckLayeredCell judges the cell.
std::string SetCellOption(LayeredCell& cell, const std::string& name, const std::string& value);

// The command-line form `--layer K h,E,nu,n`: all four values of layer K at once.
std::string SetLayerValues(LayeredCell& cell, const std::string& layer, const std::string& values);
// The command-line form `--material NAME E,nu`: a material of the blocks of a cell of
// blocks (also material.NAME.E and material.NAME.nu one at a time).
std::string SetMaterialValues(LayeredCell& cell, const std::string& name, const std::string& values);

// Whether `name` names an option (its value not looked at).
bool IsCellOption(const std::string& name);

// The layer K an option layerK.<field> names, or 0 for an option of the whole cell.
int LayerOfOption(const std::string& name);

// The value `cell` has for option `name`, as text that SetCellOption reads back to the
// same value (numbers in the fewest digits that do so).
std::string CellOptionText(const LayeredCell& cell, const std::string& name);

// Applies command-line options of bemhom-cell (`--width 2`, `--layer 2 0.3,1,0.45,4`,
// ...) from `args`, starting at args[*i]: one option and its values. Returns "" when
// args[*i] was a cell option (and *i now points at its last value), "?" when args[*i]
// is no cell option (nothing changed), else the reason the option was refused.
std::string ApplyCellArgument(LayeredCell& cell, const std::vector<std::string>& args, std::size_t* i);

// The cell options as options of a command line: --width, --nx, --layers, --interface,
// --internal, --grade, --singular-size, --singular-growth (one value each) and --layer
// (two: K and h,E,nu,n), each as often as wanted.
struct CellOptionSet {
  std::vector<CLI::Option*> options;
};
CellOptionSet AddCellOptions(CLI::App& app);

// The cell options of the parsed command line in the order they were given, as the
// arguments ApplyCellArgument takes ("--width", "2", "--layer", "2", "0.3,1,0.45,4",
// ...): later options act on what earlier ones made, as written. A --layer without both
// its values throws UsageError.
std::vector<std::string> CellArgumentsGiven(const CLI::App& app, const CellOptionSet& set);

// ApplyCellArgument over all of `args`; throws UsageError naming the first refused one.
// A --layer K beyond an explicit --layers N (before or after it) is refused as a
// conflict: the one would silently undo the other.
void ApplyCellArguments(LayeredCell& cell, const std::vector<std::string>& args);

}  // namespace bemhom
