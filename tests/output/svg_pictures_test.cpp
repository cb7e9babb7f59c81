// Tests of the SVG pictures on a small hand-made run of two stacked bodies: well-formed
// XML with the expected bodies, nodes, contact segments, internal points and traction
// arrows; displacements drawn to the automatic and to a given scale; arrows along the
// tractions and consistent with the legend's traction scale; axes in cell coordinates;
// shades per material; load case titles; the traction scale (a length percentile, clipped
// and marked arrows, a scale of the user's), the arrows of each body inside it and in its
// colour, thinned where nodes crowd; and a render check with rsvg-convert.
#include "studies/plot/svg_pictures.hpp"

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

// The length percentile of the traction scale on known sets of magnitudes: with equal
// lengths it is the nearest-rank percentile; a traction on a short element weighs
// little (the one at a node of a mesh graded towards a singular point); without any
// positive length every traction counts once.
TEST(TractionScale, LengthPercentileOfKnownMagnitudes) {
  std::vector<TractionSample> twenty;
  for (int m = 20; m >= 1; --m) twenty.push_back({static_cast<double>(m), 0.5});
  const struct {
    std::vector<TractionSample> samples;
    double fraction;
    double expected;
  } cases[] = {
      {twenty, 0.95, 19.0},   // rank ceil(0.95 x 20) = 19
      {twenty, 0.5, 10.0},    // rank 10
      {twenty, 1.0, 20.0},
      {twenty, 0.0, 1.0},
      {{{1, 1}, {2, 1}, {3, 1}, {1000, 0.01}}, 0.95, 3.0},     // 3 of 3.01 is 99.7 %
      {{{1, 1}, {2, 1}, {3, 1}, {1000, 0.2}}, 0.95, 1000.0},   // 3 of 3.2 is 93.8 %
      {{{5, 0}, {1, 0}, {3, 0}}, 0.95, 5.0},                   // counted: rank 3 of 3
      {{{5, 0}, {1, 0}, {3, 0}}, 0.5, 3.0},                    // rank 2 of 3
      {{}, 0.95, 0.0},
  };
  for (const auto& c : cases) EXPECT_EQ(LengthPercentile(c.samples, c.fraction), c.expected);
}

// A square of side 1 with 16 nodes 0.25 apart: t_prec of node i has |t| = 2i + 1 and
// t_suc 2i + 2, along (0.6, 0.8), except the last t_suc, 1e5. The 95 % length
// percentile of the 32 equal-length tractions is rank 31: |t| = 31.
PlotModel Square16() {
  PlotModel m;
  PlotBody b;
  for (int i = 0; i < 4; ++i) b.nodes.push_back({0.25 * i, 0.0});
  for (int i = 0; i < 4; ++i) b.nodes.push_back({1.0, 0.25 * i});
  for (int i = 0; i < 4; ++i) b.nodes.push_back({1.0 - 0.25 * i, 1.0});
  for (int i = 0; i < 4; ++i) b.nodes.push_back({0.0, 1.0 - 0.25 * i});
  b.contact.assign(16, false);
  b.young = 1.0;
  b.poisson = 0.3;
  m.bodies = {b};
  return m;
}

CycleResult Square16Tractions() {
  CycleResult c;
  c.cycle = 1;
  BodyResult b;
  for (int i = 0; i < 16; ++i) {
    const double p = 2 * i + 1, q = i == 15 ? 1e5 : 2 * i + 2;
    b.nodes.push_back(Node(0, 0, 0.6 * p, 0.8 * p, 0.6 * q, 0.8 * q));
  }
  c.bodies = {b};
  return c;
}

double Length(const std::array<double, 4>& e) { return std::hypot(e[2] - e[0], e[3] - e[1]); }

// The arrows of a cycle picture in drawing order (node by node, t_prec before t_suc).
std::vector<const XmlElement*> TractionArrows(const XmlElement& root) {
  std::vector<const XmlElement*> arrows;
  for (const XmlElement* e : root.Find("path"))
    if (e->Attr("class") == "arrow-prec" || e->Attr("class") == "arrow-suc") arrows.push_back(e);
  return arrows;
}

