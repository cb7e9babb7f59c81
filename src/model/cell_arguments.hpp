// The command-line options of a layered cell (--width, --nx, --layers, --layer,
// --interface, --internal, --grade, --singular-size, --singular-growth), shared by the
// deck writer (bemhom-cell) and the refinement study (bemhom-converge).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "model/layered_cell_deck.hpp"

namespace bemhom {

class CellArguments {
 public:
  // Reads the cell option at args[*i] and its values (advancing *i to its last value).
  // Returns "" when done, "?" when args[*i] is no cell option, else the reason it was
  // refused.
  std::string Apply(const std::vector<std::string>& args, std::size_t* i);
  // The cell of all options read (defaults as in bemhom-cell), or the reason it is not
  // valid.
  std::string Build(LayeredCell* cell) const;
  // The grading towards the singular points where the options do not give it: the
  // innermost element as a fraction of the smaller cell extent, and the growth ratio
  // (by default bemhom-cell's).
  void DefaultGrading(double sizeFraction, double growth) {
    if (!growthGiven_) cell_.singularGrowth = growth;
    sizeFraction_ = sizeFraction;
  }

 private:
  LayeredCell cell_;
  std::map<int, Layer> given_;
  int layerCount_ = 0;
  double singularSize_ = -1.0;  // -1: the default for the cell
  double sizeFraction_ = kDefaultSingularFraction;
  bool growthGiven_ = false;
};

}  // namespace bemhom
