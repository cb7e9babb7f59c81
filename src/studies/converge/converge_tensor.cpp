/*
 * Gathers the 3 x 3 stiffness tensor of a study from two sources and writes it out.
 * ReadCouplingValues takes the four coupling entries from the JSON file of one run. TensorOf
 * places the study's estimated limits, constants and coupling alike, in one matrix, which
 * TensorJson turns into report rows; PrintCouplingRows asks the study directly. The index tables
 * pair by position with the study's arrays, so their order must stay that of the name lists.
 */
#include "studies/converge/converge_tensor.hpp"

#include <cmath>
#include <cstdio>
#include <limits>

#include "common/whole_file.hpp"
#include "studies/converge/printed_constants.hpp"

namespace bemhom {

namespace {

// NaN marks an entry not known and infinity its error; Finite turns both into null, since JSON has
// no number for either.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Where the nine constants sit in the tensor: A1111H C11, A1122H C12, A2211H C21,
// A2222H C22, A1212H C33 (the order of kConstantNames).
constexpr std::array<std::array<int, 2>, 5> kConstantEntries = {{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 2}}};
// Where the coupling entries sit: C13, C23, C31, C32 (the order of kCouplingNames).
constexpr std::array<std::array<int, 2>, kCouplingCount> kCouplingEntries = {{{0, 2}, {1, 2}, {2, 0}, {2, 1}}};

nlohmann::ordered_json Finite(double v) { return std::isfinite(v) ? nlohmann::ordered_json(v) : nullptr; }

}  // namespace

CouplingValues ReadCouplingValues(const std::string& jsonPath) {
  CouplingValues c;
  std::string text;
  if (!ReadWholeFile(jsonPath, &text)) return c;
  // With exceptions switched off, malformed text gives a discarded value, which the next test
  // catches, so a broken file only leaves the coupling unknown.
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("stiffness")) return c;
  const nlohmann::json& s = doc["stiffness"];
  if (!s.is_array() || s.size() != 3) return c;
  // The largest magnitude of all nine entries sets the resolution, because a coupling entry may be
  // near zero and a resolution relative to itself would vanish. With a largest entry of 200, even
  // an entry of 0 gets 200 * kArithmeticResolution.
  double scale = 0.0;
  for (const auto& row : s) {
    if (!row.is_array() || row.size() != 3) return c;
    for (const auto& v : row) {
      if (!v.is_number()) return c;
      scale = std::max(scale, std::fabs(v.get<double>()));
    }
  }
  for (std::size_t k = 0; k < kCouplingEntries.size(); ++k) {
    const auto [i, j] = kCouplingEntries[k];
    c.value[k] = s[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)].get<double>();
    c.resolution[k] = kArithmeticResolution * scale;
  }
  // Set last, once the whole matrix has passed its checks; every earlier return leaves the default
  // values.
  c.known = true;
  return c;
}

TensorEstimate TensorOf(const RefinementStudy& study) {
  TensorEstimate t;
  // Start with everything unknown, so that entries not filled below still read as such.
  for (auto& row : t.value) row.fill(kNaN);
  for (auto& row : t.error) row.fill(kInfinity);
  const auto constants = study.Estimate();
  // The loop runs over the five table entries, so the constants after the fifth, which have no
  // place in the tensor, are left out.
  for (std::size_t k = 0; k < kConstantEntries.size(); ++k) {
    const auto [i, j] = kConstantEntries[k];
    t.value[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = constants[k].value;
    t.error[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = constants[k].error;
  }
  if (study.HasCoupling()) {
    const auto coupling = study.CouplingEstimate();
    for (std::size_t k = 0; k < kCouplingEntries.size(); ++k) {
      const auto [i, j] = kCouplingEntries[k];
      t.value[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = coupling[k].value;
      t.error[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = coupling[k].error;
    }
  }
  return t;
}

void PrintCouplingRows(std::ostream& out, const RefinementStudy& study) {
  if (!study.HasCoupling()) return;
  const auto coupling = study.CouplingEstimate();
  for (std::size_t k = 0; k < coupling.size(); ++k) {
    char line[96];
    std::snprintf(line, sizeof line, "%-8s %12.6g  %10.2g%s\n", kCouplingNames[k], coupling[k].value,
                  coupling[k].relError, coupling[k].atPrinting ? " *" : "");
    out << line;
  }
  out << "(the errors of " << kCouplingNames[0] << ", " << kCouplingNames[1] << ", " << kCouplingNames[2] << " and "
      << kCouplingNames[3] << " relative to the largest entry of the tensor)\n";
}

nlohmann::ordered_json TensorJson(const RefinementStudy& study, const std::string& conditions) {
  using J = nlohmann::ordered_json;
  const TensorEstimate t = TensorOf(study);
  J value = J::array(), error = J::array();
  for (std::size_t i = 0; i < 3; ++i) {
    J v = J::array(), e = J::array();
    for (std::size_t j = 0; j < 3; ++j) {
      v.push_back(Finite(t.value[i][j]));
      e.push_back(Finite(t.error[i][j]));
    }
    value.push_back(v);
    error.push_back(e);
  }
  // An empty text for the conditions is reported as mixed.
  return J{{"boundary_conditions", conditions.empty() ? "mixed" : conditions},
           {"stiffness", value},
           {"abs_error", error}};
}

}  // namespace bemhom
