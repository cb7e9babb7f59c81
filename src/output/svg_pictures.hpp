// SVG pictures of a run: the cell geometry (bodies shaded by material, boundary nodes,
// contact lines, internal points) and, per cycle, the deformed cell with the boundary
// tractions as arrows. Plain SVG 1.1 text with fixed number formatting, so that the
// same run always gives the same bytes. Called by the picture tool (bemhom-plot).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "output/result_reader.hpp"

namespace bemhom {

// One body as the pictures need it: its boundary nodes counter-clockwise, which of them
// are contact nodes, and its material.
struct PlotBody {
  std::vector<std::array<double, 2>> nodes;
  std::vector<bool> contact;
  double young = 0.0;
  double poisson = 0.0;
};

struct PlotModel {
  std::vector<PlotBody> bodies;
};

// The model in the store after the deck has been read: coordinates, contact nodes
// (KU = 2) and materials of every body.
PlotModel PlotModelOfStore();

// Number of boundary segments of body b (0-based) whose two end nodes are contact nodes.
int ContactSegmentCount(const PlotBody& body);

// "unit normal strain along x1", "unit normal strain along x2", "unit shear strain".
std::string LoadCaseName(int cycle);

struct CyclePictureOptions {
  // Factor applied to the displacements; 0 or less: the largest displacement is drawn
  // as 10% of the cell size.
  double displacementScale = 0.0;
};

// Geometry picture; the internal points are taken from `internalSource` (the first
// cycle's results) when given.
std::string GeometrySvg(const PlotModel& model, const std::string& runName, const CycleResult* internalSource);

// Deformed cell and boundary tractions of one cycle. `result` must have one body per
// body of the model, with one node result per node.
std::string CycleSvg(const PlotModel& model, const std::string& runName, const CycleResult& result,
                     const CyclePictureOptions& options);

// The automatic displacement factor of a cycle: 10% of the cell size over the largest
// boundary displacement (1 when every displacement is zero).
double AutomaticDisplacementScale(const PlotModel& model, const CycleResult& result);

}  // namespace bemhom