double StatedNumber(const std::string& text, const std::string& tag) {
  const auto at = text.find(tag);
  return at == std::string::npos ? -1.0 : std::stod(text.substr(at + tag.size()));
}

TEST(TractionScale, AutomaticScaleClipsAboveTheLengthPercentileAndMarksTheClipped) {
  const PlotModel model = Square16();
  const CycleResult r = Square16Tractions();
  const TractionScale scale = ChooseTractionScale(model, r, {});
  EXPECT_TRUE(scale.automatic);
  EXPECT_DOUBLE_EQ(scale.reference, 31.0);
  EXPECT_DOUBLE_EQ(scale.clipAt, 62.0);
  EXPECT_DOUBLE_EQ(scale.perUnit, 0.1 / 31.0);  // |t| = 31 drawn as 10 % of the cell size
  EXPECT_EQ(scale.largest, 1e5);

  auto root = Parse(CycleSvg(model, "sq", r, {}));
  ASSERT_NE(root, nullptr);
  const auto arrows = TractionArrows(*root);
  ASSERT_EQ(arrows.size(), 32u);
  const auto key = root->Find("path", "key-arrow");
  ASSERT_EQ(key.size(), 1u);
  const double keyPx = Length(ArrowEnds(*key[0]));
  const std::string text = AllText(*root);
  EXPECT_NEAR(StatedNumber(text, "this arrow is |t| = "), 31.0, 1e-9);
  // Every arrow but the last to scale with the key arrow; the last cut at |t| = 62.
  for (int i = 0; i < 31; ++i)
    EXPECT_NEAR(Length(ArrowEnds(*arrows[static_cast<std::size_t>(i)])), keyPx * (i + 1) / 31.0, 0.02) << i;
  EXPECT_NEAR(Length(ArrowEnds(*arrows[31])), 2.0 * keyPx, 0.02);
  const auto marks = root->Find("circle", "clip-mark");
  ASSERT_EQ(marks.size(), 1u);
  const auto tip = ArrowEnds(*arrows[31]);
  EXPECT_NEAR(Num(*marks[0], "cx"), tip[2], 0.01);
  EXPECT_NEAR(Num(*marks[0], "cy"), tip[3], 0.01);
  EXPECT_NE(text.find("clipped: |t| above 62, drawn at that length"), std::string::npos);
  EXPECT_NE(text.find("(1 arrow; largest |t| = 1e+05)"), std::string::npos);
}

TEST(TractionScale, ScaleOfTheUsersOwn) {
  const PlotModel model = Square16();
  const CycleResult r = Square16Tractions();
  CyclePictureOptions options;
  options.tractionScale = 0.004;  // an arrow of |t| is 0.004 |t| cell units long
  const TractionScale scale = ChooseTractionScale(model, r, options);
  EXPECT_FALSE(scale.automatic);
  EXPECT_EQ(scale.perUnit, 0.004);
  EXPECT_DOUBLE_EQ(scale.clipAt, 0.2 / 0.004);  // cut beyond 20 % of the cell size

  auto root = Parse(CycleSvg(model, "sq", r, options));
  ASSERT_NE(root, nullptr);
  const auto arrows = TractionArrows(*root);
  ASSERT_EQ(arrows.size(), 32u);
  const auto und = root->Find("polygon", "undeformed");
  ASSERT_EQ(und.size(), 1u);
  const auto corners = Points(*und[0]);
  const double pxPerUnit = std::hypot(corners[4][0] - corners[0][0], corners[4][1] - corners[0][1]);  // side 1
  for (int i = 0; i < 31; ++i)
    EXPECT_NEAR(Length(ArrowEnds(*arrows[static_cast<std::size_t>(i)])), 0.004 * (i + 1) * pxPerUnit, 0.02) << i;
  EXPECT_NEAR(Length(ArrowEnds(*arrows[31])), 0.2 * pxPerUnit, 0.02);
  EXPECT_EQ(root->Find("circle", "clip-mark").size(), 1u);
  const std::string text = AllText(*root);
  EXPECT_NE(text.find("scale given with --traction-scale 0.004"), std::string::npos);
  EXPECT_NEAR(StatedNumber(text, "an arrow one cell unit long is |t| = "), 250.0, 1e-9);
}

