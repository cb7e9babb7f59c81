// Element integration checked by elasticity rather than by its own formulas: for a body
// with a linear displacement field and the matching constant tractions, every boundary
// integral equation row H u - G t vanishes to the accuracy of the quadrature; rigid
// translations make the H coefficients of a row sum to zero per direction; the free
// term of a smooth boundary point is one half of the identity. The integration that
// shares kernel evaluations between the two nodes of a segment is compared with the
// node-by-node integration.
#include "integration/element_integration.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "common/console.hpp"
#include "common/gauss_legendre.hpp"
#include "common/threads.hpp"
#include "integration/unknown_numbering.hpp"
#include "material/current_material.hpp"
#include "model/body_material.hpp"
#include "model/element_geometry.hpp"
#include "model/model_store.hpp"
#include "support/linear_field.hpp"
#include "support/model_builder.hpp"

namespace bemhom {
namespace {

using testing::BodySpec;
using testing::LinearField;
using testing::Point;

std::vector<Point> Subdivide(const std::vector<Point>& corners, int parts) {
  std::vector<Point> p;
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const Point& a = corners[i];
    const Point& b = corners[(i + 1) % corners.size()];
    for (int k = 0; k < parts; ++k) {
      const double t = static_cast<double>(k) / parts;
      p.push_back({a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])});
    }
  }
  return p;
}

std::vector<Point> Square() { return testing::Rectangle(0, 0, 1, 1, 4, 4); }
std::vector<Point> ConvexPolygon() {
  return Subdivide({{0, 0}, {1.3, 0.1}, {1.9, 0.8}, {1.6, 1.7}, {0.6, 1.9}, {-0.3, 1.1}}, 3);
}
// Elements close to nodes against their length (the graded rules): the unit square with
// its left side graded towards the lower-left corner down to an element of 1e-9 (ratio
// 10 between neighbours) and four elements on each other side, or with its left side in
// two elements of 1e-7 and 1 - 1e-7; a strip 1e-6 thick with four elements along it; a
// cell 100 long and 1 high with four elements on each side.
std::vector<Point> GradedCorner() {
  std::vector<Point> p = Subdivide({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 4);
  p.resize(12);  // up to (0.25, 1); then the left side downwards
  p.push_back({0, 1});
  for (int k = -1; k >= -9; --k) p.push_back({0, std::pow(10.0, k)});
  return p;
}
// The left side of the unit square as one element but for a node 1e-7 above the corner:
// neighbouring elements that differ in length by factors up to 1e7.
std::vector<Point> AbruptCorner() {
  std::vector<Point> p = Subdivide({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 4);
  p.resize(13);  // up to (0, 1); then the left side downwards
  p.push_back({0, 1e-7});
  return p;
}
std::vector<Point> ThinStrip() { return testing::Rectangle(0, 0, 1, 1e-6, 4, 1); }
std::vector<Point> LongCell() { return testing::Rectangle(0, 0, 100, 1, 4, 4); }

void IntegrateBody(int b, bool shared) {
  ConsoleCaptureBegin();
  SetUpMaterial(b);
  ConsoleCaptureEnd();
  SetPerpendicularTractions();
  AllocateBodyMatrices(b);
  const int nn = store.NNOD(b);
  if (shared) {
    SegmentSharedIntegrator integrator(b, 1);
    for (int n = 1; n <= nn; ++n) integrator.Node(n);
  } else {
    for (int n = 1; n <= nn; ++n) {
      IntegrateNode(b, n, {ElemNormal1Of(n - 1, b), ElemNormal1Of(n, b)},
                    {ElemNormal2Of(n - 1, b), ElemNormal2Of(n, b)},
                    {ElemLengthOf(n - 1, b), ElemLengthOf(n, b)});
    }
  }
}

// Largest |residual| / |largest term| over the rows of H u - G t for body 1.
double WorstRowResidual() {
  const ModelStore& m = store;
  const int nn = m.NNOD(1);
  double worst = 0;
  for (int r = 1; r <= 2 * nn; ++r) {
    double res = 0, scale = 0;
    for (int n = 1; n <= nn; ++n) {
      for (int i = 1; i <= 2; ++i) {
        const double h = bodyH(r, 2 * n - 2 + i) * m.U(n, i, 1);
        const double gp = bodyG(r, 4 * n - 4 + i) * m.T(n - 1, i, 2, 1);
        const double gs = bodyG(r, 4 * n - 2 + i) * m.T(n, i, 1, 1);
        res += h - gp - gs;
        scale = std::max({scale, std::fabs(h), std::fabs(gp), std::fabs(gs)});
      }
    }
    worst = std::max(worst, std::fabs(res) / scale);
  }
  return worst;
}

struct Shape {
  const char* name;
  std::vector<Point> (*nodes)();
};
struct Material {
  const char* name;
  double young, poisson;
};

const Shape kShapes[] = {{"square", Square},
                         {"convex polygon", ConvexPolygon},
                         {"graded corner", GradedCorner},
                         {"abrupt corner", AbruptCorner},
                         {"thin strip", ThinStrip},
                         {"long cell", LongCell}};
const Material kMaterials[] = {{"compressible", 2.0, 0.3}, {"incompressible", 3.0, 0.5}};

class ElementIntegration : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BuildGaussRules(); }
};

