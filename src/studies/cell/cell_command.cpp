/*
 * Turns the arguments of bemhom-cell into the description of a cell, checks it and writes the
 * input deck for it. The options given are laid over a default cell, and the deck is built only
 * once all the checks here have passed, so a refused cell leaves an existing output file
 * untouched. The exact laminate constants, if asked for, come last, after the deck has been
 * written, and go to the stream that the deck does not use. Results and messages go through the
 * two streams handed in, and the outcome is the returned exit status.
 */
#include "studies/cell/cell_command.hpp"

#include <fstream>

#include "common/command_line.hpp"
#include "common/fixed_format.hpp"
#include "studies/common/block_cell_deck.hpp"
#include "studies/common/cell_options.hpp"
#include "studies/common/layered_cell_deck.hpp"

namespace bemhom {

// This text is kept by hand: nothing ties it to the options registered in Define or to the
// statuses returned by CellCommand. A new option, a changed default or another exit status has to
// be entered here as well.
const char* const kCellUsage =
    "Usage: bemhom-cell [options]\n"
    "Writes an input deck for a cell of layers stacked along x2 (layer 1 at the bottom),\n"
    "all of the same width.\n"
    "  --width W              cell width (default 1)\n"
    "  --nx N                 divisions along the width, shared by all layers (default 4)\n"
    "  --layers N             number of layers (default 3; --layer K adds layers up to K)\n"
    "  --layer K h,E,nu,n     layer K: thickness, Young modulus, Poisson ratio\n"
    "                         (-1 < nu <= 0.5) and divisions across its thickness\n"
    "                         (default for each layer: 1,1,0.3,4)\n"
    "  --interface KIND       layered (default) or unilateral (three layers; the right\n"
    "                         side of layer 1 and the left side of layer 3 are free)\n"
    "  --singular-size H      unilateral cells: length of the innermost element at the two\n"
    "                         points where a free side part meets a held one, towards\n"
    "                         which the four sides that meet there are graded\n"
    "                         geometrically (default 1e-6 of the smaller cell extent;\n"
    "                         0 = no such grading)\n"
    "  --singular-growth Q    ratio of neighbouring element lengths in that grading\n"
    "                         (default 1.2, at most 4)\n"
    "  --interface-stiffness K,kn,kt\n"
    "                         the interface between layers K and K+1 is a spring\n"
    "                         interface: traction = kn and kt times the normal and\n"
    "                         tangential jump (modulus per length; 0,0: free faces);\n"
    "                         repeat for more interfaces, the others stay bonded\n"
    "  --internal MODE        none, central (default) or grid\n"
    "  --bc KIND              write the keyword line of the boundary conditions: mixed\n"
    "                         (*MIXED), periodic, kinematic or static (default: no such\n"
    "                         line, the mixed conditions)\n"
    "Cells of blocks in rows and columns, each block of its own material (see\n"
    "docs/studies-bc.md):\n"
    "  --columns w[:n],...    column widths, left first, each with its divisions if wanted\n"
    "  --rows h[:n],...       row heights, bottom first (default: the layers)\n"
    "  --material NAME E,nu   a material of the blocks\n"
    "  --blocks A,B/B,A       the material of every block, rows bottom first\n"
    "  --checkerboard N       N x N blocks of A and B, A at the lower left\n"
    "  --inclusion F          a square inclusion B of side F x the cell side in A\n"
    "  --bricks J             a running bond of bricks A in mortar B, joints J x the height\n"
    "  --height H             the height of a pattern's cell (default 1; width --width)\n"
    "  --density D            divisions per unit length of the columns and rows without\n"
    "                         their own (default 8)\n"
    "  (the sides are graded towards every point where blocks of different materials\n"
    "  meet, also across the periodic sides, with --singular-size and --singular-growth)\n"
    "  --grade RATIO          grade the boundary nodes geometrically towards the corners and\n"
    "                         interface ends, largest/smallest element = RATIO (default 1)\n"
    "  --out FILE             write the deck to FILE (default: standard output);\n"
    "                         also --output FILE or -o FILE\n"
    "  --exact                also print the exact plane-strain laminate constants\n"
    "                         (layered interface only): to standard output with\n"
    "                         --out, else to standard error\n"
    "  --help, -h             this text\n"
    "  --version              the version of the program\n"
    "Every option also takes the form --option=value.\n"
    "Exit status: 0 done, 3 the deck could not be written, 64 a usage error or a cell that\n"
    "cannot be built (nothing written).\n";

// Binds the options to the members of this object, which the parser fills later, so the object
// must stay alive and in place until parsing is done. The handle in cell is kept because
// CellCommand needs it afterwards to find out which cell options were given.
void CellCommandLine::Define(CLI::App& app) {
  cell = AddCellOptions(app);
  // The three spellings are one option, and the last use wins: "--out a -o b" writes only b.
  app.add_option("--out,--output,-o", output)->take_last();
  app.add_flag("--exact", exact);
}

// Returns the parser's status if parsing ends the command, kExitUsage for a refused cell, 3 when
// the deck file cannot be written, and 0 otherwise.
int CellCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const std::string command = "bemhom-cell";
  CLI::App app{"", command};
  CellCommandLine line;
  line.Define(app);
  // A status of any value ends the command here, success included; only an empty result lets it go
  // on to build a cell.
  if (const auto status = ParseCommandLine(app, command, kCellUsage, args, out, err)) return *status;
  const std::string& output = line.output;
  const bool exact = line.exact;

