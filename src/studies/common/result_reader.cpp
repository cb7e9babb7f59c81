// Reader of the displacement file of a run: walks the header, the timing lines and the
// three cycle blocks line by line, checks every body block against the node and
// internal-point counts of the deck and every number for being readable and finite.
// Called by the picture tool before it draws anything.
#include "studies/common/result_reader.hpp"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/fatal.hpp"
#include "model/cell_preparation.hpp"
#include "model/model_store.hpp"

namespace bemhom {

namespace {

std::string Trim(const std::string& s) {
  const std::size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return std::string();
  const std::size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

std::vector<std::string> Tokens(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  std::string t;
  while (in >> t) out.push_back(t);
  return out;
}

// A line shown in a message: trimmed and cut to a readable length.
std::string Shown(const std::string& line) {
  std::string t = Trim(line);
  if (t.size() > 40) t = t.substr(0, 37) + "...";
  return "'" + t + "'";
}

class Parser {
 public:
  Parser(const std::string& text, const std::string& label, const ResultLayout& layout)
      : label_(label), layout_(layout) {
    std::string cur;
    for (char c : text) {
      if (c == '\n') {
        if (!cur.empty() && cur.back() == '\r') cur.pop_back();
        lines_.push_back(cur);
        cur.clear();
      } else {
        cur += c;
      }
    }
    if (!cur.empty()) {
      if (cur.back() == '\r') cur.pop_back();
      lines_.push_back(cur);
    }
  }

  std::vector<CycleResult> Run() {
    std::vector<CycleResult> cycles;
    for (int k = 1; k <= kResultCycles; ++k) {
      SkipBetweenBlocks();
      if (AtEnd()) {
        if (k == 1) Fail(label_ + ": no cycle block (the run did not write the results of cycle 1)");
        Fail(label_ + ": only " + std::to_string(k - 1) + " of the " + std::to_string(kResultCycles) +
             " cycle blocks (the file ends after line " + std::to_string(lines_.size()) + ")");
      }
      cycles.push_back(ReadCycle(k));
    }
    while (!AtEnd()) {
      if (!Trim(Current()).empty()) FailHere("text after the block of cycle 3: " + Shown(Current()));
      ++pos_;
    }
    return cycles;
  }

 private:
  [[noreturn]] void Fail(const std::string& message) const { StopRun(message); }
  [[noreturn]] void FailHere(const std::string& what) const {
    StopRun(label_ + ", line " + std::to_string(pos_ + 1) + ": " + what);
  }
  [[noreturn]] void FailAtEnd(const std::string& expected) const {
    StopRun(label_ + ": the file ends after line " + std::to_string(lines_.size()) + " " + where_ +
            " (" + expected + " expected)");
  }

  bool AtEnd() const { return pos_ >= lines_.size(); }
  const std::string& Current() const { return lines_[pos_]; }

  void SkipBlank() {
    while (!AtEnd() && Trim(Current()).empty()) ++pos_;
  }

  // Blank lines, the two header lines of the file and the driver's timing lines.
  void SkipBetweenBlocks() {
    while (!AtEnd()) {
      const std::string t = Trim(Current());
      if (t.empty() || StartsWith(t, "Numero punti di Gauss") || StartsWith(t, "Elapsed Time:")) {
        ++pos_;
      } else {
        return;
      }
    }
  }

  // The next non-blank line, which must begin with `prefix`; returns the rest.
  std::string Expect(const std::string& prefix, const std::string& expected) {
    SkipBlank();
    if (AtEnd()) FailAtEnd(expected);
    const std::string t = Trim(Current());
    if (!StartsWith(t, prefix)) FailHere(where_ + ": " + expected + " expected, found " + Shown(Current()));
    ++pos_;
    return t.substr(prefix.size());
  }

  // A table header: the next non-blank line must hold these labels as its words.
  void ExpectHeader(const std::vector<std::string>& labels, const std::string& expected) {
    SkipBlank();
    if (AtEnd()) FailAtEnd(expected);
    if (Tokens(Current()) != labels) FailHere(where_ + ": " + expected + " expected, found " + Shown(Current()));
    ++pos_;
  }

  int ExpectNumbered(const std::string& prefix, int wanted, const std::string& expected) {
    const std::string rest = Expect(prefix, expected);
    const std::string t = Trim(rest);
    char* end = nullptr;
    const long v = std::strtol(t.c_str(), &end, 10);
    if (t.empty() || *end != '\0' || v != wanted) {
      --pos_;
      FailHere(where_ + ": " + expected + " expected, found " + Shown(Current()));
    }
    return static_cast<int>(v);
  }

  void Numbers(const std::vector<std::string>& tokens, std::size_t first, double* out, std::size_t count,
               const std::string& rowName) const {
    for (std::size_t j = 0; j < count; ++j) {
      std::string why;
      if (!ParseResultNumber(tokens[first + j], &out[j], &why)) {
        FailHere(where_ + ", " + rowName + ", value " + std::to_string(j + 1) + ": " + why);
      }
    }
  }

  // A data row of `count` numbers, or a row led by the node number.
  std::vector<std::string> Row(std::size_t count, const std::string& rowName) {
    if (AtEnd()) FailAtEnd(rowName);
    const std::vector<std::string> tokens = Tokens(Current());
    if (tokens.empty()) FailHere(where_ + ": " + rowName + " expected, found a blank line");
    if (tokens.size() != count) {
      // A line of the right kind with values missing is a line cut short.
      double probe = 0.0;
      std::string why;
      const bool numeric = ParseResultNumber(tokens[0], &probe, &why) || tokens[0].find('*') != std::string::npos;
      if (numeric && tokens.size() < count) {
        FailHere(where_ + ", " + rowName + ": the line is cut short (" + std::to_string(tokens.size()) + " of " +
                 std::to_string(count) + " values)");
      }
      FailHere(where_ + ": " + rowName + " expected, found " + Shown(Current()));
    }
    return tokens;
  }

  CycleResult ReadCycle(int k) {
    where_ = "before the block of cycle " + std::to_string(k);
    ExpectNumbered("Ciclo nr. =", k, "'Ciclo nr. = " + std::to_string(k) + "'");
    CycleResult c;
    c.cycle = k;
    const int nel = static_cast<int>(layout_.nodes.size());
    for (int e = 1; e <= nel; ++e) c.bodies.push_back(ReadBody(k, e));
    return c;
  }

  BodyResult ReadBody(int k, int e) {
    const std::string body = "body " + std::to_string(e);
    where_ = "in cycle " + std::to_string(k) + ", before " + body;
    ExpectNumbered("Element nr. =", e, "'Element nr. = " + std::to_string(e) + "'");
    where_ = "in cycle " + std::to_string(k) + ", " + body;
    Expect("Nodi esterni", "'Nodi esterni'");
    ExpectHeader({"node", "u1", "u2", "t1_prec", "t2_prec", "t1_suc", "t2_suc"}, "the boundary node header");
    BodyResult r;
    const int nnod = layout_.nodes[static_cast<std::size_t>(e - 1)];
    for (int n = 1; n <= nnod; ++n) {
      const std::string rowName = "node " + std::to_string(n) + " of " + std::to_string(nnod);
      const std::vector<std::string> t = Row(7, rowName);
      // The node number is an I3 field: from 1000 on it shows three asterisks.
      const std::string want = n >= 1000 ? "***" : std::to_string(n);
      if (t[0] != want) FailHere(where_ + ": " + rowName + " expected, found " + Shown(Current()));
      double v[6];
      Numbers(t, 1, v, 6, rowName);
      NodeResult node;
      node.u = {v[0], v[1]};
      node.tPrec = {v[2], v[3]};
      node.tSuc = {v[4], v[5]};
      r.nodes.push_back(node);
      ++pos_;
    }
    Expect("Nodi interni", "'Nodi interni' after " + std::to_string(nnod) + " node lines");

    int expected = -1;
    if (!layout_.internal.empty()) {
      expected = layout_.internal[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(e - 1)];
    }
    ExpectHeader({"x1", "x2", "u1", "u2"}, "the internal displacement header");
    const std::vector<std::vector<double>> disp = Table(4, expected, "internal displacement row");
    expected = static_cast<int>(disp.size());
    ExpectHeader({"x1", "x2", "u1,1", "u1,2", "u2,1", "u2,2"}, "the internal gradient header");
    const std::vector<std::vector<double>> grad = Table(6, expected, "internal gradient row");
    ExpectHeader({"x1", "x2", "S11", "S12", "S21", "S22", "Press"}, "the internal stress header");
    const std::vector<std::vector<double>> stress = Table(7, expected, "internal stress row");
    for (int p = 0; p < expected; ++p) {
      InternalResult q;
      const auto& a = disp[static_cast<std::size_t>(p)];
      const auto& g = grad[static_cast<std::size_t>(p)];
      const auto& s = stress[static_cast<std::size_t>(p)];
      q.x = {a[0], a[1]};
      q.u = {a[2], a[3]};
      q.grad = {{{g[2], g[3]}, {g[4], g[5]}}};
      q.stress = {{{s[2], s[3]}, {s[4], s[5]}}};
      q.pressure = s[6];
      r.internal.push_back(q);
    }
    return r;
  }

  // `count` rows of `width` numbers right after the header; with count -1 the rows up
  // to the next line that is not a row.
  std::vector<std::vector<double>> Table(std::size_t width, int count, const std::string& name) {
    std::vector<std::vector<double>> rows;
    for (int p = 1; count < 0 || p <= count; ++p) {
      const std::string rowName =
          name + " " + std::to_string(p) + (count >= 0 ? " of " + std::to_string(count) : std::string());
      if (count < 0) {
        if (AtEnd()) break;
        const std::vector<std::string> t = Tokens(Current());
        double probe = 0.0;
        std::string why;
        if (t.empty() || !(ParseResultNumber(t[0], &probe, &why) || t[0].find('*') != std::string::npos)) break;
      }
      const std::vector<std::string> t = Row(width, rowName);
      std::vector<double> v(width);
      Numbers(t, 0, v.data(), width, rowName);
      rows.push_back(v);
      ++pos_;
    }
    return rows;
  }

  std::string label_;
  const ResultLayout& layout_;
  std::vector<std::string> lines_;
  std::size_t pos_ = 0;
  std::string where_;
};

}  // namespace

bool ParseResultNumber(const std::string& token, double* value, std::string* why) {
  const std::string t = Trim(token);
  if (t.empty()) {
    *why = "no number";
    return false;
  }
  if (t.find('*') != std::string::npos) {
    *why = "'" + t + "' (a value too wide for its field)";
    return false;
  }
  std::string lower;
  for (char c : t) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.find("nan") != std::string::npos || lower.find("inf") != std::string::npos) {
    *why = "'" + t + "' is not a finite number";
    return false;
  }
  // [sign] digits [. digits] [exponent], the exponent as E/e/D/d with an optional sign
  // and digits, or as a bare sign and digits (the three-digit exponent of the E field).
  std::size_t i = 0;
  std::string c;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) c += t[i++];
  std::size_t digits = 0;
  while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) c += t[i++], ++digits;
  if (i < t.size() && t[i] == '.') {
    c += t[i++];
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) c += t[i++], ++digits;
  }
  bool ok = digits > 0;
  if (ok && i < t.size()) {
    const char x = t[i];
    if (x == 'E' || x == 'e' || x == 'D' || x == 'd') ++i;
    else if (x != '+' && x != '-') ok = false;
    c += 'E';
    if (ok && i < t.size() && (t[i] == '+' || t[i] == '-')) c += t[i++];
    std::size_t exponentDigits = 0;
    while (ok && i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) c += t[i++], ++exponentDigits;
    if (exponentDigits == 0 || exponentDigits > 3) ok = false;
  }
  if (!ok || i != t.size()) {
    *why = "'" + t + "' is not a number";
    return false;
  }
  const double v = std::strtod(c.c_str(), nullptr);
  if (!std::isfinite(v)) {
    *why = "'" + t + "' is not a finite number";
    return false;
  }
  *value = v;
  return true;
}

