// Spring and free interfaces (*INTERFACE) in layered cells. The spring laminate has a
// closed form: eps11 is common to all layers, sigma22 and sigma12 are common to all
// layers, and each interface adds its opening sigma22 / kn and its slip sigma12 / kt to
// the mean strain across the cell height H, so that sum h_i / M_i gains sum 1 / kn_j
// and sum h_i / G_i gains sum 1 / kt_j in the laminate rules
// (ExactLaminateConstants). The fields stay uniform in every layer, which the linear
// elements reproduce, so a coarse mesh matches the closed form to rounding and
// quadrature error.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "common/fatal.hpp"
#include "driver/analysis_driver.hpp"
#include "studies/common/layered_cell_deck.hpp"
#include "model/model_store.hpp"
#include "studies/common/result_reader.hpp"
#include "support/body_decks.hpp"
#include "support/deck_run.hpp"
#include "support/temp_dir.hpp"

namespace bemhom {
namespace {

using testing::TempWorkDir;
using testing::WriteFile;

using Outcome = testing::DeckOutcome;

Outcome RunDeck(const std::string& deck) { return testing::RunDeckInProcess(deck); }

// The deck of `cell` under the conditions of `keyword` ("" the mixed ones).
std::string Deck(const LayeredCell& cell, const std::string& keyword) {
  std::string d = LayeredCellDeck(cell);
  if (!keyword.empty()) d.replace(d.find("*LAYERED\n"), 9, "*LAYERED\n" + keyword + "\n");
  return d;
}

double InDeckUnits(double modulus) { return modulus / store.modulusScale; }

LayeredCell ThreeLayers() {
  LayeredCell c;
  c.width = 1.0;
  c.layers = {{0.3, 10.0, 0.25, 3}, {0.4, 1.0, 0.35, 3}, {0.3, 5.0, 0.2, 3}};
  c.internalMode = 0;
  return c;
}

LayeredCell FiveLayers() {
  LayeredCell c;
  c.width = 2.0;
  c.layers = {{0.2, 4.0, 0.3, 2}, {0.5, 1.0, 0.45, 3}, {0.3, 20.0, 0.2, 2}, {0.4, 2.0, 0.33, 3}, {0.6, 8.0, 0.1, 3}};
  c.internalMode = 0;
  return c;
}

struct SpringCase {
  const char* name;
  bool five;
  const char* conditions;  // "" (mixed), "*PERIODIC" or "*STATIC" (layers of one material)
  // Stiffnesses as multiples of E/H (E the stiffest layer's Young modulus), per
  // interface from the bottom: (kn, kt).
  std::vector<std::pair<double, double>> factors;
};

void PrintTo(const SpringCase& c, std::ostream* os) { *os << c.name; }

LayeredCell WithSprings(const SpringCase& c) {
  LayeredCell cell = c.five ? FiveLayers() : ThreeLayers();
  // Under uniform tractions on the cell boundary the field of layers of different
  // materials is not uniform per layer; with one material it is (the stress Sigma
  // everywhere, each interface opening and sliding uniformly by t / k).
  if (std::string(c.conditions) == "*STATIC")
    for (Layer& l : cell.layers) l.young = 2.0, l.poisson = 0.3;
  double H = 0.0, E = 0.0;
  for (const Layer& l : cell.layers) {
    H += l.thickness;
    E = std::max(E, l.young);
  }
  for (std::size_t i = 0; i < c.factors.size(); ++i)
    cell.interfaces.push_back({static_cast<int>(i) + 1, c.factors[i].first * E / H, c.factors[i].second * E / H});
  return cell;
}

class SpringLaminate : public ::testing::TestWithParam<SpringCase> {};

TEST_P(SpringLaminate, ConstantsMatchTheClosedForm) {
  const SpringCase& c = GetParam();
  const LayeredCell cell = WithSprings(c);
  TempWorkDir dir;
  const Outcome o = RunDeck(Deck(cell, c.conditions));
  ASSERT_EQ(o.status, 0) << o.message;
  const EffectiveConstants exact = ExactLaminateConstants(cell);
  const double tol = 5e-5;
  EXPECT_NEAR(InDeckUnits(store.A1111H), exact.A1111H, tol * exact.A1111H);
  EXPECT_NEAR(InDeckUnits(store.A1122H), exact.A1122H, tol * exact.A1122H);
  EXPECT_NEAR(InDeckUnits(store.A2211H), exact.A2211H, tol * exact.A2211H);
  EXPECT_NEAR(InDeckUnits(store.A2222H), exact.A2222H, tol * exact.A2222H);
  EXPECT_NEAR(InDeckUnits(store.A1212H), exact.A1212H, tol * exact.A1212H);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SpringLaminate,
    ::testing::Values(SpringCase{"three_soft_mixed", false, "", {{1e-3, 1e-3}, {1e-3, 1e-3}}},
                      SpringCase{"three_unit_mixed", false, "", {{1.0, 0.5}, {2.0, 3.0}}},
                      SpringCase{"three_stiff_mixed", false, "", {{1e6, 1e6}, {1e6, 1e6}}},
                      SpringCase{"three_soft_periodic", false, "*PERIODIC", {{1e-3, 2e-3}, {5e-3, 1e-3}}},
                      SpringCase{"three_stiff_periodic", false, "*PERIODIC", {{1e6, 1e5}, {1e6, 1e6}}},
                      SpringCase{"three_one_bonded_periodic", false, "*PERIODIC", {{0.3, 0.7}}},
                      SpringCase{"three_static", false, "*STATIC", {{1e-2, 0.3}, {5.0, 1e4}}},
                      SpringCase{"five_mixed", true, "", {{1e-3, 1.0}, {1.0, 1e-3}, {1e6, 1e3}, {0.1, 10.0}}},
                      SpringCase{"five_periodic", true, "*PERIODIC", {{1e3, 1e-2}, {1.0, 1.0}, {1e-3, 1e6}, {10.0, 0.1}}}),
    [](const auto& info) { return std::string(info.param.name); });

// kn, kt -> infinity: the constants tend to those of the bonded run of the same mesh,
// the difference falling like 1/k (the interface compliances 1/k add to sum h / M and
// sum h / G; the closed form gives the ratio of the differences at k and 10 k as
// 10 (SB + 2 / (10 k)) / (SB + 2 / k), 10 to 1e-3 here).
TEST(SpringLaminate, StiffLimitTendsToTheBondedLaminateLikeOneOverK) {
  const double ks[3] = {0.0, 1e4, 1e5};  // 0: bonded, then about 1e3 and 1e4 E/H
  double a2222[3] = {}, a1212[3] = {};
  for (int j = 0; j < 3; ++j) {
    LayeredCell cell = ThreeLayers();
    if (ks[j] > 0.0) cell.interfaces = {{1, ks[j], ks[j]}, {2, ks[j], ks[j]}};
    TempWorkDir dir;
    const Outcome o = RunDeck(Deck(cell, ""));
    ASSERT_EQ(o.status, 0) << o.message;
    a2222[j] = InDeckUnits(store.A2222H);
    a1212[j] = InDeckUnits(store.A1212H);
  }
  for (const double* a : {a2222, a1212}) {
    const double d1 = a[0] - a[1], d2 = a[0] - a[2];
    EXPECT_GT(d2, 0.0);  // a compliant interface softens the cell
    EXPECT_NEAR(d1 / d2, 10.0, 0.02) << d1 << " " << d2;
  }
}

// Free faces across the whole width leave the middle layer without support: refused, the
// run does not answer.
TEST(FreeInterfaces, ALayerLeftWithoutSupportIsRefused) {
  for (const char* periodic : {"", "*PERIODIC"}) {
    LayeredCell cell = ThreeLayers();
    cell.interfaces = {{1, 0.0, 0.0}, {2, 0.0, 0.0}};
    TempWorkDir dir;
    const Outcome o = RunDeck(Deck(cell, periodic));
    EXPECT_NE(o.status, 0) << periodic;
    EXPECT_NE(o.message.find("Body 2 is held in direction x"), std::string::npos) << o.message;
  }
}

struct RefusedRecord {
  const char* name;
  const char* records;  // the lines after *INTERFACE
  const char* says;
};

void PrintTo(const RefusedRecord& c, std::ostream* os) { *os << c.name; }

class RefusedInterface : public ::testing::TestWithParam<RefusedRecord> {};

TEST_P(RefusedInterface, NamesTheRecordsDeckLine) {
  const RefusedRecord& c = GetParam();
  std::string deck = LayeredCellDeck(ThreeLayers()) + "*INTERFACE\n" + c.records;
  // The deck line of the last record.
  int lines = 0;
  for (char ch : deck) lines += ch == '\n';
  TempWorkDir dir;
  const Outcome o = RunDeck(deck);
  EXPECT_NE(o.status, 0);
  EXPECT_NE(o.message.find("*INTERFACE, deck line " + std::to_string(lines)), std::string::npos) << o.message;
  EXPECT_NE(o.message.find(c.says), std::string::npos) << o.message;
}

INSTANTIATE_TEST_SUITE_P(
    Records, RefusedInterface,
    ::testing::Values(RefusedRecord{"negative", "1 2 -1 1\n", "kn = -1 is not a finite number >= 0"},
                      RefusedRecord{"not_finite", "1 2 1 inf\n", "kt = inf is not a finite number >= 0"},
                      RefusedRecord{"not_a_number", "1 2 nan 1\n", "kn = nan"},
                      RefusedRecord{"missing", "1 2 1\n", "four values (found 3)"},
                      RefusedRecord{"no_contact_line", "1 3 1 1\n", "bodies 1 and 3 share no contact line"},
                      RefusedRecord{"no_such_body", "1 4 1 1\n", "body 4 is no body number 1..3"},
                      RefusedRecord{"one_body", "2 2 1 1\n", "two different bodies"},
                      RefusedRecord{"twice", "1 2 1 1\n2 1 3 3\n", "have a record already on deck line"}),
    [](const auto& info) { return std::string(info.param.name); });

// The spring law read back from result/spostcase.txt: along the lower interface of a
// three-layer cell the traction on body 1's top face is kn times the opening and kt times
// the slip, t = K (u_2 - u_1), in every load case (the file prints three digits).
TEST(SpringLaminate, TheResultFileCarriesTheSpringLaw) {
  LayeredCell cell = ThreeLayers();
  const double kn = 3.0, kt = 2.0;
  cell.interfaces = {{1, kn, kt}};
  TempWorkDir dir;
  ASSERT_EQ(RunDeck(Deck(cell, "")).status, 0);
  const ModelStore& m = store;
  const std::vector<CycleResult> cycles = ReadResultFile("result/spostcase.txt", LayoutOfStoredModel());
  ASSERT_EQ(cycles.size(), 3u);
  auto X = [&](int n, int c, int b) { return m.X(n, c, b) / m.lengthScale + m.origin[c]; };
  int pairs = 0;
  for (const CycleResult& c : cycles) {
    double scale = 0.0;  // the largest traction on the interface
    for (int n = 1; n <= m.NNOD(1); ++n)
      for (int d = 0; d < 2; ++d) scale = std::max(scale, std::fabs(c.bodies[0].nodes[n - 1].tSuc[d]));
    ASSERT_GT(scale, 0.0);
    for (int n = 1; n <= m.NNOD(1); ++n) {
      if (std::fabs(X(n, 2, 1) - 0.3) > 1e-9) continue;
      for (int p = 1; p <= m.NNOD(2); ++p) {
        if (std::fabs(X(p, 2, 2) - 0.3) > 1e-9 || std::fabs(X(p, 1, 2) - X(n, 1, 1)) > 1e-9) continue;
        const NodeResult& a = c.bodies[0].nodes[static_cast<std::size_t>(n - 1)];
        const NodeResult& b = c.bodies[1].nodes[static_cast<std::size_t>(p - 1)];
        // Body 1's top runs from right to left: its interface segment starts at every
        // node but the upper-left corner.
        const bool left = X(n, 1, 1) < 1e-9;
        const std::array<double, 2>& traction = left ? a.tPrec : a.tSuc;
        EXPECT_NEAR(traction[1], kn * (b.u[1] - a.u[1]), 2e-3 * scale) << "cycle " << c.cycle << " node " << n;
        EXPECT_NEAR(traction[0], kt * (b.u[0] - a.u[0]), 2e-3 * scale) << "cycle " << c.cycle << " node " << n;
        ++pairs;
      }
    }
  }
  EXPECT_EQ(pairs, 3 * 5);  // four divisions along the width: five node pairs, both ends included
}

// Spring lines that cross: a 2 x 2 grid of bodies of one material in the cell [0, 2]^2,
// the lines x1 = 1 (kn_v, kt_v) and x2 = 1 (kn_h, kt_h) spring interfaces, the cell sides
// periodic pairs. A uniform stress Sigma is in equilibrium with uniform openings and
// slips along both lines, and the displacement it gives (the uniform strain plus a
// constant jump across each line) meets the mixed, periodic and static conditions of
// the load cases; so under these conditions the compliance is
// that of the material plus the jumps over the period: S1111 += 1 / (kn_v W),
// S2222 += 1 / (kn_h H), S1212 (engineering) += 1 / (kt_v W) + 1 / (kt_h H). The
// crossing point is a group of four members and four spring links.
TEST(SpringLaminate, CrossingSpringLinesUnderMixedPeriodicAndStaticConditions) {
  const double E = 2.0, nu = 0.3, W = 2.0, H = 2.0;
  const double knV = 1.5, ktV = 0.8, knH = 0.6, ktH = 2.5;
  const double G = E / (2 * (1 + nu)), lambda = 2 * G * nu / (1 - 2 * nu), M = lambda + 2 * G;
  // The plane-strain compliance of the material, then the jumps.
  const double det = M * M - lambda * lambda;
  const double s11 = M / det + 1.0 / (knV * W), s22 = M / det + 1.0 / (knH * H), s12 = -lambda / det;
  const double s33 = 1.0 / G + 1.0 / (ktV * W) + 1.0 / (ktH * H);
  const double d = s11 * s22 - s12 * s12;
  const double c11 = s22 / d, c22 = s11 / d, c12 = -s12 / d, c33 = 1.0 / s33;
  const std::string grid = testing::GridDeck({0.0, 1.0, 2.0}, {0.0, 1.0, 2.0}, {{{E, nu}, {E, nu}}, {{E, nu}, {E, nu}}}, 3);
  std::string springs = "*INTERFACE\n";
  for (const char* pair : {"1 2", "3 4"}) springs += std::string(pair) + " " + std::to_string(knV) + " " + std::to_string(ktV) + "\n";
  for (const char* pair : {"1 3", "2 4"}) springs += std::string(pair) + " " + std::to_string(knH) + " " + std::to_string(ktH) + "\n";
  for (const char* conditions : {"*MIXED", "*PERIODIC", "*STATIC"}) {
    std::string deck = grid + springs;
    deck.replace(deck.find("*LAYERED\n"), 9, std::string("*LAYERED\n") + conditions + "\n");
    TempWorkDir dir;
    const Outcome o = RunDeck(deck);
    ASSERT_EQ(o.status, 0) << conditions << ": " << o.message;
    const auto& c = store.stiffness;
    const double tol = 5e-5;
    EXPECT_NEAR(InDeckUnits(c[0][0]), c11, tol * c11) << conditions;
    EXPECT_NEAR(InDeckUnits(c[1][1]), c22, tol * c22) << conditions;
    EXPECT_NEAR(InDeckUnits(c[0][1]), c12, tol * c11) << conditions;
    EXPECT_NEAR(InDeckUnits(c[1][0]), c12, tol * c11) << conditions;
    EXPECT_NEAR(InDeckUnits(c[2][2]), c33, tol * c33) << conditions;
    EXPECT_NEAR(InDeckUnits(c[0][2]), 0.0, tol * c11) << conditions;
  }
}

// Hill's order with spring interfaces: the kinematic conditions hold the interface ends
// on the cell boundary (no jump there) and give the stiffest tensor, the static ones the
// softest, the periodic one in between: C_kin - C_per and C_per - C_stat positive
// semidefinite (within 1e-6 of the largest entry; the leading minors of the symmetric
// part plus that slack positive).
bool Semidefinite(const std::array<std::array<double, 3>, 3>& a, const std::array<std::array<double, 3>, 3>& b) {
  double d[3][3], scale = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) scale = std::max(scale, std::fabs(a[i][k]));
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) d[i][k] = 0.5 * ((a[i][k] - b[i][k]) + (a[k][i] - b[k][i])) + (i == k ? 1e-6 * scale : 0.0);
  const double m2 = d[0][0] * d[1][1] - d[0][1] * d[1][0];
  const double m3 = d[0][0] * (d[1][1] * d[2][2] - d[1][2] * d[2][1]) - d[0][1] * (d[1][0] * d[2][2] - d[1][2] * d[2][0]) +
                    d[0][2] * (d[1][0] * d[2][1] - d[1][1] * d[2][0]);
  return d[0][0] > 0.0 && m2 > 0.0 && m3 > 0.0;
}

