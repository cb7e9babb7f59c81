// bemhom-cell: writes a deck for a layered cell (layers stacked along x2, body 1 at the
// bottom; three unless asked otherwise) so that node numbers, division counts and contact ranges need not be
// written by hand; --exact also prints the exact plane-strain laminate constants.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "model/layered_cell_deck.hpp"
#include "output/fixed_format.hpp"

namespace {

const char* kUsage =
    "Usage: bemhom-cell [options]\n"
    "Writes an input deck for a cell of layers stacked along x2 (layer 1 at the bottom),\n"
    "all of the same width.\n"
    "  --width W              cell width (default 1)\n"
    "  --nx N                 divisions along the width, shared by all layers (default 4)\n"
    "  --layers N             number of layers (default 3, or the highest K of --layer)\n"
    "  --layer K h,E,nu,n     layer K (1..N): thickness, Young modulus, Poisson ratio\n"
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
    "  --internal MODE        none, central (default) or grid\n"
    "  --grade RATIO          grade the boundary nodes geometrically towards the corners and\n"
    "                         interface ends, largest/smallest element = RATIO (default 1)\n"
    "  --output FILE          write the deck to FILE (default: standard output)\n"
    "  --exact                also print the exact plane-strain laminate constants\n"
    "                         (layered interface only): to standard output with\n"
    "                         --output, else to standard error\n"
    "  --help                 this text\n";

constexpr int kMaxLayers = 10000;

[[noreturn]] void Fail(const std::string& message) {
  std::cerr << "bemhom-cell: " << message << "\n";
  std::exit(2);
}

double Number(const std::string& text, const std::string& what) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || end == nullptr || *end != '\0') Fail("not a number for " + what + ": '" + text + "'");
  return v;
}

int Whole(const std::string& text, const std::string& what) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < -1000000 || v > 1000000) Fail("not a whole number for " + what + ": '" + text + "'");
  return static_cast<int>(v);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace bemhom;
  LayeredCell cell;
  const Layer defaultLayer{1.0, 1.0, 0.3, 4};
  std::map<int, Layer> given;  // --layer K values
  int layerCount = 0;          // --layers N, 0 = not given
  double singularSize = -1.0;  // -1: the default for the cell
  std::string output;
  bool exact = false;
  for (int i = 1; i < argc; ++i) {
    const std::string opt = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Fail("option " + opt + " needs a value");
      return argv[++i];
    };
    if (opt == "--help" || opt == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (opt == "--width") {
      cell.width = Number(value(), "--width");
    } else if (opt == "--layers") {
      layerCount = Whole(value(), "--layers");
      if (layerCount < 1 || layerCount > kMaxLayers)
        Fail("--layers takes a number from 1 to " + std::to_string(kMaxLayers) + ", not " + std::to_string(layerCount));
    } else if (opt == "--singular-size") {
      singularSize = Number(value(), "--singular-size");
      if (!(singularSize >= 0.0)) Fail("--singular-size must be 0 or positive");
    } else if (opt == "--singular-growth") {
      cell.singularGrowth = Number(value(), "--singular-growth");
    } else if (opt == "--nx") {
      cell.widthDivisions = Whole(value(), "--nx");
    } else if (opt == "--layer") {
      const int k = Whole(value(), "--layer");
      if (k < 1 || k > kMaxLayers)
        Fail("--layer takes a layer number from 1 to " + std::to_string(kMaxLayers) + ", not " + std::to_string(k));
      const std::string values = value();
      std::vector<std::string> parts;
      std::string cur;
      for (char c : values) {
        if (c == ',') {
          parts.push_back(cur);
          cur.clear();
        } else {
          cur += c;
        }
      }
      parts.push_back(cur);
      if (parts.size() != 4) Fail("--layer " + std::to_string(k) + " needs h,E,nu,n, not '" + values + "'");
      Layer& l = given[k];
      l.thickness = Number(parts[0], "the thickness of layer " + std::to_string(k));
      l.young = Number(parts[1], "the Young modulus of layer " + std::to_string(k));
      l.poisson = Number(parts[2], "the Poisson ratio of layer " + std::to_string(k));
      l.divisions = Whole(parts[3], "the divisions of layer " + std::to_string(k));
    } else if (opt == "--interface") {
      const std::string v = value();
      if (v == "layered") {
        cell.unilateral = false;
      } else if (v == "unilateral") {
        cell.unilateral = true;
      } else {
        Fail("--interface takes layered or unilateral, not '" + v + "'");
      }
    } else if (opt == "--internal") {
      const std::string v = value();
      if (v == "none") {
        cell.internalMode = 0;
      } else if (v == "central") {
        cell.internalMode = 2;
      } else if (v == "grid") {
        cell.internalMode = 1;
      } else {
        Fail("--internal takes none, central or grid, not '" + v + "'");
      }
    } else if (opt == "--grade") {
      cell.grade = Number(value(), "--grade");
    } else if (opt == "--output" || opt == "-o") {
      output = value();
    } else if (opt == "--exact") {
      exact = true;
    } else {
      Fail("unknown option '" + opt + "' (see --help)");
    }
  }
  const int highest = given.empty() ? 0 : given.rbegin()->first;
  if (layerCount == 0) layerCount = std::max(3, highest);
  if (highest > layerCount)
    Fail("--layer " + std::to_string(highest) + " names a layer beyond --layers " + std::to_string(layerCount));
  cell.layers.assign(static_cast<std::size_t>(layerCount), defaultLayer);
  for (const auto& [k, l] : given) cell.layers[static_cast<std::size_t>(k) - 1] = l;
  cell.singularSize = singularSize >= 0.0 ? singularSize : DefaultSingularSize(cell);
  const std::string problem = CheckLayeredCell(cell);
  if (!problem.empty()) Fail(problem);
  if (exact && cell.unilateral) Fail("--exact is for the layered interface only");
  const std::string deck = LayeredCellDeck(cell);
  if (output.empty()) {
    std::cout << deck;
  } else {
    std::ofstream f(output);
    if (!(f << deck)) Fail("cannot write " + output);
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
