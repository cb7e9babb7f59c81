// SVG pictures of a run, drawn from the model read from the deck and the boundary and
// internal-point results of the displacement file: the geometry of the cell and the
// deformed cell with its boundary tractions per cycle. Called by the picture tool.
#include "output/svg_pictures.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/fatal.hpp"
#include "model/model_store.hpp"
#include "output/svg_document.hpp"

namespace bemhom {

namespace {

using Point = std::array<double, 2>;

// Layout of a picture in pixels.
constexpr double kPlotSide = 560.0;     // longest side of the plot area
// MakeFrame widens the window of a thin cell to this size. It has to stay below kPlotSide, or the
// widened side would become the longest one.
constexpr double kMinPlotSide = 220.0;  // shortest side of the plot area
// The margins hold fixed offsets used elsewhere: the titles at 28 and 48 pixels fit above kTop,
// the x2 label at kLeft - 55 fits on the left, and the x1 label 40 pixels below the plot fits in
// kBottom.
constexpr double kLeft = 80.0;
constexpr double kTop = 70.0;
constexpr double kBottom = 60.0;
constexpr double kGap = 30.0;
// This width is reserved and not measured from the text, so longer legend lines need a larger
// value here.
constexpr double kLegendWidth = 360.0;
constexpr double kLineHeight = 18.0;

// Colours.
const char* const kOutline = "#333333";
// The drawing code and the legend keys share these colour constants, so a change here keeps both
// in agreement.
const char* const kContact = "#d62728";
const char* const kNode = "#222222";
const char* const kInternal = "#2ca02c";
const char* const kUndeformed = "#b0b0b0";
const char* const kPrec = "#e6550d";
const char* const kSuc = "#3182bd";

const char* const kDesc = "Drawn by bemhom-plot from the deck and the result file of a bemhom run.";

// The data window of the plot area and its mapping to pixels (equal scale on both axes,
// x2 upwards).
struct Frame {
  double x0 = 0, x1 = 1, y0 = 0, y1 = 1;
  double k = 1;  // pixels per unit length
  double plotW = 0, plotH = 0;
  // X and Y map a model point to pixels. One factor k serves both axes, so shapes keep their
  // proportions. Pixel rows grow downwards, so Y measures from the top edge: y1 maps to kTop and
  // y0 to kTop + plotH.
  double X(double x) const { return kLeft + (x - x0) * k; }
  double Y(double y) const { return kTop + (y1 - y) * k; }
};

// A bounding box that grows point by point. The empty flag lets the first point replace the zero
// defaults: after Add(5, 7) the box is the point (5, 7) and does not stretch back to the origin.
struct Box {
  double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  bool empty = true;
  void Add(double x, double y) {
    // Infinite or NaN points are left out, because a single one would make the scale of the whole
    // picture useless.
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

Box CellBox(const PlotModel& model) {
  Box b;
  for (const PlotBody& body : model.bodies)
    for (const Point& p : body.nodes) b.Add(p[0], p[1]);
  // A model without nodes gets a box at the origin, so callers can use the limits without testing
  // the flag.
  if (b.empty) b.Add(0, 0);
  return b;
}

// The longer side of the undeformed cell, the reference length for padding, displacement and
// traction scales. A cell with no extent counts as 1.0, which keeps those lengths above zero.
double CellSize(const PlotModel& model) {
  const Box b = CellBox(model);
  const double s = std::max(b.xmax - b.xmin, b.ymax - b.ymin);
  return s > 0 ? s : 1.0;
}

// Pads the box and picks the scale that makes its longer side 560 pixels. A unit cell gets 0.06 on
// each side, so dx = dy = 1.12 and k = 500. The padding comes from cellSize and not from the box,
// which keeps dx and dy above zero even for a flat box.
Frame MakeFrame(Box box, double cellSize) {
  const double pad = 0.06 * cellSize;
  Frame f;
  f.x0 = box.xmin - pad;
  f.x1 = box.xmax + pad;
  f.y0 = box.ymin - pad;
  f.y1 = box.ymax + pad;
  double dx = f.x1 - f.x0, dy = f.y1 - f.y0;
  f.k = kPlotSide / std::max(dx, dy);
  // A flat cell still gets a plot area tall (or wide) enough for its axis.
  if (dx * f.k < kMinPlotSide) {
    const double extra = (kMinPlotSide / f.k - dx) / 2;
    f.x0 -= extra;
    f.x1 += extra;
    dx = f.x1 - f.x0;
  }
  // k stays fixed and the window grows equally on both sides. A 10 by 1 cell has a padded window
  // of 11.2 by 2.2 and k = 50, so its height is 110 pixels; adding 1.1 above and below gives 4.4
  // units, or 220 pixels. The longer side already measures 560 pixels, so at most one of the two
  // branches applies.
  if (dy * f.k < kMinPlotSide) {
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
  // Each axis has its own step, and TickLabel must receive the same step that Ticks used for that
  // axis.
  const double sx = TickStep(f.x1 - f.x0);
  const double sy = TickStep(f.y1 - f.y0);
  const std::vector<double> tx = Ticks(f.x0, f.x1, sx);
  const std::vector<double> ty = Ticks(f.y0, f.y1, sy);
  svg.Open("<g class=\"axes\" stroke=\"#666666\" stroke-width=\"1\">");
  svg.Rect(kLeft, kTop, f.plotW, f.plotH, "fill=\"none\"");
  for (double t : tx) svg.Line(f.X(t), bottom, f.X(t), bottom + 5, "class=\"tick\"");
  for (double t : ty) svg.Line(kLeft - 5, f.Y(t), kLeft, f.Y(t), "class=\"tick\"");
  // Closing a group goes through Open as well. The drawing code does no counting of its own, so
  // each group needs its closing line before the next sibling group starts.
  svg.Open("</g>");
  svg.Open("<g class=\"axis-labels\" fill=\"#333333\" font-size=\"11\">");
  for (double t : tx) svg.Text(f.X(t), bottom + 18, TickLabel(t, sx), "text-anchor=\"middle\"");
  // The y of a text is its baseline; 4 pixels down centres an 11-pixel number on its tick.
  for (double t : ty) svg.Text(kLeft - 8, f.Y(t) + 4, TickLabel(t, sy), "text-anchor=\"end\"");
  svg.Text(kLeft + f.plotW / 2, bottom + 40, "x1", "text-anchor=\"middle\" font-size=\"13\" font-style=\"italic\"");
  svg.Text(kLeft - 55, kTop + f.plotH / 2, "x2", "text-anchor=\"middle\" font-size=\"13\" font-style=\"italic\"");
  svg.Open("</g>");
}

// A shade per material: distinct (E, nu) pairs ordered by stiffness, light for the
// softest, darker for the stiffest.
std::vector<std::string> BodyShades(const PlotModel& model) {
  // Returns one colour per body, in body order, while the ranking is done on a sorted copy without
  // duplicates. Pairs compare by E first and then by nu, and equality is exact. NaN would break
  // the sort order; ReadDeckForPictures refuses such materials beforehand.
  std::vector<std::pair<double, double>> materials;
  for (const PlotBody& b : model.bodies) materials.emplace_back(b.young, b.poisson);
  std::vector<std::pair<double, double>> distinct = materials;
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  const double light[3] = {222, 235, 247};
  const double dark[3] = {66, 125, 189};
  std::vector<std::string> shades;
  for (const auto& mat : materials) {
    // Every material occurs in distinct, so lower_bound finds its exact rank. With two materials t
    // is 0 and 1, giving #deebf7 and #427dbd. With a single one the division by size - 1 would be
    // by zero, so t is 0.5, which gives #90b4da.
    const auto rank = std::lower_bound(distinct.begin(), distinct.end(), mat) - distinct.begin();
    const double t = distinct.size() > 1 ? static_cast<double>(rank) / (distinct.size() - 1) : 0.5;
    char buf[16];
    int c[3];
    for (int i = 0; i < 3; ++i) c[i] = static_cast<int>(std::lround(light[i] + t * (dark[i] - light[i])));
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c[0], c[1], c[2]);
    shades.emplace_back(buf);
  }
  return shades;
}

std::vector<Point> Pixels(const Frame& f, const std::vector<Point>& pts) {
  std::vector<Point> out;
  out.reserve(pts.size());
  for (const Point& p : pts) out.push_back({f.X(p[0]), f.Y(p[1])});
  return out;
}

// Centroid of a polygon (its mean node when the area vanishes).
Point Centroid(const std::vector<Point>& p) {
  // Here a is twice the signed area, so the usual division by six areas becomes 3 * a, and the
  // sign cancels for either direction of travel. The unit square gives a = 2 and cx = 3, so x = 3
  // / 6 = 0.5.
  double a = 0, cx = 0, cy = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    const Point& s = p[i];
    const Point& e = p[(i + 1) % p.size()];
    const double c = s[0] * e[1] - e[0] * s[1];
    a += c;
    cx += (s[0] + e[0]) * c;
    cy += (s[1] + e[1]) * c;
  }
  // A polygon collapsed to a line or point would divide by about zero, so the mean of its nodes is
  // used. Without nodes both loops are skipped and the result is the origin.
  if (std::fabs(a) > 1e-300) return {cx / (3 * a), cy / (3 * a)};
  Point m{0, 0};
  for (const Point& q : p) m = {m[0] + q[0] / p.size(), m[1] + q[1] / p.size()};
  return m;
}

// The taller of the plot and the legend decides. A plot of 220 pixels needs 70 + 220 + 60 = 350,
// while 20 legend lines need 70 + 360 + 30 = 460. legendLines is an estimate by the caller and
// must grow with the legend it draws.
double CanvasHeight(const Frame& f, int legendLines) {
  return std::max(kTop + f.plotH + kBottom, kTop + legendLines * kLineHeight + 30);
}

double CanvasWidth(const Frame& f) { return kLeft + f.plotW + kGap + kLegendWidth; }

}  // namespace

// Copies the 1-based arrays of the global store into 0-based vectors, so the pictures no longer
// depend on the store once this returns. It has to run while the store still holds the deck to be
// drawn.
PlotModel PlotModelOfStore() {
  const ModelStore& m = store;
  PlotModel model;
  for (int b = 1; b <= m.NEL; ++b) {
    PlotBody body;
    for (int i = 1; i <= m.NNOD(b); ++i) {
      body.nodes.push_back({m.X(i, 1, b), m.X(i, 2, b)});
      // Code 2 in the first component marks a contact node. The flag is pushed together with the
      // node, so contact and nodes always have the same length and index.
      body.contact.push_back(m.KU(i, 1, b) == 2);
    }
    body.young = m.young(b);
    body.poisson = m.poisson(b);
    model.bodies.push_back(body);
  }
  return model;
}

// A segment counts when both of its end nodes are contact nodes, and the last node connects back
// to the first. With four nodes, flags on two neighbours give 1 segment and flags on all four give
// 4. GeometrySvg repeats this test when it draws, so both must change together or the legend count
// will be wrong.
int ContactSegmentCount(const PlotBody& body) {
  const std::size_t n = body.nodes.size();
  int count = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (body.contact[i] && body.contact[(i + 1) % n]) ++count;
  return count;
}

std::string LoadCaseName(int cycle) {
  switch (cycle) {
    case 1: return "unit normal strain along x1";
    case 2: return "unit normal strain along x2";
    case 3: return "unit shear strain";
    default: return "load case " + std::to_string(cycle);
  }
}

// Draws the undeformed cell. SVG paints later elements over earlier ones, so the order of the
// groups matters: fills first, then contact lines, nodes and internal points. A null
// internalSource is allowed and gives a picture with 0 internal points.
std::string GeometrySvg(const PlotModel& model, const std::string& runName, const CycleResult* internalSource) {
  const double size = CellSize(model);
  const Frame f = MakeFrame(CellBox(model), size);
  const std::vector<std::string> shades = BodyShades(model);

  std::vector<Point> internal;
  if (internalSource != nullptr) {
    for (const BodyResult& b : internalSource->bodies)
      for (const InternalResult& q : b.internal) internal.push_back(q.x);
  }
  int nodes = 0, contacts = 0;
  for (const PlotBody& b : model.bodies) {
    nodes += static_cast<int>(b.nodes.size());
    // The count is per body, so an interface flagged on both of its sides contributes to the total
    // from each of them.
    contacts += ContactSegmentCount(b);
  }

  const int nel = static_cast<int>(model.bodies.size());
  // One line per body plus six for the heading, the three keys and the spacing. For two bodies the
  // last baseline is 109 pixels below kTop, and CanvasHeight reserves 8 * 18 + 30 = 174.
  const int legendLines = nel + 6;
  Svg svg;
  const std::string title = runName + ": geometry of the cell";
  Header(svg, CanvasWidth(f), CanvasHeight(f, legendLines), title, kDesc);
  Titles(svg, title,
         std::to_string(nel) + (nel == 1 ? " body, " : " bodies, ") + std::to_string(nodes) + " boundary nodes, " +
             std::to_string(contacts) + " contact segments, " + std::to_string(internal.size()) +
             " internal points");
  Axes(svg, f);

  svg.Open("<g class=\"bodies\">");
  for (int b = 0; b < nel; ++b) {
    const PlotBody& body = model.bodies[static_cast<std::size_t>(b)];
    svg.Polygon(Pixels(f, body.nodes), "class=\"body\" fill=\"" + shades[static_cast<std::size_t>(b)] +
                                           "\" stroke=\"" + kOutline + "\" stroke-width=\"1\"");
  }
  // The labels have their own loop after all the fills; in the first loop a later body could cover
  // the number of an earlier one.
  for (int b = 0; b < nel; ++b) {
    const Point c = Centroid(model.bodies[static_cast<std::size_t>(b)].nodes);
    svg.Text(f.X(c[0]), f.Y(c[1]) + 5, std::to_string(b + 1),
             "class=\"body-label\" text-anchor=\"middle\" font-size=\"14\" fill=\"#555555\"");
  }
  svg.Open("</g>");

  svg.Open("<g class=\"contact-lines\">");
  for (const PlotBody& body : model.bodies) {
    const std::size_t n = body.nodes.size();
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t j = (i + 1) % n;
      if (!(body.contact[i] && body.contact[j])) continue;
      svg.Line(f.X(body.nodes[i][0]), f.Y(body.nodes[i][1]), f.X(body.nodes[j][0]), f.Y(body.nodes[j][1]),
               std::string("class=\"contact\" stroke=\"") + kContact + "\" stroke-width=\"3.5\"");
    }
  }
  svg.Open("</g>");

