// Internal point fields: at every internal point of every body, the displacement
// (Somigliana identity), the displacement gradient (its derivative with respect to the
// internal point), the pressure of incompressible bodies and the stress, as integrals
// over the body's boundary elements with the 18-point rule (graded along an element
// close to the point against its length). Called by the driver in every cycle once the
// solution is back in U and T; the result writer prints them.
#include "fields/internal_fields.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "common/console.hpp"
#include "common/fatal.hpp"
#include "common/gauss_legendre.hpp"
#include "integration/near_integration.hpp"
#include "material/current_material.hpp"
#include "material/kernels.hpp"
#include "model/body_material.hpp"
#include "model/element_geometry.hpp"
#include "model/model_store.hpp"
#include "model/unit_scaling.hpp"

namespace bemhom {

namespace {

// The closest approach of the current body's internal points to its elements, relative
// to the element length, among the elements integrated with the graded rule.
struct NearestApproach {
  double ratio = 1.0;
  int point = 0;  // the internal point being evaluated (0 outside ComputeInternalFields)
  int worstPoint = 0;
  int element = 0;
  double distance = 0.0, length = 0.0;
};
NearestApproach nearest;

void NoteNearElement(int element, double distance, double length) {
  const double ratio = distance / length;
  if (ratio < nearest.ratio) {
    nearest.ratio = ratio;
    nearest.worstPoint = nearest.point;
    nearest.element = element;
    nearest.distance = distance;
    nearest.length = length;
  }
}

// One warning for body b when one of its internal points lies so close to an element
// that the rounding errors of its gradient integrals become visible.
void WarnNearestApproach(int b) {
  if (!(nearest.ratio < kInternalCancellation)) return;
  const double ls = store.lengthScale;
  Warn("Warning: body " + std::to_string(b) + " internal point " + std::to_string(nearest.worstPoint) +
      " is " + ShortNumber(ToDeckLength(nearest.distance, ls)) + " from boundary element " +
      std::to_string(nearest.element) + " of length " + ShortNumber(ToDeckLength(nearest.length, ls)) +
      ": its gradient and stress may carry rounding errors up to about " +
      ShortNumber(kCancellation / std::max(nearest.ratio, 1e-300)) +
      " (relative). Move the point away from the boundary or use shorter elements there.");
}

struct Wanted {
  bool disp = false;
  bool press = false;
  bool grad = false;
};

// Kernel sums of one boundary element, weighted by w_q and the shape function of end e
// (0: start node, 1: end node), before the boundary values multiply them.
struct ElementSums {
  double G[2][2][2];         // U(j,k)
  double TR[2][2][2];        // traction kernel tr(j,k) of the state of force k
  double DG[2][2][2][2];     // U(j,i),m
  // Traction-gradient kernel tg(j,i,m) = n(1) sigma(1,j),m + n(2) sigma(2,j),m of the
  // state of force i: the normal goes with the first stress index, as in the traction
  // kernel, which keeps the gradient exact for the non-symmetric nominal stresses of a
  // prestressed body too.
  double TG[2][2][2][2];
  double PR[2][2];           // pr(j)
  double PI[2][2];           // pi_j
};

// value * sum, with a zero boundary value contributing nothing (its kernel sum may be
// non-finite when the point lies on the element).
inline double Term(double value, double sum) { return value == 0.0 ? 0.0 : value * sum; }

// The boundary integrals at x for body b. One kernel evaluation per Gauss point serves
// all three integrals. Results are added (times the 1/2 of the map from [-1, 1]).
void IntegrateBoundary(int b, const double x[2], const Wanted& want, double u[2], double& press,
                       double grad[4]) {
  const ModelStore& m = store;
  const CurrentMaterial& cm = currentMaterial;
  const auto& C = cm.incTensor;
  const int nn = m.NNOD(b);

  double su[2] = {0.0, 0.0};
  double sp = 0.0;
  double sg[4] = {0.0, 0.0, 0.0, 0.0};
  InternalKernelSet ks;
  std::vector<NearPoint> pts;

  for (int i = 1; i <= nn; ++i) {
    const int next = i == nn ? 1 : i + 1;
    const double Ua[2] = {m.U(i, 1, b), m.U(i, 2, b)};
    const double Ub[2] = {m.U(next, 1, b), m.U(next, 2, b)};
    const double Ta[2] = {m.T(i, 1, 1, b), m.T(i, 2, 1, b)};
    const double Tb[2] = {m.T(i, 1, 2, b), m.T(i, 2, 2, b)};
    if (Ua[0] == 0.0 && Ua[1] == 0.0 && Ub[0] == 0.0 && Ub[1] == 0.0 && Ta[0] == 0.0 &&
        Ta[1] == 0.0 && Tb[0] == 0.0 && Tb[1] == 0.0) {
      continue;  // nothing on this element to integrate
    }
    const double n1 = ElemNormal1Of(i, b);
    const double n2 = ElemNormal2Of(i, b);
    const double L = ElemLengthOf(i, b);
    const double P1 = m.X(i, 1, b);
    const double P2 = m.X(i, 2, b);

    // Kernel sums at one point of the element: position s (c = 1 - s), weight wq, vector
    // (dx, dy) from the internal point.
    ElementSums e{};
    const auto add = [&](double s, double c, double wq, double dx, double dy) {
      const double N[2] = {wq * c, wq * s};
      const KernelPoint pt = MakeKernelPointFromVector(dx, dy);
      EvalInternal(pt, ks, want.press);
      const double Uk[2][2] = {{ks.U.U11, ks.U.U12}, {ks.U.U12, ks.U.U22}};
      for (int end = 0; end < 2; ++end) {
        const double w = N[end];
        if (want.disp) {
          for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 2; ++k) {
              e.G[end][j][k] += w * Uk[j][k];
              e.TR[end][j][k] += w * (n1 * ks.S.S[k][0][j] + n2 * ks.S.S[k][1][j]);
            }
        }
        if (want.grad) {
          for (int j = 0; j < 2; ++j)
            for (int i2 = 0; i2 < 2; ++i2)
              for (int mm = 0; mm < 2; ++mm) {
                e.DG[end][j][i2][mm] += w * ks.dU[j][i2][mm];
                e.TG[end][j][i2][mm] += w * (n1 * ks.dS[i2][0][j][mm] + n2 * ks.dS[i2][1][j][mm]);
              }
        }
        if (want.press) {
          const double (&dp)[2][2] = ks.dpress;  // dp[m-1][q-1] = pr(m),q
          const double W = cm.pressCoef2 * ks.hess[0] - cm.pressCoef1 * ks.hess[1];
          const double pi1 = n1 * (C[0][0][0][0] * dp[0][0] + C[0][0][1][1] * dp[1][1] - W) +
                             n2 * (C[1][0][1][0] * dp[0][1] + C[1][0][0][1] * dp[1][0]);
          const double pi2 = n1 * (C[0][1][0][1] * dp[1][0] + C[0][1][1][0] * dp[0][1]) +
                             n2 * (C[1][1][0][0] * dp[0][0] + C[1][1][1][1] * dp[1][1] - W);
          e.PR[end][0] += w * ks.press[0];
          e.PR[end][1] += w * ks.press[1];
          e.PI[end][0] += w * pi1;
          e.PI[end][1] += w * pi2;
        }
      }
    };
    // The 18-point rule, or the graded rule when the internal point lies close to the
    // element against its length (graded for the gradient kernels when they are wanted).
    const ElementSpan span{P1, P2, m.X(next, 1, b), m.X(next, 2, b), n1, n2, L};
    if (IsNear(span, x[0], x[1])) {
      if (want.grad || want.press) {
        NearGradientRule(span, x[0], x[1], pts);
      } else {
        NearRule(span, x[0], x[1], pts);
      }
      NoteNearElement(i, DistanceToElement(span, x[0], x[1]), L);
      for (const NearPoint& p : pts) add(p.s, p.c, p.w, p.dx, p.dy);
    } else {
      for (int q = 0; q < kGaussBemPoints; ++q) {
        const double s = (GaussBemAbscissae[q] + 1.0) / 2.0;
        // Field point on the element (its tangent is the normal turned back).
        const double y1 = P1 + s * L * (-n2);
        const double y2 = P2 + s * L * n1;
        add(s, 1.0 - s, GaussBemWeights[q], y1 - x[0], y2 - x[1]);
      }
    }

    if (want.disp) {
      for (int k = 0; k < 2; ++k) {
        double v = 0.0;
        for (int j = 0; j < 2; ++j) {
          v += Term(Ta[j], e.G[0][j][k]) + Term(Tb[j], e.G[1][j][k]);
          v -= Term(Ua[j], e.TR[0][j][k]) + Term(Ub[j], e.TR[1][j][k]);
        }
        su[k] += v * L;
      }
    }
    if (want.grad) {
      for (int i2 = 0; i2 < 2; ++i2)
        for (int mm = 0; mm < 2; ++mm) {
          double v = 0.0;
          for (int j = 0; j < 2; ++j) {
            v += Term(Ua[j], e.TG[0][j][i2][mm]) + Term(Ub[j], e.TG[1][j][i2][mm]);
            v -= Term(Ta[j], e.DG[0][j][i2][mm]) + Term(Tb[j], e.DG[1][j][i2][mm]);
          }
          sg[i2 + 2 * mm] += v * L;
        }
    }
    if (want.press) {
      double v = 0.0;
      for (int j = 0; j < 2; ++j) {
        v += Term(Ua[j], e.PI[0][j]) + Term(Ub[j], e.PI[1][j]);
        v -= Term(Ta[j], e.PR[0][j]) + Term(Tb[j], e.PR[1][j]);
      }
      sp += v * L;
    }
  }

