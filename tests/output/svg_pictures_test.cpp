// Tests of the SVG pictures on a small hand-made run of two stacked bodies: well-formed
// XML with the expected bodies, nodes, contact segments, internal points and traction
// arrows; displacements drawn to the automatic and to a given scale; arrows along the
// tractions and consistent with the legend's traction scale; axes in cell coordinates;
// shades per material; load case titles; and a render check with rsvg-convert.
#include "output/svg_pictures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "support/update_fixtures.hpp"
#include "support/xml_check.hpp"

namespace bemhom {
namespace {

using testing::ParseXml;
using testing::XmlElement;

// Body 1: the rectangle [0, 2] x [0, 1] with six nodes, its upper side (nodes 4, 5, 6)
// on the contact line; body 2: [0, 2] x [1, 2] with five nodes, its lower side (nodes
// 1, 2, 3) on the contact line. Contact segments: 4-5 and 5-6 of body 1, 1-2 and 2-3 of
// body 2 (6-1 and 5-1 have one end off the line).
PlotModel TwoBodies(double young2 = 5.0) {
  PlotModel m;
  PlotBody a;
  a.nodes = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}};
  a.contact = {false, false, false, true, true, true};
  a.young = 70.0;
  a.poisson = 0.3;
  PlotBody b;
  b.nodes = {{0, 1}, {1, 1}, {2, 1}, {2, 2}, {0, 2}};
  b.contact = {true, true, true, false, false};
  b.young = young2;
  b.poisson = 0.25;
  m.bodies = {a, b};
  return m;
}

NodeResult Node(double u1, double u2, double tp1, double tp2, double ts1, double ts2) {
  NodeResult n;
  n.u = {u1, u2};
  n.tPrec = {tp1, tp2};
  n.tSuc = {ts1, ts2};
  return n;
}

// Cycle results: body 1 has one internal point, body 2 two. Nonzero tractions: body 1
// node 2 both, node 4 t_suc only; body 2 node 4 t_prec only, node 5 both: six arrows.
CycleResult Results(int cycle) {
  CycleResult c;
  c.cycle = cycle;
  BodyResult a;
  a.nodes = {Node(0, 0, 0, 0, 0, 0),    Node(0.1, 0, 0, -2, 0, -2), Node(0.2, 0, 0, 0, 0, 0),
             Node(0.2, 0.05, 0, 0, 4, 0), Node(0.1, 0.05, 0, 0, 0, 0), Node(0, 0.05, 0, 0, 0, 0)};
  a.internal.resize(1);
  a.internal[0].x = {1.0, 0.5};
  BodyResult b;
  b.nodes = {Node(0, 0.05, 0, 0, 0, 0), Node(0.1, 0.05, 0, 0, 0, 0), Node(0.2, 0.05, 0, 0, 0, 0),
             Node(0.2, 0.1, 0, 1, 0, 0), Node(0, 0.1, -1, 0, 0, 3)};
  b.internal.resize(2);
  b.internal[0].x = {0.5, 1.5};
  b.internal[1].x = {1.5, 1.5};
  c.bodies = {a, b};
  return c;
}

std::unique_ptr<XmlElement> Parse(const std::string& svg) {
  std::string error;
  auto root = ParseXml(svg, &error);
  EXPECT_NE(root, nullptr) << error;
  return root;
}

std::vector<std::array<double, 2>> Points(const XmlElement& polygon) {
  std::vector<std::array<double, 2>> out;
  std::istringstream in(polygon.Attr("points"));
  std::string pair;
  while (in >> pair) {
    const auto comma = pair.find(',');
    out.push_back({std::stod(pair.substr(0, comma)), std::stod(pair.substr(comma + 1))});
  }
  return out;
}

double Num(const XmlElement& e, const char* attr) { return std::stod(e.Attr(attr)); }

// Start and tip of an arrow path "M x y L x2 y2 ...".
std::array<double, 4> ArrowEnds(const XmlElement& path) {
  std::istringstream in(path.Attr("d"));
  std::string m, l;
  double x, y, x2, y2;
  in >> m >> x >> y >> l >> x2 >> y2;
  return {x, y, x2, y2};
}

std::string AllText(const XmlElement& root) {
  std::string s;
  for (const XmlElement* e : root.All()) s += e->text + "\n";
  return s;
}

