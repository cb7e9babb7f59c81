// The judgement of the bracket: eigenvalues of the symmetric part of a difference of two
// tensors, against the bound their errors put on them; Hill's hierarchy on the finite
// element reference tensors of the checkerboard G1, where it must hold.
#include "studies/converge/bracket_command.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "support/temp_dir.hpp"

namespace bemhom {
namespace {

TensorEstimate Tensor(const std::array<std::array<double, 3>, 3>& value, double error) {
  TensorEstimate t;
  t.value = value;
  for (auto& row : t.error) row.fill(error);
  return t;
}

TEST(Bracket, EigenvaluesOfSymmetricMatrices) {
  // By hand: [[2, 1, 0], [1, 2, 0], [0, 0, 5]] has 1 and 3 from its upper block, and 5.
  const auto e = SymmetricEigenvalues({{{2, 1, 0}, {1, 2, 0}, {0, 0, 5}}});
  EXPECT_NEAR(e[0], 1.0, 1e-14);
  EXPECT_NEAR(e[1], 3.0, 1e-14);
  EXPECT_NEAR(e[2], 5.0, 1e-14);
  // A rotation of diag(-1, 2, 4) about x3 by 30 degrees keeps its eigenvalues.
  const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  const auto r = SymmetricEigenvalues({{{-c * c + 2 * s * s, -c * s - 2 * s * c, 0}, {-c * s - 2 * s * c, -s * s + 2 * c * c, 0}, {0, 0, 4}}});
  EXPECT_NEAR(r[0], -1.0, 1e-13);
  EXPECT_NEAR(r[1], 2.0, 1e-13);
  EXPECT_NEAR(r[2], 4.0, 1e-13);
}

TEST(Bracket, DifferenceJudgedWithTheErrorsOfItsEntries) {
  const std::array<std::array<double, 3>, 3> a = {{{3, 1, 0}, {1, 3, 0}, {0, 0, 1}}};
  // b = a + 0.01 on C33: a - b has the eigenvalue -0.01.
  auto b = a;
  b[2][2] += 0.01;
  // Errors of 0.001 on every entry of both: the bound is sqrt(9) * 0.002 = 0.006 < 0.01.
  const DifferenceVerdict tight = JudgeDifference(Tensor(a, 1e-3), Tensor(b, 1e-3));
  EXPECT_NEAR(tight.eigenvalues[0], -0.01, 1e-14);
  EXPECT_NEAR(tight.bound, 0.006, 1e-14);
  EXPECT_FALSE(tight.holds);
  // Errors of 0.002: the bound 0.012 covers it.
  EXPECT_TRUE(JudgeDifference(Tensor(a, 2e-3), Tensor(b, 2e-3)).holds);
  // An entry not known: no verdict.
  TensorEstimate unknown = Tensor(b, 1e-3);
  unknown.value[0][2] = std::nan("");
  EXPECT_FALSE(JudgeDifference(Tensor(a, 1e-3), unknown).holds);
}

// C_kinematic >= C_periodic >= C_static on the reference tensors of G1 (an independent
// finite element solution), with their error estimates.
TEST(Bracket, HillsHierarchyHoldsOnTheReferenceCheckerboard) {
  const auto doc = nlohmann::json::parse(
      testing::ReadFile(std::string(BEMHOM_SOURCE_DIR) + "/tests/fixtures/reference/periodic_fe.json"));
  const auto& g1 = doc["cells"]["G1"]["conditions"];
  auto tensor = [&](const char* mode) {
    TensorEstimate t;
    for (std::size_t i = 0; i < 3; ++i)
      for (std::size_t j = 0; j < 3; ++j) {
        t.value[i][j] = g1[mode]["stiffness"][i][j];
        t.error[i][j] = g1[mode]["abs_error_estimate"][i][j];
      }
    return t;
  };
  const DifferenceVerdict upper = JudgeDifference(tensor("kinematic"), tensor("periodic"));
  const DifferenceVerdict lower = JudgeDifference(tensor("periodic"), tensor("static"));
  EXPECT_TRUE(upper.holds);
  EXPECT_TRUE(lower.holds);
  EXPECT_GT(upper.eigenvalues[0], 0.1);
  EXPECT_GT(lower.eigenvalues[0], 0.1);
  EXPECT_LT(upper.bound, 1e-7);
  // The other way round it fails.
  EXPECT_FALSE(JudgeDifference(tensor("static"), tensor("kinematic")).holds);
}

}  // namespace
}  // namespace bemhom
