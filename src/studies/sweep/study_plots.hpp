// Plots of a parameter study (bemhom-sweep): each of the nine effective constants
// against each varied parameter whose values are all numbers, one curve per combination
// of the other parameters, with the points computed by the program and, for cells with
// layered interfaces, the exact laminate curve beside them. An axis is logarithmic when
// its values are positive and span a factor of ten or more. Plain SVG 1.1 text with
// fixed number formatting, so the same results always give the same bytes.
#pragma once

#include <string>
#include <vector>

#include "studies/common/study_table.hpp"
#include "studies/common/study_results.hpp"

namespace bemhom {

struct StudyPlot {
  std::string file;  // "<constant>-vs-<parameter>.svg"
  std::string svg;
};

// The parameters of the table that are plotted against: every value a finite number,
// at least two distinct values.
std::vector<std::string> PlottedParameters(const StudyTable& table);

// All plots of the study; `outcomes` holds one entry per cell of the table.
std::vector<StudyPlot> StudyPlots(const StudyTable& table, const std::vector<CellOutcome>& outcomes);

}  // namespace bemhom