TEST(SpringLaminate, HillsOrderUnderKinematicPeriodicAndStaticConditions) {
  for (double f : {0.01, 1.0}) {
    // Uniform tractions on the sides of layers of different stiffness make the field
    // singular where the interfaces meet the sides: a coarse mesh overestimates the
    // static tensor (the bonded laminate too), twelve divisions resolve the order.
    LayeredCell cell = ThreeLayers();
    cell.widthDivisions = 12;
    for (Layer& l : cell.layers) l.divisions = 12;
    cell.interfaces = {{1, 10.0 * f, 5.0 * f}, {2, 3.0 * f, 20.0 * f}};
    std::array<std::array<double, 3>, 3> c[3];
    const char* conditions[3] = {"*KINEMATIC", "*PERIODIC", "*STATIC"};
    for (int k = 0; k < 3; ++k) {
      TempWorkDir dir;
      const Outcome o = RunDeck(Deck(cell, conditions[k]));
      ASSERT_EQ(o.status, 0) << conditions[k] << ": " << o.message;
      c[k] = store.stiffness;
    }
    EXPECT_TRUE(Semidefinite(c[0], c[1])) << f;
    EXPECT_TRUE(Semidefinite(c[1], c[2])) << f;
    EXPECT_GT(c[0][1][1], 1.001 * c[1][1][1]) << f;  // the held ends stiffen the cell across the layers
  }
}

