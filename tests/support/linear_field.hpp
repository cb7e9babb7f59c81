// Exact elastic states with a linear displacement field per body (uniform strain and
// stress): u = u0 + A x, with the plane-strain stress of the body's material (an
// incompressible body takes 2 G eps + p I with a chosen pressure term p). Used to check
// the boundary integral equations and the final system against known solutions.
#pragma once

#include <array>
#include <vector>

namespace bemhom::testing {

struct LinearField {
  std::array<double, 2> u0{};
  std::array<std::array<double, 2>, 2> A{};  // A[i][j] = u_i,j
  double p = 0.0;                            // pressure term of an incompressible body
};

// Stress of the field in body b: sigma[i][j].
std::array<std::array<double, 2>, 2> FieldStress(const LinearField& f, int b);
std::array<double, 2> FieldDisplacement(const LinearField& f, double x1, double x2);

// Writes U at every node and T at both ends of every segment of every body (field of
// body b in fields[b - 1]), cyclic rows included. KU is left alone.
void ImposeFields(const std::vector<LinearField>& fields);

// Exact value of every unknown from unknownNo (negated copies are checked for
// consistency by the caller through ExactValueOf), 1-based; entry 0 unused.
std::vector<double> ExactUnknowns(const std::vector<LinearField>& fields);
// Exact boundary value of (node n, body b, kind 1..3, direction d).
double ExactValueOf(const std::vector<LinearField>& fields, int n, int b, int kind, int d);

// Dense solution of the final system held in the driver's triplets (partial
// pivoting); the entries are added into a dense matrix of order nUnknowns.
std::vector<double> SolveFinalSystemDensely();

}  // namespace bemhom::testing