  if (want.disp) {
    u[0] += 0.5 * su[0];
    u[1] += 0.5 * su[1];
  }
  if (want.grad)
    for (int c = 0; c < 4; ++c) grad[c] += 0.5 * sg[c];
  if (want.press) press += 0.5 * sp;
}

// Room of the internal-point arrays per body.
int InternalCapacity() {
  const ModelStore& m = store;
  return std::min({m.XINT.extent(0), m.UINT.extent(0), m.GRADINT.extent(0), m.SINT.extent(0),
                   m.PINT.extent(0)});
}

}  // namespace

void InternalDisplacement(int b, const double x[2], double u[2]) {
  double press = 0.0;
  double grad[4] = {};
  IntegrateBoundary(b, x, {true, false, false}, u, press, grad);
}

void InternalPressure(int b, const double x[2], double& press) {
  double u[2] = {};
  double grad[4] = {};
  IntegrateBoundary(b, x, {false, true, false}, u, press, grad);
}

void InternalGradient(int b, const double x[2], double grad[4]) {
  double u[2] = {};
  double press = 0.0;
  IntegrateBoundary(b, x, {false, false, true}, u, press, grad);
}

void InternalPointFields(int b, const double x[2], double u[2], double& press, double grad[4],
                         double stress[4]) {
  const ModelStore& m = store;
  CurrentMaterial& cm = currentMaterial;
  u[0] = u[1] = 0.0;
  press = 0.0;
  for (int c = 0; c < 4; ++c) grad[c] = stress[c] = 0.0;
  cm.isotropic = m.stressRatio(b) == 0.0 && m.mu(b) == m.muStar(b);
  cm.incompressible = m.poisson(b) == 0.5;

  IntegrateBoundary(b, x, {true, cm.incompressible, true}, u, press, grad);

  const double u11 = grad[0], u21 = grad[1], u12 = grad[2], u22 = grad[3];
  if (cm.incompressible) {
    const auto& C = cm.incTensor;
    stress[0] = (C[0][0][0][0] - C[0][0][1][1]) * u11 + press;      // S11
    stress[2] = C[0][1][1][0] * u12 + C[0][1][0][1] * u21;          // S12
    stress[1] = C[1][0][1][0] * u12 + C[1][0][0][1] * u21;          // S21
    stress[3] = (C[1][1][0][0] - C[1][1][1][1]) * u11 + press;      // S22
  } else {
    const double G = m.shear(b);
    const double lambda = m.lame(b);
    const double h = lambda * (u11 + u22);
    stress[0] = 2.0 * G * u11 + h;
    stress[2] = G * (u12 + u21);
    stress[1] = stress[2];
    stress[3] = h + 2.0 * G * u22;
  }
}

