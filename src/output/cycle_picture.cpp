// The picture of one cycle of a run: the deformed cell over the dashed undeformed
// outline, and the boundary tractions t_prec and t_suc as arrows at the nodes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/fatal.hpp"
#include "output/picture_frame.hpp"
#include "output/svg_document.hpp"
#include "output/svg_pictures.hpp"

namespace bemhom {

using namespace picture;

// Scans every node of every body for the largest |u| and returns the factor that draws it a tenth
// of the cell size long: a cell of size 2 with a largest |u| of 0.004 gives 0.1 * 2 / 0.004 = 50.
// With all displacements zero the factor is 1, which avoids a division by zero.
double AutomaticDisplacementScale(const PlotModel& model, const CycleResult& result) {
  double umax = 0;
  for (const BodyResult& b : result.bodies)
    for (const NodeResult& n : b.nodes) umax = std::max(umax, std::hypot(n.u[0], n.u[1]));
  return umax > 0 ? 0.1 * CellSize(model) / umax : 1.0;
}

// Works in a fixed order: scales first, then the deformed nodes and arrow tips that widen the box,
// then the frame made from that box, and only then the drawing. Anything new that is drawn in cell
// coordinates has to enter the box before MakeFrame.
std::string CycleSvg(const PlotModel& model, const std::string& runName, const CycleResult& result,
                     const CyclePictureOptions& options) {
  const double size = CellSize(model);
  // Written as a negation so that zero, a negative number and NaN all select the automatic scale.
  const bool automatic = !(options.displacementScale > 0);
  const double s = automatic ? AutomaticDisplacementScale(model, result) : options.displacementScale;
  const int nel = static_cast<int>(model.bodies.size());
  // The loops below index the results with the model's body and node counts, so both must agree
  // first. Unequal body counts keep the loop from starting, and the first unequal node count ends
  // it.
  bool matches = result.bodies.size() == model.bodies.size();
  for (int b = 0; matches && b < nel; ++b)
    matches = result.bodies[static_cast<std::size_t>(b)].nodes.size() == model.bodies[static_cast<std::size_t>(b)].nodes.size();
  if (!matches) StopRun("The results of cycle " + std::to_string(result.cycle) + " do not match the bodies and nodes of the deck");

  // Needed even when the scale is given, since the legend prints the largest |u|; tmax covers both
  // tractions of each node.
  double umax = 0, tmax = 0;
  for (int b = 0; b < nel; ++b) {
    for (const NodeResult& n : result.bodies[static_cast<std::size_t>(b)].nodes) {
      umax = std::max(umax, std::hypot(n.u[0], n.u[1]));
      tmax = std::max({tmax, std::hypot(n.tPrec[0], n.tPrec[1]), std::hypot(n.tSuc[0], n.tSuc[1])});
    }
  }
  // The largest traction is drawn as an arrow of 12% of the cell size; tractions below a
  // billionth of it are not drawn.
  const double ts = tmax > 0 ? 0.12 * size / tmax : 0.0;
  const double tmin = 1e-9 * tmax;

  std::vector<std::vector<Point>> deformed(static_cast<std::size_t>(nel));
  // Starting from the undeformed cell keeps its outline in view where the deformation moves nodes
  // inwards.
  Box box = CellBox(model);
  for (int b = 0; b < nel; ++b) {
    const PlotBody& body = model.bodies[static_cast<std::size_t>(b)];
    const BodyResult& r = result.bodies[static_cast<std::size_t>(b)];
    for (std::size_t i = 0; i < body.nodes.size(); ++i) {
      const Point p = {body.nodes[i][0] + s * r.nodes[i].u[0], body.nodes[i][1] + s * r.nodes[i].u[1]};
      deformed[static_cast<std::size_t>(b)].push_back(p);
      box.Add(p[0], p[1]);
      for (const auto* t : {&r.nodes[i].tPrec, &r.nodes[i].tSuc}) box.Add(p[0] + ts * (*t)[0], p[1] + ts * (*t)[1]);
    }
  }
  const Frame f = MakeFrame(box, size);
  const std::vector<std::string> shades = BodyShades(model);

  // The legend below moves down 11 line heights at most: 7.5 up to the traction scale and 3.5
  // through it. Adding lines there means checking this count.
  const int legendLines = 13;
  Svg svg;
  const std::string title = "Cycle " + std::to_string(result.cycle) + ": " + LoadCaseName(result.cycle);
  Header(svg, CanvasWidth(f), CanvasHeight(f, legendLines), runName + ": " + title, kDesc);
  Titles(svg, title, runName + ": deformed cell and boundary tractions");
  Axes(svg, f);

  // SVG paints in document order, so the groups run from the fill to the outline to the arrows,
  // which stay visible on top.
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
      // The modulo closes the boundary: node 0 has node n - 1 before it. Adding n first keeps the
      // unsigned index from wrapping below zero.
      const Point prev = {f.X(p[(i + n - 1) % n][0]), f.Y(p[(i + n - 1) % n][1])};
      const Point next = {f.X(p[(i + 1) % n][0]), f.Y(p[(i + 1) % n][1])};
      // Moves a quarter of the side's length in pixels, at most 3: a side of 8 pixels gives 2, one
      // of 40 gives 3. Coincident nodes return the point itself, as there is no direction to
      // divide out.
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
        // The negated test also skips a NaN magnitude.
        if (!(mag > tmin) || mag == 0.0) continue;
        const double ex = a.from[0] + ts * (*a.t)[0] * f.k;
        // Minus because pixel rows grow downwards while the cell's second coordinate grows
        // upwards.
        const double ey = a.from[1] - ts * (*a.t)[1] * f.k;
        svg.Arrow(a.from[0], a.from[1], ex, ey, std::string("class=\"") + a.cls + "\" stroke=\"" + a.colour + "\"");
      }
    }
  }
  svg.Open("</g>");

  // Legend.
  const double lx = kLeft + f.plotW + kGap;
  // Running text baseline; the key lines sit 4 pixels above it, level with the middle of the
  // letters.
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
  // The 10% wording is kept for a nonzero umax, because the automatic scale falls back to 1
  // otherwise.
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
  // ts is nonzero exactly when tmax is, so the divisions by ts stay inside this branch.
  if (tmax > 0) {
    // As long as the largest arrow in the picture, unless the legend column is too narrow for it.
    const double refPx = std::min(0.12 * size * f.k, kLegendWidth - 40);
    // Inverts the drawing scale, so the value stays true for a shortened arrow: size 2, tmax 50
    // and f.k 200 give ts = 0.0048 and 48 pixels for 50; cut to 24 pixels it would read 25.
    const double refValue = refPx / (ts * f.k);
    ly += 0.5 * kLineHeight;
    svg.Arrow(lx, ly - 4, lx + refPx, ly - 4, "class=\"key-arrow\" stroke=\"#000000\" stroke-width=\"1.3\"");
    ly += kLineHeight;
    svg.Text(lx, ly, "Traction scale: this arrow is |t| = " + Label(refValue));
    ly += kLineHeight;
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