TEST_F(ElementIntegration, LinearFieldsSatisfyEveryRow) {
  // u = u0 + A x; displacements unknown everywhere (all active), tractions given.
  struct Field {
    const char* name;
    LinearField f;
  };
  const Field fields[] = {
      {"translation", {{0.3, -0.7}, {{{0, 0}, {0, 0}}}, 0}},
      {"rotation", {{0, 0}, {{{0, -0.2}, {0.2, 0}}}, 0}},
      {"stretch", {{0, 0}, {{{0.1, 0}, {0, -0.1}}}, 0.05}},
      {"shear", {{0.1, 0}, {{{0, 0.2}, {0, 0}}}, -0.03}},
      {"stretch with volume change", {{0, 0}, {{{0.1, 0}, {0, 0.05}}}, 0}},
  };
  for (const Shape& shape : kShapes) {
    for (const Material& mat : kMaterials) {
      for (const Field& field : fields) {
        if (mat.poisson == 0.5 && field.f.A[0][0] + field.f.A[1][1] != 0) continue;
        for (bool shared : {false, true}) {
          SCOPED_TRACE(std::string(shape.name) + ", " + mat.name + ", " + field.name +
                       (shared ? ", shared" : ", node by node"));
          testing::BuildModel({BodySpec{shape.nodes(), mat.young, mat.poisson}});
          NumberUnknowns();
          testing::ImposeFields({field.f});
          IntegrateBody(1, shared);
          EXPECT_LT(WorstRowResidual(), 1e-5);
        }
      }
    }
  }
}

TEST_F(ElementIntegration, RigidTranslationRowsOfHSumToZero) {
  for (const Shape& shape : kShapes) {
    for (const Material& mat : kMaterials) {
      SCOPED_TRACE(std::string(shape.name) + ", " + mat.name);
      testing::BuildModel({BodySpec{shape.nodes(), mat.young, mat.poisson}});
      NumberUnknowns();  // all displacements unknown: every H column is computed
      IntegrateBody(1, true);
      const int nn = store.NNOD(1);
      double worst = 0;
      for (int r = 1; r <= 2 * nn; ++r) {
        double big = 0;
        for (int c = 1; c <= 2 * nn; ++c) big = std::max(big, std::fabs(bodyH(r, c)));
        for (int i = 1; i <= 2; ++i) {
          double sum = 0;
          for (int n = 1; n <= nn; ++n) sum += bodyH(r, 2 * n - 2 + i);
          worst = std::max(worst, std::fabs(sum) / big);
        }
      }
      EXPECT_LT(worst, 1e-5);
    }
  }
}

