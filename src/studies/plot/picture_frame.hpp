// The frame shared by the pictures of a run: page layout and colours, the plot area
// mapped to pixels at equal scale on both axes, titles and axes, the shades of the
// materials. Private to the pictures (svg_pictures.cpp, cycle_picture.cpp).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "studies/common/svg_document.hpp"
#include "studies/plot/svg_pictures.hpp"

namespace bemhom::picture {

using Point = std::array<double, 2>;

// Layout of a picture in pixels.
inline constexpr double kPlotSide = 560.0;     // longest side of the plot area
inline constexpr double kMinPlotSide = 220.0;  // shortest side of the plot area
inline constexpr double kLeft = 80.0;
inline constexpr double kTop = 70.0;
inline constexpr double kBottom = 60.0;
inline constexpr double kGap = 30.0;
inline constexpr double kLegendWidth = 360.0;
inline constexpr double kLineHeight = 18.0;

// Colours.
inline constexpr const char* kOutline = "#333333";
inline constexpr const char* kContact = "#d62728";
inline constexpr const char* kNode = "#222222";
inline constexpr const char* kInternal = "#2ca02c";
inline constexpr const char* kUndeformed = "#b0b0b0";

inline constexpr const char* kDesc = "Drawn by bemhom-plot from the deck and the result file of a bemhom run.";

// The data window of the plot area and its mapping to pixels (equal scale on both axes,
// x2 upwards).
struct Frame {
  double x0 = 0, x1 = 1, y0 = 0, y1 = 1;
  double k = 1;  // pixels per unit length
  double plotW = 0, plotH = 0;
  double X(double x) const { return kLeft + (x - x0) * k; }
  double Y(double y) const { return kTop + (y1 - y) * k; }
};

struct Box {
  double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  bool empty = true;
  void Add(double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    if (empty) {
      xmin = xmax = x;
      ymin = ymax = y;
      empty = false;
    } else {
      xmin = std::min(xmin, x);
      xmax = std::max(xmax, x);
      ymin = std::min(ymin, y);
      ymax = std::max(ymax, y);
    }
  }
};

// The bounding box of the cell's nodes ((0, 0) for a model without nodes) and its
// larger side (1 for a point).
Box CellBox(const PlotModel& model);
double CellSize(const PlotModel& model);
// The plot area around `box` with a margin of 6% of the cell size, at least
// kMinPlotSide pixels on each side.
Frame MakeFrame(Box box, double cellSize);
void Titles(Svg& svg, const std::string& title, const std::string& subtitle);
// The frame of the plot area with ticks and labels in the cell's coordinates.
void Axes(Svg& svg, const Frame& f);
// A shade per material: distinct (E, nu) pairs ordered by stiffness, light for the
// softest, darker for the stiffest.
std::vector<std::string> BodyShades(const PlotModel& model);
// A colour per body (0-based), distinct from its neighbours in the palette and from the
// shades: the deformed outline and the traction arrows of a body are drawn in it.
std::string BodyColour(std::size_t body);
std::vector<Point> Pixels(const Frame& f, const std::vector<Point>& pts);
// Centroid of a polygon (its mean node when the area vanishes).
Point Centroid(const std::vector<Point>& p);
double CanvasHeight(const Frame& f, int legendLines);
double CanvasWidth(const Frame& f);

}  // namespace bemhom::picture
