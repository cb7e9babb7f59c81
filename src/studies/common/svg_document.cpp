/*
 * Builds an SVG picture by appending one element per call to a single string, so the order of
 * calls is the painting order. Header comes first on an empty Svg and opens the svg element; the
 * caller writes the end tag after the last shape. Coordinates pass through Px and texts through
 * Escape, while `attrs` go in exactly as given. TickStep, Ticks and TickLabel are used in that
 * order to lay out an axis.
 */
#include "studies/common/svg_document.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace bemhom {

// Without the zeroing, -0.004 would print as "-0.00".
std::string Px(double v) {
  if (std::fabs(v) < 0.005) v = 0.0;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

std::string Label(double v) {
  if (v == 0.0) v = 0.0;  // no "-0"
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.4g", v);
  return buf;
}

std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative and turn
      // into '?'. Line ends do become '?'.
      default:
        // Control characters are not allowed in XML 1.0 text.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t') out += '?';
        else out += c;
    }
  }
  return out;
}

// The range must be positive, as its logarithm is taken. A range of 10 gives raw 1.67, mag 1 and
// norm 1.67, so the step is 2.
double TickStep(double range) {
  const double raw = range / 6.0;
  const double mag = std::pow(10.0, std::floor(std::log10(raw)));
  const double norm = raw / mag;
  const double m = norm < 1.5 ? 1.0 : norm < 3.0 ? 2.0 : norm < 7.0 ? 5.0 : 10.0;
  return m * mag;
}

std::string TickLabel(double v, double step) {
  if (std::fabs(v) < step * 1e-6) v = 0.0;
  const double a = std::max(std::fabs(v), step);
  char buf[48];
  if (a >= 1e5 || step < 1e-4) {
    std::snprintf(buf, sizeof buf, "%.3g", v);
  } else {
    // A step of 0.05 has logarithm -1.3, floored to -2: two decimals. The 1e-9 keeps a step of 0.1
    // from gaining a decimal through rounding.
    const int d = std::max(0, static_cast<int>(-std::floor(std::log10(step) + 1e-9)));
    std::snprintf(buf, sizeof buf, "%.*f", d, v);
  }
  return buf;
}

std::vector<double> Ticks(double a, double b, double step) {
  std::vector<double> out;
  // The slack keeps ticks at the ends: -0.3 / 0.1 comes out just above -3, and a bare ceil would
  // start at -2.
  const long long first = static_cast<long long>(std::ceil(a / step - 1e-9));
  for (long long i = first; static_cast<double>(i) * step <= b + 1e-9 * step && out.size() < 100; ++i)
    out.push_back(static_cast<double>(i) * step);
  return out;
}

void Svg::Line(double x1, double y1, double x2, double y2, const std::string& attrs) {
  out_ += "<line x1=\"" + Px(x1) + "\" y1=\"" + Px(y1) + "\" x2=\"" + Px(x2) + "\" y2=\"" + Px(y2) + "\" " +
          attrs + "/>\n";
}

void Svg::Text(double x, double y, const std::string& text, const std::string& attrs) {
  out_ += "<text x=\"" + Px(x) + "\" y=\"" + Px(y) + "\"" + (attrs.empty() ? "" : " " + attrs) + ">" +
          Escape(text) + "</text>\n";
}

void Svg::Circle(double x, double y, double r, const std::string& attrs) {
  out_ += "<circle cx=\"" + Px(x) + "\" cy=\"" + Px(y) + "\" r=\"" + Px(r) + "\" " + attrs + "/>\n";
}

void Svg::Rect(double x, double y, double w, double h, const std::string& attrs) {
  out_ += "<rect x=\"" + Px(x) + "\" y=\"" + Px(y) + "\" width=\"" + Px(w) + "\" height=\"" + Px(h) + "\" " +
          attrs + "/>\n";
}

namespace {

std::string PointList(const std::vector<Svg::Pixel>& pixels) {
  std::string out;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    if (i > 0) out += ' ';
    out += Px(pixels[i][0]) + "," + Px(pixels[i][1]);
  }
  return out;
}

}  // namespace

void Svg::Polygon(const std::vector<Pixel>& pixels, const std::string& attrs) {
  out_ += "<polygon points=\"" + PointList(pixels) + "\" " + attrs + "/>\n";
}

void Svg::Polyline(const std::vector<Pixel>& pixels, const std::string& attrs) {
  // SVG fills shapes black by default, hence fill="none"; `attrs` must not set fill again.
  out_ += "<polyline points=\"" + PointList(pixels) + "\" fill=\"none\" " + attrs + "/>\n";
}

void Svg::Arrow(double x, double y, double x2, double y2, const std::string& attrs) {
  const double dx = x2 - x, dy = y2 - y;
  const double len = std::hypot(dx, dy);
  std::string d = "M " + Px(x) + " " + Px(y) + " L " + Px(x2) + " " + Px(y2);
  if (len > 0) {
    // Short arrows get a smaller head. From (0, 0) to (20, 0) the head is 7 long and its barbs
    // start at (13, 3.5) and (13, -3.5).
    const double head = std::min(7.0, 0.45 * len);
    const double ux = dx / len, uy = dy / len;
    const double bx = x2 - head * ux, by = y2 - head * uy;
    const double w = 0.5 * head;
    d += " M " + Px(bx - w * uy) + " " + Px(by + w * ux) + " L " + Px(x2) + " " + Px(y2) + " L " +
         Px(bx + w * uy) + " " + Px(by - w * ux);
  }
  out_ += "<path d=\"" + d + "\" fill=\"none\" " + attrs + "/>\n";
}

void Header(Svg& svg, double width, double height, const std::string& title, const std::string& description) {
  const std::string w = std::to_string(static_cast<long>(std::ceil(width)));
  const std::string h = std::to_string(static_cast<long>(std::ceil(height)));
  svg.Raw("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n");
  svg.Raw("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + w + "\" height=\"" + h +
          "\" viewBox=\"0 0 " + w + " " + h + "\" font-family=\"sans-serif\" font-size=\"12\">\n");
  svg.Raw("<title>" + Escape(title) + "</title>\n");
  svg.Raw("<desc>" + Escape(description) + "</desc>\n");
  // Drawn first so that it lies beneath everything else.
  svg.Rect(0, 0, std::ceil(width), std::ceil(height), "fill=\"#ffffff\"");
}

}  // namespace bemhom
