/*
 * Turns the text of a homogenisation file into numbers, each paired with the rounding error its
 * printing allows. The parser works line by line, finding the slot of each label in kConstantNames
 * and taking the resolution from the spelling of the token. The full-digit step runs the same
 * parser on a second text, then uses the resolutions of the first as tolerances. Failures come
 * back as text, and an empty string means success.
 */
#include "studies/converge/constants_reader.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "studies/common/result_reader.hpp"

namespace bemhom {

double PrintedResolution(const std::string& token) {
  const std::size_t e = token.find_first_of("Ee");
  if (e == std::string::npos) return 0.0;
  const std::size_t dot = token.find('.');
  if (dot == std::string::npos || dot > e) return 0.0;
  // Counts the characters between point and exponent, so longer mantissas work too: -0.18495E+00
  // has 5 digits and exponent 0, giving 0.5E-5.
  const int digits = static_cast<int>(e - dot - 1);
  const long exponent = std::strtol(token.c_str() + e + 1, nullptr, 10);
  return 0.5 * std::pow(10.0, static_cast<double>(exponent - digits));
}

std::string ParseConstantsText(const std::string& text, PrintedConstants* out) {
  std::array<bool, kConstantCount> seen{};
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // "A1111H = 0.85225E+02": a negative value follows the sign directly
    // ("A2211H =-0.18495E+00"), so the label ends at the equals sign, not at a blank.
    const std::size_t eq = line.find('=');
    // Without an equals sign eq is npos and substr yields the whole line, so a blank line is
    // skipped while a lone label is reported.
    std::istringstream words(line.substr(0, eq));
    std::string label, token, more;
    if (!(words >> label)) {
      if (eq == std::string::npos) continue;
      return "unexpected line '" + line + "'";
    }
    int k = 0;
    while (k < kConstantCount && label != kConstantNames[static_cast<std::size_t>(k)]) ++k;
    if (k == kConstantCount || (words >> more)) return "unexpected line '" + line + "'";
    if (eq == std::string::npos) return "no value for " + label;
    std::istringstream value(line.substr(eq + 1));
    if (!(value >> token) || (value >> more)) return "no value for " + label;
    double v = 0.0;
    std::string why;
    if (!ParseResultNumber(token, &v, &why)) return label + ": " + why;
    if (seen[static_cast<std::size_t>(k)]) return label + " written twice";
    seen[static_cast<std::size_t>(k)] = true;
    // Filled as lines are read, so after a failure `out` may hold some of the constants.
    out->value[static_cast<std::size_t>(k)] = v;
    out->resolution[static_cast<std::size_t>(k)] = PrintedResolution(token);
  }
  for (int k = 0; k < kConstantCount; ++k)
    if (!seen[static_cast<std::size_t>(k)]) return std::string("no ") + kConstantNames[static_cast<std::size_t>(k)];
  return "";
}

std::string TakeFullDigits(const std::string& fullText, PrintedConstants* printed) {
  PrintedConstants full;
  const std::string why = ParseConstantsText(fullText, &full);
  if (!why.empty()) return why;
  for (std::size_t k = 0; k < full.value.size(); ++k) {
    // A value of another run (or mesh) would not round to the printed one.
    const double slack = printed->resolution[k] * (1.0 + 1e-9) + 1e-300;
    // The negated comparison also refuses NaN. With 85.225 printed to 0.0005, 85.2254 passes and
    // 85.226 fails.
    if (!(std::fabs(full.value[k] - printed->value[k]) <= slack))
      return std::string(kConstantNames[k]) + " does not round to its printed value";
  }
  // Copying waits until every constant has passed, which keeps `printed` untouched on failure.
  for (std::size_t k = 0; k < full.value.size(); ++k) {
    printed->value[k] = full.value[k];
    printed->resolution[k] = std::max(full.resolution[k], kArithmeticResolution * std::fabs(full.value[k]));
  }
  return "";
}

}  // namespace bemhom