std::vector<CycleResult> ParseResultText(const std::string& text, const std::string& fileLabel,
                                         const ResultLayout& layout) {
  return Parser(text, fileLabel, layout).Run();
}

std::vector<CycleResult> ReadResultFile(const std::string& path, const ResultLayout& layout) {
  // The program writes its result file as a regular file; anything else under its name
  // (a pipe nobody writes to, a link to a device that never ends) would hang the reading.
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
    StopRun(path + ": the result file is not a regular file");
  std::ifstream in(path, std::ios::binary);
  if (!in) StopRun(path + ": cannot open the result file (has the run been made?)");
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) StopRun(path + ": cannot read the result file");
  return ParseResultText(s.str(), path, layout);
}

ResultLayout LayoutOfStoredModel() {
  const ModelStore& m = store;
  ResultLayout layout;
  for (int b = 1; b <= m.NEL; ++b) layout.nodes.push_back(m.NNOD(b));
  // The writer writes the points each body's mode places inside it, in every cycle.
  std::vector<int> counts;
  for (int b = 1; b <= m.NEL; ++b) counts.push_back(InternalPointCount(b));
  for (int k = 1; k <= kResultCycles; ++k) {
    layout.internal.push_back(counts);
  }
  return layout;
}

}  // namespace bemhom
