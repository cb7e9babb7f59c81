// SVG pictures of a run, drawn from the model read from the deck and the boundary and
// internal-point results of the displacement file: the geometry of the cell and the
// deformed cell with its boundary tractions per cycle. Called by the picture tool; the cycle pictures are in
// cycle_picture.cpp.
#include "studies/plot/svg_pictures.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/fatal.hpp"
#include "model/model_store.hpp"
#include "studies/plot/picture_frame.hpp"
#include "studies/common/svg_document.hpp"

namespace bemhom {

using namespace picture;

// Copies the store, whose bodies, nodes and components count from 1, into vectors that count from
// 0. The deck must have been read into the store before.
PlotModel PlotModelOfStore() {
  const ModelStore& m = store;
  PlotModel model;
  for (int b = 1; b <= m.NEL; ++b) {
    PlotBody body;
    for (int i = 1; i <= m.NNOD(b); ++i) {
      body.nodes.push_back({m.X(i, 1, b), m.X(i, 2, b)});
      // Only the code of the first component is looked at. One flag is pushed per node, so contact
      // and nodes have equal length, which the segment loops rely on.
      body.contact.push_back(m.KU(i, 1, b) == 2);
    }
    body.young = m.young(b);
    body.poisson = m.poisson(b);
    model.bodies.push_back(body);
  }
  return model;
}

// Segment i joins node i to the next one, and the last node joins back to the first. A segment
// counts when both ends are contact nodes: flags 1, 1, 0, 1 give two segments, 0-1 and 3-0. A body
// without nodes gives 0, as the loop and its modulo are not entered.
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

// Later shapes cover earlier ones in SVG, so the order of the groups is part of the picture:
// bodies, contact lines, nodes, then internal points on top. The totals are gathered first because
// the subtitle needs them before anything is drawn.
std::string GeometrySvg(const PlotModel& model, const std::string& runName, const CycleResult* internalSource) {
  const double size = CellSize(model);
  const Frame f = MakeFrame(CellBox(model), size);
  const std::vector<std::string> shades = BodyShades(model);

  std::vector<Point> internal;
  // Without a source the picture is still drawn, with a count of 0 internal points.
  if (internalSource != nullptr) {
    for (const BodyResult& b : internalSource->bodies)
      for (const InternalResult& q : b.internal) internal.push_back(q.x);
  }
  int nodes = 0, contacts = 0;
  for (const PlotBody& b : model.bodies) {
    nodes += static_cast<int>(b.nodes.size());
    contacts += ContactSegmentCount(b);
  }

  const int nel = static_cast<int>(model.bodies.size());
  // Leaves room for the heading, a line per body, the gap and three keys. With two bodies the last
  // baseline is at 179 pixels, and the canvas is at least 70 + 8 * 18 + 30 = 244 high.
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
  // A second loop, so that no body drawn later can cover the number of an earlier one.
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
      // The same rule as in ContactSegmentCount, so the number of lines drawn matches the count in
      // the subtitle and legend.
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
  // Rect takes a corner, so half the side of 7 is subtracted to centre the square on the point.
  for (const Point& p : internal)
    svg.Rect(f.X(p[0]) - 3.5, f.Y(p[1]) - 3.5, 7, 7,
             std::string("class=\"internal\" fill=\"") + kInternal + "\" stroke=\"#1a661a\" stroke-width=\"0.8\"");
  svg.Open("</g>");

  // Legend.
  const double lx = kLeft + f.plotW + kGap;
  // ly is the text baseline of the current row; the symbols are placed a few pixels above it to
  // line up with the letters.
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
  // The extra half line separates the materials from the symbol keys.
  ly += 1.5 * kLineHeight;
  svg.Circle(lx + 8, ly - 4, 2.5, std::string("class=\"key\" fill=\"") + kNode + "\"");
  svg.Text(lx + 24, ly, "boundary node (" + std::to_string(nodes) + ")");
  ly += kLineHeight;
  svg.Line(lx, ly - 4, lx + 16, ly - 4, std::string("class=\"key\" stroke=\"") + kContact + "\" stroke-width=\"3.5\"");
  svg.Text(lx + 24, ly, "contact segment (" + std::to_string(contacts) + ")");
  ly += kLineHeight;
  // The offsets centre the square at lx + 8 and ly - 4, the same spot as the node circle above.
  svg.Rect(lx + 4.5, ly - 7.5, 7, 7, std::string("class=\"key\" fill=\"") + kInternal + "\"");
  svg.Text(lx + 24, ly, "internal point (" + std::to_string(internal.size()) + ")");
  svg.Open("</g>");
  // Ends the document, so anything to be drawn has to be added before this.
  svg.Raw("</svg>\n");
  return svg.str();
}

}  // namespace bemhom
