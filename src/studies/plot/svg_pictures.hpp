// SVG pictures of a run: the cell geometry (bodies shaded by material, boundary nodes,
// contact lines, internal points) and, per cycle, the deformed cell with the boundary
// tractions as arrows. Plain SVG 1.1 text with fixed number formatting, so that the
// same run always gives the same bytes. Called by the picture tool (bemhom-plot).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "studies/common/result_reader.hpp"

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
  // Factor applied to the tractions (an arrow of |t| is tractionScale |t| cell units
  // long); 0 or less: the automatic scale of ChooseTractionScale.
  double tractionScale = 0.0;
};

// A traction arrow as the scale sees it: |t| and the length of the boundary element the
// traction belongs to (t_prec: the element ending at the node; t_suc: the one starting
// there).
struct TractionSample {
  double magnitude = 0.0;
  double length = 0.0;
};

// The length-weighted percentile of the magnitudes: the smallest magnitude m of the
// samples such that the samples of magnitude at most m make up at least `fraction` of
// the total length. Every sample weighs 1 when no length is positive; 0 for no samples.
// On a mesh graded towards a singular point the nodes crowd where |t| is largest, so a
// count of arrows would let the few elements there set the scale of the whole cell.
double LengthPercentile(std::vector<TractionSample> samples, double fraction);

// How the boundary tractions of a cycle are drawn: an arrow of |t| is perUnit |t| cell
// units long, up to the length of clipAt; a longer one is cut to that length and marked.
// Automatic: the |t| not exceeded on 95% of the loaded boundary length (the length
// percentile of the nonzero tractions) is drawn as 10% of the cell size and clipAt is
// twice it; with a scale of the user's, arrows longer than 20% of the cell size are cut.
struct TractionScale {
  double perUnit = 0.0;    // 0: every traction is zero
  double reference = 0.0;  // |t| of the legend's key arrow (10% of the cell size)
  double clipAt = 0.0;
  double largest = 0.0;    // the largest |t| of the cycle
  bool automatic = true;
};
inline constexpr double kTractionShare = 0.95;
inline constexpr double kTractionReference = 0.10;  // of the cell size
inline constexpr double kTractionClip = 0.20;       // of the cell size

TractionScale ChooseTractionScale(const PlotModel& model, const CycleResult& result, const CyclePictureOptions& options);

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