TEST(XmlCheck, RejectsIllFormedText) {
  std::string error;
  EXPECT_NE(ParseXml("<?xml version=\"1.0\"?>\n<a x=\"1\"><b/><!-- c --><c>t &amp; u</c></a>\n", &error), nullptr)
      << error;
  for (const char* bad : {"<a><b></a></b>", "<a x=1/>", "<a>&nbsp;</a>", "<a x=\"1\" x=\"2\"/>", "<a>", "<a/><b/>",
                          "<a>x < y</a>", "text"}) {
    EXPECT_EQ(ParseXml(bad, &error), nullptr) << bad;
  }
}

TEST(SvgPictures, GeometryPictureCounts) {
  const PlotModel model = TwoBodies();
  const CycleResult r = Results(1);
  const std::string svg = GeometrySvg(model, "two", &r);
  auto root = Parse(svg);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->name, "svg");
  EXPECT_EQ(root->Attr("xmlns"), "http://www.w3.org/2000/svg");
  EXPECT_EQ(root->Attr("version"), "1.1");
  EXPECT_EQ(root->Find("polygon", "body").size(), 2u);
  EXPECT_EQ(root->Find("circle", "node").size(), 11u);
  EXPECT_EQ(root->Find("line", "contact").size(), 4u);
  EXPECT_EQ(root->Find("rect", "internal").size(), 3u);
  EXPECT_EQ(ContactSegmentCount(model.bodies[0]), 2);
  EXPECT_EQ(ContactSegmentCount(model.bodies[1]), 2);

  // The contact segments lie on x2 = 1, the line where the body polygons meet.
  const auto bodies = root->Find("polygon", "body");
  const double yLine = Points(*bodies[0])[3][1];  // node 4 of body 1, at x2 = 1
  for (const XmlElement* l : root->Find("line", "contact")) {
    EXPECT_NEAR(Num(*l, "y1"), yLine, 1e-9);
    EXPECT_NEAR(Num(*l, "y2"), yLine, 1e-9);
  }
  // Legend: E and nu of each body; different materials, different shades.
  const std::string text = AllText(*root);
  EXPECT_NE(text.find("Body 1: E = 70, nu = 0.3"), std::string::npos);
  EXPECT_NE(text.find("Body 2: E = 5, nu = 0.25"), std::string::npos);
  EXPECT_NE(bodies[0]->Attr("fill"), bodies[1]->Attr("fill"));
  auto same = Parse(GeometrySvg(TwoBodies(70.0), "two", &r));
  // Same E but another nu is another material; the same (E, nu) gives the same shade.
  PlotModel equal = TwoBodies(70.0);
  equal.bodies[1].poisson = 0.3;
  auto eq = Parse(GeometrySvg(equal, "two", &r));
  EXPECT_NE(same->Find("polygon", "body")[0]->Attr("fill"), same->Find("polygon", "body")[1]->Attr("fill"));
  EXPECT_EQ(eq->Find("polygon", "body")[0]->Attr("fill"), eq->Find("polygon", "body")[1]->Attr("fill"));
  // Without results there are no internal points.
  EXPECT_EQ(Parse(GeometrySvg(model, "two", nullptr))->Find("rect", "internal").size(), 0u);
}

TEST(SvgPictures, AxesAreInCellCoordinates) {
  const PlotModel model = TwoBodies();
  const CycleResult r = Results(1);
  auto root = Parse(GeometrySvg(model, "two", &r));
  ASSERT_NE(root, nullptr);
  const auto body1 = Points(*root->Find("polygon", "body")[0]);
  // Pixel x of the cell's x1 = 0 and x1 = 2 (nodes 1 and 3 of body 1), pixel y of x2 = 0
  // and x2 = 1 (nodes 1 and 6).
  const double px0 = body1[0][0], px2 = body1[2][0], py0 = body1[0][1], py1 = body1[5][1];
  int xLabels = 0, yLabels = 0;
  for (const XmlElement* t : root->Find("text")) {
    char* end = nullptr;
    const double v = std::strtod(t->text.c_str(), &end);
    if (t->text.empty() || *end != '\0' || !t->Attr("class").empty()) continue;  // not a tick label
    if (t->Attr("text-anchor") == "middle") {  // labels under the x1 axis
      EXPECT_NEAR(Num(*t, "x"), px0 + v / 2.0 * (px2 - px0), 0.02) << t->text;
      ++xLabels;
    } else if (t->Attr("text-anchor") == "end") {  // labels left of the x2 axis
      EXPECT_NEAR(Num(*t, "y") - 4.0, py0 + v * (py1 - py0), 0.02) << t->text;
      ++yLabels;
    }
  }
  EXPECT_GE(xLabels, 3);
  EXPECT_GE(yLabels, 3);
  // Equal scales on both axes: the cell is 2 wide and 2 high.
  const auto body2 = Points(*root->Find("polygon", "body")[1]);
  EXPECT_NEAR(px2 - px0, body1[0][1] - body2[3][1], 0.02);
}

