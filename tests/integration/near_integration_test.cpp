// The graded rule for elements close to the source point, checked against values
// computed independently of it: closed forms (the traction kernels' trace integrates to
// the angle the element subtends at the source, the displacement kernels' trace to the
// integrals of ln r), and a very fine composite rule after the substitution
// x = c sinh(v) about the foot of the perpendicular, which spreads the kernels' peak
// over many panels. The ratio of distance to element length runs down to 1e-9, the
// sources lie above the middle, above an end, beside an end and on the element's line,
// and the element is also turned off the axes. The rule for a source at an end node is
// checked against the closed form of the logarithmic integral, and the node scales
// against hand values.
#include "integration/near_integration.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "common/gauss_legendre.hpp"
#include "material/current_material.hpp"
#include "material/kernels.hpp"
#include "material/material_fixture.hpp"

namespace bemhom {
namespace {

constexpr double kPi = 3.141592653589793;

// Kernel sums of one element against the shape function of its start (1 - s) and end
// (s) node, each integral over s in [0, 1]: U11, U12, U22 and the tractions t_i of
// force f with the element's normal, [f][i].
struct Sums {
  double u[2][3] = {};
  double t[2][2][2] = {};
};

void AddPoint(const ElementSpan& e, double s, double c, double weight, double dx, double dy,
              Sums& out) {
  DispSet u;
  StressSet st;
  EvalDispStress(MakeKernelPointFromVector(dx, dy), u, st);
  const double shape[2] = {c, s};  // c = 1 - s
  for (int end = 0; end < 2; ++end) {
    const double w = weight * shape[end];
    out.u[end][0] += w * u.U11;
    out.u[end][1] += w * u.U12;
    out.u[end][2] += w * u.U22;
    for (int f = 0; f < 2; ++f)
      for (int i = 0; i < 2; ++i) out.t[end][f][i] += w * (st.S[f][0][i] * e.n1 + st.S[f][1][i] * e.n2);
  }
}

// The rule under test (its weights sum to 2: half of each).
Sums ByRule(const std::vector<NearPoint>& pts, const ElementSpan& e) {
  Sums s;
  for (const NearPoint& p : pts) AddPoint(e, p.s, p.c, 0.5 * p.w, p.dx, p.dy, s);
  return s;
}

// The source in the element's frame, measured from the nearer end node, whose rounded
// coordinates then fix the small offsets (as the rule measures them): the foot of the
// perpendicular lies h off the line (along n), the element's ends at offsets lo and hi
// from the foot, and the anchor node at offset -tau.
struct Foot {
  bool fromEnd;
  double tau, h, lo, hi;
  // Shape functions of the start (c = 1 - s) and end (s) node at offset x from the foot.
  void Shapes(double x, double length, double& s, double& c) const {
    const double q = tau + x;
    s = fromEnd ? (length + q) / length : q / length;
    c = fromEnd ? -q / length : (length - q) / length;
  }
};

Foot FootOf(const ElementSpan& e, double y1, double y2) {
  const double t1 = -e.n2, t2 = e.n1;
  Foot f;
  f.tau = (y1 - e.x1) * t1 + (y2 - e.x2) * t2;
  f.fromEnd = f.tau > 0.5 * e.length;
  const double a1 = f.fromEnd ? e.e1 : e.x1, a2 = f.fromEnd ? e.e2 : e.x2;
  f.tau = (y1 - a1) * t1 + (y2 - a2) * t2;
  f.h = (y1 - a1) * e.n1 + (y2 - a2) * e.n2;
  f.lo = f.fromEnd ? -e.length - f.tau : -f.tau;
  f.hi = f.fromEnd ? -f.tau : e.length - f.tau;
  return f;
}

// The reference: x = c sinh(v) about the foot of the perpendicular, c the distance to
// the element, 400 panels of the 18-point rule in v.
Sums ByReference(const ElementSpan& e, double y1, double y2) {
  const double t1 = -e.n2, t2 = e.n1;
  const Foot f = FootOf(e, y1, y2);
  const double beyond = f.lo > 0 ? f.lo : (f.hi < 0 ? -f.hi : 0.0);
  const double c = std::hypot(beyond, f.h);
  const double va = std::asinh(f.lo / c), vb = std::asinh(f.hi / c);
  const int panels = 400;
  Sums s;
  for (int p = 0; p < panels; ++p) {
    const double a = va + (vb - va) * p / panels, b = va + (vb - va) * (p + 1) / panels;
    for (int k = 0; k < kGaussBemPoints; ++k) {
      const double v = 0.5 * (a + b) + 0.5 * (b - a) * GaussBemAbscissae[k];
      const double w = 0.5 * (b - a) * GaussBemWeights[k] * c * std::cosh(v) / e.length;
      const double x = c * std::sinh(v);  // offset from the foot along the tangent
      double se, sc;
      f.Shapes(x, e.length, se, sc);
      AddPoint(e, se, sc, w, x * t1 - f.h * e.n1, x * t2 - f.h * e.n2, s);
    }
  }
  return s;
}

double Largest(const Sums& s) {
  double m = 0;
  for (int e = 0; e < 2; ++e) {
    for (double v : s.u[e]) m = std::max(m, std::fabs(v));
    for (int f = 0; f < 2; ++f)
      for (double v : s.t[e][f]) m = std::max(m, std::fabs(v));
  }
  return m;
}

double WorstDifference(const Sums& a, const Sums& b) {
  double m = 0;
  for (int e = 0; e < 2; ++e) {
    for (int c = 0; c < 3; ++c) m = std::max(m, std::fabs(a.u[e][c] - b.u[e][c]));
    for (int f = 0; f < 2; ++f)
      for (int i = 0; i < 2; ++i) m = std::max(m, std::fabs(a.t[e][f][i] - b.t[e][f][i]));
  }
  return m;
}

// A source at (along, off) in units of the element length: along the tangent from the
// start node and off the element along the inward normal (-n).
struct Place {
  const char* name;
  double along, off;
};

struct Element {
  const char* name;
  ElementSpan span;
};

// The element from (x1, x2) in the direction a (radians), of length len.
ElementSpan Span(double x1, double x2, double a, double len) {
  return {x1, x2, x1 + len * std::cos(a), x2 + len * std::sin(a), std::sin(a), -std::cos(a), len};
}

std::vector<Element> Elements() {
  return {{"along x1", Span(0.5, 0.5, 0.0, 1.0)}, {"turned", Span(0.2, -0.1, 0.4, 0.05)}};
}

void SourceAt(const ElementSpan& e, const Place& p, double& y1, double& y2) {
  const double t1 = -e.n2, t2 = e.n1;
  y1 = e.x1 + e.length * (p.along * t1 - p.off * e.n1);
  y2 = e.x2 + e.length * (p.along * t2 - p.off * e.n2);
}

std::vector<Place> Places(double d) {
  return {{"above the middle", 0.5, d},
          {"above a third", 0.3, d},
          {"above the start", 0.0, d},
          {"beside the start", -d, d},
          {"above the end", 1.0, d},
          {"on the line beyond the end", 1.0 + d, 0.0}};
}

const double kRatios[] = {0.29, 1e-2, 1e-4, 1e-6, 1e-9};

class NearIntegration : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BuildGaussRules(); }
};

