// The picture of a refinement study (bemhom-converge): one panel per effective constant,
// against the nodes the study has computed so far (the sum over its meshes and bodies,
// on a log scale): the value of each mesh as it came, coloured by its part in the study
// (outer, inner, cross), the estimate of the limit after it with its error bar, and the
// final extrapolated value with its error as a dashed line in a band. Plain SVG 1.1 text
// with fixed number formatting, so the same study always gives the same bytes.
#pragma once

#include <string>
#include <vector>

#include "studies/converge/printed_constants.hpp"

namespace bemhom {

// One mesh of the study, in the order it was computed, and the estimate after it.
struct ConvergenceStep {
  double nodesSoFar = 0.0;  // nodes of this mesh and of those before it
  std::string role;         // "outer", "inner" or "cross"
  ConstantArray value{};    // the mesh's own constants
  ConstantArray estimate{};
  ConstantArray error{};  // absolute; not finite while unknown
};

struct ConvergenceData {
  std::string title;     // what the picture is of (the cell)
  std::string subtitle;  // how the study ended
  std::vector<ConvergenceStep> steps;
  ConstantArray finalValue{};
  ConstantArray finalError{};
};

std::string ConvergenceSvg(const ConvergenceData& data);

}  // namespace bemhom
