// Results of a parameter study (bemhom-sweep): the record each finished cell leaves in
// its folder, the nine constants read back from the cell's homogenisation file, and the
// table results.csv (name, the parameters, the nine constants, status, warnings,
// seconds).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "studies/common/layered_cell_deck.hpp"
#include "studies/common/study_table.hpp"

namespace bemhom {

// The nine constants in the order of the homogenisation file, with their labels.
inline constexpr std::array<const char*, 9> kConstantLabels = {"A1111H", "A1122H", "A2211H", "A2222H", "A1212H",
                                                               "E11",    "E22",    "v12",    "G12"};
double ConstantValue(const EffectiveConstants& k, std::size_t i);

// Reads the ten lines of a homogenisation file ("A1111H = 0.98971E+02" ...). Returns
// false, with the reason in `why`, when a label is missing or its value unreadable.
bool ParseHomogenisationText(const std::string& text, EffectiveConstants* k, std::string* why);

// The record of a finished cell: "ok" or why not, the exit status of the run (the
// negative signal number when a signal ended it), and its wall time.
struct CellRecord {
  std::string status;
  int exitStatus = 0;
  double seconds = 0.0;
};
std::string CellRecordText(const CellRecord& r);
bool ParseCellRecord(const std::string& text, CellRecord* r);

// What results.csv says of one cell: finished or not, its status and time, and its
// constants when it has them.
struct CellOutcome {
  bool finished = false;
  std::string status = "not run";
  double seconds = 0.0;
  int warnings = 0;  // of a run that finished: the warnings in its console
  bool haveConstants = false;
  EffectiveConstants constants;
  // The coupling entries of the whole stiffness tensor (Voigt order 11, 22, 12), from the
  // cell's result/homog<name>.json when it wrote one.
  bool haveCoupling = false;
  std::array<double, 4> coupling{};  // in the order of kCouplingLabels
};

inline constexpr std::array<const char*, 4> kCouplingLabels = {"C13", "C23", "C31", "C32"};

// Reads the coupling entries from the text of a result/homog<name>.json; false, with the
// reason in `why`, when its stiffness is not three rows of three numbers.
bool ParseCouplingJson(const std::string& text, std::array<double, 4>* coupling, std::string* why);

// results.csv: a header row (name, the table's parameters, the nine labels, C13, C23,
// C31, C32 when any cell has them, status, warnings, seconds) and one row per cell of the
// table, in its order; warnings is the number of warnings of a finished run (its
// console.txt says them), blank for a cell not run.
std::string ResultsCsv(const StudyTable& table, const std::vector<CellOutcome>& outcomes);

// A real written so that reading it back gives the same value ("Infinity", "NaN" for
// the values that are not finite, as the homogenisation file writes them).
std::string ExactText(double v);

}  // namespace bemhom