TEST_F(NearIntegration, ElementsCloserThanTheFractionAreNear) {
  const ElementSpan e = Span(0.0, 0.0, 0.0, 2.0);
  struct Case {
    double y1, y2;
    bool near;
  };
  const Case cases[] = {
      {1.0, 0.5, true},    // 0.25 of the length above the middle
      {1.0, 0.7, false},   // 0.35
      {-0.5, 0.0, true},   // on the line, 0.25 before the start
      {2.7, 0.0, false},   // on the line, 0.35 beyond the end
      {-0.3, 0.3, true},   // 0.21 from the start, diagonally
      {0.0, 0.0, true},    // the start node itself
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsNear(e, c.y1, c.y2), c.near) << c.y1 << ", " << c.y2;
  }
  EXPECT_NEAR(DistanceToElement(e, 1.0, 0.5), 0.5, 1e-15);
  EXPECT_NEAR(DistanceToElement(e, -0.3, 0.4), 0.5, 1e-15);
  EXPECT_NEAR(DistanceToElement(e, 2.4, -0.3), 0.5, 1e-15);
}

// Calls check(e, y1, y2, pts) for every element, ratio of distance to length and place
// of the source (y1, y2), with the graded rule's points pts.
void ForEachNearSource(
    const std::function<void(const ElementSpan&, double, double, const std::vector<NearPoint>&)>& check) {
  for (const Element& el : Elements()) {
    for (double d : kRatios) {
      for (const Place& p : Places(d)) {
        SCOPED_TRACE(std::string(el.name) + ", " + p.name + ", ratio " + std::to_string(d));
        const ElementSpan& e = el.span;
        double y1, y2;
        SourceAt(e, p, y1, y2);
        std::vector<NearPoint> pts;
        NearRule(e, y1, y2, pts);
        check(e, y1, y2, pts);
      }
    }
  }
}