  svg.Open("<g class=\"nodes\">");
  for (const PlotBody& body : model.bodies)
    for (const Point& p : body.nodes)
      svg.Circle(f.X(p[0]), f.Y(p[1]), 2.5, std::string("class=\"node\" fill=\"") + kNode + "\"");
  svg.Open("</g>");

  svg.Open("<g class=\"internal-points\">");
  for (const Point& p : internal)
    svg.Rect(f.X(p[0]) - 3.5, f.Y(p[1]) - 3.5, 7, 7,
             std::string("class=\"internal\" fill=\"") + kInternal + "\" stroke=\"#1a661a\" stroke-width=\"0.8\"");
  svg.Open("</g>");

  // Legend.
  const double lx = kLeft + f.plotW + kGap;
  // ly is the baseline of the current legend line. Keys are placed a few pixels above it so that
  // they sit level with the middle of the text.
  double ly = kTop + 10;
  svg.Open("<g class=\"legend\" fill=\"#000000\">");
  svg.Text(lx, ly, "Bodies and materials", "font-weight=\"bold\"");
  for (int b = 0; b < nel; ++b) {
    ly += kLineHeight;
    const PlotBody& body = model.bodies[static_cast<std::size_t>(b)];
    svg.Rect(lx, ly - 10, 16, 12, "class=\"swatch\" fill=\"" + shades[static_cast<std::size_t>(b)] +
                                      "\" stroke=\"" + kOutline + "\" stroke-width=\"1\"");
    svg.Text(lx + 24, ly, "Body " + std::to_string(b + 1) + ": E = " + Label(body.young) +
                              ", nu = " + Label(body.poisson));
  }
  ly += 1.5 * kLineHeight;
  svg.Circle(lx + 8, ly - 4, 2.5, std::string("class=\"key\" fill=\"") + kNode + "\"");
  svg.Text(lx + 24, ly, "boundary node (" + std::to_string(nodes) + ")");
  ly += kLineHeight;
  svg.Line(lx, ly - 4, lx + 16, ly - 4, std::string("class=\"key\" stroke=\"") + kContact + "\" stroke-width=\"3.5\"");
  svg.Text(lx + 24, ly, "contact segment (" + std::to_string(contacts) + ")");
  ly += kLineHeight;
  svg.Rect(lx + 4.5, ly - 7.5, 7, 7, std::string("class=\"key\" fill=\"") + kInternal + "\"");
  svg.Text(lx + 24, ly, "internal point (" + std::to_string(internal.size()) + ")");
  svg.Open("</g>");
  svg.Raw("</svg>\n");
  return svg.str();
}

// Uses the length of the displacement vector at boundary nodes; internal points do not count. With
// a cell size of 2 and a largest displacement of 0.5 the factor is 0.1 * 2 / 0.5 = 0.4, which
// draws it as 0.2. If nothing moves, 1.0 avoids a division by zero.
double AutomaticDisplacementScale(const PlotModel& model, const CycleResult& result) {
  double umax = 0;
  for (const BodyResult& b : result.bodies)
    for (const NodeResult& n : b.nodes) umax = std::max(umax, std::hypot(n.u[0], n.u[1]));
  return umax > 0 ? 0.1 * CellSize(model) / umax : 1.0;
}

// The order of the steps is forced: the largest displacement and traction fix the scales, the
// scales fix the deformed nodes and arrow tips, and those fix the frame. Drawing starts only after
// that.
std::string CycleSvg(const PlotModel& model, const std::string& runName, const CycleResult& result,
                     const CyclePictureOptions& options) {
  const double size = CellSize(model);
  // Written as a negation so that zero, negative values and NaN all select the automatic factor.
  const bool automatic = !(options.displacementScale > 0);
  const double s = automatic ? AutomaticDisplacementScale(model, result) : options.displacementScale;
  const int nel = static_cast<int>(model.bodies.size());
  // The loops below index results with the model's body and node numbers, so the counts must agree
  // first. Testing matches in the loop condition avoids reading a body that the results lack.
  bool matches = result.bodies.size() == model.bodies.size();
  for (int b = 0; matches && b < nel; ++b)
    matches = result.bodies[static_cast<std::size_t>(b)].nodes.size() == model.bodies[static_cast<std::size_t>(b)].nodes.size();
  if (!matches) StopRun("The results of cycle " + std::to_string(result.cycle) + " do not match the bodies and nodes of the deck");

  double umax = 0, tmax = 0;
  for (int b = 0; b < nel; ++b) {
    for (const NodeResult& n : result.bodies[static_cast<std::size_t>(b)].nodes) {
      umax = std::max(umax, std::hypot(n.u[0], n.u[1]));
      // Both tractions of a node share one maximum, so arrow lengths can be compared between the
      // two kinds and between bodies.
      tmax = std::max({tmax, std::hypot(n.tPrec[0], n.tPrec[1]), std::hypot(n.tSuc[0], n.tSuc[1])});
    }
  }
  // The largest traction is drawn as an arrow of 12% of the cell size; tractions below a
  // billionth of it are not drawn.
  const double ts = tmax > 0 ? 0.12 * size / tmax : 0.0;
  const double tmin = 1e-9 * tmax;

  std::vector<std::vector<Point>> deformed(static_cast<std::size_t>(nel));
  // The box starts from the undeformed cell because its outline is drawn too. Deformed nodes and
  // arrow tips then enlarge it.
  Box box = CellBox(model);
  for (int b = 0; b < nel; ++b) {
    const PlotBody& body = model.bodies[static_cast<std::size_t>(b)];
    const BodyResult& r = result.bodies[static_cast<std::size_t>(b)];
    for (std::size_t i = 0; i < body.nodes.size(); ++i) {
      const Point p = {body.nodes[i][0] + s * r.nodes[i].u[0], body.nodes[i][1] + s * r.nodes[i].u[1]};
      deformed[static_cast<std::size_t>(b)].push_back(p);
      box.Add(p[0], p[1]);
      // Tips are measured from the node itself; the small shift of the arrows is in pixels and can
      // be found only once the frame exists.
      for (const auto* t : {&r.nodes[i].tPrec, &r.nodes[i].tSuc}) box.Add(p[0] + ts * (*t)[0], p[1] + ts * (*t)[1]);
    }
  }
  // size is still that of the undeformed cell, so a large --scale widens the window but not the
  // padding.
  const Frame f = MakeFrame(box, size);
  const std::vector<std::string> shades = BodyShades(model);

  // With tractions present the last baseline is 208 pixels below kTop, and 13 lines reserve 13 *
  // 18 + 30 = 264. Added legend lines need a larger count.
  const int legendLines = 13;
  Svg svg;
  const std::string title = "Cycle " + std::to_string(result.cycle) + ": " + LoadCaseName(result.cycle);
  Header(svg, CanvasWidth(f), CanvasHeight(f, legendLines), runName + ": " + title, kDesc);
  Titles(svg, title, runName + ": deformed cell and boundary tractions");
  Axes(svg, f);

  svg.Open("<g class=\"deformed-cell\">");
  for (int b = 0; b < nel; ++b)
    svg.Polygon(Pixels(f, deformed[static_cast<std::size_t>(b)]),
                "class=\"deformed\" fill=\"" + shades[static_cast<std::size_t>(b)] + "\" fill-opacity=\"0.7\" stroke=\"" +
                    kOutline + "\" stroke-width=\"1.2\"");
  svg.Open("</g>");

  // The undeformed outline over the deformed fill, light and dashed.
  svg.Open("<g class=\"undeformed-cell\">");
  for (const PlotBody& body : model.bodies)
    svg.Polygon(Pixels(f, body.nodes), std::string("class=\"undeformed\" fill=\"none\" stroke=\"") + kUndeformed +
                                           "\" stroke-width=\"1\" stroke-dasharray=\"4,3\"");
  svg.Open("</g>");
  // Arrows at the deformed nodes; t_prec sits a little back along the element that ends
  // at the node, t_suc a little ahead along the element that starts there, so that a
  // traction jump at a node shows as two arrows.
  svg.Open("<g class=\"tractions\" stroke-width=\"1.3\">");
  for (int b = 0; b < nel; ++b) {
    const std::vector<Point>& p = deformed[static_cast<std::size_t>(b)];
    const BodyResult& r = result.bodies[static_cast<std::size_t>(b)];
    const std::size_t n = p.size();
    for (std::size_t i = 0; i < n; ++i) {
      const Point at = {f.X(p[i][0]), f.Y(p[i][1])};
      // Adding n before subtracting 1 keeps the unsigned index from wrapping below zero at the
      // first node, whose predecessor is the last.
      const Point prev = {f.X(p[(i + n - 1) % n][0]), f.Y(p[(i + n - 1) % n][1])};
      const Point next = {f.X(p[(i + 1) % n][0]), f.Y(p[(i + 1) % n][1])};
      // Moves the start of an arrow towards a neighbour by 3 pixels, but at most a quarter of the
      // distance: a neighbour 100 pixels away gives 3, one 8 pixels away gives 2. Arrows from the
      // two ends of a short element thus keep their order. Coinciding nodes return the node
      // itself, since the direction would be 0 / 0.
      auto shifted = [&](const Point& towards) -> Point {
        const double dx = towards[0] - at[0], dy = towards[1] - at[1];
        const double len = std::hypot(dx, dy);
        if (len <= 0) return at;
        const double d = std::min(3.0, 0.25 * len);
        return {at[0] + d * dx / len, at[1] + d * dy / len};
      };
      const struct {
        const std::array<double, 2>* t;
        Point from;
        const char* cls;
        const char* colour;
      } arrows[2] = {{&r.nodes[i].tPrec, shifted(prev), "arrow-prec", kPrec},
                     {&r.nodes[i].tSuc, shifted(next), "arrow-suc", kSuc}};
      for (const auto& a : arrows) {
        const double mag = std::hypot((*a.t)[0], (*a.t)[1]);
        // The negated comparison also skips a NaN magnitude. When every traction is zero, tmin is
        // zero as well and nothing is drawn.
        if (!(mag > tmin) || mag == 0.0) continue;
        const double ex = a.from[0] + ts * (*a.t)[0] * f.k;
        // ts turns a traction into a model length and f.k turns that into pixels. The minus sign
        // is needed because positive x2 points up while pixel rows grow downwards.
        const double ey = a.from[1] - ts * (*a.t)[1] * f.k;
        svg.Arrow(a.from[0], a.from[1], ex, ey, std::string("class=\"") + a.cls + "\" stroke=\"" + a.colour + "\"");
      }
    }
  }
  svg.Open("</g>");

  // Legend.
  const double lx = kLeft + f.plotW + kGap;
  double ly = kTop + 10;
  svg.Open("<g class=\"legend\" fill=\"#000000\">");
  svg.Text(lx, ly, "Cell", "font-weight=\"bold\"");
  ly += kLineHeight;
  svg.Line(lx, ly - 4, lx + 20, ly - 4,
           std::string("class=\"key\" stroke=\"") + kUndeformed + "\" stroke-width=\"1\" stroke-dasharray=\"4,3\"");
  svg.Text(lx + 28, ly, "undeformed");
  ly += kLineHeight;
  svg.Line(lx, ly - 4, lx + 20, ly - 4, std::string("class=\"key\" stroke=\"") + kOutline + "\" stroke-width=\"1.2\"");
  svg.Text(lx + 28, ly, "deformed, displacements x " + Label(s));
  ly += kLineHeight;
  svg.Text(lx + 28, ly,
           automatic ? (umax > 0 ? "(largest |u| = " + Label(umax) + " drawn as 10% of the cell size)"
                                 : "(every boundary displacement is zero)")
                     : "(scale given with --scale; largest |u| = " + Label(umax) + ")",
           "font-size=\"11\" fill=\"#444444\"");
  ly += 1.5 * kLineHeight;
  svg.Text(lx, ly, "Boundary tractions", "font-weight=\"bold\"");
  ly += kLineHeight;
  svg.Line(lx, ly - 4, lx + 20, ly - 4, std::string("class=\"key\" stroke=\"") + kPrec + "\" stroke-width=\"2\"");
  svg.Text(lx + 28, ly, "t_prec: end of the element ending at the node");
  ly += kLineHeight;
  svg.Line(lx, ly - 4, lx + 20, ly - 4, std::string("class=\"key\" stroke=\"") + kSuc + "\" stroke-width=\"2\"");
  svg.Text(lx + 28, ly, "t_suc: start of the element starting there");
  ly += kLineHeight;
  // This branch also protects the divisions below, because ts is zero when tmax is.
  if (tmax > 0) {
    // The key arrow has the length of the largest traction: 60 pixels for a unit cell at k = 500.
    // The cap of 320 keeps it inside the legend. refValue is computed back from the length
    // actually drawn, so the label stays true when the cap applies; otherwise it equals tmax.
    const double refPx = std::min(0.12 * size * f.k, kLegendWidth - 40);
    const double refValue = refPx / (ts * f.k);
    ly += 0.5 * kLineHeight;
    svg.Arrow(lx, ly - 4, lx + refPx, ly - 4, "class=\"key-arrow\" stroke=\"#000000\" stroke-width=\"1.3\"");
    ly += kLineHeight;
    svg.Text(lx, ly, "Traction scale: this arrow is |t| = " + Label(refValue));
    ly += kLineHeight;
    // The inverse of ts is the traction whose arrow is one model unit long. For a cell size of 1
    // and tmax = 6, ts is 0.02 and the label says 50.
    svg.Text(lx, ly, "(an arrow one cell unit long is |t| = " + Label(1.0 / ts) + ";",
             "font-size=\"11\" fill=\"#444444\"");
    ly += kLineHeight;
    svg.Text(lx, ly, " largest |t| = " + Label(tmax) + ")", "font-size=\"11\" fill=\"#444444\"");
  } else {
    ly += kLineHeight;
    svg.Text(lx, ly, "Every boundary traction is zero");
  }
  svg.Open("</g>");
  svg.Raw("</svg>\n");
  return svg.str();
}

}  // namespace bemhom