TEST_F(ElementIntegration, FreeTermOfASmoothBoundaryPointIsOneHalf) {
  for (const Material& mat : kMaterials) {
    SCOPED_TRACE(mat.name);
    testing::BuildModel({BodySpec{Square(), mat.young, mat.poisson}});
    NumberUnknowns();
    ConsoleCaptureBegin();
    SetUpMaterial(1);
    ConsoleCaptureEnd();
    FreeTerm(3, 1);  // (0.5, 0), on the straight bottom side
    EXPECT_NEAR(freeTerm.c11, 0.5, 1e-12);
    EXPECT_NEAR(freeTerm.c22, 0.5, 1e-12);
    EXPECT_NEAR(freeTerm.c12, 0.0, 1e-12);
    EXPECT_NEAR(freeTerm.c21, 0.0, 1e-12);
  }
}

TEST_F(ElementIntegration, TinyGivenDisplacementEntersOnlyTheFreeTerm) {
  // All displacements given, node 3 (mid bottom side, equal segments) with u1 = 1e-12:
  // inactive for the element integrals (below 1e-9) but active for the free term (not
  // exactly 0). Its u2, exactly 0, is inactive in both; the singular principal-value
  // terms of equal segments cancel.
  testing::BuildModel({BodySpec{Square(), 2.0, 0.3}});
  for (int n = 1; n <= 16; ++n) testing::SetKU(n, 1, 1, 1);
  NumberUnknowns();
  store.U(3, 1, 1) = 1e-12;
  IntegrateBody(1, true);
  for (int r = 1; r <= 32; ++r) {
    const double expected = r == 5 ? 0.5 : 0.0;
    EXPECT_NEAR(bodyH(r, 5), expected, 1e-12) << r;
    EXPECT_NEAR(bodyH(r, 6), 0.0, 1e-12) << r;
  }
  EXPECT_NE(bodyH(5, 5), 0.0);
  EXPECT_EQ(bodyH(1, 5), 0.0);
}

TEST_F(ElementIntegration, SharedEvaluationMatchesNodeByNodeIntegration) {
  // Given values of 0 (inactive), unknowns and a few given tractions; the square under
  // load cases, the polygon with one direction prescribed at two nodes in three.
  struct Case {
    const Shape* shape;
    const Material* mat;
    int cycle;  // 0: no load case
  };
  std::vector<Case> cases;
  for (const Material& mat : kMaterials) {
    cases.push_back({&kShapes[0], &mat, 1});
    cases.push_back({&kShapes[0], &mat, 3});
    cases.push_back({&kShapes[1], &mat, 0});
    cases.push_back({&kShapes[2], &mat, 0});
  }
  for (const Case& cs : cases) {
    SCOPED_TRACE(std::string(cs.shape->name) + ", " + cs.mat->name + ", cycle " +
                 std::to_string(cs.cycle));
    testing::BuildModel({BodySpec{cs.shape->nodes(), cs.mat->young, cs.mat->poisson}});
    ModelStore& m = store;
    const int nn = m.NNOD(1);
    if (cs.cycle != 0) {
      testing::ApplyLoadCase(cs.cycle);
    } else {
      for (int n = 1; n <= nn; n += 3) testing::SetKU(n, 1, 0, 1);
      for (int n = 2; n <= nn; n += 3) testing::SetKU(n, 1, 1, 0);
      m.U(4, 2, 1) = 0.3;
    }
    m.T(6, 1, 1, 1) = 0.4;
    m.T(6, 2, 2, 1) = -0.3;
    m.T(11, 1, 1, 1) = 0.2;
    testing::CloseCyclicRows();
    NumberUnknowns();
    IntegrateBody(1, false);
    const OffsetArray<double, 2> h = bodyH, g = bodyG;
    IntegrateBody(1, true);
    double scale = 0, diff = 0;
    for (int r = 1; r <= 2 * nn; ++r) {
      for (int c = 1; c <= 2 * nn; ++c) {
        scale = std::max(scale, std::fabs(h(r, c)));
        diff = std::max(diff, std::fabs(h(r, c) - bodyH(r, c)));
      }
      for (int c = 1; c <= 4 * nn + 2; ++c) {
        scale = std::max(scale, std::fabs(g(r, c)));
        diff = std::max(diff, std::fabs(g(r, c) - bodyG(r, c)));
      }
      // The last two columns repeat columns 1 and 2.
      EXPECT_EQ(bodyG(r, 4 * nn + 1), bodyG(r, 1));
      EXPECT_EQ(bodyG(r, 4 * nn + 2), bodyG(r, 2));
    }
    EXPECT_LT(diff, 1e-13 * scale);
    // Inactive values (given as 0) leave their columns exactly 0 outside the node's
    // own rows.
    int inactive = 0, nonZero = 0;
    for (int n = 1; n <= nn; ++n) {
      const NodeActivity a = ActivityOf(n, 1);
      for (int i = 0; i < 2; ++i) {
        const int cols[3] = {a.disp[i] ? 0 : 2 * n - 1 + i, a.prec[i] ? 0 : 4 * n - 3 + i,
                             a.suc[i] ? 0 : 4 * n - 1 + i};
        for (int k = 0; k < 3; ++k) {
          if (cols[k] == 0) continue;
          ++inactive;
          for (int r = 1; r <= 2 * nn; ++r) {
            if (r == 2 * n - 1 || r == 2 * n) continue;
            nonZero += (k == 0 ? bodyH(r, cols[k]) : bodyG(r, cols[k])) != 0.0;
          }
        }
      }
    }
    EXPECT_GT(inactive, 10);
    EXPECT_EQ(nonZero, 0);
  }
}