TEST_F(NearIntegration, MatchesAVeryFineCompositeRule) {
  for (const auto& mat : {testing::Compressible(0.3, 1.0), testing::Incompressible(1.0)}) {
    SCOPED_TRACE("nu " + std::to_string(mat.nu));
    testing::LoadMaterial(mat, false);
    ForEachNearSource([](const ElementSpan& e, double y1, double y2, const std::vector<NearPoint>& pts) {
      const Sums want = ByReference(e, y1, y2);
      EXPECT_LT(WorstDifference(ByRule(pts, e), want), 1e-12 * Largest(want));
      // Cheap enough for graded meshes: at most about 40 pieces of 18 points.
      EXPECT_LE(pts.size(), 40u * kGaussBemPoints);
    });
  }
}

// Closed forms. The trace of the traction kernels, t_1 of force 1 plus t_2 of force 2,
// is -(1/pi) (dr/dn)/r for every isotropic body, whose integral over the element is
// -(1/pi) times the angle the element subtends at the source (counter-clockwise from its
// start to its end). The trace of the compressible displacement kernels is
// D1 (1 - 2 D2 ln r); with x the offset from the foot and h the distance off the line,
// the integrals of ln r and x ln r are x ln r - x + h atan(x/h) and r^2 ln r / 2 - x^2 / 4.
TEST_F(NearIntegration, MatchesTheClosedFormsOfTheTraces) {
  testing::LoadMaterial(testing::Compressible(0.25, 1.7), false);
  const double D1 = currentMaterial.dispCoef, D2 = currentMaterial.dispCoef2;
  ForEachNearSource([&](const ElementSpan& e, double y1, double y2, const std::vector<NearPoint>& pts) {
    const Sums got = ByRule(pts, e);
    // Subtended angle, in the right-handed frame (t, -n) of the element, where the
    // element's ends lie at lo and hi from the foot and the source at h from it.
    const double L = e.length;
    const Foot ft = FootOf(e, y1, y2);
    const double h = -ft.h;  // along -n
    const double ax = ft.lo, ay = -h, bx = ft.hi, by = -h;  // from the source
    const double angle = std::atan2(ax * by - ay * bx, ax * bx + ay * by);
    const double trace = e.length * (got.t[0][0][0] + got.t[1][0][0] + got.t[0][1][1] + got.t[1][1][1]);
    EXPECT_NEAR(trace, -angle / kPi, 1e-13);
    // Logarithmic integrals, in the same frame.
    auto lnr = [&](double x) { return 0.5 * std::log(x * x + h * h); };
    auto intLn = [&](double x) {
      return x * lnr(x) - x + (h == 0.0 ? 0.0 : h * std::atan(x / h));
    };
    auto intXLn = [&](double x) { return 0.5 * (x * x + h * h) * lnr(x) - 0.25 * x * x; };
    const double ln0 = (intLn(ft.hi) - intLn(ft.lo)) / L;    // integral of ln r ds
    const double lnx = (intXLn(ft.hi) - intXLn(ft.lo)) / L;  // integral of x ln r ds
    // s = s0 + x / L and 1 - s = c0 - x / L, with s0, c0 their values at the foot.
    double s0, c0;
    ft.Shapes(0.0, L, s0, c0);
    const double lnS = s0 * ln0 + lnx / L;  // integral of s ln r ds
    const double lnC = c0 * ln0 - lnx / L;  // integral of (1 - s) ln r ds
    const double wantEnd = D1 * (0.5 - 2.0 * D2 * lnS);
    const double wantStart = D1 * (0.5 - 2.0 * D2 * lnC);
    const double scale = D1 * (1.0 + 2.0 * D2 * std::fabs(std::log(L)));
    EXPECT_NEAR(got.u[1][0] + got.u[1][2], wantEnd, 1e-13 * scale);
    EXPECT_NEAR(got.u[0][0] + got.u[0][2], wantStart, 1e-13 * scale);
  });
}

