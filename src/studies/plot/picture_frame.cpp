/*
 * Turns a cell model into the pieces the pictures of a run share. The nodes give a bounding box,
 * and MakeFrame pads it and fixes one scale for both axes. The resulting Frame is what Axes,
 * Pixels and the canvas sizes work from, so it has to be made before them. Shades, palette colours
 * and centroids do not depend on the frame and are worked out from bodies and points alone.
 */
#include "studies/plot/picture_frame.hpp"

#include <cstdio>
#include <utility>

namespace bemhom::picture {

Box CellBox(const PlotModel& model) {
  Box b;
  for (const PlotBody& body : model.bodies)
    for (const Point& p : body.nodes) b.Add(p[0], p[1]);
  // Also reached when no node is finite, because Box::Add skips such points.
  if (b.empty) b.Add(0, 0);
  return b;
}

double CellSize(const PlotModel& model) {
  const Box b = CellBox(model);
  const double s = std::max(b.xmax - b.xmin, b.ymax - b.ymin);
  // The positive fallback keeps the padding in MakeFrame above zero, so a single-point cell does
  // not lead to a division by zero there.
  return s > 0 ? s : 1.0;
}

Frame MakeFrame(Box box, double cellSize) {
  const double pad = 0.06 * cellSize;
  Frame f;
  f.x0 = box.xmin - pad;
  f.x1 = box.xmax + pad;
  f.y0 = box.ymin - pad;
  f.y1 = box.ymax + pad;
  double dx = f.x1 - f.x0, dy = f.y1 - f.y0;
  // The longer side fixes the scale. A 2 by 1 cell has pad 0.12, so dx = 2.24, dy = 1.24, k = 250,
  // and the area is 560 by 310 pixels.
  f.k = kPlotSide / std::max(dx, dy);
  // A flat cell still gets a plot area tall (or wide) enough for its axis.
  if (dx * f.k < kMinPlotSide) {
    const double extra = (kMinPlotSide / f.k - dx) / 2;
    f.x0 -= extra;
    f.x1 += extra;
    dx = f.x1 - f.x0;
  }
  if (dy * f.k < kMinPlotSide) {
    // Half the shortfall goes to each side, so the cell stays centred and k is unchanged. A 10 by
    // 1 cell has k = 50 and dy = 2.2, or 110 pixels; extra = 1.1 brings it to 4.4, or 220 pixels.
    const double extra = (kMinPlotSide / f.k - dy) / 2;
    f.y0 -= extra;
    f.y1 += extra;
    dy = f.y1 - f.y0;
  }
  f.plotW = dx * f.k;
  f.plotH = dy * f.k;
  return f;
}

void Titles(Svg& svg, const std::string& title, const std::string& subtitle) {
  svg.Text(kLeft, 28, title, "class=\"title\" font-size=\"17\" font-weight=\"bold\" fill=\"#000000\"");
  svg.Text(kLeft, 48, subtitle, "class=\"subtitle\" font-size=\"12\" fill=\"#444444\"");
}

// The frame of the plot area with ticks and labels in the cell's coordinates.
void Axes(Svg& svg, const Frame& f) {
  const double bottom = kTop + f.plotH;
  // One step per axis serves both the tick positions and their labels, so the two agree.
  const double sx = TickStep(f.x1 - f.x0);
  const double sy = TickStep(f.y1 - f.y0);
  const std::vector<double> tx = Ticks(f.x0, f.x1, sx);
  const std::vector<double> ty = Ticks(f.y0, f.y1, sy);
  svg.Open("<g class=\"axes\" stroke=\"#666666\" stroke-width=\"1\">");
  svg.Rect(kLeft, kTop, f.plotW, f.plotH, "fill=\"none\"");
  for (double t : tx) svg.Line(f.X(t), bottom, f.X(t), bottom + 5, "class=\"tick\"");
  for (double t : ty) svg.Line(kLeft - 5, f.Y(t), kLeft, f.Y(t), "class=\"tick\"");
  svg.Open("</g>");
  svg.Open("<g class=\"axis-labels\" fill=\"#333333\" font-size=\"11\">");
  for (double t : tx) svg.Text(f.X(t), bottom + 18, TickLabel(t, sx), "text-anchor=\"middle\"");
  for (double t : ty) svg.Text(kLeft - 8, f.Y(t) + 4, TickLabel(t, sy), "text-anchor=\"end\"");
  svg.Text(kLeft + f.plotW / 2, bottom + 40, "x1", "text-anchor=\"middle\" font-size=\"13\" font-style=\"italic\"");
  svg.Text(kLeft - 55, kTop + f.plotH / 2, "x2", "text-anchor=\"middle\" font-size=\"13\" font-style=\"italic\"");
  svg.Open("</g>");
}

// A shade per material: distinct (E, nu) pairs ordered by stiffness, light for the
// softest, darker for the stiffest.
std::vector<std::string> BodyShades(const PlotModel& model) {
  std::vector<std::pair<double, double>> materials;
  for (const PlotBody& b : model.bodies) materials.emplace_back(b.young, b.poisson);
  std::vector<std::pair<double, double>> distinct = materials;
  // Pairs sort by E first, then nu. Both std::unique and the std::lower_bound below need this
  // order.
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  const double light[3] = {222, 235, 247};
  const double dark[3] = {66, 125, 189};
  std::vector<std::string> shades;
  for (const auto& mat : materials) {
    const auto rank = std::lower_bound(distinct.begin(), distinct.end(), mat) - distinct.begin();
    // With three materials the middle one has t = 0.5 and gets (144, 180, 218), written #90b4da. A
    // single material takes the same middle shade, which also avoids dividing by zero.
    const double t = distinct.size() > 1 ? static_cast<double>(rank) / (distinct.size() - 1) : 0.5;
    char buf[16];
    int c[3];
    for (int i = 0; i < 3; ++i) c[i] = static_cast<int>(std::lround(light[i] + t * (dark[i] - light[i])));
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c[0], c[1], c[2]);
    shades.emplace_back(buf);
  }
  return shades;
}

