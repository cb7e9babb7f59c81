// Tests of the cycle update: the solution written back to U and T with contact copies,
// flags and cyclic rows; the clearing of the end segments of the cell sides; the
// boundary stress integral against the divergence theorem; the effective constants.
#include "solution/cycle_update.hpp"

#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <tuple>

#include "common/fatal.hpp"
#include "model/cell_preparation.hpp"
#include "model/model_store.hpp"
#include "support/update_fixtures.hpp"

namespace bemhom {
namespace {

using fixtures::Body;

Body Square(double x0, double y0, double side = 1.0) {
  return {{{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}}};
}

// Three unit squares; the geometry plays no part in the update.
void ThreeSquares() {
  fixtures::BuildBodies({Square(0, 0), Square(1, 0), Square(2, 0)});
}

TEST(UpdateBoundary, DisplacementOfAThreeBodyGroupGoesToTheOtherMembers) {
  ThreeSquares();
  fixtures::SetSingleGroup(300, {{1, 2}, {2, 1}, {3, 4}});
  fixtures::AllocateUnknowns(2);
  fixtures::SetUnknown(1, 1, 1, 1, 2, 1, 0.7);
  fixtures::SetUnknown(2, 1, 1, 2, 2, 1, -0.3);
  UpdateBoundary();

  const ModelStore& m = store;
  for (int d = 1; d <= 2; ++d) {
    const double x = d == 1 ? 0.7 : -0.3;
    EXPECT_EQ(m.U(2, d, 1), x);
    EXPECT_EQ(m.U(1, d, 2), x);
    EXPECT_EQ(m.U(4, d, 3), x);
    // Cyclic rows: node 1 of body 2 is row NNOD+1, node 4 of body 3 is row 0.
    EXPECT_EQ(m.U(5, d, 2), x);
    EXPECT_EQ(m.U(0, d, 3), x);
  }
  int nonzero = 0;
  for (int b = 1; b <= 3; ++b)
    for (int n = 1; n <= 4; ++n)
      for (int d = 1; d <= 2; ++d) nonzero += m.U(n, d, b) != 0.0;
  EXPECT_EQ(nonzero, 6);
  for (int b = 1; b <= 3; ++b)
    for (int n = 0; n <= 5; ++n)
      for (int d = 1; d <= 2; ++d)
        for (int e = 1; e <= 2; ++e) EXPECT_EQ(m.T(n, d, e, b), 0.0);
}

// Expected T entries (row, direction, end, body) -> value; every other entry is 0.
using TKey = std::tuple<int, int, int, int>;

void ExpectTractions(const std::map<TKey, double>& expected) {
  const ModelStore& m = store;
  for (int b = 1; b <= m.NEL; ++b)
    for (int n = 0; n <= m.NNOD(b) + 1; ++n)
      for (int d = 1; d <= 2; ++d)
        for (int e = 1; e <= 2; ++e) {
          const auto it = expected.find({n, d, e, b});
          const double want = it == expected.end() ? 0.0 : it->second;
          EXPECT_EQ(m.T(n, d, e, b), want) << "T(" << n << ", " << d << ", " << e << ", " << b << ")";
        }
}

TEST(UpdateBoundary, TractionsWithFlagsAndContactCopies) {
  ThreeSquares();
  ModelStore& m = store;
  fixtures::AllocateUnknowns(5);
  // 1: t_prec1 of body 1 node 3, flagged: the traction is minus the unknown.
  fixtures::SetUnknown(1, 0, 2, 1, 3, 1, 1.1);
  m.unknownFlag(3, 1, 2, 1) = 1;
  // 2: t_suc2 of body 1 node 2, plain.
  fixtures::SetUnknown(2, 0, 3, 2, 2, 1, 2.2);
  // 3: t_suc1 of body 1 node 1 on a contact line; body 2 node 4 holds it as its
  // t_prec1, flagged (opposite traction). Body 1 node 2 (same body) and body 3 node 4
  // (after the first match) also hold the number and must not be written.
  fixtures::SetUnknown(3, 1, 3, 1, 1, 1, 3.3);
  m.unknownNo(1, 1, 3, 1) = 3;
  m.unknownNo(4, 2, 2, 1) = 3;
  m.unknownFlag(4, 2, 2, 1) = 1;
  m.unknownNo(2, 1, 2, 1) = 3;
  m.unknownNo(4, 3, 2, 1) = 3;
  // 4: t_prec2 of body 2 node 3, flagged, on a contact line; body 1 node 1 holds it as
  // its t_suc2, unflagged: again opposite tractions.
  fixtures::SetUnknown(4, 1, 2, 2, 3, 2, 4.4);
  m.unknownNo(3, 2, 2, 2) = 4;
  m.unknownFlag(3, 2, 2, 2) = 1;
  m.unknownNo(1, 1, 3, 2) = 4;
  // 5: a traction of body 2 node 2 continuous across the node (kind 4) on a contact
  // line. Body 1 node 4 holds it as t_prec1; body 3 node 2 as both t_prec1 and t_suc1,
  // flagged, which ends the copies, so body 3 node 3 (later) is left alone. The node's
  // own entries, met between the two in the search order, are not partners.
  fixtures::SetUnknown(5, 1, 4, 1, 2, 2, 5.5);
  m.unknownNo(2, 2, 2, 1) = 5;
  m.unknownNo(2, 2, 3, 1) = 5;
  m.unknownNo(4, 1, 2, 1) = 5;
  m.unknownNo(2, 3, 2, 1) = 5;
  m.unknownNo(2, 3, 3, 1) = 5;
  m.unknownFlag(2, 3, 2, 1) = 1;
  m.unknownFlag(2, 3, 3, 1) = 1;
  m.unknownNo(3, 3, 2, 1) = 5;

  UpdateBoundary();

  // t_prec of node n is T(n - 1, d, 2); t_suc is T(n, d, 1). NNOD = 4 for every body.
  ExpectTractions({
      {{2, 1, 2, 1}, -1.1},
      {{2, 2, 1, 1}, 2.2},
      {{1, 1, 1, 1}, 3.3},
      {{3, 1, 2, 2}, -3.3},
      {{2, 2, 2, 2}, -4.4},
      {{1, 2, 1, 1}, 4.4},
      {{1, 1, 2, 2}, 5.5},
      {{2, 1, 1, 2}, 5.5},
      {{3, 1, 2, 1}, 5.5},
      {{1, 1, 2, 3}, -5.5},
      {{2, 1, 1, 3}, -5.5},
      // Cyclic copies: T(N + 1, d, 2) = T(1, d, 2), and T(1, d, 1) merged into the
      // empty T(N + 1, d, 1).
      {{5, 1, 1, 1}, 3.3},
      {{5, 2, 1, 1}, 4.4},
      {{5, 1, 2, 2}, 5.5},
      {{5, 1, 2, 3}, -5.5},
  });
}

// The two copies of the traction at the end of the closing segment (T(0, d, 2) and
// T(N, d, 2)) and at the start of segment 1 (T(1, d, 1), T(N + 1, d, 1)) are merged:
// exactly one zero takes the other value; two non-zero or two zero values stay.
TEST(UpdateBoundary, MergeOfTheTwoCopiesAtNodeOne) {
  struct Case {
    double written;  // value the unknown writes into T(0, 1, 2) and T(1, 1, 1)
    double preset;   // value standing in T(N, 1, 2) and T(N + 1, 1, 1) before
    double rowCopy;  // expected T(0, 1, 2) and T(1, 1, 1)
    double other;    // expected T(N, 1, 2) and T(N + 1, 1, 1)
  };
  const Case cases[] = {
      {3.0, 0.0, 3.0, 3.0},
      {3.0, 4.0, 3.0, 4.0},
      {0.0, 4.0, 4.0, 4.0},
      {0.0, 0.0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    fixtures::BuildBodies({Square(0, 0)});
    ModelStore& m = store;
    m.T(4, 1, 2, 1) = c.preset;
    m.T(5, 1, 1, 1) = c.preset;
    fixtures::AllocateUnknowns(2);
    fixtures::SetUnknown(1, 0, 2, 1, 1, 1, c.written);  // t_prec1 of node 1 -> T(0, 1, 2)
    fixtures::SetUnknown(2, 0, 3, 1, 1, 1, c.written);  // t_suc1 of node 1 -> T(1, 1, 1)
    UpdateBoundary();
    EXPECT_EQ(m.T(0, 1, 2, 1), c.rowCopy) << c.written << " " << c.preset;
    EXPECT_EQ(m.T(4, 1, 2, 1), c.other) << c.written << " " << c.preset;
    EXPECT_EQ(m.T(1, 1, 1, 1), c.rowCopy) << c.written << " " << c.preset;
    EXPECT_EQ(m.T(5, 1, 1, 1), c.other) << c.written << " " << c.preset;
  }
}

TEST(UpdateBoundary, RowsNamingNoBoundaryValue) {
  ThreeSquares();
  fixtures::AllocateUnknowns(1);
  // A number that no boundary value received (kind 0) is passed over.
  UpdateBoundary();
  for (int b = 1; b <= 3; ++b)
    for (int n = 0; n <= 5; ++n) EXPECT_EQ(store.U(n, 1, b), 0.0);
  // A row naming a body or node outside the model stops the run.
  fixtures::SetUnknown(1, 0, 1, 1, 2, 4, 1.0);
  EXPECT_THROW(UpdateBoundary(), FatalError);
  fixtures::SetUnknown(1, 0, 3, 1, 5, 1, 1.0);
  EXPECT_THROW(UpdateBoundary(), FatalError);
}

// Three stacked layers of 8-node rectangles, two elements per side, key nodes 1, 3, 5,
// 7 (lower-left, lower-right, upper-right, upper-left).
void ThreeLayers(int nel) {
  std::vector<Body> bodies;
  for (int b = 0; b < nel; ++b) {
    const double y = b;
    bodies.push_back({{{0, y}, {1, y}, {2, y}, {2, y + 0.5}, {2, y + 1}, {1, y + 1}, {0, y + 1}, {0, y + 0.5}}});
  }
  fixtures::BuildBodies(bodies);
  PrepareCell();  // the cell corners tell which body sides lie on the cell sides
  ModelStore& m = store;
  for (int b = 1; b <= nel; ++b) {
    m.keyNode(1, b) = 1;
    m.keyNode(2, b) = 3;
    m.keyNode(3, b) = 5;
    m.keyNode(4, b) = 7;
    for (int n = 0; n <= 9; ++n)
      for (int d = 1; d <= 2; ++d)
        for (int e = 1; e <= 2; ++e) m.T(n, d, e, b) = 1.0;
  }
}

// (body, segment, direction) cleared in cycles 1 and 2, written out from the sides of
// the stacked cell: body 1 lower (segments 1, 2; direction 1), right (3, 4) and left
// (7, 8 and the copy 0) in direction 2; body 2 right and left; body 3 right, upper (5,
// 6; direction 1) and left.
std::set<std::tuple<int, int, int>> ClearedInCycle1(int nel) {
  std::set<std::tuple<int, int, int>> s = {
      {1, 1, 1}, {1, 2, 1}, {1, 3, 2}, {1, 4, 2}, {1, 7, 2}, {1, 8, 2}, {1, 0, 2},
      {2, 3, 2}, {2, 4, 2}, {2, 7, 2}, {2, 8, 2}, {2, 0, 2},
      {3, 3, 2}, {3, 4, 2}, {3, 5, 1}, {3, 6, 1}, {3, 7, 2}, {3, 8, 2}, {3, 0, 2},
  };
  // In a cell of fewer bodies the top body takes the rows of the missing layers above it.
  std::set<std::tuple<int, int, int>> mapped;
  for (const auto& [b, seg, d] : s) mapped.insert({std::min(b, nel), seg, d});
  return mapped;
}

TEST(ClearEndSegments, StackedCellAndModelsOfFewerBodies) {
  for (int nel = 1; nel <= 3; ++nel) {
    for (int cycle = 1; cycle <= 3; ++cycle) {
      ThreeLayers(nel);
      ClearEndSegments(cycle);
      auto cleared = ClearedInCycle1(nel);
      if (cycle == 3) {
        std::set<std::tuple<int, int, int>> swapped;
        for (const auto& [b, s, d] : cleared) swapped.insert({b, s, 3 - d});
        cleared = swapped;
      }
      for (int b = 1; b <= nel; ++b)
        for (int n = 0; n <= 9; ++n)
          for (int d = 1; d <= 2; ++d) {
            // Row 9 is the cyclic copy of segment 1.
            const int seg = n == 9 ? 1 : n;
            const double want = cleared.count({b, seg, d}) ? 0.0 : 1.0;
            for (int e = 1; e <= 2; ++e)
              EXPECT_EQ(store.T(n, d, e, b), want)
                  << "nel " << nel << " cycle " << cycle << " T(" << n << ", " << d << ", " << e << ", " << b << ")";
          }
    }
  }
}

TEST(ClearEndSegments, KeyNodeOutsideTheBodyStopsTheRun) {
  ThreeLayers(3);
  store.keyNode(2, 1) = 0;  // segment K(2) - 1 = -1
  EXPECT_THROW(ClearEndSegments(1), FatalError);
  ThreeLayers(3);
  store.keyNode(4, 2) = 12;  // beyond NNOD + 1 = 9
  EXPECT_THROW(ClearEndSegments(1), FatalError);
}

// An irregular pentagon, counter-clockwise.
Body Pentagon() { return {{{0, 0}, {3, -0.5}, {4, 2}, {1.5, 3.2}, {-0.7, 1.4}}}; }

// Tractions t = sigma(y) n at both ends of every segment for a stress field sigma(y).
template <class Sigma>
void SetTractionsFromStress(int b, Sigma sigma) {
  ModelStore& m = store;
  const int n = m.NNOD(b);
  for (int k = 1; k <= n; ++k) {
    const auto nrm = fixtures::OutwardNormal(k, b);
    for (int e = 1; e <= 2; ++e) {
      const int node = e == 1 ? k : (k == n ? 1 : k + 1);
      double s[2][2];
      sigma(m.X(node, 1, b), m.X(node, 2, b), s);
      for (int i = 0; i < 2; ++i) m.T(k, i + 1, e, b) = s[i][0] * nrm[0] + s[i][1] * nrm[1];
    }
  }
}

// By the divergence theorem, for a stress field without body force the boundary
// integral of t_i y_j equals the integral of sigma_ij over the body: for a uniform field
// it is sigma times the area.
TEST(BodyStressIntegral, UniformStressGivesStressTimesArea) {
  fixtures::BuildBodies({Pentagon()});
  fixtures::FillGaussBemRule();
  const double s11 = 2.0, s12 = 0.7, s22 = -1.3;
  SetTractionsFromStress(1, [&](double, double, double s[2][2]) {
    s[0][0] = s11;
    s[0][1] = s[1][0] = s12;
    s[1][1] = s22;
  });
  const double A = fixtures::PolygonArea(1);
  double out[4] = {9, 9, 9, 9};  // overwritten, not accumulated
  BodyStressIntegral(1, out);
  EXPECT_NEAR(out[0] / A, s11, 1e-13);
  EXPECT_NEAR(out[1] / A, s12, 1e-13);
  EXPECT_NEAR(out[2] / A, s12, 1e-13);
  EXPECT_NEAR(out[3] / A, s22, 1e-13);
}

// sigma11 = a y2, sigma22 = b y1, sigma12 = c is divergence-free, and its tractions are
// linear along every segment, as the integral assumes. The integral of sigma11 over the
// body is a A yc2, that of sigma22 is b A yc1 (centroid yc).
TEST(BodyStressIntegral, LinearDivergenceFreeStress) {
  fixtures::BuildBodies({Pentagon()});
  fixtures::FillGaussBemRule();
  const double a = 0.8, bb = -1.7, c = 0.35;
  SetTractionsFromStress(1, [&](double y1, double y2, double s[2][2]) {
    s[0][0] = a * y2;
    s[0][1] = s[1][0] = c;
    s[1][1] = bb * y1;
  });
  // Centroid by the shoelace formulas.
  const ModelStore& m = store;
  double A2 = 0, cx = 0, cy = 0;
  for (int i = 1; i <= 5; ++i) {
    const int j = i == 5 ? 1 : i + 1;
    const double cr = m.X(i, 1, 1) * m.X(j, 2, 1) - m.X(j, 1, 1) * m.X(i, 2, 1);
    A2 += cr;
    cx += (m.X(i, 1, 1) + m.X(j, 1, 1)) * cr;
    cy += (m.X(i, 2, 1) + m.X(j, 2, 1)) * cr;
  }
  const double A = A2 / 2;
  cx /= 3 * A2;
  cy /= 3 * A2;
  double out[4];
  BodyStressIntegral(1, out);
  EXPECT_NEAR(out[0], a * A * cy, 1e-12);
  EXPECT_NEAR(out[1], c * A, 1e-12);
  EXPECT_NEAR(out[3], bb * A * cx, 1e-12);
}

// A cell [0, 2] x [0, 1] of two unit squares under the uniform mean stress of each load
// case: the constants follow from the assignments of the three cycles.
TEST(CellAverageAndConstants, ConstantsOfTheThreeLoadCases) {
  fixtures::BuildBodies({Square(0, 0), Square(1, 0)});
  fixtures::FillGaussBemRule();
  store.cellArea = 2.0;
  struct Load {
    double s11, s12, s22;
  };
  const Load loads[3] = {{5.0, 0.0, 2.0}, {2.0, 0.0, 4.0}, {0.0, 1.5, 0.0}};
  for (int cycle = 1; cycle <= 3; ++cycle) {
    const Load& L = loads[cycle - 1];
    for (int b = 1; b <= 2; ++b)
      SetTractionsFromStress(b, [&](double, double, double s[2][2]) {
        s[0][0] = L.s11;
        s[0][1] = s[1][0] = L.s12;
        s[1][1] = L.s22;
      });
    CellAverageAndConstants(cycle);
    EXPECT_NEAR(store.cellStress[1], L.s11, 1e-13);
    EXPECT_NEAR(store.cellStress[2], L.s12, 1e-13);
    EXPECT_EQ(store.cellStress[2], store.cellStress[3]);
    EXPECT_NEAR(store.cellStress[4], L.s22, 1e-13);
  }
  const ModelStore& m = store;
  EXPECT_NEAR(m.A1111H, 5.0, 1e-12);
  EXPECT_NEAR(m.A2211H, 2.0, 1e-12);
  EXPECT_NEAR(m.A1122H, 2.0, 1e-12);
  EXPECT_NEAR(m.A2222H, 4.0, 1e-12);
  EXPECT_NEAR(m.A1212H, 1.5, 1e-12);
  // D = 5 * 4 - 2^2 = 16.
  EXPECT_NEAR(m.E11, 16.0 / 4.0, 1e-12);
  EXPECT_NEAR(m.E22, 16.0 / 5.0, 1e-12);
  EXPECT_NEAR(m.v12, 0.5, 1e-12);
  EXPECT_NEAR(m.G12, 1.5, 1e-12);
}

TEST(CellAverageAndConstants, ZeroStiffnessEndsTheRunBeforeConstantsAreReported) {
  fixtures::BuildBodies({Square(0, 0)});
  fixtures::FillGaussBemRule();
  store.cellArea = 1.0;
  store.A1111H = 3.0;
  store.A1122H = 1.0;
  store.A2211H = 1.0;
  store.A2222H = 0.0;
  try {
    CellAverageAndConstants(3);  // no tractions: A1212H = 0
    FAIL() << "no stop";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.status(), 2);
    EXPECT_NE(std::string(e.what()).find("not those of a stable material"), std::string::npos) << e.what();
  }
}

// The effective stiffness of bonded elastic bodies is symmetric and positive definite.
TEST(EffectiveConstantsFault, RefusesWhatNoElasticCellHasAndMeasuresTheAsymmetry) {
  struct Case {
    const char* what;
    double a1111, a1122, a2211, a2222, a1212;
    const char* words;   // in the fault, or nullptr for none
    double asymmetry;    // |A1122H - A2211H| / sqrt(A1111H A2222H), when there is no fault
  };
  const double nan = std::nan("");
  const Case cases[] = {
      {"symmetric laminate", 7.0, 3.0, 3.0, 5.0, 1.0, nullptr, 0.0},
      {"negative Poisson coupling", 4.0, -1.0, -1.0, 4.0, 1.0, nullptr, 0.0},
      // |3.05 - 3| / sqrt(4 * 9) = 0.05 / 6
      {"coarse mesh", 4.0, 3.05, 3.0, 9.0, 1.0, nullptr, 0.05 / 6.0},
      // |0.7 + 0.6| / sqrt(9 * 4) = 1.3 / 6
      {"unresolved unilateral cell", 9.0, 0.7, -0.6, 4.0, 1.0, "differ by 22 % of the stiffness", 0.0},
      {"negative A2222H", 3.0, 1.0, 1.0, -2.0, 1.0, "not those of a stable material", 0.0},
      {"zero shear", 3.0, 1.0, 1.0, 2.0, 0.0, "not those of a stable material", 0.0},
      {"coupling beyond the stiffnesses", 2.0, 3.0, 3.0, 2.0, 1.0, "not those of a stable material", 0.0},
      {"not a number", 2.0, nan, 1.0, 2.0, 1.0, "not finite", 0.0},
  };
  for (const Case& c : cases) {
    double asymmetry = -1.0;
    const std::string fault = EffectiveConstantsFault(c.a1111, c.a1122, c.a2211, c.a2222, c.a1212, &asymmetry);
    if (c.words == nullptr) {
      EXPECT_EQ(fault, "") << c.what;
      EXPECT_NEAR(asymmetry, c.asymmetry, 1e-15) << c.what;
    } else {
      EXPECT_NE(fault.find(c.words), std::string::npos) << c.what << ": " << fault;
    }
  }
}

}  // namespace
}  // namespace bemhom
