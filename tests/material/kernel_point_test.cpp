// Shared-point forms of the kernels against the members, for the closed forms and the
// regime form.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "material/kernel_checks.hpp"
#include "material/kernels.hpp"
#include "material/material_fixture.hpp"

namespace bemhom {
namespace {

using namespace testing;

// Evaluates the kernels from one precomputed point and compares them with the member functions,
// which take r and theta separately. Both sides read the global current material, so LoadMaterial
// has to run before any evaluation. CheckSharedForms covers one point for whatever material is
// loaded, and the first test runs it over a grid of materials and points. The other two tests look
// at how a point is built from a vector, on the axes and without its angle.
constexpr double kPi = 3.141592653589793;

// Equal up to the last bits.
void ExpectClose(double shared, double member, const std::string& what) {
  // The bound is relative, about 18 units of double rounding: a member of 0.5 allows a difference
  // of 2e-15. The 1e-300 only matters when the member is zero, where it leaves practically no
  // room.
  EXPECT_NEAR(shared, member, 4e-15 * std::fabs(member) + 1e-300) << what;
}

void CheckSharedForms(double r, double theta) {
  const std::string at = " at r " + std::to_string(r) + " theta " + std::to_string(theta);
  // From r and theta: the same cos and sin as the members.
  const KernelPoint pt = MakeKernelPoint(r, theta);
  DispSet u;
  StressSet s;
  EvalDispStress(pt, u, s);
  DispSet u2;
  EvalDisp(pt, u2);
  StressSet s2;
  EvalStress(pt, s2);
  ExpectClose(u.U11, DispKernel(1, 1, r, theta), "U11" + at);
  ExpectClose(u.U22, DispKernel(2, 2, r, theta), "U22" + at);
  ExpectClose(u.U12, DispKernel(1, 2, r, theta), "U12" + at);
  // Exact equality, unlike the comparison with the members: evaluating one family alone must give
  // the same bits as evaluating both together.
  EXPECT_EQ(u2.U11, u.U11);
  EXPECT_EQ(u2.U22, u.U22);
  EXPECT_EQ(u2.U12, u.U12);
  for (int m = 1; m <= 2; ++m)
    for (int i = 1; i <= 2; ++i)
      for (int j = 1; j <= 2; ++j) {
        // The members count their indices from 1 and the arrays from 0, hence the shifts.
        ExpectClose(s.S[m - 1][i - 1][j - 1], StressKernel(m, i, j, r, theta), "S" + at);
        EXPECT_EQ(s2.S[m - 1][i - 1][j - 1], s.S[m - 1][i - 1][j - 1]);
      }
  // The flag governs the pressure and hess entries only; displacements, stresses and their
  // gradients must come out the same either way.
  for (const bool withPressure : {false, true}) {
    InternalKernelSet k;
    EvalInternal(pt, k, withPressure);
    EXPECT_EQ(k.U.U11, u.U11);
    EXPECT_EQ(k.U.U12, u.U12);
    for (int i = 1; i <= 2; ++i)
      for (int j = 1; j <= 2; ++j)
        for (int q = 1; q <= 2; ++q) {
          ExpectClose(k.dU[i - 1][j - 1][q - 1], DispGradKernel(i, j, q, r, theta), "dU" + at);
          for (int m = 1; m <= 2; ++m) {
            ExpectClose(k.dS[m - 1][i - 1][j - 1][q - 1], StressGradKernel(m, i, j, q, r, theta),
                        "dS" + at);
            EXPECT_EQ(k.S.S[m - 1][i - 1][j - 1], s.S[m - 1][i - 1][j - 1]);
          }
        }
    if (withPressure) {
      for (int m = 1; m <= 2; ++m) {
        ExpectClose(k.press[m - 1], PressKernel(m, r, theta), "pr" + at);
        for (int q = 1; q <= 2; ++q)
          ExpectClose(k.dpress[m - 1][q - 1], PressGradKernel(m, q, r, theta), "pr," + at);
      }
      for (int n = 1; n <= 5; ++n) ExpectClose(k.hess[n - 1], DispHessKernel(n, r, theta), "hess" + at);
    } else {
      EXPECT_EQ(k.press[0], 0.0);
      EXPECT_EQ(k.hess[0], 0.0);
    }
  }
  // From the vector: cos and sin as dx/r, dy/r, equal to the members up to rounding.
  const double dx = r * std::cos(theta), dy = r * std::sin(theta);
  const KernelPoint pv = MakeKernelPointFromVector(dx, dy);
  EXPECT_NEAR(pv.r, r, 1e-15 * r);
  // Compared through cos and sin because the angle may differ by a full turn: theta = -1.0 comes
  // back as about 5.283, inside [0, 2 pi).
  EXPECT_NEAR(std::cos(pv.theta), std::cos(theta), 1e-15);
  EXPECT_NEAR(std::sin(pv.theta), std::sin(theta), 1e-15);
  EXPECT_GE(pv.theta, 0.0);
  EXPECT_LT(pv.theta, 2 * kPi);
  DispSet uv;
  StressSet sv;
  EvalDispStress(pv, uv, sv);
  // Looser than ExpectClose, since rounding in r, cos and sin carries into the kernels. The 1 +
  // |value| makes the bound absolute for small values and relative for large ones.
  EXPECT_NEAR(uv.U11, u.U11, 1e-13 * (1 + std::fabs(u.U11))) << at;
  EXPECT_NEAR(uv.U12, u.U12, 1e-13 * (1 + std::fabs(u.U12))) << at;
  for (int m = 0; m < 2; ++m)
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j)
        EXPECT_NEAR(sv.S[m][i][j], s.S[m][i][j], 1e-13 * (1 + std::fabs(s.S[m][i][j]))) << at;
}

TEST(KernelPoint, SharedFormsEqualTheMembers) {
  const Material materials[] = {Compressible(0.3, 1.0), Compressible(0.2, 3.0),
                                Incompressible(1.0),    Incompressible(2.5),
                                Regime(0.3, 1.5),       Regime(-0.3, 1.4),
                                Regime(0.5, 0.6),       Regime(0.5, 2.0, 2.0),
                                // Compressible but not isotropic: regime form, compressible U(1,2),k.
                                {0.2, 1.0, 1.3, 0.3, 1.0}};
  // Radii on both sides of 1 give ln r either sign, and r = 1 makes it zero; the last angle is
  // negative.
  const double points[][2] = {{1.0, 0.0}, {0.5, 0.7}, {2.0, 2.0}, {0.3, 3.5}, {1.7, 5.9}, {2.2, -1.0}};
  for (const Material& mat : materials) {
    // The messages inside CheckSharedForms name only the point, so the trace supplies the
    // material.
    SCOPED_TRACE("k " + std::to_string(mat.k) + " xi " + std::to_string(mat.muStar / mat.mu) +
                 " nu " + std::to_string(mat.nu));
    LoadMaterial(mat);
    for (const auto& p : points) CheckSharedForms(p[0], p[1]);
  }
}

TEST(KernelPoint, MakeKernelPointFromVectorOnTheAxes) {
  // These inputs divide without rounding, so r, cos, sin and 1/r can be compared exactly. The
  // angle must be 3 pi/2, not -pi/2.
  const KernelPoint a = MakeKernelPointFromVector(0.0, -2.0);
  EXPECT_EQ(a.r, 2.0);
  EXPECT_EQ(a.c, 0.0);
  EXPECT_EQ(a.s, -1.0);
  EXPECT_DOUBLE_EQ(a.theta, 1.5 * kPi);
  EXPECT_DOUBLE_EQ(a.lnr, std::log(2.0));
  EXPECT_EQ(a.invr, 0.5);
  const KernelPoint b = MakeKernelPointFromVector(-3.0, 0.0);
  EXPECT_EQ(b.c, -1.0);
  EXPECT_EQ(b.s, 0.0);
  EXPECT_DOUBLE_EQ(b.theta, kPi);
}

TEST(KernelPoint, PointWithoutAngleGivesTheSameKernels) {
  LoadMaterial(Regime(0.3, 1.5));
  for (const auto& d : {std::array<double, 2>{0.3, -1.2}, {-2.0, 0.5}, {0.0, 1.0}, {1e-3, 2e-3}}) {
    const KernelPoint a = MakeKernelPointFromVector(d[0], d[1]);
    const KernelPoint b = MakeKernelPointNoAngle(d[0], d[1]);
    // NaN equals nothing, itself included, so a compared kernel value that depended on theta would
    // fail the equalities below.
    EXPECT_TRUE(std::isnan(b.theta));
    EXPECT_EQ(a.r, b.r);
    EXPECT_EQ(a.c, b.c);
    EXPECT_EQ(a.s, b.s);
    EXPECT_EQ(a.lnr, b.lnr);
    EXPECT_EQ(a.invr, b.invr);
    InternalKernelSet ka, kb;
    EvalInternal(a, ka, true);
    EvalInternal(b, kb, true);
    EXPECT_EQ(ka.U.U11, kb.U.U11);
    EXPECT_EQ(ka.S.S[1][0][1], kb.S.S[1][0][1]);
    EXPECT_EQ(ka.dS[0][1][1][1], kb.dS[0][1][1][1]);
    EXPECT_EQ(ka.hess[4], kb.hess[4]);
  }
}

}  // namespace
}  // namespace bemhom
