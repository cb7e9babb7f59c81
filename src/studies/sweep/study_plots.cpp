/*
 * Turns the cells of a study and their outcomes into SVG texts held in memory. StudyPlots takes
 * the constants one after another and, for each parameter that PlottedParameters accepts, groups
 * the cells into curves, collects their finite results and adds an exact laminate line where the
 * whole group is layered. PlotSvg then fits both axes to the computed and exact values together
 * and draws frame, curves and legend through Axis::Pixel. Cells and outcomes are matched by index
 * alone, so both lists must keep the same order.
 */
#include "studies/sweep/study_plots.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include "studies/common/cell_options.hpp"
#include "studies/common/svg_document.hpp"

namespace bemhom {

namespace {

// Layout of a plot in pixels.
constexpr double kLeft = 90.0;
constexpr double kTop = 70.0;
constexpr double kPlotW = 480.0;
constexpr double kPlotH = 340.0;
constexpr double kGap = 30.0;
constexpr double kLegendWidth = 300.0;
constexpr double kLineHeight = 18.0;
constexpr int kExactSamples = 81;

const char* const kPalette[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd",
                                "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22", "#17becf"};

// The whole text has to be a finite number: "0.5mm" stops at the m and fails, and "1e999"
// overflows to infinity and fails. The target is written even on failure, so callers must check
// the result before relying on it.
bool Number(const std::string& text, double* v) {
  char* end = nullptr;
  *v = std::strtod(text.c_str(), &end);
  return !text.empty() && end != nullptr && *end == '\0' && std::isfinite(*v);
}

// Seventeen significant digits are enough for a double to survive the trip through text, so the
// option parser gets back the very abscissa that is plotted.
std::string Exact17(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// One axis: its data range, linear or logarithmic, mapped onto [p0, p1] pixels.
struct Axis {
  double lo = 0, hi = 1;
  bool log = false;
  double p0 = 0, p1 = 1;
  double Value(double v) const { return log ? std::log10(v) : v; }
  // Interpolates between the two ends in the axis's own scale. It needs lo and hi to differ, and
  // positive values on a logarithmic axis; p0 may be larger than p1, which flips the direction.
  double Pixel(double v) const {
    const double a = Value(lo), b = Value(hi);
    return p0 + (Value(v) - a) / (b - a) * (p1 - p0);
  }
};

// The range of `values` with a margin, logarithmic when they are positive and span a
// decade or more.
Axis MakeAxis(const std::vector<double>& values, double margin, double p0, double p1) {
  Axis a;
  a.p0 = p0;
  a.p1 = p1;
  if (values.empty()) return a;
  const double lo = *std::min_element(values.begin(), values.end());
  const double hi = *std::max_element(values.begin(), values.end());
  // The test for a positive minimum comes first and keeps the ratio from dividing by zero. Values
  // from 1 to 5 stay linear, values from 1 to 10 go logarithmic.
  a.log = lo > 0 && hi / lo >= 10.0;
  if (a.log) {
    // The margin is a share of the decades, so both ends gain the same width on paper: 1 to 100
    // with margin 0.04 pads by 0.08 decades, to about 0.83 and 120.
    const double pad = margin * (std::log10(hi) - std::log10(lo));
    a.lo = lo / std::pow(10.0, pad);
    a.hi = hi * std::pow(10.0, pad);
  } else if (hi > lo) {
    const double pad = margin * (hi - lo);
    a.lo = lo - pad;
    a.hi = hi + pad;
  } else {
    // With a single value the range would have no width and Pixel would divide by zero. A lone 2
    // gets the range 1.9 to 2.1, a lone 0 gets -1 to 1.
    const double pad = lo != 0 ? 0.05 * std::fabs(lo) : 1.0;
    a.lo = lo - pad;
    a.hi = hi + pad;
  }
  return a;
}

struct Tick {
  double value;
  bool major;
};

// On a linear axis each tick is major. A logarithmic axis has ticks at 1 to 9 times each power of
// ten, of which only the major ones get a label and a grid line. The test for two decades sees the
// padded range: data from 1 to 80 with margin 0.04 spans about 114 and is labelled at powers of
// ten only.
std::vector<Tick> AxisTicks(const Axis& a) {
  std::vector<Tick> out;
  if (!a.log) {
    const double step = TickStep(a.hi - a.lo);
    for (double t : Ticks(a.lo, a.hi, step)) out.push_back({t, true});
    return out;
  }
  // Labels at the powers of ten, and at 2 and 5 times them over less than two decades.
  const bool fine = a.hi / a.lo < 100.0;
  // One spare decade at each end covers rounding in the logarithms; the range test below drops
  // what lies outside, with a small relative tolerance so that a tick on the very edge stays. The
  // cap on the count is checked once per decade.
  const int k0 = static_cast<int>(std::floor(std::log10(a.lo))) - 1;
  const int k1 = static_cast<int>(std::ceil(std::log10(a.hi))) + 1;
  for (int k = k0; k <= k1 && out.size() < 200; ++k) {
    for (int m = 1; m <= 9; ++m) {
      const double v = m * std::pow(10.0, k);
      if (v >= a.lo * (1 - 1e-12) && v <= a.hi * (1 + 1e-12)) out.push_back({v, m == 1 || (fine && (m == 2 || m == 5))});
    }
  }
  return out;
}

std::string AxisLabel(const Axis& a, double v) {
  return a.log ? Label(v) : TickLabel(v, TickStep(a.hi - a.lo));
}

struct Curve {
  std::string label;                              // the other parameters' values
  std::vector<std::pair<double, double>> points;  // computed, by x
  std::vector<std::pair<double, double>> exact;   // exact laminate, by x
  std::vector<std::pair<double, double>> warned;  // the computed points of runs that warned
};

std::string PlotSvg(const std::string& constant, const std::string& parameter, const std::vector<Curve>& curves,
                    std::size_t cells) {
  std::vector<double> xs, ys;
  bool anyExact = false;
  std::size_t points = 0, warned = 0;
  for (const Curve& c : curves) {
    for (const auto& [x, y] : c.points) {
      xs.push_back(x);
      ys.push_back(y);
      ++points;
    }
    for (const auto& [x, y] : c.exact) {
      xs.push_back(x);
      ys.push_back(y);
      anyExact = true;
    }
    warned += c.warned.size();
  }
  const Axis ax = MakeAxis(xs, 0.04, kLeft, kLeft + kPlotW);
  // The bottom edge is passed first because SVG's y grows downwards, so larger values land higher
  // up.
  const Axis ay = MakeAxis(ys, 0.06, kTop + kPlotH, kTop);

  const int legendLines = static_cast<int>(curves.size()) + 6;
  const double width = kLeft + kPlotW + kGap + kLegendWidth;
  // The legend sets the height once it outgrows the frame: 15 curves need 478 pixels and keep the
  // minimum of 480, 16 curves need 496.
  const double height = std::max(kTop + kPlotH + 70.0, kTop + legendLines * kLineHeight + 30.0);
  Svg svg;
  const std::string title = constant + " against " + parameter;
  Header(svg, width, height, title, "Drawn by bemhom-sweep from the results of a parameter study.");
  svg.Text(kLeft, 28, title, "class=\"title\" font-size=\"17\" font-weight=\"bold\" fill=\"#000000\"");
  svg.Text(kLeft, 48,
           std::to_string(points) + " computed points of " + std::to_string(cells) + " cells, " +
               std::to_string(curves.size()) + (curves.size() == 1 ? " curve" : " curves") +
               (warned > 0 ? ", " + std::to_string(warned) + " from runs that warned (ringed)" : std::string()) +
               (ax.log ? "; log scale on " + parameter : std::string()) + (ay.log ? "; log scale on " + constant : std::string()),
           "class=\"subtitle\" font-size=\"12\" fill=\"#444444\"");

  // Frame, grid and ticks.
  svg.Open("<g class=\"axes\" stroke=\"#666666\" stroke-width=\"1\">");
  svg.Rect(kLeft, kTop, kPlotW, kPlotH, "fill=\"none\"");
  const std::vector<Tick> tx = AxisTicks(ax), ty = AxisTicks(ay);
  for (const Tick& t : tx) {
    const double x = ax.Pixel(t.value);
    svg.Line(x, kTop + kPlotH, x, kTop + kPlotH + (t.major ? 5 : 3), "class=\"tick\"");
    if (t.major) svg.Line(x, kTop, x, kTop + kPlotH, "class=\"grid\" stroke=\"#e4e4e4\"");
  }
  for (const Tick& t : ty) {
    const double y = ay.Pixel(t.value);
    svg.Line(kLeft - (t.major ? 5 : 3), y, kLeft, y, "class=\"tick\"");
    if (t.major) svg.Line(kLeft, y, kLeft + kPlotW, y, "class=\"grid\" stroke=\"#e4e4e4\"");
  }
  svg.Open("</g>");
  svg.Open("<g class=\"axis-labels\" fill=\"#333333\" font-size=\"11\">");
  for (const Tick& t : tx)
    if (t.major) svg.Text(ax.Pixel(t.value), kTop + kPlotH + 18, AxisLabel(ax, t.value), "text-anchor=\"middle\"");
  for (const Tick& t : ty)
    if (t.major) svg.Text(kLeft - 8, ay.Pixel(t.value) + 4, AxisLabel(ay, t.value), "text-anchor=\"end\"");
  svg.Text(kLeft + kPlotW / 2, kTop + kPlotH + 42, parameter, "class=\"x-label\" text-anchor=\"middle\" font-size=\"13\"");
  // The rotation is centred on the text's own anchor, so the label turns in place; the two
  // positions must be changed together.
  svg.Text(kLeft - 62, kTop + kPlotH / 2, constant,
           "class=\"y-label\" text-anchor=\"middle\" font-size=\"13\" transform=\"rotate(-90 " + Px(kLeft - 62) + " " +
               Px(kTop + kPlotH / 2) + ")\"");
  // Exact curves do not count as points, so this text can appear together with exact lines when no
  // run has delivered a value yet.
  if (points == 0) svg.Text(kLeft + kPlotW / 2, kTop + kPlotH / 2, "no finished cell", "text-anchor=\"middle\"");
  svg.Open("</g>");

  // The curves: exact laminate lines under the computed points.
  for (std::size_t c = 0; c < curves.size(); ++c) {
    const Curve& curve = curves[c];
    // Colours repeat after the tenth curve. The legend picks them by the same index, and both must
    // stay alike for the keys to match.
    const std::string colour = kPalette[c % (sizeof kPalette / sizeof kPalette[0])];
    svg.Open("<g class=\"curve\">");
    std::vector<Svg::Pixel> line;
    for (const auto& [x, y] : curve.exact) line.push_back({ax.Pixel(x), ay.Pixel(y)});
    if (line.size() >= 2) svg.Polyline(line, "class=\"exact\" stroke=\"" + colour + "\" stroke-width=\"1.5\"");
    std::vector<Svg::Pixel> dots;
    for (const auto& [x, y] : curve.points) dots.push_back({ax.Pixel(x), ay.Pixel(y)});
    // The dashed line only guides the eye where no exact curve exists. Dots and rings follow the
    // lines because SVG paints later elements on top.
    if (curve.exact.empty() && dots.size() >= 2)
      svg.Polyline(dots, "class=\"computed-line\" stroke=\"" + colour + "\" stroke-width=\"1\" stroke-dasharray=\"4,3\"");
    for (const Svg::Pixel& p : dots)
      svg.Circle(p[0], p[1], 4, "class=\"computed\" fill=\"" + colour + "\" stroke=\"#ffffff\" stroke-width=\"1\"");
    for (const auto& [x, y] : curve.warned)
      svg.Circle(ax.Pixel(x), ay.Pixel(y), 7.5, "class=\"warned\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1.5\"");
    svg.Open("</g>");
  }

  // Legend.
  const double lx = kLeft + kPlotW + kGap;
  // Here ly is the baseline of the current legend row; keys are drawn 4 pixels above it to sit
  // level with the middle of the text.
  double ly = kTop + 10;
  svg.Open("<g class=\"legend\" fill=\"#000000\">");
  svg.Text(lx, ly, curves.size() == 1 ? "Curve" : "Curves", "font-weight=\"bold\"");
  for (std::size_t c = 0; c < curves.size(); ++c) {
    ly += kLineHeight;
    const std::string colour = kPalette[c % (sizeof kPalette / sizeof kPalette[0])];
    svg.Line(lx, ly - 4, lx + 22, ly - 4, "class=\"key\" stroke=\"" + colour + "\" stroke-width=\"1.5\"");
    svg.Circle(lx + 11, ly - 4, 4, "class=\"key\" fill=\"" + colour + "\" stroke=\"#ffffff\" stroke-width=\"1\"");
    svg.Text(lx + 30, ly, curves[c].label);
  }
  ly += 1.5 * kLineHeight;
  svg.Circle(lx + 11, ly - 4, 4, "class=\"key\" fill=\"#555555\"");
  svg.Text(lx + 30, ly, "computed by bemhom");
  if (anyExact) {
    ly += kLineHeight;
    svg.Line(lx, ly - 4, lx + 22, ly - 4, "class=\"key\" stroke=\"#555555\" stroke-width=\"1.5\"");
    svg.Text(lx + 30, ly, "exact laminate (layered cells)");
  }
  if (warned > 0) {
    ly += kLineHeight;
    svg.Circle(lx + 11, ly - 4, 4, "class=\"key\" fill=\"#555555\"");
    svg.Circle(lx + 11, ly - 4, 7.5, "class=\"key\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1.5\"");
    svg.Text(lx + 30, ly, "the run warned (see results.csv)");
  }
  svg.Open("</g>");
  svg.Raw("</svg>\n");
  return svg.str();
}

// The exact laminate values of `constant` along `parameter` from the cell `base`:
// evenly spaced samples on the axis's scale and the computed abscissae; values the
// option does not take (a whole number of divisions) are passed over.
std::vector<std::pair<double, double>> ExactCurve(const LayeredCell& base, const std::string& parameter,
                                                  std::size_t constant, double lo, double hi, bool logScale,
                                                  const std::vector<double>& extra) {
  // The cells' own abscissae are included so that the line has a vertex at each computed point and
  // not merely near it.
  std::vector<double> xs = extra;
  for (int k = 0; k < kExactSamples; ++k) {
    const double t = static_cast<double>(k) / (kExactSamples - 1);
    // Both ends are sampled. On a logarithmic scale from 0.1 to 10, the middle sample k = 40 has t
    // = 0.5 and gives 1, where a linear scale would give 5.05.
    xs.push_back(logScale ? lo * std::pow(hi / lo, t) : lo + (hi - lo) * t);
  }
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  std::vector<std::pair<double, double>> out;
  for (double x : xs) {
    // A fresh copy for each abscissa keeps a refused value from leaving traces in the next one.
    // Both checks return an empty text on success.
    LayeredCell cell = base;
    if (!SetCellOption(cell, parameter, Exact17(x)).empty() || !CheckLayeredCell(cell).empty()) continue;
    const double y = ConstantValue(ExactLaminateConstants(cell), constant);
    if (std::isfinite(y)) out.emplace_back(x, y);
  }
  return out;
}

}  // namespace

// Values are compared as numbers, so "0.1" and "0.10" count once. One empty or non-numeric value
// rules the parameter out, and a table without cells yields nothing.
std::vector<std::string> PlottedParameters(const StudyTable& table) {
  std::vector<std::string> out;
  for (std::size_t p = 0; p < table.parameters.size(); ++p) {
    std::set<double> distinct;
    bool numeric = !table.cells.empty();
    for (const StudyCell& c : table.cells) {
      double v = 0;
      if (!Number(c.values[p], &v)) {
        numeric = false;
        break;
      }
      distinct.insert(v);
    }
    if (numeric && distinct.size() >= 2) out.push_back(table.parameters[p]);
  }
  return out;
}

std::vector<StudyPlot> StudyPlots(const StudyTable& table, const std::vector<CellOutcome>& outcomes) {
  std::vector<StudyPlot> plots;
  const std::vector<std::string> plotted = PlottedParameters(table);
  for (std::size_t k = 0; k < kConstantLabels.size(); ++k) {
    for (const std::string& parameter : plotted) {
      const std::size_t p =
          static_cast<std::size_t>(std::find(table.parameters.begin(), table.parameters.end(), parameter) -
                                   table.parameters.begin());
      // Cells grouped by the values of the other parameters, in the order of the table.
      std::vector<std::string> keys;
      std::map<std::string, std::vector<std::size_t>> groups;
      for (std::size_t c = 0; c < table.cells.size(); ++c) {
        // The key is both group identity and legend label. It compares texts, so "0.1" and "0.10"
        // form two curves here. With one parameter in the table the key is empty and all cells
        // share one curve.
        std::string key;
        for (std::size_t q = 0; q < table.parameters.size(); ++q) {
          if (q == p) continue;
          const std::string& v = table.cells[c].values[q];
          key += (key.empty() ? "" : ", ") + table.parameters[q] + " = " + (v.empty() ? "base" : v);
        }
        if (groups.find(key) == groups.end()) keys.push_back(key);
        groups[key].push_back(c);
      }
      // The range is taken over the whole table, so the exact curves of a plot are sampled over
      // the same span even where a group covers only part of it. The rule for logX must match
      // MakeAxis, or the samples would be unevenly spaced on the drawn axis.
      double lo = 0, hi = 0;
      for (std::size_t c = 0; c < table.cells.size(); ++c) {
        double x = 0;
        Number(table.cells[c].values[p], &x);
        lo = c == 0 ? x : std::min(lo, x);
        hi = c == 0 ? x : std::max(hi, x);
      }
      const bool logX = lo > 0 && hi / lo >= 10.0;
      std::vector<Curve> curves;
      for (const std::string& key : keys) {
        Curve curve;
        curve.label = key.empty() ? "all cells" : key;
        bool layered = true;
        std::vector<double> xs;
        for (std::size_t c : groups[key]) {
          double x = 0;
          Number(table.cells[c].values[p], &x);
          // Recorded before the outcome is looked at, so the exact curve also passes through cells
          // that have no result.
          xs.push_back(x);
          layered = layered && !table.cells[c].cell.unilateral;
          const CellOutcome& o = outcomes[c];
          if (!o.haveConstants) continue;
          const double y = ConstantValue(o.constants, k);
          if (!std::isfinite(y)) continue;
          curve.points.emplace_back(x, y);
          if (o.warnings > 0) curve.warned.emplace_back(x, y);
        }
        std::sort(curve.points.begin(), curve.points.end());
        // One unilateral cell is enough to drop the exact curve of its group. The first cell can
        // stand for the others because they share the remaining table values and ExactCurve
        // overwrites the plotted one.
        if (layered)
          curve.exact = ExactCurve(table.cells[groups[key].front()].cell, parameter, k, lo, hi, logX, xs);
        curves.push_back(curve);
      }
      plots.push_back({std::string(kConstantLabels[k]) + "-vs-" + parameter + ".svg",
                       PlotSvg(kConstantLabels[k], parameter, curves, table.cells.size())});
    }
  }
  return plots;
}

}  // namespace bemhom
