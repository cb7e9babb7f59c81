// Tests of the internal point fields against exact elastic states: a rigid translation,
// the uniform tension of a square, and linear displacement fields with their exact
// tractions on an irregular polygon (compressible and incompressible); and the point
// counts, console lines and stores of ComputeInternalFields.
#include "fields/internal_fields.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "common/fatal.hpp"
#include "common/gauss_legendre.hpp"
#include "material/current_material.hpp"
#include "model/body_material.hpp"
#include "model/model_store.hpp"
#include "support/update_fixtures.hpp"

namespace bemhom {
namespace {

using fixtures::Body;

// A polygon given by its corners, each side divided into `div` elements.
Body Subdivided(const std::vector<std::array<double, 2>>& corners, int div, double young, double poisson) {
  Body b;
  b.young = young;
  b.poisson = poisson;
  for (std::size_t k = 0; k < corners.size(); ++k) {
    const auto& p = corners[k];
    const auto& q = corners[(k + 1) % corners.size()];
    for (int i = 0; i < div; ++i) {
      const double s = static_cast<double>(i) / div;
      b.nodes.push_back({p[0] + s * (q[0] - p[0]), p[1] + s * (q[1] - p[1])});
    }
  }
  return b;
}

const std::vector<std::array<double, 2>> kPentagon = {{0, 0}, {3, -0.5}, {4, 2}, {1.5, 3.2}, {-0.7, 1.4}};
// Points well inside the pentagon.
const std::vector<std::array<double, 2>> kInside = {{1.5, 1.2}, {2.4, 0.6}, {0.6, 1.3}, {2.6, 1.9}};

// Boundary values of the state u = A x + c with a uniform stress sigma: nodal
// displacements and the tractions t_j = n_i sigma_ij at both ends of every element (the
// first stress index goes with the normal, as in the traction kernel).
void LoadLinearState(int b, const double A[2][2], const double c[2], const double sigma[2][2]) {
  ModelStore& m = store;
  const int n = m.NNOD(b);
  for (int i = 0; i <= n + 1; ++i)
    for (int r = 0; r < 2; ++r)
      m.U(i, r + 1, b) = A[r][0] * m.X(i, 1, b) + A[r][1] * m.X(i, 2, b) + c[r];
  for (int k = 1; k <= n; ++k) {
    const auto nrm = fixtures::OutwardNormal(k, b);
    for (int r = 0; r < 2; ++r) {
      const double t = nrm[0] * sigma[0][r] + nrm[1] * sigma[1][r];  // t_j = n_i sigma_ij
      m.T(k, r + 1, 1, b) = t;
      m.T(k, r + 1, 2, b) = t;
    }
  }
  for (int r = 1; r <= 2; ++r)
    for (int e = 1; e <= 2; ++e) {
      m.T(0, r, e, b) = m.T(n, r, e, b);
      m.T(n + 1, r, e, b) = m.T(1, r, e, b);
    }
}

struct Fields {
  double u[2];
  double press;
  double grad[4];    // u1,1 u2,1 u1,2 u2,2
  double stress[4];  // S11 S21 S12 S22
};

Fields At(int b, double x1, double x2) {
  SetUpMaterialInternal(b);
  Fields f{};
  const double x[2] = {x1, x2};
  InternalPointFields(b, x, f.u, f.press, f.grad, f.stress);
  return f;
}

TEST(InternalFields, RigidTranslation) {
  for (const double nu : {0.3, 0.5}) {
    fixtures::BuildBodies({Subdivided(kPentagon, 3, 2.0, nu)});
    fixtures::FillGaussBemRule();
    const double A[2][2] = {{0, 0}, {0, 0}};
    const double c[2] = {0.37, -1.25};
    const double sigma[2][2] = {{0, 0}, {0, 0}};
    LoadLinearState(1, A, c, sigma);
    for (const auto& p : kInside) {
      const Fields f = At(1, p[0], p[1]);
      EXPECT_NEAR(f.u[0], c[0], 1e-9) << "nu " << nu;
      EXPECT_NEAR(f.u[1], c[1], 1e-9) << "nu " << nu;
      for (double g : f.grad) EXPECT_NEAR(g, 0.0, 1e-9) << "nu " << nu;
      for (double s : f.stress) EXPECT_NEAR(s, 0.0, 1e-9) << "nu " << nu;
      EXPECT_NEAR(f.press, 0.0, 1e-9) << "nu " << nu;
    }
  }
}

// The square (-1, -1) .. (1, 1) of four elements, G = 1, nu = 0.3 (lambda = 1.5), under
// a unit tension along x1: u1 = 0.35 x1, u2 = -0.15 x2 (plane strain: S11 = 2 G 0.35 +
// lambda 0.2 = 1, S22 = lambda 0.2 - 2 G 0.15 = 0).
TEST(InternalFields, UniformTensionOfASquare) {
  fixtures::BuildBodies({{{{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}, 2.6, 0.3}});
  fixtures::FillGaussBemRule();
  ModelStore& m = store;
  ASSERT_NEAR(m.shear(1), 1.0, 1e-15);
  ASSERT_NEAR(m.lame(1), 1.5, 1e-14);
  for (int i = 0; i <= 5; ++i) {
    m.U(i, 1, 1) = 0.35 * m.X(i, 1, 1);
    m.U(i, 2, 1) = -0.15 * m.X(i, 2, 1);
  }
  // Segment 2 is the right side, segment 4 the left side.
  for (int e = 1; e <= 2; ++e) {
    m.T(2, 1, e, 1) = 1.0;
    m.T(4, 1, e, 1) = -1.0;
    m.T(0, 1, e, 1) = -1.0;
  }
  const Fields f = At(1, 0.3, -0.4);
  EXPECT_NEAR(f.u[0], 0.35 * 0.3, 1e-6);
  EXPECT_NEAR(f.u[1], 0.15 * 0.4, 1e-6);
  EXPECT_NEAR(f.grad[0], 0.35, 1e-6);
  EXPECT_NEAR(f.grad[1], 0.0, 1e-6);
  EXPECT_NEAR(f.grad[2], 0.0, 1e-6);
  EXPECT_NEAR(f.grad[3], -0.15, 1e-6);
  EXPECT_NEAR(f.stress[0], 1.0, 1e-6);
  EXPECT_NEAR(f.stress[1], 0.0, 1e-6);
  EXPECT_NEAR(f.stress[2], 0.0, 1e-6);
  EXPECT_NEAR(f.stress[3], 0.0, 1e-6);
  EXPECT_EQ(f.press, 0.0);
}

// u = A x with the uniform stress of the material: every field is exact at every
// internal point (a non-symmetric A checks the pairing of the gradient slots).
TEST(InternalFields, LinearFieldOnAnIrregularPolygon) {
  struct Case {
    double poisson;
    double A[2][2];
    double p0;  // hydrostatic part of an incompressible state
  };
  const Case cases[] = {
      {0.25, {{0.2, -0.3}, {0.5, -0.1}}, 0.0},
      {0.5, {{0.2, -0.3}, {0.5, -0.2}}, 0.7},  // trace 0
  };
  for (const Case& cs : cases) {
    const double E = 3.0;
    fixtures::BuildBodies({Subdivided(kPentagon, 4, E, cs.poisson)});
    fixtures::FillGaussBemRule();
    const double G = E / (2 * (1 + cs.poisson));
    const double lambda = cs.poisson == 0.5 ? 0.0 : 2 * cs.poisson * G / (1 - 2 * cs.poisson);
    const double (&A)[2][2] = cs.A;
    const double tr = A[0][0] + A[1][1];
    double sigma[2][2];
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j)
        sigma[i][j] = G * (A[i][j] + A[j][i]) + (i == j ? lambda * tr + cs.p0 : 0.0);
    const double c[2] = {0.0, 0.0};
    LoadLinearState(1, A, c, sigma);
    for (const auto& p : kInside) {
      const Fields f = At(1, p[0], p[1]);
      const std::string where = "nu " + std::to_string(cs.poisson) + " at (" + std::to_string(p[0]) + ", " +
                                std::to_string(p[1]) + ")";
      EXPECT_NEAR(f.u[0], A[0][0] * p[0] + A[0][1] * p[1], 1e-8) << where;
      EXPECT_NEAR(f.u[1], A[1][0] * p[0] + A[1][1] * p[1], 1e-8) << where;
      EXPECT_NEAR(f.grad[0], A[0][0], 1e-8) << where;
      EXPECT_NEAR(f.grad[1], A[1][0], 1e-8) << where;
      EXPECT_NEAR(f.grad[2], A[0][1], 1e-8) << where;
      EXPECT_NEAR(f.grad[3], A[1][1], 1e-8) << where;
      EXPECT_NEAR(f.stress[0], sigma[0][0], 1e-8) << where;
      EXPECT_NEAR(f.stress[1], sigma[1][0], 1e-8) << where;
      EXPECT_NEAR(f.stress[2], sigma[0][1], 1e-8) << where;
      EXPECT_NEAR(f.stress[3], sigma[1][1], 1e-8) << where;
      EXPECT_NEAR(f.press, cs.p0, 1e-8) << where;
    }
  }
}

// The same exact state at points close to the boundary against the element length (the
// graded rule): above the middle of an element, above a node and beside the corner
// (0, 0), from a fifth of the element length down to 1e-9 of it. The gradient integrals
// cancel terms about length/distance times larger than their sum, which the tolerance
// of the gradient and the stress follows.
TEST(InternalFields, LinearFieldCloseToTheBoundary) {
  const double E = 3.0, nu = 0.25;
  fixtures::BuildBodies({Subdivided(kPentagon, 4, E, nu)});
  fixtures::FillGaussBemRule();
  const double G = E / (2 * (1 + nu)), lambda = 2 * nu * G / (1 - 2 * nu);
  const double A[2][2] = {{0.2, -0.3}, {0.5, -0.1}};
  const double tr = A[0][0] + A[1][1];
  double sigma[2][2];
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) sigma[i][j] = G * (A[i][j] + A[j][i]) + (i == j ? lambda * tr : 0.0);
  const double c[2] = {0.0, 0.0};
  LoadLinearState(1, A, c, sigma);
  // The first side, (0, 0) to (3, -0.5), in four elements; the body lies to its left.
  const double len = std::hypot(3.0, 0.5), t[2] = {3.0 / len, -0.5 / len}, in[2] = {-t[1], t[0]};
  const double L = len / 4;  // element length
  struct Place {
    const char* name;
    double along, off;  // in element lengths, from (0, 0)
  };
  for (double d : {0.2, 1e-3, 1e-6, 1e-9}) {
    const Place places[] = {{"above an element's middle", 1.5, d}, {"above a node", 2.0, d},
                            {"beside the corner", d, d}};
    for (const Place& p : places) {
      const double x1 = L * (p.along * t[0] + p.off * in[0]);
      const double x2 = L * (p.along * t[1] + p.off * in[1]);
      const Fields f = At(1, x1, x2);
      const std::string where = std::string(p.name) + ", distance " + std::to_string(d) + " L";
      const double tolU = 1e-8, tolG = 1e-8 + 1e-14 / d;
      EXPECT_NEAR(f.u[0], A[0][0] * x1 + A[0][1] * x2, tolU) << where;
      EXPECT_NEAR(f.u[1], A[1][0] * x1 + A[1][1] * x2, tolU) << where;
      EXPECT_NEAR(f.grad[0], A[0][0], tolG) << where;
      EXPECT_NEAR(f.grad[1], A[1][0], tolG) << where;
      EXPECT_NEAR(f.grad[2], A[0][1], tolG) << where;
      EXPECT_NEAR(f.grad[3], A[1][1], tolG) << where;
      EXPECT_NEAR(f.stress[0], sigma[0][0], tolG * E) << where;
      EXPECT_NEAR(f.stress[2], sigma[0][1], tolG * E) << where;
      EXPECT_NEAR(f.stress[3], sigma[1][1], tolG * E) << where;
    }
  }
}

// A prestressed incompressible body (regime form of the kernels, stresses not
// symmetric): u = A x with trace 0 and the nominal stress sigma_ij = Cijkl u_l,k + p0
// delta_ij of the incremental tensor. The traction-gradient kernel pairs the normal with
// the first stress index, n(1) sigma(1,j),m + n(2) sigma(2,j),m, as the traction kernel
// does; the other pairing misses the gradient by about 1e-2 here. The tolerance covers
// the 12-point angular quadratures inside the regime kernels.
TEST(InternalFields, LinearFieldInARegimeMaterial) {
  struct Case {
    double k, xi;
  };
  for (const Case& cs : {Case{0.1, 1.2}, Case{0.2, 0.8}}) {  // regimes EI and EC
    fixtures::BuildBodies({Subdivided(kPentagon, 8, 3.0, 0.5)});
    BuildGaussRules();
    fixtures::FillGaussBemRule();
    ModelStore& m = store;
    m.stressRatio(1) = cs.k;
    m.mu(1) = 1.0;
    m.muStar(1) = cs.xi;
    SetUpMaterialInternal(1);
    const auto& C = currentMaterial.incTensor;
    const double A[2][2] = {{0.2, -0.3}, {0.5, -0.2}};
    const double p0 = 0.7;
    double sigma[2][2];
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) {
        sigma[i][j] = i == j ? p0 : 0.0;
        for (int k = 0; k < 2; ++k)
          for (int l = 0; l < 2; ++l) sigma[i][j] += C[i][j][k][l] * A[l][k];
      }
    ASSERT_GT(std::fabs(sigma[0][1] - sigma[1][0]), 0.01);  // not symmetric
    const double c[2] = {0.0, 0.0};
    LoadLinearState(1, A, c, sigma);
    for (const auto& p : kInside) {
      const Fields f = At(1, p[0], p[1]);
      const std::string where = "k " + std::to_string(cs.k) + " xi " + std::to_string(cs.xi) + " at (" +
                                std::to_string(p[0]) + ", " + std::to_string(p[1]) + ")";
      EXPECT_NEAR(f.u[0], A[0][0] * p[0] + A[0][1] * p[1], 1e-4) << where;
      EXPECT_NEAR(f.u[1], A[1][0] * p[0] + A[1][1] * p[1], 1e-4) << where;
      EXPECT_NEAR(f.grad[0], A[0][0], 1e-4) << where;
      EXPECT_NEAR(f.grad[1], A[1][0], 1e-4) << where;
      EXPECT_NEAR(f.grad[2], A[0][1], 1e-4) << where;
      EXPECT_NEAR(f.grad[3], A[1][1], 1e-4) << where;
      EXPECT_NEAR(f.press, p0, 1e-4) << where;
      EXPECT_NEAR(f.stress[0], sigma[0][0], 1e-4) << where;
      EXPECT_NEAR(f.stress[1], sigma[1][0], 1e-4) << where;
      EXPECT_NEAR(f.stress[2], sigma[0][1], 1e-4) << where;
      EXPECT_NEAR(f.stress[3], sigma[1][1], 1e-4) << where;
    }
  }
}