// A crack along part of an interface: the T junction (body 1 = [0, 2] x [0, 1] under
// body 2 = [0, 1] x [1, 2] and body 3 = [1, 2] x [1, 2]) with free faces between bodies
// 1 and 2, read back from result/spostcase.txt. On the crack both faces carry zero
// traction in every load case; the faces open under the tension across the layers
// (load case 2) and slide under the shear (load case 3); at the junction point (1, 1),
// which the bonded lines 1-3 and 2-3 tie together, and along the bonded line 1-3 the
// jump vanishes; the cell is softer across the layers than the bonded one.
TEST(FreeInterfaces, ACrackReadBackFromTheResultFile) {
  TempWorkDir dir;
  const testing::BodyMaterial lower{3.0, 0.3}, upper{1.0, 0.25};
  const std::string tee = testing::TeeDeck(lower, upper, upper, 4);
  const Outcome bonded = RunDeck(tee);
  ASSERT_EQ(bonded.status, 0);
  EXPECT_EQ(bonded.console.find("crack tips"), std::string::npos);
  const double bondedC2222 = store.A2222H;
  const Outcome o = RunDeck(tee + "*INTERFACE\n1 2 0 0\n");
  ASSERT_EQ(o.status, 0) << o.message;
  // The ends of the free faces are crack tips, which the coarse mesh does not resolve.
  EXPECT_NE(o.console.find("end at crack tips"), std::string::npos) << o.console;
  EXPECT_LT(store.A2222H, 0.95 * bondedC2222);
  const ModelStore& m = store;
  const std::vector<CycleResult> cycles = ReadResultFile("result/spostcase.txt", LayoutOfStoredModel());
  ASSERT_EQ(cycles.size(), 3u);
  auto X = [&](int n, int c, int b) { return m.X(n, c, b) / m.lengthScale + m.origin[c]; };
  // The nodes of body b on the line x2 = 1 by x1 (rounded to the mesh's quarters).
  auto onLine = [&](int b) {
    std::vector<std::pair<int, int>> nodes;  // (4 x1, node)
    for (int n = 1; n <= m.NNOD(b); ++n)
      if (std::fabs(X(n, 2, b) - 1.0) < 1e-9) nodes.push_back({static_cast<int>(std::lround(4 * X(n, 1, b))), n});
    return nodes;
  };
  const auto face1 = onLine(1), face2 = onLine(2), face3 = onLine(3);
  ASSERT_EQ(face1.size(), 9u);  // x1 = 0, 0.25, ..., 2
  ASSERT_EQ(face2.size(), 5u);
  auto nodeAt = [](const std::vector<std::pair<int, int>>& face, int q) {
    for (const auto& [at, n] : face)
      if (at == q) return n;
    ADD_FAILURE() << "no node at x1 = " << q / 4.0;
    return 1;
  };
  for (const CycleResult& c : cycles) {
    const auto& b1 = c.bodies[0].nodes;
    const auto& b2 = c.bodies[1].nodes;
    const auto& b3 = c.bodies[2].nodes;
    double scale = 0.0;  // the largest displacement of the cycle
    for (const BodyResult& b : c.bodies)
      for (const NodeResult& r : b.nodes) scale = std::max({scale, std::fabs(r.u[0]), std::fabs(r.u[1])});
    double largestJump[2] = {0.0, 0.0};
    for (int q = 0; q <= 4; ++q) {
      const NodeResult& a = b1[static_cast<std::size_t>(nodeAt(face1, q) - 1)];
      const NodeResult& b = b2[static_cast<std::size_t>(nodeAt(face2, q) - 1)];
      // Body 1's top runs from x1 = 2 to 0: its crack segments end at its nodes x1 < 1 and
      // start at its nodes x1 > 0; body 2's bottom runs the other way.
      for (int d = 0; d < 2; ++d) {
        const std::string where = "cycle " + std::to_string(c.cycle) + " x1 = " + std::to_string(q / 4.0);
        if (q < 4) {
          EXPECT_EQ(a.tPrec[d], 0.0) << where;
          EXPECT_EQ(b.tSuc[d], 0.0) << where;
        }
        if (q > 0) {
          EXPECT_EQ(a.tSuc[d], 0.0) << where;
          EXPECT_EQ(b.tPrec[d], 0.0) << where;
        }
        const double jump = b.u[d] - a.u[d];
        if (q == 4) {
          EXPECT_NEAR(jump, 0.0, 2e-3 * scale) << where << ": the junction";
        }
        largestJump[d] = std::max(largestJump[d], std::fabs(jump));
        if (c.cycle == 2 && d == 1 && q < 4) {
          EXPECT_GT(jump, 0.0) << where << ": the crack opens";
        }
      }
    }
    if (c.cycle == 2) {
      EXPECT_GT(largestJump[1], 0.05 * scale);
    }
    if (c.cycle == 3) {
      EXPECT_GT(largestJump[0], 0.05 * scale);
    }
    // The bonded line 1-3 stays closed.
    for (int q = 5; q <= 8; ++q) {
      const NodeResult& a = b1[static_cast<std::size_t>(nodeAt(face1, q) - 1)];
      const NodeResult& b = b3[static_cast<std::size_t>(nodeAt(face3, q) - 1)];
      for (int d = 0; d < 2; ++d) EXPECT_NEAR(b.u[d] - a.u[d], 0.0, 2e-3 * scale);
    }
  }
}

}  // namespace
}  // namespace bemhom
