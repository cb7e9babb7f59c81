// The picture of one cycle of a run: the deformed cell over the dashed undeformed
// outline, and the boundary tractions t_prec and t_suc as arrows at the nodes, each in
// the colour of its body and starting just inside it, to a scale that the bulk of the
// boundary sets (the singular tractions at the ends of a free side part are clipped and
// marked) or to the user's.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/fatal.hpp"
#include "studies/plot/picture_frame.hpp"
#include "studies/common/svg_document.hpp"
#include "studies/plot/svg_pictures.hpp"

namespace bemhom {

using namespace picture;

double AutomaticDisplacementScale(const PlotModel& model, const CycleResult& result) {
  double umax = 0;
  for (const BodyResult& b : result.bodies)
    for (const NodeResult& n : b.nodes) umax = std::max(umax, std::hypot(n.u[0], n.u[1]));
  return umax > 0 ? 0.1 * CellSize(model) / umax : 1.0;
}

double LengthPercentile(std::vector<TractionSample> samples, double fraction) {
  if (samples.empty()) return 0.0;
  std::sort(samples.begin(), samples.end(),
            [](const TractionSample& a, const TractionSample& b) { return a.magnitude < b.magnitude; });
  double total = 0.0;
  for (const TractionSample& t : samples) total += std::max(t.length, 0.0);
  const bool counted = !(total > 0.0) || !std::isfinite(total);
  if (counted) total = static_cast<double>(samples.size());
  const double wanted = std::clamp(fraction, 0.0, 1.0) * total;
  double sum = 0.0;
  for (const TractionSample& t : samples) {
    sum += counted ? 1.0 : std::max(t.length, 0.0);
    // A relative allowance keeps a share met exactly in exact arithmetic (19 of 20
    // equal lengths) from being missed by the rounding of the sum.
    if (sum >= wanted * (1.0 - 1e-12)) return t.magnitude;
  }
  return samples.back().magnitude;
}

namespace {

// Offsets of an arrow's foot from its node in pixels: along the element and into the body.
constexpr double kArrowAlong = 3.0;
constexpr double kArrowInside = 4.0;
constexpr double kArrowGap = 2.5;

// Every traction the picture would draw, with the length of its element.
std::vector<TractionSample> TractionSamples(const PlotModel& model, const CycleResult& result, double* largest) {
  std::vector<TractionSample> samples;
  *largest = 0.0;
  for (std::size_t b = 0; b < model.bodies.size() && b < result.bodies.size(); ++b) {
    const std::vector<Point>& p = model.bodies[b].nodes;
    const std::vector<NodeResult>& r = result.bodies[b].nodes;
    const std::size_t n = std::min(p.size(), r.size());
    for (std::size_t i = 0; i < n; ++i) {
      const Point& prev = p[(i + n - 1) % n];
      const Point& next = p[(i + 1) % n];
      const double before = std::hypot(p[i][0] - prev[0], p[i][1] - prev[1]);
      const double after = std::hypot(next[0] - p[i][0], next[1] - p[i][1]);
      samples.push_back({std::hypot(r[i].tPrec[0], r[i].tPrec[1]), before});
      samples.push_back({std::hypot(r[i].tSuc[0], r[i].tSuc[1]), after});
      *largest = std::max({*largest, samples[samples.size() - 2].magnitude, samples.back().magnitude});
    }
  }
  // Only the tractions that are drawn: those above a billionth of the largest.
  const double drawn = 1e-9 * *largest;
  samples.erase(std::remove_if(samples.begin(), samples.end(),
                               [&](const TractionSample& t) { return !(t.magnitude > drawn) || t.magnitude == 0.0; }),
                samples.end());
  return samples;
}

// +1 when the inward normal of an element running from a to b in pixels is (uy, -ux)
// (a polygon counter-clockwise in the cell's coordinates, clockwise in pixels with y
// downwards), -1 for the other orientation.
double InwardSign(const std::vector<Point>& pixels) {
  double area = 0.0;
  const std::size_t n = pixels.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Point& a = pixels[i];
    const Point& b = pixels[(i + 1) % n];
    area += a[0] * b[1] - b[0] * a[1];
  }
  return area <= 0.0 ? 1.0 : -1.0;
}

// The foot of an arrow at node `at` (pixels): kArrowAlong pixels towards the neighbour node
// `towards` and kArrowInside pixels into the body, across the element between them (each at
// most a quarter of the element). `sign` is InwardSign for the element that starts at the
// node and its opposite for the one that ends there (walked backwards here).
Point ArrowFoot(const Point& at, const Point& towards, double sign) {
  const double dx = towards[0] - at[0], dy = towards[1] - at[1];
  const double len = std::hypot(dx, dy);
  if (len <= 0) return at;
  const double ux = dx / len, uy = dy / len;
  const double along = std::min(kArrowAlong, 0.25 * len);
  const double inside = std::min(kArrowInside, 0.25 * len);
  return {at[0] + along * ux + sign * inside * uy, at[1] + along * uy - sign * inside * ux};
}

}  // namespace