TEST(SvgPictures, CyclePictureArrowsAndTitles) {
  const PlotModel model = TwoBodies();
  const char* const titles[] = {"Cycle 1: unit normal strain along x1", "Cycle 2: unit normal strain along x2",
                                "Cycle 3: unit shear strain"};
  for (int k = 1; k <= 3; ++k) {
    const std::string svg = CycleSvg(model, "two", Results(k), {});
    auto root = Parse(svg);
    ASSERT_NE(root, nullptr);
    EXPECT_NE(AllText(*root).find(titles[k - 1]), std::string::npos);
    EXPECT_EQ(root->Find("polygon", "undeformed").size(), 2u);
    EXPECT_EQ(root->Find("polygon", "deformed").size(), 2u);
    EXPECT_EQ(root->Find("path", "arrow-prec").size(), 3u);
    EXPECT_EQ(root->Find("path", "arrow-suc").size(), 3u);
    EXPECT_EQ(svg, CycleSvg(model, "two", Results(k), {}));  // the same bytes every time
  }
}

TEST(SvgPictures, TractionArrowsFollowTheTractionsAndTheLegendScale) {
  const PlotModel model = TwoBodies();
  auto root = Parse(CycleSvg(model, "two", Results(1), {}));
  ASSERT_NE(root, nullptr);
  // Arrows in drawing order: body 1 node 2 t_prec (0, -2), node 2 t_suc (0, -2), node 4
  // t_suc (4, 0); body 2 node 4 t_prec (0, 1), node 5 t_prec (-1, 0), node 5 t_suc (0, 3).
  std::vector<const XmlElement*> arrows;
  for (const XmlElement* e : root->Find("path"))
    if (e->Attr("class") == "arrow-prec" || e->Attr("class") == "arrow-suc") arrows.push_back(e);
  ASSERT_EQ(arrows.size(), 6u);
  const double t[6][2] = {{0, -2}, {0, -2}, {4, 0}, {0, 1}, {-1, 0}, {0, 3}};
  std::vector<double> perUnit;
  for (int i = 0; i < 6; ++i) {
    const auto e = ArrowEnds(*arrows[static_cast<std::size_t>(i)]);
    const double dx = e[2] - e[0], dy = e[3] - e[1];
    // Pixel y grows downwards.
    EXPECT_NEAR(dx * t[i][1] - (-dy) * t[i][0], 0.0, 0.05) << "arrow " << i << " not along its traction";
    EXPECT_GT(dx * t[i][0] + (-dy) * t[i][1], 0.0) << "arrow " << i << " points backwards";
    perUnit.push_back(std::hypot(dx, dy) / std::hypot(t[i][0], t[i][1]));
  }
  for (double p : perUnit) EXPECT_NEAR(p, perUnit[0], 0.02);
  // The legend's reference arrow and its stated |t| give the same pixels per unit.
  const auto key = root->Find("path", "key-arrow");
  ASSERT_EQ(key.size(), 1u);
  const auto ke = ArrowEnds(*key[0]);
  const std::string text = AllText(*root);
  const std::string tag = "this arrow is |t| = ";
  const auto at = text.find(tag);
  ASSERT_NE(at, std::string::npos);
  const double stated = std::stod(text.substr(at + tag.size()));
  EXPECT_NEAR(std::hypot(ke[2] - ke[0], ke[3] - ke[1]) / stated, perUnit[0], 0.01 * perUnit[0]);
}

// Pixel offsets of the deformed nodes from the undeformed ones, and the cell size in
// pixels.
struct Offsets {
  std::vector<double> length;  // per node, both bodies
  double cellPx = 0;
};

