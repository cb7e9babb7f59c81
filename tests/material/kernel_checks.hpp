// Test helpers for the kernels: the members as named functions of (r, theta), central
// differences along the field-point coordinates, and the table of derivative relations
// (member = d/dx_q of its parent).
#pragma once

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "common/gauss_legendre.hpp"
#include "material/current_material.hpp"
#include "material/kernels.hpp"

namespace bemhom::testing {

using KernelFn = std::function<double(double r, double theta)>;

struct NamedKernel {
  std::string name;
  KernelFn f;
};

inline KernelFn Disp(int j, int m) { return [=](double r, double t) { return DispKernel(j, m, r, t); }; }
inline KernelFn DispGrad(int i, int j, int k) {
  return [=](double r, double t) { return DispGradKernel(i, j, k, r, t); };
}
inline KernelFn Mean(int m) { return [=](double r, double t) { return MeanStressKernel(m, r, t); }; }
inline KernelFn MeanGrad(int m, int k) {
  return [=](double r, double t) { return MeanStressGradKernel(m, k, r, t); };
}
inline KernelFn Stress(int m, int i, int j) {
  return [=](double r, double t) { return StressKernel(m, i, j, r, t); };
}
inline KernelFn StressGrad(int m, int i, int j, int q) {
  return [=](double r, double t) { return StressGradKernel(m, i, j, q, r, t); };
}
inline KernelFn Hess(int n) { return [=](double r, double t) { return DispHessKernel(n, r, t); }; }
inline KernelFn Press(int m) { return [=](double r, double t) { return PressKernel(m, r, t); }; }
inline KernelFn PressGrad(int m, int q) {
  return [=](double r, double t) { return PressGradKernel(m, q, r, t); };
}
inline KernelFn Negated(KernelFn f) { return [=](double r, double t) { return -f(r, t); }; }

// Value at the Cartesian field point (x1, x2) relative to the source.
// Component j of the resultant of the traction of the state of force m on the circle of
// radius R around the source (normal pointing away from it), by the 18-point rule on
// `panels` equal arcs.
inline double CircleTractionResultant(int m, int j, double R, int panels) {
  const double pi = 3.141592653589793;
  double sum = 0.0;
  for (int pnl = 0; pnl < panels; ++pnl) {
    const double a = 2 * pi * pnl / panels, half = pi / panels;
    for (int g = 0; g < kGaussBemPoints; ++g) {
      const double phi = a + half * (GaussBemAbscissae[g] + 1.0);
      const double traction = std::cos(phi) * StressKernel(m, 1, j, R, phi) +
                              std::sin(phi) * StressKernel(m, 2, j, R, phi);
      sum += GaussBemWeights[g] * half * R * traction;
    }
  }
  return sum;
}

inline double AtPoint(const KernelFn& f, double x1, double x2) {
  return f(std::sqrt(x1 * x1 + x2 * x2), PolarAngle(x2, x1));
}

// Fourth-order central difference of f along x_q at the point (r, theta).
inline double Derivative(const KernelFn& f, int q, double r, double theta, double h) {
  const double x1 = r * std::cos(theta), x2 = r * std::sin(theta);
  const double e1 = q == 1 ? h : 0.0, e2 = q == 2 ? h : 0.0;
  const double f1 = AtPoint(f, x1 + e1, x2 + e2) - AtPoint(f, x1 - e1, x2 - e2);
  const double f2 = AtPoint(f, x1 + 2 * e1, x2 + 2 * e2) - AtPoint(f, x1 - 2 * e1, x2 - 2 * e2);
  return (8.0 * f1 - f2) / (12.0 * h);
}

struct DerivativeRelation {
  std::string name;
  KernelFn member;  // the derivative member
  KernelFn parent;  // the member it differentiates
  int q;            // direction of the derivative
  // false: in the regime form the member uses an identity of the exact solution
  // (vanishing divergence, U(2,2),22 = U(1,1),11) that the angular quadratures satisfy
  // only approximately.
  bool exactInRegime;
  int order;  // power of 1/r in the member
};

// The relations every material satisfies, plus (withHessian) those of the
// second-derivative and pressure members, which describe incompressible states.
inline std::vector<DerivativeRelation> DerivativeRelations(bool withHessian) {
  std::vector<DerivativeRelation> rel;
  auto name = [](const char* base, std::initializer_list<int> idx) {
    std::string s = base;
    s += "(";
    bool first = true;
    for (int i : idx) {
      // Appended piece by piece: g++ 12 at -O3 warns of a false overlapping copy in
      // "literal" + std::string&&.
      if (!first) s += ',';
      s += std::to_string(i);
      first = false;
    }
    return s + ")";
  };
  for (int q = 1; q <= 2; ++q) {
    rel.push_back({name("U,", {1, 1, q}), DispGrad(1, 1, q), Disp(1, 1), q, true, 1});
    rel.push_back({name("U,", {2, 2, q}), DispGrad(2, 2, q), Disp(2, 2), q, true, 1});
    rel.push_back({name("U,", {1, 2, q}), DispGrad(1, 2, q), Disp(1, 2), q, false, 1});
    rel.push_back({name("U,", {2, 1, q}), DispGrad(2, 1, q), Disp(2, 1), q, false, 1});
    for (int m = 1; m <= 2; ++m) {
      rel.push_back({name("Pi,", {m, q}), MeanGrad(m, q), Mean(m), q, true, 2});
      for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 2; ++j) {
          // The x2 derivative of a stress that contains U(2,2),2: sigma(1,2), sigma(2,1) of
          // force 1 and sigma(1,1), sigma(2,2) of force 2.
          const bool viaU2222 = q == 2 && ((m == 1) == (i != j));
          rel.push_back({name("S,", {m, i, j, q}), StressGrad(m, i, j, q), Stress(m, i, j), q,
                         !viaU2222, 2});
        }
    }
  }
  if (withHessian) {
    rel.push_back({"Hess(1)", Hess(1), DispGrad(1, 1, 1), 1, true, 2});
    rel.push_back({"Hess(2)", Hess(2), DispGrad(2, 2, 1), 1, true, 2});
    rel.push_back({"Hess(3)", Hess(3), DispGrad(1, 1, 1), 2, true, 2});
    rel.push_back({"Hess(3')", Hess(3), DispGrad(1, 1, 2), 1, true, 2});
    rel.push_back({"Hess(4)", Hess(4), DispGrad(1, 1, 2), 2, true, 2});
    rel.push_back({"Hess(5)", Hess(5), Negated(DispGrad(2, 2, 1)), 2, true, 2});
    rel.push_back({"Hess(5')", Hess(5), Negated(DispGrad(2, 2, 2)), 1, true, 2});
    rel.push_back({"Hess(5'')", Hess(5), DispGrad(1, 2, 1), 1, true, 2});
    rel.push_back({"pr,(1,1)", PressGrad(1, 1), Press(1), 1, true, 2});
    rel.push_back({"pr,(1,2)", PressGrad(1, 2), Press(1), 2, true, 2});
    rel.push_back({"pr,(2,1)", PressGrad(2, 1), Press(2), 1, true, 2});
    rel.push_back({"pr,(2,2)", PressGrad(2, 2), Press(2), 2, false, 2});
  }
  return rel;
}