int CountLines(const std::string& text, const std::string& start) {
  int n = 0;
  std::size_t p = 0;
  while (p < text.size()) {
    const std::size_t e = text.find('\n', p);
    const std::string line = text.substr(p, e == std::string::npos ? std::string::npos : e - p);
    if (line.rfind(start, 0) == 0) ++n;
    if (e == std::string::npos) break;
    p = e + 1;
  }
  return n;
}

// Two unit squares in the same place, linear state u = A x, one point inside each.
void TwoBodiesWithLinearState(int capacity) {
  Body sq = Subdivided({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 2, 2.0, 0.3);
  fixtures::BuildBodies({sq, sq});
  fixtures::FillGaussBemRule();
  fixtures::AllocateInternalArrays(capacity);
  const double A[2][2] = {{0.1, 0.4}, {-0.2, 0.3}};
  const double G = store.shear(1), lambda = store.lame(1);
  double sigma[2][2];
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) sigma[i][j] = G * (A[i][j] + A[j][i]) + (i == j ? lambda * 0.4 : 0.0);
  const double c[2] = {0, 0};
  LoadLinearState(1, A, c, sigma);
  LoadLinearState(2, A, c, sigma);
  store.internalCount.fill(0);
}

TEST(ComputeInternalFields, CountsConsoleLinesAndStores) {
  TwoBodiesWithLinearState(4);
  ModelStore& m = store;
  // One point in each body, as the generator counts them.
  m.internalMode(1) = 2;
  m.internalMode(2) = 2;
  m.internalCount(1) = 1;
  m.internalCount(2) = 1;
  m.XINT(1, 1, 1) = 0.5;
  m.XINT(1, 2, 1) = 0.5;
  m.XINT(1, 1, 2) = 0.25;
  m.XINT(1, 2, 2) = 0.6;
  ConsoleCaptureBegin();
  float elapsed = -1.0f;
  ComputeInternalFields(2, elapsed);
  const std::string out = ConsoleCaptureEnd();
  EXPECT_EQ(CountLines(out, " N. Cycle = 2"), 2);
  EXPECT_EQ(CountLines(out, " N. System = 1"), 1);
  EXPECT_EQ(CountLines(out, " N. System = 2"), 1);
  EXPECT_EQ(CountLines(out, " N. Node = 1"), 2);
  EXPECT_EQ(CountLines(out, " Elapsed Time:"), 2);
  EXPECT_EQ(CountLines(out, " "), 8);
  EXPECT_GE(elapsed, 0.0f);
  // Stored slots: GRADINT(j, i, k) = u_i,k, SINT(j, i, k) = S_ik.
  const double G = m.shear(2), lambda = m.lame(2);
  EXPECT_NEAR(m.UINT(1, 1, 2), 0.1 * 0.25 + 0.4 * 0.6, 1e-8);
  EXPECT_NEAR(m.UINT(1, 2, 2), -0.2 * 0.25 + 0.3 * 0.6, 1e-8);
  EXPECT_NEAR(m.GRADINT(1, 1, 2, 2), 0.4, 1e-8);
  EXPECT_NEAR(m.GRADINT(1, 2, 1, 2), -0.2, 1e-8);
  EXPECT_NEAR(m.GRADINT(1, 1, 1, 1), 0.1, 1e-8);
  EXPECT_NEAR(m.GRADINT(1, 2, 2, 1), 0.3, 1e-8);
  EXPECT_NEAR(m.SINT(1, 1, 1, 2), 2 * G * 0.1 + lambda * 0.4, 1e-8);
  EXPECT_NEAR(m.SINT(1, 1, 2, 2), G * 0.2, 1e-8);
  EXPECT_NEAR(m.SINT(1, 2, 1, 2), G * 0.2, 1e-8);
  EXPECT_NEAR(m.SINT(1, 2, 2, 2), 2 * G * 0.3 + lambda * 0.4, 1e-8);
  EXPECT_EQ(m.PINT(1, 2), 0.0);
  // Points 2.. were not reached.
  EXPECT_EQ(m.UINT(2, 1, 1), 0.0);
  // A body without points (mode 0 after a body of mode 2) gets no lines and no fields:
  // no count carries over from the body before.
  TwoBodiesWithLinearState(4);
  m.internalMode(1) = 2;
  m.internalCount(1) = 1;
  m.XINT(1, 1, 1) = 0.5;
  m.XINT(1, 2, 1) = 0.5;
  ConsoleCaptureBegin();
  ComputeInternalFields(2, elapsed);
  const std::string alone = ConsoleCaptureEnd();
  EXPECT_EQ(CountLines(alone, " N. System = 1"), 1);
  EXPECT_EQ(CountLines(alone, " N. System = 2"), 0);
  EXPECT_EQ(m.UINT(1, 1, 2), 0.0);
}

