/*
 * Converts between the text a run leaves behind and the values a study works with; it works on
 * strings only and opens no files. The nine constants come from "label = value" lines, the
 * coupling terms from a JSON stiffness matrix, and a cell's record is written and read back as
 * key=value lines. The outcomes are finally joined with the study table into one CSV text.
 * Constants are reached by an index shared by kConstantLabels and kMembers, so both must keep the
 * same order.
 */
#include "studies/common/study_results.hpp"

#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sstream>

#include "studies/common/result_reader.hpp"

namespace bemhom {

namespace {

// The members in the order of kConstantLabels.
constexpr double EffectiveConstants::* kMembers[9] = {
    &EffectiveConstants::A1111H, &EffectiveConstants::A1122H, &EffectiveConstants::A2211H,
    &EffectiveConstants::A2222H, &EffectiveConstants::A1212H, &EffectiveConstants::E11,
    &EffectiveConstants::E22,    &EffectiveConstants::v12,    &EffectiveConstants::G12};

// Also strips a carriage return, so lines ending in CR LF yield the same labels and values.
std::string Trim(const std::string& s) {
  const std::size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return std::string();
  return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

// Reads a value of the homogenisation file: its notation, and the words it writes for
// values that are not finite.
bool ReadConstant(const std::string& token, double* v) {
  // These words must be matched first, because ParseResultNumber rejects text containing "inf" or
  // "nan" in either case.
  if (token == "Infinity") *v = INFINITY;
  else if (token == "-Infinity") *v = -INFINITY;
  else if (token == "NaN") *v = NAN;
  else {
    std::string why;
    return ParseResultNumber(token, v, &why);
  }
  return true;
}

}  // namespace

// There is no range check: i must be below 9.
double ConstantValue(const EffectiveConstants& k, std::size_t i) { return k.*kMembers[i]; }

// Lines without '=' and unknown labels are skipped, and a repeated label keeps its last value. On
// failure k may already be partly overwritten.
bool ParseHomogenisationText(const std::string& text, EffectiveConstants* k, std::string* why) {
  std::array<bool, 9> found{};
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string label = Trim(line.substr(0, eq));
    for (std::size_t i = 0; i < kConstantLabels.size(); ++i) {
      if (label != kConstantLabels[i]) continue;
      const std::string value = Trim(line.substr(eq + 1));
      if (!ReadConstant(value, &(k->*kMembers[i]))) {
        *why = label + " is not a number: '" + value + "'";
        return false;
      }
      found[i] = true;
    }
  }
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (!found[i]) {
      *why = std::string("no ") + kConstantLabels[i] + " in the homogenisation file";
      return false;
    }
  }
  return true;
}

// Takes the third column and third row of the 3 x 3 matrix without their shared corner, in the
// order [0][2], [1][2], [2][0], [2][1].
bool ParseCouplingJson(const std::string& text, std::array<double, 4>* coupling, std::string* why) {
  // With exceptions switched off, malformed text gives a discarded value instead of a throw.
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("stiffness")) {
    *why = "no stiffness in the JSON file";
    return false;
  }
  const nlohmann::json& c = doc["stiffness"];
  if (!c.is_array() || c.size() != 3) {
    *why = "the stiffness is not three rows";
    return false;
  }
  for (const auto& row : c)
    if (!row.is_array() || row.size() != 3 || !row[0].is_number() || !row[1].is_number() || !row[2].is_number()) {
      *why = "the stiffness is not three rows of three numbers";
      return false;
    }
  *coupling = {c[0][2].get<double>(), c[1][2].get<double>(), c[2][0].get<double>(), c[2][1].get<double>()};
  return true;
}

std::string CellRecordText(const CellRecord& r) {
  std::string status = r.status;
  // The record holds one key per line, so a line break inside the status would cut it short on
  // reading.
  for (char& c : status)
    if (c == '\n' || c == '\r') c = ' ';
  return "status=" + status + "\nexit=" + std::to_string(r.exitStatus) + "\nseconds=" + ExactText(r.seconds) + "\n";
}

// Needs all three keys, in any order, and a status that is not empty. Splitting at the first '='
// lets a status contain that character itself.
bool ParseCellRecord(const std::string& text, CellRecord* r) {
  bool status = false, exit = false, seconds = false;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    try {
      if (key == "status") {
        r->status = value;
        status = !value.empty();
      } else if (key == "exit") {
        r->exitStatus = std::stoi(value);
        exit = true;
      } else if (key == "seconds") {
        r->seconds = std::stod(value);
        seconds = true;
      }
    } catch (const std::exception&) {
      return false;
    }
  }
  return status && exit && seconds;
}

// Keeps ten significant digits, so 1/3 becomes 0.3333333333. The non-finite words are the ones
// ReadConstant accepts.
std::string ExactText(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

// Outcomes are matched to cells by position, so there must be at least one per cell, in table
// order.
std::string ResultsCsv(const StudyTable& table, const std::vector<CellOutcome>& outcomes) {
  std::vector<std::string> header = {"name"};
  header.insert(header.end(), table.parameters.begin(), table.parameters.end());
  header.insert(header.end(), kConstantLabels.begin(), kConstantLabels.end());
  // The coupling columns follow the nine constants when any cell has them (status and
  // seconds stay the last two columns).
  bool coupling = false;
  for (const CellOutcome& o : outcomes) coupling = coupling || o.haveCoupling;
  if (coupling) header.insert(header.end(), kCouplingLabels.begin(), kCouplingLabels.end());
  header.push_back("status");
  header.push_back("warnings");
  header.push_back("seconds");
  std::string text = CsvLine(header);
  for (std::size_t c = 0; c < table.cells.size(); ++c) {
    const StudyCell& cell = table.cells[c];
    const CellOutcome& o = outcomes[c];
    std::vector<std::string> row = {cell.name};
    row.insert(row.end(), cell.values.begin(), cell.values.end());
    // Missing values become empty fields, which keeps the later columns aligned with the header.
    for (std::size_t i = 0; i < kConstantLabels.size(); ++i)
      row.push_back(o.haveConstants ? ExactText(ConstantValue(o.constants, i)) : std::string());
    if (coupling)
      for (double v : o.coupling) row.push_back(o.haveCoupling ? ExactText(v) : std::string());
    row.push_back(o.status);
    // An unfinished cell gets blank warnings and seconds, so it can't be mistaken for one with
    // zero warnings.
    row.push_back(o.finished ? std::to_string(o.warnings) : "");
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", o.seconds);
    row.push_back(o.finished ? seconds : "");
    text += CsvLine(row);
  }
  return text;
}

}  // namespace bemhom