std::string BodyColour(std::size_t body) {
  static const char* const kPalette[] = {"#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#8c564b",
                                         "#e377c2", "#17becf", "#7f7f7f", "#bcbd22", "#1f77b4"};
  // The palette repeats after ten entries: body 10 gets the colour of body 0.
  return kPalette[body % (sizeof kPalette / sizeof kPalette[0])];
}

std::vector<Point> Pixels(const Frame& f, const std::vector<Point>& pts) {
  std::vector<Point> out;
  out.reserve(pts.size());
  for (const Point& p : pts) out.push_back({f.X(p[0]), f.Y(p[1])});
  return out;
}

// Centroid of a polygon (its mean node when the area vanishes).
Point Centroid(const std::vector<Point>& p) {
  double a = 0, cx = 0, cy = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const Point& s = p[i];
    const Point& e = p[(i + 1) % p.size()];
    // The cross product of one edge. The sum a is twice the signed area, hence the divisor 3a
    // below, and the node direction cancels out. The unit square gives a = 2 and cx = 3, so x =
    // 0.5.
    const double c = s[0] * e[1] - e[0] * s[1];
    a += c;
    cx += (s[0] + e[0]) * c;
    cy += (s[1] + e[1]) * c;
  }
  if (std::fabs(a) > 1e-300) return {cx / (3 * a), cy / (3 * a)};
  Point m{0, 0};
  for (const Point& q : p) m = {m[0] + q[0] / p.size(), m[1] + q[1] / p.size()};
  return m;
}

double CanvasHeight(const Frame& f, int legendLines) {
  // A long legend can outgrow the plot: with plotH = 220 and 20 lines the heights are 350 and 460,
  // and 460 is used.
  return std::max(kTop + f.plotH + kBottom, kTop + legendLines * kLineHeight + 30);
}

double CanvasWidth(const Frame& f) { return kLeft + f.plotW + kGap + kLegendWidth; }

}  // namespace bemhom::picture
