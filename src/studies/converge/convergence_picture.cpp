/*
 * Draws a refinement study as one SVG text, a grid of panels with a legend below. ConvergenceSvg
 * derives the page size from the layout constants and one logarithmic node range from all the
 * steps, so the panels share their abscissa. Panel then finds the value range of its own constant
 * and appends to the same document. Later shapes cover earlier ones, hence the order grid, final
 * band, mesh values and estimates.
 */
#include "studies/converge/convergence_picture.hpp"

#include <algorithm>
#include <cmath>

#include "studies/common/svg_document.hpp"

namespace bemhom {

namespace {

// Layout in pixels: a 3 x 3 grid of panels under the title, the legend at the bottom.
constexpr double kPanelW = 300.0;
constexpr double kPanelH = 190.0;
constexpr double kPanelLeft = 70.0;   // room for the value labels
// The gap between columns also holds the value labels of the panel to its right. The gap between
// rows holds the tick labels, the axis caption 32 pixels below the frame and the heading of the
// next row.
constexpr double kPanelGapX = 95.0;
constexpr double kPanelGapY = 70.0;
constexpr double kTop = 80.0;
constexpr int kColumns = 3;

// Any role other than inner or cross gets the colour of outer.
const char* RoleColour(const std::string& role) {
  if (role == "inner") return "#d62728";
  if (role == "cross") return "#2ca02c";
  return "#1f77b4";
}

// The interval of the finite values taken so far. It stays 0 to 1 until the first one arrives,
// which replaces both ends, so the defaults never widen a real range.
struct Range {
  double lo = 0.0, hi = 1.0;
  void Take(double v) {
    if (!std::isfinite(v)) return;
    if (empty) {
      lo = hi = v;
      empty = false;
    } else {
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  }
  bool empty = true;
};

void Panel(Svg& svg, const ConvergenceData& data, std::size_t k, double x0, double y0, double xlo, double xhi) {
  // The value range: the meshes, the estimates with their bars where the bars stay
  // within ten times the spread of the values (a first estimate's bar can be huge), and
  // the final band.
  Range r;
  for (const ConvergenceStep& s : data.steps) {
    r.Take(s.value[k]);
    r.Take(s.estimate[k]);
  }
  r.Take(data.finalValue[k]);
  // Measured before any bar is taken, so that one bar cannot make room for another. The floor
  // keeps it positive when all values agree: at 200 it is 2e-10, and bars shorter than 2e-9 still
  // count.
  const double spread = std::max(r.hi - r.lo, 1e-12 * std::max(1.0, std::fabs(r.hi)));
  for (const ConvergenceStep& s : data.steps)
    if (std::isfinite(s.error[k]) && s.error[k] < 10 * spread) {
      r.Take(s.estimate[k] - s.error[k]);
      r.Take(s.estimate[k] + s.error[k]);
    }
  if (std::isfinite(data.finalError[k]) && data.finalError[k] < 10 * spread) {
    r.Take(data.finalValue[k] - data.finalError[k]);
    r.Take(data.finalValue[k] + data.finalError[k]);
  }
  if (r.empty) r = Range{};
  double lo = r.lo, hi = r.hi;
  // Six percent of room at each end. A flat range is opened around its value instead, 200 becoming
  // 190 to 210 and 0 becoming plus or minus 1e-12, so that Y never divides by zero.
  const double pad = hi > lo ? 0.06 * (hi - lo) : std::max(1e-12, 0.05 * std::fabs(lo));
  lo -= pad;
  hi += pad;
  // Needs xlo > 0 and xhi > xlo, which the caller ensures. From 100 to 10000, n = 1000 falls in
  // the middle, at x0 + 150.
  auto X = [&](double n) {
    return x0 + (std::log10(n) - std::log10(xlo)) / (std::log10(xhi) - std::log10(xlo)) * kPanelW;
  };
  // SVG ordinates grow downwards, so larger values get smaller y. The clamp ends bars that were
  // too long for the range at the frame.
  auto Y = [&](double v) {
    const double y = y0 + kPanelH - (v - lo) / (hi - lo) * kPanelH;
    return std::clamp(y, y0, y0 + kPanelH);
  };

  svg.Open("<g class=\"panel\">");
  svg.Rect(x0, y0, kPanelW, kPanelH, "fill=\"none\" stroke=\"#666666\"");
  std::string heading = kConstantNames[k];
  if (std::isfinite(data.finalValue[k])) {
    heading += " = " + Label(data.finalValue[k]);
    if (std::isfinite(data.finalError[k])) heading += " \u00b1 " + Label(data.finalError[k]);
  }
  svg.Text(x0 + kPanelW / 2, y0 - 8, heading, "text-anchor=\"middle\" font-weight=\"bold\" font-size=\"13\"");
  const double step = TickStep(hi - lo);
  for (double t : Ticks(lo, hi, step)) {
    svg.Line(x0, Y(t), x0 + kPanelW, Y(t), "class=\"grid\" stroke=\"#e8e8e8\"");
    svg.Text(x0 - 6, Y(t) + 4, TickLabel(t, step), "text-anchor=\"end\" font-size=\"10\" fill=\"#333333\"");
  }
  // Ticks at 1 to 9 times each power of ten, those outside the range skipped with a little slack
  // for rounding. From 800 to 5000, e runs from 2 to 4 and the ticks from 800 to 5000, with labels
  // at 1000, 2000 and 5000.
  for (int e = static_cast<int>(std::floor(std::log10(xlo))); e <= static_cast<int>(std::ceil(std::log10(xhi))); ++e) {
    for (int m = 1; m <= 9; ++m) {
      const double n = m * std::pow(10.0, e);
      if (n < xlo * (1 - 1e-12) || n > xhi * (1 + 1e-12)) continue;
      svg.Line(X(n), y0 + kPanelH, X(n), y0 + kPanelH + (m == 1 ? 5 : 3), "stroke=\"#666666\"");
      if (m == 1 || m == 2 || m == 5)
        svg.Text(X(n), y0 + kPanelH + 16, Label(n), "text-anchor=\"middle\" font-size=\"10\" fill=\"#333333\"");
    }
  }
  // The final value and its error band.
  if (std::isfinite(data.finalValue[k])) {
    if (std::isfinite(data.finalError[k]) && data.finalError[k] > 0) {
      // The upper value comes first because its y is the smaller one, which keeps the height b - a
      // from being negative.
      const double a = Y(data.finalValue[k] + data.finalError[k]), b = Y(data.finalValue[k] - data.finalError[k]);
      svg.Rect(x0, a, kPanelW, b - a, "class=\"final-band\" fill=\"#000000\" fill-opacity=\"0.08\"");
    }
    svg.Line(x0, Y(data.finalValue[k]), x0 + kPanelW, Y(data.finalValue[k]),
             "class=\"final\" stroke=\"#000000\" stroke-width=\"1.2\" stroke-dasharray=\"6,4\"");
  }
  // The meshes' own values and the estimates after them.
  for (const ConvergenceStep& s : data.steps) {
    // The mesh's value a little to the left of its abscissa, the estimate after it a
    // little to the right, so that neither hides the other where they coincide.
    const double xm = X(s.nodesSoFar) - 3, x = X(s.nodesSoFar) + 3;
    if (std::isfinite(s.value[k]))
      svg.Circle(xm, Y(s.value[k]), 3, std::string("class=\"mesh\" fill=\"") + RoleColour(s.role) + "\"");
    // A step without an estimate still shows its mesh value, drawn above.
    if (!std::isfinite(s.estimate[k])) continue;
    // While the error is unknown, as after a single mesh, the estimate is drawn as a square
    // without a bar.
    if (std::isfinite(s.error[k])) {
      const double a = Y(s.estimate[k] + s.error[k]), b = Y(s.estimate[k] - s.error[k]);
      svg.Line(x, a, x, b, "class=\"error-bar\" stroke=\"#000000\" stroke-width=\"1.2\"");
      svg.Line(x - 3, a, x + 3, a, "stroke=\"#000000\"");
      svg.Line(x - 3, b, x + 3, b, "stroke=\"#000000\"");
    }
    svg.Rect(x - 2.5, Y(s.estimate[k]) - 2.5, 5, 5, "class=\"estimate\" fill=\"#000000\"");
  }
  svg.Open("</g>");
}

}  // namespace

std::string ConvergenceSvg(const ConvergenceData& data) {
  // Rounded up, so that an incomplete last row still gets its height; nine constants in three
  // columns give (9 + 2) / 3 = 3 rows.
  const int rows = (kConstantCount + kColumns - 1) / kColumns;
  const double width = kPanelLeft + kColumns * kPanelW + (kColumns - 1) * kPanelGapX + 30;
  const double legendTop = kTop + rows * (kPanelH + kPanelGapY) - 20;
  const double height = legendTop + 60;
  Svg svg;
  Header(svg, width, height, "Refinement study: " + data.title,
         "Drawn by bemhom-converge: each constant against the nodes computed so far, the value of each mesh, the "
         "estimate of the limit after it with its error bar, and the final estimate with its error.");
  svg.Text(kPanelLeft, 28, "Refinement study: " + data.title, "font-size=\"16\" font-weight=\"bold\"");
  svg.Text(kPanelLeft, 48, data.subtitle, "font-size=\"12\" fill=\"#444444\"");

  // This range only serves to draw empty panels when there are no steps.
  double xlo = 1.0, xhi = 10.0;
  if (!data.steps.empty()) {
    xlo = data.steps.front().nodesSoFar;
    xhi = data.steps.back().nodesSoFar;
    for (const ConvergenceStep& s : data.steps) {
      xlo = std::min(xlo, s.nodesSoFar);
      xhi = std::max(xhi, s.nodesSoFar);
    }
    // A quarter of margin on each side, with the lower end at least 1 and the upper at least twice
    // the lower, so the logarithmic range never collapses. A single step at 1000 nodes gives 800
    // to 1600.
    xlo = std::max(1.0, xlo / 1.25);
    xhi = std::max(xhi * 1.25, xlo * 2);
  }
  for (int k = 0; k < kConstantCount; ++k) {
    // Panels fill row by row: k = 5 is column 2 of row 1, at x0 = 860 and y0 = 340.
    const double x0 = kPanelLeft + (k % kColumns) * (kPanelW + kPanelGapX);
    const double y0 = kTop + (k / kColumns) * (kPanelH + kPanelGapY);
    Panel(svg, data, static_cast<std::size_t>(k), x0, y0, xlo, xhi);
    svg.Text(x0 + kPanelW / 2, y0 + kPanelH + 32, "nodes computed so far (log scale)",
             "text-anchor=\"middle\" font-size=\"10\" fill=\"#555555\"");
  }

  // Legend.
  double lx = kPanelLeft;
  // The legend is one line, with lx advanced by fixed widths that must leave room for each text; a
  // longer label needs a larger step.
  const double ly = legendTop + 25;
  svg.Open("<g class=\"legend\">");
  for (const char* role : {"outer", "inner", "cross"}) {
    // The colour comes from the function the panels use, so the legend cannot disagree with the
    // points.
    svg.Circle(lx + 5, ly - 4, 3, std::string("fill=\"") + RoleColour(role) + "\"");
    svg.Text(lx + 14, ly, std::string("mesh value (") + role + ")");
    lx += 150;
  }
  svg.Line(lx + 5, ly - 10, lx + 5, ly + 2, "stroke=\"#000000\" stroke-width=\"1.2\"");
  svg.Rect(lx + 2.5, ly - 6.5, 5, 5, "fill=\"#000000\"");
  svg.Text(lx + 14, ly, "estimate after that mesh, with its error");
  lx += 280;
  svg.Line(lx, ly - 4, lx + 28, ly - 4, "stroke=\"#000000\" stroke-width=\"1.2\" stroke-dasharray=\"6,4\"");
  svg.Text(lx + 36, ly, "final estimate (band: its error)");
  svg.Open("</g>");
  // Closes the root element, so anything to be drawn must come before it.
  svg.Raw("</svg>\n");
  return svg.str();
}

}  // namespace bemhom
