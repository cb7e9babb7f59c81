// Result files of the run: the names built from the deck name, the opening of the files
// at start-up, the header and per-cycle block of the displacement file (and of its copy
// with all the digits) and the ten lines of the homogenisation file after the third
// cycle. Called by the driver.
#include "output/result_files.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "common/console.hpp"
#include "common/environment.hpp"
#include "common/fatal.hpp"
#include "common/fixed_format.hpp"
#include "common/whole_file.hpp"
#include "model/model_store.hpp"
#include "model/unit_scaling.hpp"
#include "output/deck_name.hpp"

namespace bemhom {

namespace {

constexpr std::size_t kNameField = 60;

// prefix (12 characters) + characters 5 to 50 of the deck name + two blanks; ".txt" at
// the first blank unless the name already ends in "txt"; trailing blanks removed.
std::string ResultFileName(const std::string& prefix, const std::string& deck) {
  std::string field = deck;
  field.resize(kNameField, ' ');
  std::string name = prefix + field.substr(4, 46) + "  ";
  // Left-adjust: leading blanks go to the end.
  const std::size_t lead = name.find_first_not_of(' ');
  if (lead == std::string::npos) {
    name.assign(kNameField, ' ');
  } else if (lead > 0) {
    name = name.substr(lead) + std::string(lead, ' ');
  }
  const std::size_t p = name.find(' ');  // 0-based: the blank at position p + 1
  if (p != std::string::npos && p >= 3 && name.compare(p - 3, 3, "txt") != 0) {
    // A name that fills the field up to its last two characters leaves no room for the
    // suffix inside it: the suffix is then appended past the field, so that no
    // character of the name is lost.
    if (name.size() < p + 4) name.resize(p + 4, ' ');
    name.replace(p, 4, ".txt");
  }
  const std::size_t last = name.find_last_not_of(' ');
  name.erase(last == std::string::npos ? 0 : last + 1);
  return name;
}

void OpenOrStop(RunFile& f, const std::string& name) {
  if (!f.Open(name)) {
    StopRun("Cannot open the result file " + name + " (the directory result must exist)");
  }
}

// Text buffered until it is large, then handed to the file in one write.
class BlockWriter {
 public:
  explicit BlockWriter(RunFile& f) : f_(f) { buf_.reserve(kChunk + 512); }
  ~BlockWriter() = default;
  void Line(const std::string& s) {
    buf_ += s;
    buf_ += '\n';
    if (buf_.size() >= kChunk) Flush();
  }
  void Blank() { Line(std::string()); }
  void Flush() {
    if (!buf_.empty()) f_.Write(buf_);
    buf_.clear();
  }

