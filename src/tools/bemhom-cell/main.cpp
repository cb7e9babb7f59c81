// bemhom-cell: writes a deck for a layered cell (layers stacked along x2, body 1 at the
// bottom; three unless asked otherwise) so that node numbers, division counts and contact
// ranges need not be written by hand; --exact also prints the exact plane-strain laminate
// constants.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "common/fixed_format.hpp"
#include "model/cell_options.hpp"
#include "model/layered_cell_deck.hpp"

namespace {

const char* kUsage =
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
    "  --grade RATIO          grade the boundary nodes geometrically towards the corners and\n"
    "                         interface ends, largest/smallest element = RATIO (default 1)\n"
    "  --output FILE          write the deck to FILE (default: standard output)\n"
    "  --exact                also print the exact plane-strain laminate constants\n"
    "                         (layered interface only): to standard output with\n"
    "                         --output, else to standard error\n"
    "  --help                 this text\n";

[[noreturn]] void Fail(const std::string& message) {
  std::cerr << "bemhom-cell: " << message << "\n";
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace bemhom;
  LayeredCell cell = DefaultLayeredCell();
  std::string output;
  bool exact = false;
  const std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& opt = args[i];
    if (opt == "--help" || opt == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (opt == "--output" || opt == "-o") {
      if (i + 1 >= args.size()) Fail("option " + opt + " needs a value");
      output = args[++i];
    } else if (opt == "--exact") {
      exact = true;
    } else {
      // The options of the cell itself (--width, --nx, --layer, ...).
      const std::string why = ApplyCellArgument(cell, args, &i);
      if (why == "?") Fail("unknown option '" + opt + "' (see --help)");
      if (!why.empty()) Fail(why);
    }
  }
  const std::string problem = CheckLayeredCell(cell);
  if (!problem.empty()) Fail(problem);
  if (exact && cell.unilateral) Fail("--exact is for the layered interface only");
  const std::string deck = LayeredCellDeck(cell);
  if (output.empty()) {
    std::cout << deck;
  } else {
    // Closed before the check: a short deck stays in the stream's buffer until then, and a
    // full disk shows only when it is written out.
    std::ofstream f(output);
    f << deck;
    f.close();
    if (!f) Fail("cannot write " + output);
  }
  if (exact) {
    const EffectiveConstants k = ExactLaminateConstants(cell);
    std::ostream& out = output.empty() ? std::cerr : std::cout;
    out << "A1111H =" << FormatE(k.A1111H, 12, 5) << "\n"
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