void ComputeInternalFields(int cycle, float& elapsed) {
  ModelStore& m = store;
  for (int b = 1; b <= m.NEL; ++b) {
    // The points the body's mode places inside it (GenerateInternalPoints).
    const int internalCount = m.internalCount.extent(0) >= b ? m.internalCount(b) : 0;
    // The points of a body must fit the internal-point arrays; a count beyond them is
    // refused rather than written past the arrays.
    const int capacity = InternalCapacity();
    if (internalCount > capacity) {
      StopRun("Internal points of body " + std::to_string(b) + ": " + std::to_string(internalCount) +
              " points (mode " + std::to_string(m.internalMode(b)) + ") exceed the room of " +
              std::to_string(capacity) + " points per body");
    }
    SetUpMaterialInternal(b);
    nearest = NearestApproach{};
    for (int j = 1; j <= internalCount; ++j) {
      nearest.point = j;
      Say("N. Cycle = ", cycle);
      Say("N. System = ", b);
      Say("N. Node = ", j);
      elapsed = ReadClock();
      Say("Elapsed Time:", elapsed);
      const double x[2] = {m.XINT(j, 1, b), m.XINT(j, 2, b)};
      double u[2], press, grad[4], stress[4];
      InternalPointFields(b, x, u, press, grad, stress);
      m.UINT(j, 1, b) = u[0];
      m.UINT(j, 2, b) = u[1];
      m.GRADINT(j, 1, 1, b) = grad[0];
      m.GRADINT(j, 2, 1, b) = grad[1];
      m.GRADINT(j, 1, 2, b) = grad[2];
      m.GRADINT(j, 2, 2, b) = grad[3];
      m.SINT(j, 1, 1, b) = stress[0];
      m.SINT(j, 2, 1, b) = stress[1];
      m.SINT(j, 1, 2, b) = stress[2];
      m.SINT(j, 2, 2, b) = stress[3];
      m.PINT(j, b) = press;
    }
    if (cycle <= 1) WarnNearestApproach(b);
    nearest = NearestApproach{};
  }
}

}  // namespace bemhom