  // Starting from the complete default cell lets the options that were not given keep their
  // default values.
  LayeredCell cell = DefaultLayeredCell();
  try {
    ApplyCellArguments(cell, CellArgumentsGiven(app, line.cell));
    const std::string problem = CheckLayeredCell(cell);
    // The check returns its complaint as text, and no text means the cell can be built. Throwing
    // it sends it through the same handler as the other usage errors, so they share one message
    // form and one status.
    if (!problem.empty()) throw UsageError{problem};
    if (exact && cell.unilateral) throw UsageError{"--exact is for the layered interface only"};
    // The test comes after the options are applied, since it needs the final conditions. Only
    // these two words are refused.
    if (exact && (cell.conditions == "kinematic" || cell.conditions == "static"))
      throw UsageError{"--exact gives the laminate's effective constants, which the mixed and periodic conditions "
                       "reach; --bc " + cell.conditions + " gives a bound on them"};
    if (exact && IsBlockCell(cell)) throw UsageError{"--exact is for a cell of layers, not for a cell of blocks"};
  } catch (const UsageError& e) {
    err << command << ": " << e.message << "\n";
    return kExitUsage;
  }
  // One call serves layers and blocks alike. The whole deck is in memory before any output is
  // opened.
  const std::string deck = LayeredCellDeck(cell);
  if (output.empty()) {
    out << deck;
  } else {
    // Closed before the check: a short deck stays in the stream's buffer until then, and a
    // full disk shows only when it is written out.
    std::ofstream f(output);
    // If the file could not be opened, the stream is already in a failed state and this writes
    // nothing. The single test after close therefore covers opening, writing and closing.
    f << deck;
    f.close();
    if (!f) {
      err << command << ": cannot write " << output << "\n";
      // Leaves before the constants, so none are printed for a deck that was not written.
      return 3;
    }
  }
  if (exact) {
    const EffectiveConstants k = ExactLaminateConstants(cell);
    // Without --out the deck has gone to out, so the constants go to err: redirecting standard
    // output to a file then captures the deck alone. With --out, standard output is free for them.
    std::ostream& to = output.empty() ? err : out;
    to << "A1111H =" << FormatE(k.A1111H, 12, 5) << "\n"
       << "A1122H =" << FormatE(k.A1122H, 12, 5) << "\n"
       << "A2211H =" << FormatE(k.A2211H, 12, 5) << "\n"
       << "A2222H =" << FormatE(k.A2222H, 12, 5) << "\n"
       << "A1212H =" << FormatE(k.A1212H, 12, 5) << "\n\n"
       << "E11 =" << FormatE(k.E11, 12, 5) << "\n"
       << "E22 =" << FormatE(k.E22, 12, 5) << "\n"
       << "v12 =" << FormatE(k.v12, 12, 5) << "\n"
       << "G12 =" << FormatE(k.G12, 12, 5) << "\n";
  }
  return 0;
}

}  // namespace bemhom
