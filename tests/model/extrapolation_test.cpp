#include "studies/converge/extrapolation.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace bemhom {
namespace {

using Law = std::function<double(double)>;

// Meshes of sizes h0, h0 rho, h0 rho^2, ... with the values of `law`.
std::vector<MeshValue> Sequence(const Law& law, int count, double h0, double rho) {
  std::vector<MeshValue> m;
  double h = h0;
  for (int k = 0; k < count; ++k, h *= rho) m.push_back({h, law(h), 0.0});
  return m;
}

// The value as the homogenisation file prints it (five significant digits), with the
// half unit of its last digit as the resolution.
MeshValue Printed(double h, double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4e", v);
  const double printed = std::stod(buf);
  const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(printed))));
  return {h, printed, 0.5 * std::pow(10.0, exponent - 4)};
}

TEST(Extrapolation, OneTermIsRemovedExactly) {
  for (double p : {0.17, 0.6, 2.0}) {
    const auto m = Sequence([&](double h) { return 3.0 - 0.7 * std::pow(h, p); }, 3, 0.05, 0.1);
    EXPECT_NEAR(ObservedOrder(m[0], m[1], m[2]), p, 1e-9);
    const LimitEstimate e = EstimateLimit(m, p);
    EXPECT_EQ(e.basis, LimitBasis::kKnownOrder);
    EXPECT_NEAR(e.value, 3.0, 1e-12);
    EXPECT_LT(e.error, 1e-11);
    EXPECT_NEAR(RichardsonLimit(m[0], m[1], p), 3.0, 1e-12);
  }
}

// The observed order of meshes that are not evenly spaced (sizes 1, 0.3, 0.02).
TEST(Extrapolation, ObservedOrderOfUnevenMeshes) {
  const double p = 0.78;
  auto v = [&](double h) { return 1.0 + 2.0 * std::pow(h, p); };
  EXPECT_NEAR(ObservedOrder({1.0, v(1.0)}, {0.3, v(0.3)}, {0.02, v(0.02)}), p, 1e-9);
  // Changes of alternating sign and growing changes show no order.
  EXPECT_EQ(ObservedOrder({1.0, 1.0}, {0.5, 1.1}, {0.25, 1.05}), 0.0);
  EXPECT_EQ(ObservedOrder({1.0, 1.0}, {0.5, 1.1}, {0.25, 1.3}), 0.0);
}

// Two terms, the leading order known: the estimate covers the true error and is at most
// ten times it (three meshes, whose next term is not seen, may be more cautious; four or
// more show the next order).
TEST(Extrapolation, TwoTermsAreCoveredWithoutExcess) {
  for (double p : {0.17, 0.61})
    for (double q : {2 * p, p + 0.5, 1.0, p + 1.0})
      for (double d : {-0.3, 0.3, 1.0})
        for (int n = 3; n <= 5; ++n) {
          const auto m = Sequence([&](double h) { return 1.0 + 0.5 * std::pow(h, p) + 0.5 * d * std::pow(h, q); },
                                  n, 0.01, 0.1);
          const LimitEstimate e = EstimateLimit(m, p);
          const double trueError = std::fabs(e.value - 1.0);
          const std::string what = "p " + std::to_string(p) + " q " + std::to_string(q) + " d " +
                                   std::to_string(d) + " n " + std::to_string(n);
          EXPECT_LE(trueError, e.error) << what;
          EXPECT_LE(e.error, (n == 3 ? 50.0 : 10.0) * trueError) << what;
        }
}

