// The whole stiffness tensor in a refinement study: the coupling entries each mesh
// writes into result/homog<name>.json, and the converged tensor with the error of every
// entry (printed, and written into the study's JSON report).
#pragma once

#include <array>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "studies/converge/refinement_study.hpp"

namespace bemhom {

// The coupling entries of a run's tensor from its JSON file (not known when the file is
// missing or has no stiffness of three rows of three numbers). Their resolution is the
// arithmetic's, relative to the largest entry.
CouplingValues ReadCouplingValues(const std::string& jsonPath);

// The converged tensor in Voigt order (11, 22, 12) with the absolute error of each entry:
// C11 = A1111H, C12 = A1122H, C21 = A2211H, C22 = A2222H, C33 = A1212H and the coupling
// entries (NaN, error infinite, while they are not known).
struct TensorEstimate {
  std::array<std::array<double, 3>, 3> value{};
  std::array<std::array<double, 3>, 3> error{};
};
TensorEstimate TensorOf(const RefinementStudy& study);

// The rows of the coupling entries under the table of the constants (none when the runs
// wrote no tensor).
void PrintCouplingRows(std::ostream& out, const RefinementStudy& study);

// The "tensor" of the study's JSON report: the boundary conditions, "stiffness" and
// "abs_error" (three rows each; null for what is not known).
nlohmann::ordered_json TensorJson(const RefinementStudy& study, const std::string& conditions);

}  // namespace bemhom