 private:
  static constexpr std::size_t kChunk = 1 << 16;
  RunFile& f_;
  std::string buf_;
};

std::string E103(double v) { return "  " + FormatE(v, 10, 3); }
// The same value with seventeen significant digits, enough to give back the double, in
// C notation (1.2345678901234567e-05), right-aligned in 24 characters. Several times
// faster to produce than the E field of the same digits, so that the full-digit copy
// of a large run costs less than its result file.
std::string E17(double v) {
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 16);
  const std::size_t n = static_cast<std::size_t>(r.ptr - buf);
  std::string field(n < 24 ? 26 - n : 2, ' ');
  field.append(buf, n);
  return field;
}
using NumberField = std::string (*)(double);

// Internal values in the units of the deck (the run may work in scaled units, with
// coordinates measured from the cell's lower-left corner).
double Len(double v) { return v / store.lengthScale; }
double Coord(double v, int c) {
  return store.origin[c] == 0.0 ? Len(v) : ToDeckCoordinate(v, store.lengthScale, store.origin[c]);
}
double Str(double v) { return v / store.modulusScale; }

// Internal points written for body e: those its mode places inside it.
int WriterCount(int e) { return store.internalCount.extent(0) >= e ? store.internalCount(e) : 0; }

void WriteBody(BlockWriter& w, int e, NumberField E103) {
  const ModelStore& m = store;
  w.Blank();
  w.Blank();
  w.Line("Element nr. =" + FormatI(e, 5));
  w.Blank();
  w.Line("Nodi esterni");
  w.Blank();
  w.Line(Blanks(3) + "  node " + Blanks(10) + "u1" + Blanks(10) + "u2" + Blanks(7) + "t1_prec" +
         Blanks(5) + "t2_prec" + Blanks(6) + "t1_suc" + Blanks(6) + "t2_suc");
  for (int n = 1; n <= m.NNOD(e); ++n) {
    std::string line = "     " + FormatI(n, 3) + "     ";
    line += E103(Len(m.U(n, 1, e)));
    line += E103(Len(m.U(n, 2, e)));
    line += E103(Str(m.T(n - 1, 1, 2, e)));
    line += E103(Str(m.T(n - 1, 2, 2, e)));
    line += E103(Str(m.T(n, 1, 1, e)));
    line += E103(Str(m.T(n, 2, 1, e)));
    w.Line(line);
  }

  const int c = WriterCount(e);
  w.Blank();
  w.Line("Nodi interni");
  w.Blank();
  w.Line(Blanks(6) + "x1" + Blanks(10) + "x2" + Blanks(10) + "u1" + Blanks(9) + "u2");
  for (int p = 1; p <= c; ++p)
    w.Line(E103(Coord(m.XINT(p, 1, e), 1)) + E103(Coord(m.XINT(p, 2, e), 2)) + E103(Len(m.UINT(p, 1, e))) +
           E103(Len(m.UINT(p, 2, e))));
  w.Blank();
  w.Line(Blanks(6) + "x1" + Blanks(10) + "x2" + Blanks(10) + "u1,1" + Blanks(8) + "u1,2" + Blanks(7) +
         "u2,1" + Blanks(7) + "u2,2");
  for (int p = 1; p <= c; ++p)
    w.Line(E103(Coord(m.XINT(p, 1, e), 1)) + E103(Coord(m.XINT(p, 2, e), 2)) + E103(m.GRADINT(p, 1, 1, e)) +
           E103(m.GRADINT(p, 1, 2, e)) + E103(m.GRADINT(p, 2, 1, e)) + E103(m.GRADINT(p, 2, 2, e)));
  w.Blank();
  w.Line(Blanks(6) + "x1" + Blanks(10) + "x2" + Blanks(10) + "S11" + Blanks(9) + "S12" + Blanks(9) +
         "S21" + Blanks(9) + "S22" + Blanks(8) + "Press");
  for (int p = 1; p <= c; ++p)
    w.Line(E103(Coord(m.XINT(p, 1, e), 1)) + E103(Coord(m.XINT(p, 2, e), 2)) + E103(Str(m.SINT(p, 1, 1, e))) +
           E103(Str(m.SINT(p, 1, 2, e))) + E103(Str(m.SINT(p, 2, 1, e))) + E103(Str(m.SINT(p, 2, 2, e))) +
           E103(Str(m.PINT(p, e))));
}

// Refuses, before anything of the block is written, a body whose internal-point count
// exceeds the internal-point arrays.
void CheckCounts() {
  const ModelStore& m = store;
  const int capacity = std::min({m.XINT.extent(0), m.UINT.extent(0), m.GRADINT.extent(0),
                                 m.SINT.extent(0), m.PINT.extent(0)});
  for (int e = 1; e <= m.NEL; ++e) {
    const int c = WriterCount(e);
    if (c > capacity) {
      StopRun("Internal points of body " + std::to_string(e) + ": " + std::to_string(c) +
              " points to write exceed the room of " + std::to_string(capacity) + " points per body");
    }
  }
}

// With BEMHOM_FULL_DIGITS set (and not "0") the nine constants are also written with
// seventeen significant digits, enough to give back the computed doubles, to
// result/homog<suffix>.full, for a refinement study that extrapolates them. The file
// is removed at start-up and written whole after the third cycle, so it never stands
// beside the results of a run that stopped before.
bool FullDigitsWanted() { return EnvironmentFlag("BEMHOM_FULL_DIGITS"); }

std::string FullDigitsFileName() { return HomogenisationFileName(deckName) + ".full"; }

std::string TensorFileName() { return HomogenisationJsonFileName(deckName); }

void WriteFullDigits() {
  const ModelStore& m = store;
  const std::pair<const char*, double> values[] = {
      {"A1111H", Str(m.A1111H)}, {"A1122H", Str(m.A1122H)}, {"A2211H", Str(m.A2211H)},
      {"A2222H", Str(m.A2222H)}, {"A1212H", Str(m.A1212H)}, {"E11", Str(m.E11)},
      {"E22", Str(m.E22)},       {"v12", m.v12},           {"G12", Str(m.G12)}};
  std::string text;
  for (const auto& [label, v] : values) text += std::string(label) + " =" + FormatE(v, 25, 17) + "\n";
  std::ofstream out(FullDigitsFileName(), std::ios::binary | std::ios::trunc);
  if (!(out << text) || !out.flush())
    StopRun("Cannot write the result file " + FullDigitsFileName() + " (the directory result must exist)");
}

// result/homog<suffix>.json: the whole tensor of the run for the tools that read it,
// 17 significant digits, written whole after the third load case (and removed at
// start-up, so that a run that stops leaves no stale tensor).
std::string JsonNumber(double v) {
  if (!std::isfinite(v)) return "null";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

using Matrix3 = std::array<std::array<double, 3>, 3>;

std::string JsonMatrix(const Matrix3& a, const std::string& indent) {
  std::string out = "[\n";
  for (int i = 0; i < 3; ++i) {
    out += indent + "  [";
    for (int j = 0; j < 3; ++j) out += (j > 0 ? ", " : "") + JsonNumber(a[i][j]);
    out += i < 2 ? "],\n" : "]\n";
  }
  return out + indent + "]";
}

Matrix3 Inverse3(const Matrix3& a) {
  const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                     a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                     a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  Matrix3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
      r[i][j] = (a[r0][c0] * a[r1][c1] - a[r0][c1] * a[r1][c0]) / det;
    }
  return r;
}

// Voigt and Reuss bounds of the cell: the area averages of the bodies' plane-strain
// stiffnesses and of their compliances (inverted), in the deck's units.
void Bounds(Matrix3* voigt, Matrix3* reuss) {
  const ModelStore& m = store;
  Matrix3 c{}, f{};
  double total = 0.0;
  for (int b = 1; b <= m.NEL; ++b) {
    double area = 0.0;  // the body's polygon
    const int nn = m.NNOD(b);
    for (int k = 1; k <= nn; ++k) {
      const int next = k == nn ? 1 : k + 1;
      area += 0.5 * (m.X(k, 1, b) * m.X(next, 2, b) - m.X(next, 1, b) * m.X(k, 2, b));
    }
    total += area;
    // From E and nu themselves: an incompressible body (nu = 0.5) has an unbounded
    // plane-strain stiffness (the Voigt bound is then infinite, written null) but a
    // finite compliance.
    const double E = m.young(b) / m.modulusScale;
    const double nu = m.poisson(b);
    const double G = E / (2.0 * (1.0 + nu));
    const double lambda = nu == 0.5 ? std::numeric_limits<double>::infinity()
                                    : E * nu / ((1.0 + nu) * (1.0 - 2.0 * nu));
    Matrix3 cb{}, fb{};
    cb[0][0] = cb[1][1] = lambda + 2.0 * G;
    cb[0][1] = cb[1][0] = lambda;
    cb[2][2] = G;
    fb[0][0] = fb[1][1] = (1.0 - nu * nu) / E;
    fb[0][1] = fb[1][0] = -nu * (1.0 + nu) / E;
    fb[2][2] = 1.0 / G;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        c[i][j] += area * cb[i][j];
        f[i][j] += area * fb[i][j];
      }
  }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      c[i][j] /= total;
      f[i][j] /= total;
    }
  *voigt = c;
  *reuss = Inverse3(f);
}

