// Gauss-Legendre rules on [-1, 1]: the 12-point "Gauss Green" rule used inside the
// kernels' angular quadratures and the 18-point "Gauss BEM" rule used along boundary
// elements, on the free-term arcs and in the internal-point integrals. The driver fills
// both once before the first cycle; they are read-only afterwards.
#pragma once

#include <array>

namespace bemhom {

inline constexpr int kGaussGreenPoints = 12;
inline constexpr int kGaussBemPoints = 18;

// Entry k-1 holds abscissa (weight) k, ascending.
inline std::array<double, kGaussGreenPoints> GaussGreenAbscissae{};
inline std::array<double, kGaussGreenPoints> GaussGreenWeights{};
inline std::array<double, kGaussBemPoints> GaussBemAbscissae{};
inline std::array<double, kGaussBemPoints> GaussBemWeights{};

// n-point rule on [a, b] into x[0..n-1], w[0..n-1] (Newton iteration on P_n, symmetric
// stores). Nothing is written for n <= 0.
void GaussLegendre(double a, double b, double* x, double* w, int n);

// Fills the two module rules (the driver's start-up step).
void BuildGaussRules();

}  // namespace bemhom