// Values that first follow h^2 (a large coefficient on the coarse meshes) and then their
// true order h^0.3 (the known one): while the meshes show the early order, the estimate
// does not trust the known order's fit but widens to cover the true error.
TEST(Extrapolation, OrderChangeWidensTheEstimate) {
  auto law = [](double h) { return 1.0 + 2.0 * h * h + 0.01 * std::pow(h, 0.3); };
  const auto all = Sequence(law, 14, 0.5, 0.5);
  int widened = 0;
  for (int n = 3; n <= 14; ++n) {
    const std::vector<MeshValue> m(all.begin(), all.begin() + n);
    const LimitEstimate e = EstimateLimit(m, 0.3);
    EXPECT_LE(std::fabs(e.value - 1.0), e.error) << n;
    if (std::fabs(e.observedOrder - 0.3) > 0.25 * 0.3) {
      ++widened;
      EXPECT_NE(e.basis, LimitBasis::kKnownOrder) << n;
      // Both candidates lie within the error: the finest value and the known order's limit.
      EXPECT_GE(e.error, std::fabs(e.value - m[n - 1].value)) << n;
      EXPECT_GE(e.error, std::fabs(e.value - RichardsonLimit(m[n - 2], m[n - 1], 0.3))) << n;
    }
  }
  EXPECT_GE(widened, 6);
}

// Three terms h^2 + h^3 + c h^4 on h = 1/2 ... 1/16, with c chosen so that the Richardson
// values (order 2) of the last two pairs coincide. Their last change is then zero by
// cancellation, although the finest one is still off by what the h^3 and h^4 terms leave;
// the change before it shows how much is left, and the error covers it.
TEST(Extrapolation, RichardsonValuesThatTurnAreNotTakenAtTheirLastChange) {
  // Richardson's step of order 2 between h and h' = h/2 leaves -4/3 h'^3 of an h^3 term
  // and -4 h'^4 of an h^4 term. Equal at h' = 1/8 and 1/16:
  // -4/3 (1/512 - 1/4096) = 4 c (1/4096 - 1/65536).
  const double c = -(4.0 / 3.0) * (1.0 / 512 - 1.0 / 4096) / (4.0 * (1.0 / 4096 - 1.0 / 65536));
  auto law = [&](double h) { return 1.0 + h * h + h * h * h + c * h * h * h * h; };
  const auto m = Sequence(law, 4, 0.5, 0.5);
  const double r2 = RichardsonLimit(m[1], m[2], 2.0), r3 = RichardsonLimit(m[2], m[3], 2.0);
  ASSERT_NEAR(r2, r3, 1e-15);
  const double left = -(4.0 / 3.0) / 4096 - 4.0 * c / 65536;  // what the finest step leaves
  ASSERT_GT(std::fabs(left), 1e-5);
  const LimitEstimate e = EstimateLimit(m, 2.0);
  EXPECT_EQ(e.basis, LimitBasis::kKnownOrder);
  EXPECT_NEAR(e.value, 1.0 + left, 1e-14);
  EXPECT_LE(std::fabs(e.value - 1.0), e.error);
  EXPECT_LE(e.error, 20.0 * std::fabs(e.value - 1.0));
}

// Values that turn before settling: a quartic in h without a constant term (limit 0)
// through 7, 17, 2, 1 on h = 8, 4, 2, 1. The last three seem to converge fast (changes
// -15 and -1, an order near 4), but the limit is almost the whole last change away; the
// turn before them widens the error to cover it.
TEST(Extrapolation, TurnBeforeTheLastThreeWidensTheEstimate) {
  auto law = [](double h) {
    return h * (533.0 / 168 + h * (-113.0 / 32 + h * (287.0 / 192 - h * 61.0 / 448)));
  };
  std::vector<MeshValue> seq;
  for (double h : {8.0, 4.0, 2.0, 1.0}) seq.push_back({h, law(h), 1e-12});
  EXPECT_NEAR(seq[1].value, 17.0, 1e-12);
  EXPECT_NEAR(seq[3].value, 1.0, 1e-12);
  const LimitEstimate e = EstimateLimit(seq, 2.0);
  EXPECT_EQ(e.basis, LimitBasis::kObservedOrder);
  EXPECT_LE(std::fabs(e.value - 0.0), e.error);
  EXPECT_LE(e.error, 2.0 * std::fabs(e.value));
  // Without the turn (the same last three alone) the order near 4 is all there is.
  const LimitEstimate last3 = EstimateLimit({seq[1], seq[2], seq[3]}, 2.0);
  EXPECT_LT(last3.error, 0.5);
}

