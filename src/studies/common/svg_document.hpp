// The SVG text that every picture of this program is made of: a document head with
// title and description, and lines, texts, circles, rectangles, polygons, polylines and
// arrows placed in pixels with fixed number formatting (two decimals), so that the
// same data always give the same bytes. Also the tick steps and labels of linear axes.
// Used by the run pictures (bemhom-plot) and the study plots (bemhom-sweep).
#pragma once

#include <array>
#include <string>
#include <vector>

namespace bemhom {

// Fixed notation for coordinates in pixels: two decimals, no "-0.00".
std::string Px(double v);
// A value on a label: four significant digits, no "-0".
std::string Label(double v);
// Text made safe for XML character data and attribute values.
std::string Escape(const std::string& s);

// A step of 1, 2 or 5 times a power of ten giving about six ticks over the range.
double TickStep(double range);
// A tick value written with as many decimals as the step needs.
std::string TickLabel(double v, double step);
// Tick positions over [a, b]: whole multiples of the step (counted, not accumulated).
std::vector<double> Ticks(double a, double b, double step);

class Svg {
 public:
  using Pixel = std::array<double, 2>;
  void Raw(const std::string& s) { out_ += s; }
  void Open(const std::string& s) { out_ += s + "\n"; }
  void Line(double x1, double y1, double x2, double y2, const std::string& attrs);
  void Text(double x, double y, const std::string& text, const std::string& attrs = "");
  void Circle(double x, double y, double r, const std::string& attrs);
  void Rect(double x, double y, double w, double h, const std::string& attrs);
  void Polygon(const std::vector<Pixel>& pixels, const std::string& attrs);
  void Polyline(const std::vector<Pixel>& pixels, const std::string& attrs);
  // An arrow from (x, y) to (x2, y2) in pixels: shaft and an open head, one path.
  void Arrow(double x, double y, double x2, double y2, const std::string& attrs);
  const std::string& str() const { return out_; }

 private:
  std::string out_;
};

// The XML declaration, the svg element of the canvas (width x height pixels, rounded
// up), its title and description, and a white background.
void Header(Svg& svg, double width, double height, const std::string& title, const std::string& description);

}  // namespace bemhom