Offsets DeformedOffsets(const XmlElement& root) {
  Offsets o;
  const auto und = root.Find("polygon", "undeformed");
  const auto def = root.Find("polygon", "deformed");
  double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
  for (std::size_t b = 0; b < und.size(); ++b) {
    const auto u = Points(*und[b]);
    const auto d = Points(*def[b]);
    for (std::size_t i = 0; i < u.size(); ++i) {
      o.length.push_back(std::hypot(d[i][0] - u[i][0], d[i][1] - u[i][1]));
      xmin = std::min(xmin, u[i][0]);
      xmax = std::max(xmax, u[i][0]);
      ymin = std::min(ymin, u[i][1]);
      ymax = std::max(ymax, u[i][1]);
    }
  }
  o.cellPx = std::max(xmax - xmin, ymax - ymin);
  return o;
}

TEST(SvgPictures, DisplacementScale) {
  const PlotModel model = TwoBodies();
  const CycleResult r = Results(1);
  // Largest |u|: body 1 node 4 and body 2 node 4, |(0.2, 0.05)| and |(0.2, 0.1)|; the cell
  // is 2 x 2.
  const double umax = std::hypot(0.2, 0.1);
  EXPECT_NEAR(AutomaticDisplacementScale(model, r), 0.1 * 2.0 / umax, 1e-12);

  auto automatic = Parse(CycleSvg(model, "two", r, {}));
  ASSERT_NE(automatic, nullptr);
  const Offsets a = DeformedOffsets(*automatic);
  EXPECT_NEAR(*std::max_element(a.length.begin(), a.length.end()) / a.cellPx, 0.1, 1e-3);

  CyclePictureOptions given;
  given.displacementScale = 0.5;
  const std::string svg = CycleSvg(model, "two", r, given);
  auto scaled = Parse(svg);
  ASSERT_NE(scaled, nullptr);
  const Offsets s = DeformedOffsets(*scaled);
  // Body 1 node 2 moves by 0.1: drawn as 0.5 x 0.1 of a cell 2 wide.
  EXPECT_NEAR(s.length[1] / s.cellPx, 0.5 * 0.1 / 2.0, 1e-3);
  EXPECT_NE(AllText(*scaled).find("displacements x 0.5"), std::string::npos);
  EXPECT_NE(AllText(*scaled).find("--scale"), std::string::npos);

  // A cycle without displacements or tractions still draws (no arrows, no division by 0).
  CycleResult still = Results(2);
  for (BodyResult& b : still.bodies)
    for (NodeResult& n : b.nodes) n = NodeResult{};
  auto zero = Parse(CycleSvg(model, "two", still, {}));
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(zero->Find("path", "arrow-prec").size() + zero->Find("path", "arrow-suc").size(), 0u);
  EXPECT_EQ(svg.find("nan"), std::string::npos);
  EXPECT_EQ(svg.find("inf"), std::string::npos);
}

TEST(SvgPictures, NamesAreEscaped) {
  const CycleResult r = Results(3);
  auto root = Parse(GeometrySvg(TwoBodies(), "a&b<c>\"d\"", &r));
  ASSERT_NE(root, nullptr);
  EXPECT_NE(AllText(*root).find("a&b<c>\"d\": geometry of the cell"), std::string::npos);
  EXPECT_NE(Parse(CycleSvg(TwoBodies(), "x&y", r, {})), nullptr);
}

// Renders each picture with rsvg-convert when it is installed: a browser-free check that
// a real SVG renderer accepts the files.
TEST(SvgPictures, RenderWithRsvgConvert) {
  if (std::system("command -v rsvg-convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "rsvg-convert is not installed";
  fixtures::ScratchDir dir;
  const PlotModel model = TwoBodies();
  const CycleResult r = Results(1);
  std::vector<std::string> svgs = {GeometrySvg(model, "two", &r)};
  for (int k = 1; k <= 3; ++k) svgs.push_back(CycleSvg(model, "two", Results(k), {}));
  for (std::size_t i = 0; i < svgs.size(); ++i) {
    const std::string in = "picture" + std::to_string(i) + ".svg";
    const std::string out = "picture" + std::to_string(i) + ".png";
    fixtures::WriteFile(in, svgs[i]);
    const int status = std::system(("rsvg-convert -o " + out + " " + in + " 2>rsvg.err").c_str());
    EXPECT_EQ(status, 0) << in << ": " << fixtures::ReadFile("rsvg.err");
    const std::string png = fixtures::ReadFile(out);
    ASSERT_GT(png.size(), 8u) << out;
    EXPECT_EQ(png.substr(1, 3), "PNG");
  }
}

}  // namespace
}  // namespace bemhom