TEST(ComputeInternalFields, EveryBodyTakesItsOwnCount) {
  TwoBodiesWithLinearState(80);
  ModelStore& m = store;
  m.internalCount(1) = 80;
  m.internalCount(2) = 0;
  // Points of body 1 inside the square.
  for (int j = 1; j <= 80; ++j) {
    m.XINT(j, 1, 1) = 0.2 + 0.6 * (j % 9) / 8.0;
    m.XINT(j, 2, 1) = 0.2 + 0.6 * (j % 7) / 6.0;
    m.XINT(j, 1, 2) = 0.5;
    m.XINT(j, 2, 2) = 0.5;
  }
  ConsoleCaptureBegin();
  float elapsed = 0.0f;
  ComputeInternalFields(2, elapsed);
  const std::string out = ConsoleCaptureEnd();
  EXPECT_EQ(CountLines(out, " N. Node = "), 80);
  EXPECT_EQ(CountLines(out, " N. System = 2"), 0);
  EXPECT_NEAR(m.UINT(80, 1, 1), 0.1 * m.XINT(80, 1, 1) + 0.4 * m.XINT(80, 2, 1), 1e-8);
  for (int j = 1; j <= 80; ++j) EXPECT_EQ(m.UINT(j, 1, 2), 0.0);
}