TEST_F(ElementIntegration, ColumnsDoNotDependOnTheThreadCount) {
  // Bodies large enough for the segment sums to be shared between threads, in batches
  // that do not divide the segment count; graded segments near a corner among them, and
  // given values that leave columns inactive. The columns must be the same bits.
  std::vector<Point> graded = testing::Rectangle(0, 0, 1, 0.5, 40, 13);
  // The last node of the rectangle is (0, 0.5 / 13): the left side goes on down to 6e-7.
  for (int k = 1; k <= 12; ++k) graded.push_back({0, 0.5 / 13 * std::pow(0.4, k)});
  struct Case {
    const char* name;
    std::vector<Point> nodes;
    int cycle;
  };
  const Case cases[] = {{"rectangle 70 x 31, load case 1", testing::Rectangle(0, 0, 2, 1, 70, 31), 1},
                        {"graded corner, load case 3", graded, 3}};
  for (const Case& cs : cases) {
    for (const Material& mat : kMaterials) {
      SCOPED_TRACE(std::string(cs.name) + ", " + mat.name);
      testing::BuildModel({BodySpec{cs.nodes, mat.young, mat.poisson}});
      testing::ApplyLoadCase(cs.cycle);
      store.T(6, 1, 1, 1) = 0.4;
      testing::CloseCyclicRows();
      NumberUnknowns();
      const int nn = store.NNOD(1);
      ASSERT_GE(nn, 100);
      SetThreadCount(1);
      IntegrateBody(1, true);
      const OffsetArray<double, 2> h = bodyH, g = bodyG;
      for (int threads : {2, 3}) {
        SetThreadCount(threads);
        IntegrateBody(1, true);
        const std::size_t hBytes = sizeof(double) * 4 * nn * nn;
        const std::size_t gBytes = sizeof(double) * 2 * nn * (4 * nn + 2);
        EXPECT_EQ(std::memcmp(&h(1, 1), &bodyH(1, 1), hBytes), 0) << threads << " threads";
        EXPECT_EQ(std::memcmp(&g(1, 1), &bodyG(1, 1), gBytes), 0) << threads << " threads";
      }
      SetThreadCount(0);
    }
  }
}

}  // namespace
}  // namespace bemhom