// A known order that the values never follow (they converge like h^0.4, not h^2): the
// fit is not trusted, the observed order takes over and the error covers the truth.
TEST(Extrapolation, WrongKnownOrderIsNotTrusted) {
  const auto m = Sequence([](double h) { return 1.0 + 0.3 * std::pow(h, 0.4); }, 4, 0.1, 0.3);
  const LimitEstimate e = EstimateLimit(m, 2.0);
  EXPECT_EQ(e.basis, LimitBasis::kObservedOrder);
  EXPECT_NEAR(e.observedOrder, 0.4, 1e-9);
  EXPECT_LE(std::fabs(e.value - 1.0), e.error);
  EXPECT_GE(e.error, std::fabs(e.value - RichardsonLimit(m[2], m[3], 2.0)));
}

// With no known order the observed one is used; the error is then the whole correction.
TEST(Extrapolation, UnknownOrderFallsBackToTheObservedOne) {
  const auto m = Sequence([](double h) { return 5.0 + std::pow(h, 0.6) - 0.2 * h; }, 4, 0.02, 0.2);
  const LimitEstimate e = EstimateLimit(m, 0.0);
  EXPECT_EQ(e.basis, LimitBasis::kObservedOrder);
  EXPECT_LE(std::fabs(e.value - 5.0), e.error);
  EXPECT_GE(e.error, std::fabs(e.value - m.back().value));
}

// Oscillating values: no order, the finest value with an error covering the swings.
TEST(Extrapolation, OscillationGivesTheSpread) {
  const auto m = Sequence([](double h) { return 2.0 + 0.1 * h * std::cos(40.0 / h); }, 4, 1.0, 0.5);
  const LimitEstimate e = EstimateLimit(m, 1.0);
  EXPECT_EQ(e.basis, LimitBasis::kSpread);
  EXPECT_EQ(e.value, m.back().value);
  EXPECT_LE(std::fabs(e.value - 2.0), e.error);
}

// Values that agree to their printed five digits (a layered cell, exact on any mesh):
// the error is the printing's, whatever the order.
TEST(Extrapolation, PrintedValuesThatAgreeGiveTheirResolution) {
  const double exact = 24.349831;
  for (double p : {2.0, 0.6}) {
    const std::vector<MeshValue> m = {Printed(0.25, exact * (1 + 2e-7)), Printed(0.125, exact * (1 - 1e-7))};
    const LimitEstimate e = EstimateLimit(m, p);
    EXPECT_EQ(e.basis, LimitBasis::kResolution);
    EXPECT_LE(std::fabs(e.value - exact), e.error);
    EXPECT_LE(e.error, 5.0 * m.back().resolution);
  }
}

// The last change lost in the printing while the one before is not (values converging
// like h^2, printed to five digits): consistent with the known order, so its Richardson
// limit is kept, with an error of the printing's size rather than the whole spread.
TEST(Extrapolation, LastChangeWithinThePrintingFollowsTheKnownOrder) {
  std::vector<MeshValue> m;
  for (double h : {0.05, 0.025, 0.0125}) m.push_back(Printed(h, 10.0 + 2.0 * h * h));
  const LimitEstimate e = EstimateLimit(m, 2.0);
  EXPECT_EQ(e.basis, LimitBasis::kKnownOrder);
  EXPECT_LE(std::fabs(e.value - 10.0), e.error);
  EXPECT_LT(e.error, std::fabs(m[1].value - m[0].value));
}

TEST(Extrapolation, SingleAndNoMesh) {
  EXPECT_EQ(EstimateLimit({}, 1.0).basis, LimitBasis::kNone);
  const LimitEstimate e = EstimateLimit({{0.1, 4.0, 0.0}}, 1.0);
  EXPECT_EQ(e.basis, LimitBasis::kSingleMesh);
  EXPECT_EQ(e.value, 4.0);
  EXPECT_TRUE(std::isinf(e.error));
}

}  // namespace
}  // namespace bemhom