void WriteTensorJson() {
  const ModelStore& m = store;
  Matrix3 stiffness{}, compliance{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      stiffness[i][j] = Str(m.stiffness[i][j]);
      compliance[i][j] = m.compliance[i][j] * m.modulusScale;
    }
  Matrix3 voigt{}, reuss{};
  Bounds(&voigt, &reuss);
  const Matrix3& f = compliance;
  const std::pair<const char*, double> constants[] = {
      {"A1111H", Str(m.A1111H)}, {"A1122H", Str(m.A1122H)}, {"A2211H", Str(m.A2211H)},
      {"A2222H", Str(m.A2222H)}, {"A1212H", Str(m.A1212H)}, {"E11", Str(m.E11)},
      {"E22", Str(m.E22)},       {"v12", m.v12},           {"G12", Str(m.G12)}};
  // Engineering constants from the compliance; the coupling ratios are Lekhnitskii's
  // coefficients of mutual influence: eta12_1 = gamma12 / eps11 under sigma11 alone,
  // eta1_12 = eps11 / gamma12 under sigma12 alone.
  const std::pair<const char*, double> engineering[] = {
      {"E1", 1.0 / f[0][0]},           {"E2", 1.0 / f[1][1]},           {"G12", 1.0 / f[2][2]},
      {"nu12", -f[1][0] / f[0][0]},    {"nu21", -f[0][1] / f[1][1]},    {"eta12_1", f[2][0] / f[0][0]},
      {"eta12_2", f[2][1] / f[1][1]},  {"eta1_12", f[0][2] / f[2][2]},  {"eta2_12", f[1][2] / f[2][2]}};
  auto object = [](const auto& pairs) {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, v] : pairs) {
      out += std::string(first ? "" : ",") + "\n    " + JsonString(key) + ": " + JsonNumber(v);
      first = false;
    }
    return out + "\n  }";
  };
  std::string text = "{\n";
  text += "  \"boundary_conditions\": " + JsonString(ConditionsName(m.conditions)) + ",\n";
  text += "  \"stiffness\": " + JsonMatrix(stiffness, "  ") + ",\n";
  text += "  \"compliance\": " + JsonMatrix(compliance, "  ") + ",\n";
  text += "  \"constants\": " + object(constants) + ",\n";
  text += "  \"engineering\": " + object(engineering) + ",\n";
  text += "  \"voigt\": " + JsonMatrix(voigt, "  ") + ",\n";
  text += "  \"reuss\": " + JsonMatrix(reuss, "  ") + ",\n";
  text += "  \"warnings\": [";
  const std::vector<std::string>& warnings = RunWarnings();
  for (std::size_t k = 0; k < warnings.size(); ++k)
    text += std::string(k > 0 ? "," : "") + "\n    " + JsonString(warnings[k]);
  text += warnings.empty() ? "]\n" : "\n  ]\n";
  text += "}\n";
  const std::string why = WriteFileWhole(TensorFileName(), text);
  if (!why.empty()) StopRun("Cannot write the result file " + TensorFileName() + ": " + why);
}

