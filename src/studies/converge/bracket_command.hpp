// bemhom-converge --bracket: the kinematic (uniform displacement), periodic and static
// (uniform traction) stiffness tensors of one cell, each from a refinement study of its
// own with the error of every entry, and whether Hill's hierarchy
// C_kinematic >= C_periodic >= C_static holds within those errors: both differences
// positive semidefinite, each eigenvalue judged with the bound the errors of the entries
// put on it. The Voigt and Reuss bounds of the cell's bodies frame the three.
#pragma once

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "common/command_line.hpp"
#include "studies/converge/converge_command.hpp"
#include "studies/converge/converge_tensor.hpp"

namespace bemhom {

// Exit status of a bracket whose hierarchy fails within the errors (the studies having
// run).
inline constexpr int kExitBracketFails = 4;

// The judgement of one difference A - B of two tensors with errors: the eigenvalues of
// its symmetric part, and the bound the entries' errors put on each of them (Weyl: at
// most the Frobenius norm of the errors of the difference).
struct DifferenceVerdict {
  std::array<double, 3> eigenvalues{};
  double bound = 0.0;
  bool holds = false;  // smallest eigenvalue >= -bound
};
DifferenceVerdict JudgeDifference(const TensorEstimate& a, const TensorEstimate& b);

// The eigenvalues of a symmetric 3 x 3 matrix, smallest first.
std::array<double, 3> SymmetricEigenvalues(std::array<std::array<double, 3>, 3> m);

// Runs the three studies (with the cell and study options of `line`, parsed from `app`)
// and prints the bracket. Exit status: 0 the three converged and the hierarchy holds,
// kExitBracketFails it fails within the errors, 2 a study stopped at the node limit (the
// hierarchy judged with its errors), 3 a study failed, kExitUsage a usage error.
int BracketCommand(const CLI::App& app, const ConvergeCommandLine& line, std::ostream& out, std::ostream& err);

}  // namespace bemhom