// A strongly graded corner: a node 1e-7 (and 1e-9) up the side of a body from the corner,
// the element of the other side starting at the corner 0.05 long; the single 18-point
// rule misses the traction integrals by far more than the graded rule's 1e-12.
TEST_F(NearIntegration, GradedCornerIsIntegratedToRounding) {
  testing::LoadMaterial(testing::Compressible(0.3, 1.0), false);
  const ElementSpan e = Span(0.0, 0.0, 0.0, 0.05);
  for (double gap : {1e-7, 1e-9}) {
    SCOPED_TRACE(gap);
    std::vector<NearPoint> pts;
    NearRule(e, 0.0, gap, pts);
    const Sums want = ByReference(e, 0.0, gap);
    EXPECT_LT(WorstDifference(ByRule(pts, e), want), 1e-12 * Largest(want));
    std::vector<NearPoint> single;
    for (int k = 0; k < kGaussBemPoints; ++k) {
      const double s = 0.5 * (GaussBemAbscissae[k] + 1.0);
      single.push_back({s, 1.0 - s, GaussBemWeights[k], s * e.length, -gap});
    }
    EXPECT_GT(WorstDifference(ByRule(single, e), want), 1e-3 * Largest(want));
  }
}

// At an end node: the shape function that vanishes there against U(r, theta) = c ln r +
// f(theta) along the element (theta fixed) integrates to f/2 + c (2 ln L - 1)/4.
TEST_F(NearIntegration, EndRuleGivesTheClosedFormAtAnEndNode) {
  for (const auto& mat : {testing::Compressible(0.3, 1.0), testing::Incompressible(2.0)}) {
    testing::LoadMaterial(mat, false);
    for (const Element& el : Elements()) {
      const ElementSpan& e = el.span;
      const double theta = PolarAngle(e.n1, -e.n2);  // from the start node along the element
      const double c11 = DispKernel(1, 1, std::exp(1.0), theta) - DispKernel(1, 1, 1.0, theta);
      const double want = 0.5 * DispKernel(1, 1, 1.0, theta) + c11 * (2.0 * std::log(e.length) - 1.0) / 4.0;
      std::vector<NearPoint> pts;
      EndRule(e, e.x1, e.x2, pts);  // the source is the start node
      const Sums got = ByRule(pts, e);
      EXPECT_NEAR(got.u[1][0], want, 1e-13 * std::max(1.0, std::fabs(want))) << el.name;
    }
  }
}

// Hand values: the scale of a node is the smaller of its two element lengths and its
// distances to the other elements; an element has a near node when a node that is not
// one of its ends lies within 0.3 of its length.
TEST(Nearness, ScalesOfNodesAndNearNodesOfElements) {
  struct Case {
    const char* name;
    std::vector<std::array<double, 2>> nodes;  // counter-clockwise
    std::vector<double> scale;
    std::vector<char> nearNode;
  };
  const Case cases[] = {
      {"rectangle with a short element", {{0, 0}, {0.1, 0}, {1, 0}, {1, 0.2}, {0, 0.2}},
       {0.1, 0.1, 0.2, 0.2, 0.2}, {0, 1, 0, 1, 0}},
      // The node in the middle of the top sees the bottom 1e-3 away.
      {"thin strip", {{0, 0}, {1, 0}, {1, 1e-3}, {0.5, 1e-3}, {0, 1e-3}},
       {1e-3, 1e-3, 1e-3, 1e-3, 1e-3}, {1, 0, 1, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ElementSpan> e;
    const std::size_t n = c.nodes.size();
    for (std::size_t k = 0; k < n; ++k) {
      const auto& a = c.nodes[k];
      const auto& b = c.nodes[(k + 1) % n];
      const double len = std::hypot(b[0] - a[0], b[1] - a[1]);
      e.push_back({a[0], a[1], b[0], b[1], (b[1] - a[1]) / len, -(b[0] - a[0]) / len, len});
    }
    Nearness near;
    MapNearness(e, near);
    ASSERT_EQ(near.scale.size(), n);
    ASSERT_EQ(near.nearNode.size(), n);
    for (std::size_t k = 0; k < n; ++k) {
      EXPECT_NEAR(near.scale[k], c.scale[k], 1e-15) << k;
      EXPECT_EQ(near.nearNode[k], c.nearNode[k]) << k;
      // The marks agree with IsNear over every node that is not an end of the element.
      bool any = false;
      for (std::size_t j = 0; j < n; ++j) {
        if (j != k && j != (k + 1) % n) any = any || IsNear(e[k], c.nodes[j][0], c.nodes[j][1]);
      }
      EXPECT_EQ(any, near.nearNode[k] != 0) << k;
    }
  }
}

}  // namespace
}  // namespace bemhom