// Along the interface of the two bodies each member's arrows start 4 pixels inside its
// own body (and 3 pixels along the element), in the body's colour.
TEST(SvgPictures, ArrowsOfEachMemberStartInsideItsOwnBody) {
  const PlotModel model = TwoBodies();
  CycleResult r;
  r.cycle = 3;
  r.bodies.resize(2);
  for (std::size_t b = 0; b < 2; ++b) r.bodies[b].nodes.resize(model.bodies[b].nodes.size());
  r.bodies[0].nodes[4] = Node(0, 0, 0.5, 1, 0.5, 1);     // body 1, node 5 at (1, 1)
  r.bodies[1].nodes[1] = Node(0, 0, -0.5, -1, -0.5, -1);  // body 2, node 2 at (1, 1)
  auto root = Parse(CycleSvg(model, "two", r, {}));
  ASSERT_NE(root, nullptr);
  const auto und = root->Find("polygon", "undeformed");
  ASSERT_EQ(und.size(), 2u);
  const std::array<double, 2> node = Points(*und[0])[4];
  EXPECT_EQ(node, Points(*und[1])[1]);
  const auto arrows = TractionArrows(*root);
  ASSERT_EQ(arrows.size(), 4u);
  // Body 1 (below the interface: larger pixel y) walks its top side from right to left,
  // body 2 its bottom side from left to right.
  const struct {
    double dx, dy;
  } feet[4] = {{3, 4}, {-3, 4}, {-3, -4}, {3, -4}};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto e = ArrowEnds(*arrows[i]);
    EXPECT_NEAR(e[0] - node[0], feet[i].dx, 0.01) << "arrow " << i;
    EXPECT_NEAR(e[1] - node[1], feet[i].dy, 0.01) << "arrow " << i;
  }
  EXPECT_EQ(arrows[0]->Attr("stroke"), arrows[1]->Attr("stroke"));
  EXPECT_EQ(arrows[2]->Attr("stroke"), arrows[3]->Attr("stroke"));
  EXPECT_NE(arrows[0]->Attr("stroke"), arrows[2]->Attr("stroke"));
  // The body labels carry the colours of the arrows.
  const auto labels = root->Find("text", "body-label");
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[0]->Attr("fill"), arrows[0]->Attr("stroke"));
  EXPECT_EQ(labels[1]->Attr("fill"), arrows[2]->Attr("stroke"));
}

// Nodes closer than 2.5 pixels (a grading towards a corner) get one node's arrows per
// 2.5 pixels; the two arrows of one node are never thinned, and the legend counts the
// arrows left out.
TEST(SvgPictures, ArrowsThinnedWhereNodesCrowd) {
  PlotModel model;
  PlotBody b;
  b.nodes = {{0, 0}, {1, 0}, {1, 1}};
  for (int i = 1; i <= 9; ++i) b.nodes.push_back({1e-4 * (10 - i), 1e-4 * (10 - i)});  // crowding towards (0, 0)
  b.contact.assign(b.nodes.size(), false);
  b.young = 1;
  b.poisson = 0.3;
  model.bodies = {b};
  CycleResult r;
  r.cycle = 1;
  r.bodies.resize(1);
  for (std::size_t i = 0; i < b.nodes.size(); ++i) r.bodies[0].nodes.push_back(Node(0, 0, 1, 0, 0, 1));
  auto root = Parse(CycleSvg(model, "crowd", r, {}));
  ASSERT_NE(root, nullptr);
  // Nodes 1 to 4 keep both arrows; nodes 5 to 12 lie within a pixel of node 4.
  EXPECT_EQ(TractionArrows(*root).size(), 8u);
  EXPECT_NE(AllText(*root).find("one arrow per 2.5 px (16 arrows left out)"), std::string::npos);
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