TEST(ComputeInternalFields, CountBeyondTheInternalArraysStops) {
  TwoBodiesWithLinearState(3);
  store.internalMode(1) = 1;
  store.internalCount(1) = 5;
  float elapsed = 0.0f;
  ConsoleCaptureBegin();
  try {
    ComputeInternalFields(2, elapsed);
    ADD_FAILURE() << "no stop";
  } catch (const FatalError& e) {
    const std::string msg = e.what();
    EXPECT_NE(msg.find("body 1"), std::string::npos) << msg;
    EXPECT_NE(msg.find("5"), std::string::npos) << msg;
  }
  ConsoleCaptureEnd();
  // Mode 1 with divisions 4 x 4: four points, which fit an array of four.
  TwoBodiesWithLinearState(4);
  store.internalMode(1) = 1;
  store.keyDivisions(1, 1) = 4;
  store.keyDivisions(2, 1) = 4;
  store.internalCount(1) = 4;
  for (int j = 1; j <= 4; ++j) {
    store.XINT(j, 1, 1) = 0.3 + 0.1 * j;
    store.XINT(j, 2, 1) = 0.5;
  }
  ConsoleCaptureBegin();
  EXPECT_NO_THROW(ComputeInternalFields(2, elapsed));
  EXPECT_EQ(CountLines(ConsoleCaptureEnd(), " N. Node = "), 4);
}

}  // namespace
}  // namespace bemhom
