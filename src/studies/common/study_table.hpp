// The table of cells of a parameter study (bemhom-sweep): one row per cell, a `name`
// column and one column per option of the cell (the names of cell_options.hpp, such as
// width, nx or layer2.E), each row applied on top of the same base cell. The table is
// read from CSV text or made from value lists (`--vary layer2.E=1,2,5`: the product of
// the lists, the last list varying fastest), and every row is checked before anything
// runs, each problem named with its line.
#pragma once

#include <string>
#include <vector>

#include "studies/common/layered_cell_deck.hpp"

namespace bemhom {

// One record of CSV text: the line it starts on and its fields (quotes removed, blanks
// around unquoted fields trimmed).
struct CsvRecord {
  int line = 0;
  std::vector<std::string> fields;
};

// Parses CSV text (comma separated, fields in double quotes may hold commas, doubled
// quotes and line ends). Blank lines are passed over. A quote left open stops the
// parse with `*error` naming its line.
std::vector<CsvRecord> ParseCsv(const std::string& text, std::string* error);
// One field as CSV writes it: quoted when it holds a comma, a quote, a line end or
// blanks at either end.
std::string CsvField(const std::string& value);
// A record as one CSV line (with its line end).
std::string CsvLine(const std::vector<std::string>& fields);

struct StudyCell {
  int line = 0;                     // line of the table text
  std::string name;                 // also the name of the cell's folder
  std::vector<std::string> values;  // one per parameter; "" keeps the base value
  LayeredCell cell;                 // the base cell with the row's values applied
};

struct StudyTable {
  std::vector<std::string> parameters;  // the columns besides `name`, in order
  std::vector<StudyCell> cells;
};

// A value list of --vary: NAME=V1,V2,... or NAME=A..B:N (N values evenly spaced from A
// to B) or NAME=A..B:Nlog (N values in geometric progression).
struct VaryList {
  std::string name;
  std::vector<std::string> values;
};

// Parses the text after --vary; returns "" or the reason it is refused.
std::string ParseVaryList(const std::string& text, VaryList* out);

// The table of the product of the lists; cells are named after their values
// ("layer2.E=5_layer2.h=0.2"). Lists naming the same option twice are refused.
// Problems (one line each) go to `problems`; the returned table is only meaningful when
// there are none.
StudyTable VaryTable(const std::vector<VaryList>& lists, const LayeredCell& base, std::vector<std::string>* problems);

// Reads a table from CSV text: a header row with a `name` column and option names, one
// row per cell. Every row is checked (its field count, its name: unique, made of
// letters, digits and . _ + = -, its values, and the cell they make), and every bad row
// is reported as "line N: ..." in `problems`.
StudyTable ReadStudyTable(const std::string& text, const LayeredCell& base, std::vector<std::string>* problems);

// The table as CSV text, as ReadStudyTable reads it back.
std::string StudyTableCsv(const StudyTable& table);

// Whether `name` can name a cell (and its folder).
bool IsCellName(const std::string& name);

}  // namespace bemhom
