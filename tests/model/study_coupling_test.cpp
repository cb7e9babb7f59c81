// The coupling entries of the whole tensor in the refinement study of a cell of blocks:
// estimated like the constants from synthetic values that follow the expansion of the
// junction fans, their errors against the largest entry of the tensor, and the study
// converging only once they are within the tolerance too.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "studies/common/cell_options.hpp"
#include "studies/converge/refinement_study.hpp"

namespace bemhom {
namespace {

LayeredCell Checkerboard(const std::string& bc) {
  LayeredCell c = DefaultLayeredCell();
  ApplyCellArguments(c, {"--material", "A", "10,0.3", "--material", "B", "1,0.3", "--checkerboard", "2", "--density",
                         "4", "--bc", bc});
  return StudyStartCell(c, false);
}

// Values V + a s^(2 lambda) + b h^2 of the nine constants (k < 9) and the four coupling
// entries, all read with their digits.
StudyLevel Level(const RefinementStudy& study, const StudyMesh& mesh, const std::function<double(int)>& limit,
                 double couplingSlope, double order, double noise = 0.0) {
  const double s = study.InnermostOf(mesh), h = study.BaseSizeOf(mesh);
  auto value = [&](int k, double slope) { return limit(k) + slope * std::pow(s, order) + 0.3 * h * h; };
  PrintedConstants p;
  for (int k = 0; k < kConstantCount; ++k) {
    p.value[static_cast<std::size_t>(k)] = value(k, 0.2);
    p.resolution[static_cast<std::size_t>(k)] = kArithmeticResolution * std::fabs(p.value[static_cast<std::size_t>(k)]);
  }
  CouplingValues c;
  c.known = true;
  for (int k = 0; k < kCouplingCount; ++k) {
    // A scatter from mesh to mesh that no expansion follows, when asked for.
    const double scatter = noise * (((mesh.outer + mesh.inner) % 2 == 0) ? 1.0 : -1.0);
    c.value[static_cast<std::size_t>(k)] = value(kConstantCount + k, couplingSlope) + scatter;
    c.resolution[static_cast<std::size_t>(k)] = kArithmeticResolution * 5.0;
  }
  return {mesh, p, c};
}

int RunToTheEnd(RefinementStudy& study, const std::function<double(int)>& limit, double couplingSlope,
                double noise = 0.0) {
  int count = 0;
  while (const auto next = study.Next()) {
    if (++count > 16) break;
    study.Record(Level(study, *next, limit, couplingSlope, study.Order(), noise));
  }
  return count;
}

double Limit(int k) {
  // Constants of the size of G1's, coupling entries -0.22 (and 0 for the last two,
  // as a symmetry can make them).
  const double constants[kConstantCount] = {4.5, 1.7, 1.7, 4.5, 1.67, 3.8, 3.8, 0.38, 1.67};
  const double coupling[kCouplingCount] = {-0.22, -0.22, 0.0, 0.0};
  return k < kConstantCount ? constants[k] : coupling[k - kConstantCount];
}

TEST(StudyCoupling, CouplingEntriesAreEstimatedAndJoinTheConvergence) {
  const double tol = 1e-3;
  RefinementStudy plain(Checkerboard("kinematic"), tol), steep(Checkerboard("kinematic"), tol);
  RunToTheEnd(plain, Limit, 0.2);
  RunToTheEnd(steep, Limit, 3.0);
  for (RefinementStudy* study : {&plain, &steep}) {
    ASSERT_TRUE(study->HasCoupling());
    EXPECT_TRUE(study->Converged());
    const double scale = study->TensorScale();
    EXPECT_NEAR(scale, 4.5, 0.01);
    const auto c = study->CouplingEstimate();
    for (int k = 0; k < kCouplingCount; ++k) {
      const ConstantEstimate& e = c[static_cast<std::size_t>(k)];
      const double exact = Limit(kConstantCount + k);
      EXPECT_LE(std::fabs(e.value - exact), e.error) << k;
      EXPECT_LE(e.relError, tol) << k;
      EXPECT_NEAR(e.relError, e.error / scale, 1e-15) << k;
    }
  }
  // Coupling entries that scatter from mesh to mesh keep the study from converging, the
  // constants being within the tolerance.
  // (On the meshes the plain study ended with.)
  RefinementStudy scattered(Checkerboard("kinematic"), tol);
  for (const StudyLevel& l : plain.Levels())
    scattered.Record(Level(scattered, l.mesh, Limit, 0.2, scattered.Order(), 0.05));
  EXPECT_FALSE(scattered.Converged());
  EXPECT_TRUE(scattered.Next().has_value());
  for (const ConstantEstimate& e : scattered.Estimate()) EXPECT_LE(e.relError, tol);
  bool above = false;
  for (const ConstantEstimate& e : scattered.CouplingEstimate()) above = above || e.relError > tol;
  EXPECT_TRUE(above);
}

TEST(StudyCoupling, MeshesWithoutTheTensorLeaveTheCouplingUnknown) {
  RefinementStudy study(Checkerboard("periodic"), 1e-2);
  EXPECT_FALSE(study.HasCoupling());
  while (const auto next = study.Next()) {
    StudyLevel l = Level(study, *next, Limit, 0.2, study.Order());
    l.coupling = {};
    study.Record(l);
  }
  EXPECT_FALSE(study.HasCoupling());
  EXPECT_TRUE(study.Converged());
  for (const ConstantEstimate& e : study.CouplingEstimate()) EXPECT_TRUE(std::isinf(e.error));
}

}  // namespace
}  // namespace bemhom