void WriteHomogenisation() {
  const ModelStore& m = store;
  if (FullDigitsWanted()) WriteFullDigits();
  BlockWriter w(HomogenisationFile());
  w.Line("A1111H =" + FormatE(Str(m.A1111H), 12, 5));
  w.Line("A1122H =" + FormatE(Str(m.A1122H), 12, 5));
  w.Line("A2211H =" + FormatE(Str(m.A2211H), 12, 5));
  w.Line("A2222H =" + FormatE(Str(m.A2222H), 12, 5));
  w.Line("A1212H =" + FormatE(Str(m.A1212H), 12, 5));
  w.Blank();
  w.Line("E11 =" + FormatE(Str(m.E11), 12, 5));
  w.Line("E22 =" + FormatE(Str(m.E22), 12, 5));
  w.Line("v12 =" + FormatE(m.v12, 12, 5));
  w.Line("G12 =" + FormatE(Str(m.G12), 12, 5));
  w.Flush();
  HomogenisationFile().Flush();
  WriteTensorJson();
}

}  // namespace

std::string DisplacementFileName(const std::string& deckName60) {
  return ResultFileName("result/spost", deckName60);
}

std::string HomogenisationFileName(const std::string& deckName60) {
  return ResultFileName("result/homog", deckName60);
}

std::string HomogenisationJsonFileName(const std::string& deckName60) {
  return HomogenisationFileName(deckName60) + ".json";
}

RunFile& DisplacementFile() {
  static RunFile f;
  return f;
}

RunFile& HomogenisationFile() {
  static RunFile f;
  return f;
}

RunFile& FullFieldFile() {
  static RunFile f;
  return f;
}

std::string FullFieldFileName(const std::string& deckName60) { return DisplacementFileName(deckName60) + ".full"; }

void OpenDisplacementFile() {
  for (const auto& [file, name] : {std::pair<RunFile*, std::string>{&DisplacementFile(), DisplacementFileName(deckName)},
                                   std::pair<RunFile*, std::string>{&FullFieldFile(), FullFieldFileName(deckName)}}) {
    OpenOrStop(*file, name);
    BlockWriter w(*file);
    w.Blank();
    w.Line("Numero punti di Gauss Green:" + FormatI(12, 4));
    w.Line("Numero punti di Gauss BEM:" + FormatI(18, 4));
    w.Flush();
    file->Flush();
  }
}

void OpenHomogenisationFile() {
  RunFile& f = HomogenisationFile();
  OpenOrStop(f, HomogenisationFileName(deckName));
  // Emptied at once: constants an earlier run left under this name must not stand
  // beside the results of a run that stops or fails before its third cycle.
  f.Write("");
  f.Flush();
  if (FullDigitsWanted()) std::remove(FullDigitsFileName().c_str());
  std::remove(TensorFileName().c_str());
}

void WriteCycleResults(int cycle) {
  CheckCounts();
  for (const auto& [file, field] : {std::pair<RunFile*, NumberField>{&DisplacementFile(), E103},
                                    std::pair<RunFile*, NumberField>{&FullFieldFile(), E17}}) {
    BlockWriter w(*file);
    w.Blank();
    w.Blank();
    w.Line("Ciclo nr. =" + FormatI(cycle, 4));
    for (int e = 1; e <= store.NEL; ++e) WriteBody(w, e, field);
    w.Flush();
  }
  if (cycle == 3) WriteHomogenisation();
  DisplacementFile().Commit();
  FullFieldFile().Commit();
}

void ResetResultFiles() {
  DisplacementFile().Close();
  FullFieldFile().Close();
  HomogenisationFile().Close();
}

}  // namespace bemhom