TractionScale ChooseTractionScale(const PlotModel& model, const CycleResult& result, const CyclePictureOptions& options) {
  TractionScale scale;
  const double size = CellSize(model);
  const std::vector<TractionSample> samples = TractionSamples(model, result, &scale.largest);
  scale.automatic = !(options.tractionScale > 0);
  if (!scale.automatic) {
    scale.perUnit = options.tractionScale;
  } else {
    const double level = LengthPercentile(samples, kTractionShare);
    scale.perUnit = level > 0 ? kTractionReference * size / level : 0.0;
  }
  if (scale.perUnit > 0) {
    scale.reference = kTractionReference * size / scale.perUnit;
    scale.clipAt = kTractionClip * size / scale.perUnit;
  }
  return scale;
}

std::string CycleSvg(const PlotModel& model, const std::string& runName, const CycleResult& result,
                     const CyclePictureOptions& options) {
  const double size = CellSize(model);
  const bool automatic = !(options.displacementScale > 0);
  const double s = automatic ? AutomaticDisplacementScale(model, result) : options.displacementScale;
  const int nel = static_cast<int>(model.bodies.size());
  bool matches = result.bodies.size() == model.bodies.size();
  for (int b = 0; matches && b < nel; ++b)
    matches = result.bodies[static_cast<std::size_t>(b)].nodes.size() == model.bodies[static_cast<std::size_t>(b)].nodes.size();
  if (!matches) StopRun("The results of cycle " + std::to_string(result.cycle) + " do not match the bodies and nodes of the deck");

  double umax = 0;
  for (int b = 0; b < nel; ++b)
    for (const NodeResult& n : result.bodies[static_cast<std::size_t>(b)].nodes)
      umax = std::max(umax, std::hypot(n.u[0], n.u[1]));
  const TractionScale scale = ChooseTractionScale(model, result, options);
  const double tmax = scale.largest;
  const double ts = scale.perUnit;
  const double tmin = 1e-9 * tmax;
  // The drawn vector of a traction: to scale, or cut to the clip length.
  auto drawn = [&](const std::array<double, 2>& t) -> std::array<double, 2> {
    const double mag = std::hypot(t[0], t[1]);
    const double k = mag > scale.clipAt && mag > 0 ? ts * scale.clipAt / mag : ts;
    return {k * t[0], k * t[1]};
  };
  std::vector<std::vector<Point>> deformed(static_cast<std::size_t>(nel));
  Box box = CellBox(model);
  for (int b = 0; b < nel; ++b) {
    const PlotBody& body = model.bodies[static_cast<std::size_t>(b)];
    const BodyResult& r = result.bodies[static_cast<std::size_t>(b)];
    for (std::size_t i = 0; i < body.nodes.size(); ++i) {
      const Point p = {body.nodes[i][0] + s * r.nodes[i].u[0], body.nodes[i][1] + s * r.nodes[i].u[1]};
      deformed[static_cast<std::size_t>(b)].push_back(p);
      box.Add(p[0], p[1]);
      for (const auto* t : {&r.nodes[i].tPrec, &r.nodes[i].tSuc}) {
        const std::array<double, 2> d = drawn(*t);
        box.Add(p[0] + d[0], p[1] + d[1]);
      }
    }
  }
  const Frame f = MakeFrame(box, size);
  const std::vector<std::string> shades = BodyShades(model);

  const int legendLines = 18 + nel;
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
  // The body numbers at the deformed centroids, in the colour of their arrows.
  for (int b = 0; b < nel; ++b) {
    const Point c = Centroid(deformed[static_cast<std::size_t>(b)]);
    svg.Text(f.X(c[0]), f.Y(c[1]) + 5, std::to_string(b + 1),
             "class=\"body-label\" text-anchor=\"middle\" font-size=\"14\" font-weight=\"bold\" fill=\"" +
                 BodyColour(static_cast<std::size_t>(b)) + "\"");
  }
  svg.Open("</g>");

  // The undeformed outline over the deformed fill, light and dashed.
  svg.Open("<g class=\"undeformed-cell\">");
  for (const PlotBody& body : model.bodies)
    svg.Polygon(Pixels(f, body.nodes), std::string("class=\"undeformed\" fill=\"none\" stroke=\"") + kUndeformed +
                                           "\" stroke-width=\"1\" stroke-dasharray=\"4,3\"");
  svg.Open("</g>");
  // Arrows at the deformed nodes, in the colour of their body. t_prec sits a little back
  // along the element that ends at the node, t_suc a little ahead along the element that
  // starts there, so that a traction jump at a node shows as two arrows; both start a
  // little inside their own body, so that along an interface the arrows of the two
  // members stand apart, each on its own side.
  // Where the nodes crowd (a mesh graded towards a singular point) the arrows of a body
  // are thinned to about one node per kArrowGap pixels along its boundary: the arrows of
  // a node closer than that to the body's last node with an arrow drawn are left out
  // (never the second arrow of a node, which shows a jump of the traction there).
  int clipped = 0, thinned = 0;
  svg.Open("<g class=\"tractions\" stroke-width=\"1.3\">");
  for (int b = 0; b < nel; ++b) {
    const std::vector<Point> p = Pixels(f, deformed[static_cast<std::size_t>(b)]);
    const BodyResult& r = result.bodies[static_cast<std::size_t>(b)];
    const std::string colour = BodyColour(static_cast<std::size_t>(b));
    const double inwardSign = InwardSign(p);
    const std::size_t n = p.size();
    std::size_t last = n;  // the last node with an arrow drawn; n for none yet
    for (std::size_t i = 0; i < n; ++i) {
      const struct {
        const std::array<double, 2>* t;
        Point from;
        const char* cls;
      } arrows[2] = {{&r.nodes[i].tPrec, ArrowFoot(p[i], p[(i + n - 1) % n], -inwardSign), "arrow-prec"},
                     {&r.nodes[i].tSuc, ArrowFoot(p[i], p[(i + 1) % n], inwardSign), "arrow-suc"}};
      for (const auto& a : arrows) {
        const double mag = std::hypot((*a.t)[0], (*a.t)[1]);
        if (!(mag > tmin) || mag == 0.0) continue;
        if (last != n && last != i && std::hypot(p[i][0] - p[last][0], p[i][1] - p[last][1]) < kArrowGap) {
          ++thinned;
          continue;
        }
        last = i;
        const std::array<double, 2> d = drawn(*a.t);
        const double ex = a.from[0] + d[0] * f.k;
        const double ey = a.from[1] - d[1] * f.k;
        const bool cut = mag > scale.clipAt;
        svg.Arrow(a.from[0], a.from[1], ex, ey,
                  std::string("class=\"") + a.cls + "\" stroke=\"" + colour + "\"");
        if (cut) {
          ++clipped;
          svg.Circle(ex, ey, 2.6, "class=\"clip-mark\" fill=\"#ffffff\" stroke=\"" + colour + "\" stroke-width=\"1.2\"");
        }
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
  svg.Text(lx, ly, "Boundary tractions, in the colour of their body", "font-weight=\"bold\"");
  for (int b = 0; b < nel; ++b) {
    ly += kLineHeight;
    svg.Line(lx, ly - 4, lx + 20, ly - 4,
             "class=\"key\" stroke=\"" + BodyColour(static_cast<std::size_t>(b)) + "\" stroke-width=\"2\"");
    svg.Text(lx + 28, ly, "body " + std::to_string(b + 1));
  }
  ly += kLineHeight;
  svg.Text(lx, ly, "drawn from just inside their body: t_prec a little back along the", "font-size=\"11\" fill=\"#444444\"");
  ly += kLineHeight;
  svg.Text(lx, ly, "element ending at the node, t_suc a little ahead along the next",
           "font-size=\"11\" fill=\"#444444\"");
  ly += kLineHeight;
  if (tmax > 0 && ts > 0) {
    const double refPx = std::min(kTractionReference * size * f.k, kLegendWidth - 40);
    const double refValue = refPx / (ts * f.k);
    ly += 0.5 * kLineHeight;
    svg.Arrow(lx, ly - 4, lx + refPx, ly - 4, "class=\"key-arrow\" stroke=\"#000000\" stroke-width=\"1.3\"");
    ly += kLineHeight;
    svg.Text(lx, ly, "Traction scale: this arrow is |t| = " + Label(refValue));
    ly += kLineHeight;
    svg.Text(lx, ly,
             scale.automatic ? "(|t| is at most this on 95% of the loaded boundary length;"
                             : "(scale given with --traction-scale " + Label(ts) + ";",
             "font-size=\"11\" fill=\"#444444\"");
    ly += kLineHeight;
    svg.Text(lx, ly, " an arrow one cell unit long is |t| = " + Label(1.0 / ts) + ")", "font-size=\"11\" fill=\"#444444\"");
    ly += kLineHeight;
    svg.Circle(lx + 8, ly - 4, 2.6, "class=\"key\" fill=\"#ffffff\" stroke=\"#000000\" stroke-width=\"1.2\"");
    svg.Text(lx + 24, ly, "clipped: |t| above " + Label(scale.clipAt) + ", drawn at that length");
    ly += kLineHeight;
    svg.Text(lx + 24, ly,
             "(" + std::to_string(clipped) + (clipped == 1 ? " arrow" : " arrows") + "; largest |t| = " + Label(tmax) + ")",
             "class=\"clip-count\" font-size=\"11\" fill=\"#444444\"");
    if (thinned > 0) {
      ly += kLineHeight;
      svg.Text(lx, ly,
               "where nodes crowd, one arrow per " + Label(kArrowGap) + " px (" + std::to_string(thinned) +
                   (thinned == 1 ? " arrow" : " arrows") + " left out)",
               "class=\"thin-count\" font-size=\"11\" fill=\"#444444\"");
    }
  } else {
    ly += kLineHeight;
    svg.Text(lx, ly, "Every boundary traction is zero");
  }
  svg.Open("</g>");
  svg.Raw("</svg>\n");
  return svg.str();
}

}  // namespace bemhom