// Every member, for the periodicity, parity and shared-form checks; parity +1 for
// members even under theta -> theta + pi, -1 for odd ones.
// order: the power of 1/r in the member (0 for U, 1 for first derivatives and stresses,
// 2 for second derivatives and stress gradients); displacementFamily: the member scales
// with 1/mu (displacements and their derivatives) rather than being independent of it.
struct MemberWithParity {
  std::string name;
  KernelFn f;
  int parity;
  int order;
  bool displacementFamily;
};

inline std::vector<MemberWithParity> AllMembers() {
  std::vector<MemberWithParity> all;
  // The member's name, its family and its indices, appended piece by piece: g++ 12 at
  // -O3 warns of a false overlapping copy in "literal" + std::string&&.
  auto idx = [](const char* family, std::initializer_list<int> v) {
    std::string s = family;
    s += '(';
    for (int i : v) s += std::to_string(i);
    s += ')';
    return s;
  };
  for (int j = 1; j <= 2; ++j)
    for (int m = 1; m <= 2; ++m) {
      all.push_back({idx("U", {j, m}), Disp(j, m), +1, 0, true});
      for (int k = 1; k <= 2; ++k)
        all.push_back({idx("U,", {j, m, k}), DispGrad(j, m, k), -1, 1, true});
    }
  for (int m = 1; m <= 2; ++m) {
    all.push_back({idx("Pi", {m}), Mean(m), -1, 1, false});
    all.push_back({idx("pr", {m}), Press(m), -1, 1, false});
    for (int k = 1; k <= 2; ++k) {
      all.push_back({idx("Pi,", {m, k}), MeanGrad(m, k), +1, 2, false});
      all.push_back({idx("pr,", {m, k}), PressGrad(m, k), +1, 2, false});
    }
    for (int i = 1; i <= 2; ++i)
      for (int j = 1; j <= 2; ++j) {
        all.push_back({idx("S", {m, i, j}), Stress(m, i, j), -1, 1, false});
        for (int q = 1; q <= 2; ++q)
          all.push_back({idx("S,", {m, i, j, q}), StressGrad(m, i, j, q), +1, 2, false});
      }
  }
  for (int n = 1; n <= 5; ++n) all.push_back({idx("Hess", {n}), Hess(n), +1, 2, true});
  return all;
}

}  // namespace bemhom::testing
