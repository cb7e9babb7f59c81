/*
 * Turns the text of a study table, or the value lists given by --vary, into the checked cells of a
 * study, and writes such a table back as CSV. Both inputs take one road: VaryTable multiplies
 * lists such as ParseVaryList fills out into CSV text, and ReadStudyTable parses that text like
 * any other table. ParseCsv splits the records, the header decides which option a column sets, and
 * a row is applied to its own copy of the base cell. Errors are gathered as messages in
 * `problems`, so a caller looks there before using the cells.
 */
#include "studies/common/study_table.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "studies/common/cell_options.hpp"

namespace bemhom {

namespace {

std::string Trim(const std::string& s) {
  const std::size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return std::string();
  return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

// Empty parts are kept, and an empty text gives one empty part, so the result has at least one
// entry; ParseVaryList relies on this to refuse "1,,2".
std::vector<std::string> SplitCommas(const std::string& s) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : s) {
    if (c == ',') {
      parts.push_back(Trim(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  parts.push_back(Trim(cur));
  return parts;
}

bool IsNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '+' || c == '=' || c == '-';
}

// Six significant digits keep range values short enough for cell names (1/3 becomes 0.333333).
// Steps closer than that fall together: 1..1.000001:3 gives "1" three times, which ParseVaryList
// then refuses as a repeated value.
std::string Short(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

bool ReadNumber(const std::string& text, double* v) {
  char* end = nullptr;
  *v = std::strtod(text.c_str(), &end);
  // The whole text must be the number, so "2x" fails. strtod also accepts "inf" and "nan" and
  // turns 1e999 into infinity; the finite test refuses these. `*v` is written even when the result
  // is false.
  return !text.empty() && end != nullptr && *end == '\0' && std::isfinite(*v);
}

// A range A..B:N or A..B:Nlog; false when `text` is not of that form, `*why` set when
// it is but cannot be used.
bool ParseRange(const std::string& text, std::vector<std::string>* values, std::string* why) {
  const std::size_t dots = text.find("..");
  const std::size_t colon = text.rfind(':');
  // With the colon after the two dots, the subtraction colon - dots - 2 below cannot go under
  // zero.
  if (dots == std::string::npos || colon == std::string::npos || colon < dots) return false;
  double a = 0, b = 0;
  std::string count = text.substr(colon + 1);
  // The length test asks for at least one character before "log"; a bare "log" stays as it is and
  // fails as a count below.
  const bool geometric = count.size() > 3 && count.compare(count.size() - 3, 3, "log") == 0;
  if (geometric) count.erase(count.size() - 3);
  char* end = nullptr;
  const long n = std::strtol(count.c_str(), &end, 10);
  // An empty count needs its own test, because strtol stops at the terminator there just as it
  // does after a good number.
  if (!ReadNumber(text.substr(0, dots), &a) || !ReadNumber(text.substr(dots + 2, colon - dots - 2), &b) ||
      count.empty() || *end != '\0') {
    *why = "a range is written FIRST..LAST:COUNT or FIRST..LAST:COUNTlog, not '" + text + "'";
    return true;
  }
  // Two is the least count because the step divides by n - 1. A count too large for a long is
  // clamped by strtol and so refused here too.
  if (n < 2 || n > 10000) {
    *why = "the count of a range must lie in 2..10000, not " + count;
    return true;
  }
  if (geometric && !(a > 0 && b > 0)) {
    *why = "a geometric range needs positive ends, not '" + text + "'";
    return true;
  }
  for (long k = 0; k < n; ++k) {
    const double t = static_cast<double>(k) / static_cast<double>(n - 1);
    // The last value is LAST itself, free of rounding from the formula. 1..2:5 gives 1, 1.25, 1.5,
    // 1.75, 2; 1..100:3log has t = 0.5 in the middle and gives 1, 10, 100.
    const double v = k == n - 1 ? b : geometric ? a * std::pow(b / a, t) : a + (b - a) * t;
    values->push_back(Short(v));
  }
  return true;
}

}  // namespace

// Unquoted fields are trimmed and quoted ones kept as written, commas and line breaks included. A
// record carries the line it starts on, which differs from its index once blank lines or
// multi-line fields occur. On an error the records read so far are returned, so `error` has to be
// tested first.
std::vector<CsvRecord> ParseCsv(const std::string& text, std::string* error) {
  std::vector<CsvRecord> records;
  error->clear();
  int line = 1;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    CsvRecord rec;
    rec.line = line;
    std::string field;
    bool quotedField = false;
    bool endOfRecord = false;
    while (!endOfRecord) {
      if (i >= n) {
        endOfRecord = true;
      } else if (text[i] == '"' && Trim(field).empty() && !quotedField) {
        // A quoted field: up to the closing quote, doubled quotes standing for one.
        const int opened = line;
        field.clear();
        quotedField = true;
        ++i;
        bool closed = false;
        while (i < n) {
          if (text[i] == '"') {
            if (i + 1 < n && text[i + 1] == '"') {
              field += '"';
              i += 2;
            } else {
              ++i;
              closed = true;
              break;
            }
          } else {
            if (text[i] == '\n') ++line;
            field += text[i++];
          }
        }
        if (!closed) {
          *error = "line " + std::to_string(opened) + ": a quote is opened and never closed";
          return records;
        }
        // Only blanks may follow the closing quote before the separator.
        while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) ++i;
        if (i < n && text[i] != ',' && text[i] != '\n') {
          *error = "line " + std::to_string(line) + ": text after a closing quote";
          return records;
        }
      } else if (text[i] == ',') {
        rec.fields.push_back(quotedField ? field : Trim(field));
        field.clear();
        quotedField = false;
        ++i;
      } else if (text[i] == '\n') {
        ++line;
        ++i;
        endOfRecord = true;
      } else {
        field += text[i++];
      }
    }
    rec.fields.push_back(quotedField ? field : Trim(field));
    // A line holding only "" is a record with one empty field, not a blank line; a line holding
    // only a comma has two fields and is kept as well.
    const bool blank = rec.fields.size() == 1 && rec.fields[0].empty() && !quotedField;
    if (!blank) records.push_back(rec);
  }
  return records;
}

// Blanks at either end force quotes because ParseCsv would trim them otherwise. A quote inside is
// doubled, so a"b is written "a""b".
std::string CsvField(const std::string& value) {
  const bool quote = value.find_first_of(",\"\n\r") != std::string::npos ||
                     (!value.empty() && (value.front() == ' ' || value.back() == ' ' || value.front() == '\t' ||
                                         value.back() == '\t'));
  if (!quote) return value;
  std::string out = "\"";
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string CsvLine(const std::vector<std::string>& fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    out += CsvField(fields[i]);
  }
  return out + "\n";
}

// The name becomes a folder under cells/. Without a slash in the allowed set and with no leading
// dot, it can be neither a path nor "..".
bool IsCellName(const std::string& name) {
  if (name.empty() || name.size() > 120 || name.front() == '.' || name.front() == '-') return false;
  for (char c : name)
    if (!IsNameCharacter(c)) return false;
  return true;
}

std::string ParseVaryList(const std::string& text, VaryList* out) {
  // Only the first equals sign separates; later ones belong to the values.
  const std::size_t eq = text.find('=');
  if (eq == std::string::npos) return "--vary takes NAME=VALUES, not '" + text + "'";
  out->name = Trim(text.substr(0, eq));
  out->values.clear();
  if (!IsCellOption(out->name)) return "--vary " + out->name + ": no such option of the cell";
  const std::string list = Trim(text.substr(eq + 1));
  std::string why;
  // A malformed range also returns true, leaving the values empty and `why` set, so it is reported
  // as a bad range and not split at commas.
  if (!ParseRange(list, &out->values, &why)) out->values = SplitCommas(list);
  if (!why.empty()) return "--vary " + out->name + ": " + why;
  std::set<std::string> seen;
  for (const std::string& v : out->values) {
    if (v.empty()) return "--vary " + out->name + ": an empty value in '" + list + "'";
    // Values are compared as text: 1 and 1.0 pass as two different values.
    if (!seen.insert(v).second) return "--vary " + out->name + ": the value " + v + " is given twice";
  }
  return "";
}

StudyTable VaryTable(const std::vector<VaryList>& lists, const LayeredCell& base, std::vector<std::string>* problems) {
  problems->clear();
  std::vector<std::string> header = {"name"};
  std::set<std::string> names;
  std::size_t count = 1;
  for (const VaryList& l : lists) {
    if (!names.insert(l.name).second) problems->push_back("--vary " + l.name + " is given twice");
    header.push_back(l.name);
    count *= std::max<std::size_t>(l.values.size(), 1);
    // Tested after each factor, before any row is built: lists of 400 and 300 values make 120000
    // and stop here.
    if (count > 100000) {
      problems->push_back("the lists of --vary make more than 100000 cells");
      return StudyTable();
    }
  }
  if (lists.empty()) problems->push_back("no --vary list");
  // A list of a layer beyond the base cell's layers (and no list of layers) is refused
  // in one line here rather than on every row.
  if (names.count("layers") == 0) {
    for (const VaryList& l : lists) {
      const int k = LayerOfOption(l.name);
      if (k > static_cast<int>(base.layers.size()))
        problems->push_back("--vary " + l.name + ": the base cell has " + std::to_string(base.layers.size()) +
                            " layers, not " + std::to_string(k) + " (give --layers " + std::to_string(k) +
                            " or --layer " + std::to_string(k) + " h,E,nu,n for the base)");
    }
  }
  if (!problems->empty()) return StudyTable();
  // The rows of the product, written as the table text so that they are checked exactly
  // as a table given by the user.
  std::string text = CsvLine(header);
  // One index per list, counted like an odometer with the last list fastest: for lists of 2 and 3
  // values it runs 00, 01, 02, 10, 11, 12.
  std::vector<std::size_t> at(lists.size(), 0);
  for (std::size_t row = 0; row < count; ++row) {
    std::vector<std::string> fields(1);
    std::string name;
    for (std::size_t p = 0; p < lists.size(); ++p) {
      const std::string& v = lists[p].values[at[p]];
      fields.push_back(v);
      std::string part = lists[p].name + "=" + v;
      // Only the name is altered, the value in the row stays as given. Two values that differ just
      // in replaced characters get the same name, which ReadStudyTable reports as given twice.
      for (char& c : part)
        if (!IsNameCharacter(c)) c = '-';
      name += (p > 0 ? "_" : "") + part;
    }
    fields[0] = name;
    text += CsvLine(fields);
    for (std::size_t p = lists.size(); p-- > 0;) {
      // A list that has not run out ends the step; one that has goes back to its first value and
      // carries to the list before it.
      if (++at[p] < lists[p].values.size()) break;
      at[p] = 0;
    }
  }
  return ReadStudyTable(text, base, problems);
}

StudyTable ReadStudyTable(const std::string& text, const LayeredCell& base, std::vector<std::string>* problems) {
  problems->clear();
  StudyTable table;
  std::string error;
  const std::vector<CsvRecord> records = ParseCsv(text, &error);
  if (!error.empty()) {
    problems->push_back(error);
    return table;
  }
  if (records.empty()) {
    problems->push_back("the table is empty: it needs a header row with a name column");
    return table;
  }
  const CsvRecord& head = records.front();
  const std::string at = "line " + std::to_string(head.line) + ": ";
  int nameColumn = -1;
  std::set<std::string> columns;
  for (std::size_t c = 0; c < head.fields.size(); ++c) {
    const std::string& col = head.fields[c];
    if (!columns.insert(col).second) problems->push_back(at + "the column " + col + " is given twice");
    if (col == "name") {
      nameColumn = static_cast<int>(c);
    } else {
      if (!IsCellOption(col)) problems->push_back(at + "the column '" + col + "' is no option of the cell");
      table.parameters.push_back(col);
    }
  }
  if (nameColumn < 0) problems->push_back(at + "the table has no name column");
  // Rows are not read under a faulty header, since their values could not be matched to options.
  if (!problems->empty()) return table;

  std::set<std::string> names;
  for (std::size_t r = 1; r < records.size(); ++r) {
    const CsvRecord& rec = records[r];
    const std::string where = "line " + std::to_string(rec.line);
    if (rec.fields.size() != head.fields.size()) {
      problems->push_back(where + ": " + std::to_string(rec.fields.size()) + " values for " +
                          std::to_string(head.fields.size()) + " columns");
      // Later rows are still checked, so one call reports the problems of the whole table.
      continue;
    }
    StudyCell cell;
    cell.line = rec.line;
    cell.name = rec.fields[static_cast<std::size_t>(nameColumn)];
    cell.cell = base;
    const std::string who = where + (cell.name.empty() ? "" : " (" + cell.name + ")") + ": ";
    std::string why;
    if (!IsCellName(cell.name)) {
      why = "the name '" + cell.name + "' is not a folder name (letters, digits and . _ + = - only, not starting with . or -)";
    } else if (!names.insert(cell.name).second) {
      why = "the name " + cell.name + " is given twice";
    }
    // The row's values: the number of layers first, then the others, so that a layer
    // option is judged against the layers the cell has; a layer beyond them is refused
    // rather than added with default values.
    std::vector<std::string> values;
    // Dropping the name column, wherever it stands, lines up values[p] with table.parameters[p],
    // which the header loop filled in the same order.
    for (std::size_t c = 0; c < rec.fields.size(); ++c)
      if (static_cast<int>(c) != nameColumn) values.push_back(rec.fields[c]);
    for (int pass = 0; pass < 2 && why.empty(); ++pass) {
      for (std::size_t p = 0; why.empty() && p < values.size(); ++p) {
        const std::string& param = table.parameters[p];
        // Pass 0 takes only the layers column and pass 1 the rest. With a base of 2 layers, a row
        // with layers = 3 may thus set an option of layer 3 even when that column comes first.
        if ((param == "layers") != (pass == 0) || values[p].empty()) continue;  // blank: the base value
        const int k = LayerOfOption(param);
        if (k > static_cast<int>(cell.cell.layers.size())) {
          why = param + ": the cell has " + std::to_string(cell.cell.layers.size()) + " layers, not " +
                std::to_string(k) + " (give the base cell " + std::to_string(k) +
                " layers with --layers, or a layers column)";
          break;
        }
        const std::string w = SetCellOption(cell.cell, param, values[p]);
        if (!w.empty()) why = param + ": " + w;
      }
    }
    // The cell is checked as a whole only after the row's values are all in, base values included.
    if (why.empty()) why = CheckLayeredCell(cell.cell);
    // A blank value is the value the cell has (the base's): written out, it groups and
    // plots with the rows that give the same value.
    for (std::size_t p = 0; why.empty() && p < values.size(); ++p)
      if (values[p].empty()) values[p] = CellOptionText(cell.cell, table.parameters[p]);
    cell.values = values;
    if (!why.empty()) {
      problems->push_back(who + why);
      continue;
    }
    table.cells.push_back(cell);
  }
  // Reached by a table with a header and no rows; when rows were refused, their own messages are
  // enough.
  if (problems->empty() && table.cells.empty()) problems->push_back("the table has no cells");
  return table;
}

// The name column comes first here whatever its place in the table read, and blanks appear as the
// base values ReadStudyTable filled in.
std::string StudyTableCsv(const StudyTable& table) {
  std::vector<std::string> header = {"name"};
  header.insert(header.end(), table.parameters.begin(), table.parameters.end());
  std::string text = CsvLine(header);
  for (const StudyCell& c : table.cells) {
    std::vector<std::string> fields = {c.name};
    fields.insert(fields.end(), c.values.begin(), c.values.end());
    text += CsvLine(fields);
  }
  return text;
}

}  // namespace bemhom
