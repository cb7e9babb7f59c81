/*
 * Runs one refinement study per boundary condition through ConvergeCommand, has each write a JSON
 * report, and reads the tensors and their errors back from those reports. Neighbouring tensors are
 * then subtracted and JudgeDifference tests whether each difference is positive semidefinite
 * within the errors. The Voigt and Reuss bounds are computed here from the same cell and printed
 * as a further comparison. The result goes to the output stream, optionally to a JSON file, and
 * into the exit status.
 */
#include "studies/converge/bracket_command.hpp"

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>

#include "common/whole_file.hpp"
#include "studies/common/block_cell_deck.hpp"
#include "studies/common/cell_options.hpp"
#include "studies/common/layered_cell_deck.hpp"

namespace bemhom {

namespace fs = std::filesystem;

namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

// The order is stiffest first and the comparisons rely on it: tensors[0] - tensors[1] and
// tensors[1] - tensors[2] are the differences expected to be non-negative. The strings also serve
// as --bc values, report file names and JSON keys.
constexpr const char* kModes[] = {"kinematic", "periodic", "static"};

// The plane-strain stiffness of an isotropic body in Voigt order with engineering shear.
Matrix PlaneStrainStiffness(double young, double poisson) {
  // Divides by zero at a Poisson ratio of 0.5, so VoigtReuss turns such bodies away first. For
  // young 1 and poisson 0.25, f is 1.6 and the entries are 1.2 on the diagonal, 0.4 beside it and
  // 0.4 for shear.
  const double f = young / ((1.0 + poisson) * (1.0 - 2.0 * poisson));
  Matrix c{};
  c[0][0] = c[1][1] = f * (1.0 - poisson);
  c[0][1] = c[1][0] = f * poisson;
  c[2][2] = young / (2.0 * (1.0 + poisson));
  return c;
}

Matrix Inverse(const Matrix& a) {
  Matrix r{};
  const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                     a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                     a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // Cofactors of the transposed position, with indices taken cyclically: this carries the
      // alternating sign, so no separate factor of -1 is needed. The matrix must not be singular,
      // since the determinant is not tested.
      const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
      r[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
          (a[static_cast<std::size_t>(i1)][static_cast<std::size_t>(j1)] *
               a[static_cast<std::size_t>(i2)][static_cast<std::size_t>(j2)] -
           a[static_cast<std::size_t>(i1)][static_cast<std::size_t>(j2)] *
               a[static_cast<std::size_t>(i2)][static_cast<std::size_t>(j1)]) /
          det;
    }
  return r;
}

// The Voigt (area average of the stiffnesses) and Reuss (inverse of the average of the
// compliances) bounds of the cell's bodies; false for a body of Poisson ratio 0.5, whose
// plane-strain stiffness is unbounded.
bool VoigtReuss(const LayeredCell& cell, Matrix* voigt, Matrix* reuss) {
  struct Piece {
    double area;
    double young, poisson;
  };
  std::vector<Piece> pieces;
  BlockLayout l;
  if (IsBlockCell(cell)) {
    // A non-empty answer is the reason the layout could not be resolved; the caller then prints no
    // bounds.
    if (!ResolveBlockLayout(cell, &l).empty()) return false;
    for (std::size_t j = 0; j < l.Rows(); ++j)
      for (std::size_t i = 0; i < l.Columns(); ++i)
        pieces.push_back({(l.xs[i + 1] - l.xs[i]) * (l.ys[j + 1] - l.ys[j]), l.material[j][i].young,
                          l.material[j][i].poisson});
  } else {
    for (const Layer& layer : cell.layers) pieces.push_back({cell.width * layer.thickness, layer.young, layer.poisson});
  }
  double area = 0.0;
  Matrix c{}, s{};
  for (const Piece& p : pieces) {
    // Written as a negation so that a NaN ratio is refused too.
    if (!(p.poisson < 0.5)) return false;
    area += p.area;
    const Matrix k = PlaneStrainStiffness(p.young, p.poisson), kinv = Inverse(k);
    for (std::size_t i = 0; i < 3; ++i)
      for (std::size_t j = 0; j < 3; ++j) c[i][j] += p.area * k[i][j], s[i][j] += p.area * kinv[i][j];
  }
  // Weights become area fractions here. In one dimension, equal areas of stiffness 1 and 3 give a
  // Voigt value of 2 and a Reuss value of 1 / ((1 + 1/3) / 2) = 1.5.
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j) c[i][j] /= area, s[i][j] /= area;
  *voigt = c;
  *reuss = Inverse(s);
  return true;
}

// Zero errors let a closed-form bound go through JudgeDifference like the result of a study.
TensorEstimate Exact(const Matrix& m) {
  TensorEstimate t;
  t.value = m;
  for (auto& row : t.error) row.fill(0.0);
  return t;
}

// The "tensor" of a study's JSON report, or false.
bool ReadTensor(const fs::path& path, TensorEstimate* t) {
  std::string text;
  if (!ReadWholeFile(path.string(), &text)) return false;
  // With exceptions switched off, malformed text gives a discarded value, which the next line
  // tests.
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("tensor")) return false;
  const nlohmann::json& j = doc["tensor"];
  for (std::size_t r = 0; r < 3; ++r)
    for (std::size_t c = 0; c < 3; ++c) {
      const auto& v = j["stiffness"][r][c];
      const auto& e = j["abs_error"][r][c];
      // The JSON library writes NaN and infinity as null, so a null value is read back as NaN and
      // a null error as infinity.
      t->value[r][c] = v.is_number() ? v.get<double>() : std::numeric_limits<double>::quiet_NaN();
      t->error[r][c] = e.is_number() ? e.get<double>() : std::numeric_limits<double>::infinity();
    }
  return true;
}

std::string Entry(double v, double e) {
  char buf[64];
  // All three forms have the same width, which keeps the columns of PrintTensor aligned.
  if (!std::isfinite(v)) return "           -          ";
  if (e > 0.0) std::snprintf(buf, sizeof buf, "%10.6g +- %-8.2g", v, e);
  else std::snprintf(buf, sizeof buf, "%10.6g %11s", v, "");
  return buf;
}

void PrintTensor(std::ostream& out, const std::string& name, const TensorEstimate& t) {
  out << name << ":\n";
  for (std::size_t i = 0; i < 3; ++i) {
    out << "  ";
    for (std::size_t j = 0; j < 3; ++j) out << Entry(t.value[i][j], t.error[i][j]) << (j < 2 ? "  " : "\n");
  }
}

void PrintVerdict(std::ostream& out, const std::string& what, const DifferenceVerdict& v) {
  char buf[200];
  std::snprintf(buf, sizeof buf, "%s: eigenvalues %.5g, %.5g, %.5g (each within +- %.2g): %s\n", what.c_str(),
                v.eigenvalues[0], v.eigenvalues[1], v.eigenvalues[2], v.bound,
                v.holds ? "positive semidefinite within the errors" : "NOT positive semidefinite within the errors");
  out << buf;
}

}  // namespace

// Works on its own copy of the matrix, which the rotations drive towards diagonal form. Entries
// must be finite: a NaN would leave the final sort without a valid ordering, and JudgeDifference
// checks for this before calling.
std::array<double, 3> SymmetricEigenvalues(Matrix m) {
  // Jacobi rotations: a 3 x 3 matrix is diagonal to the last bit after a few sweeps.
  for (int sweep = 0; sweep < 50; ++sweep) {
    double off = 0.0;
    for (std::size_t p = 0; p < 3; ++p)
      for (std::size_t q = p + 1; q < 3; ++q) off += m[p][q] * m[p][q];
    if (off == 0.0) break;
    for (std::size_t p = 0; p < 3; ++p)
      for (std::size_t q = p + 1; q < 3; ++q) {
        // Already zero: no rotation is needed, and theta would divide by it.
        if (m[p][q] == 0.0) continue;
        const double theta = (m[q][q] - m[p][p]) / (2.0 * m[p][q]);
        // The smaller of the two roots for the tangent, so the rotation is at most 45 degrees and
        // stays numerically stable. For diagonal entries 2 and 2 with 1 beside them, theta is 0
        // and t is 1, and the diagonal becomes 1 and 3.
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (std::size_t k = 0; k < 3; ++k) {
          const double mkp = m[k][p], mkq = m[k][q];
          m[k][p] = c * mkp - s * mkq;
          m[k][q] = s * mkp + c * mkq;
        }
        // The rows are rotated after the columns, on the updated entries; both halves together
        // keep the matrix symmetric and its eigenvalues unchanged.
        for (std::size_t k = 0; k < 3; ++k) {
          const double mpk = m[p][k], mqk = m[q][k];
          m[p][k] = c * mpk - s * mqk;
          m[q][k] = s * mpk + c * mqk;
        }
      }
  }
  std::array<double, 3> e = {m[0][0], m[1][1], m[2][2]};
  std::sort(e.begin(), e.end());
  return e;
}

DifferenceVerdict JudgeDifference(const TensorEstimate& a, const TensorEstimate& b) {
  Matrix d{};
  double bound2 = 0.0;
  bool known = true;
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = 0; j < 3; ++j) {
      // The symmetric part: both tensors are symmetric in the limit (energy conjugates),
      // and their quadratic forms are what the hierarchy orders.
      d[i][j] = 0.5 * ((a.value[i][j] - b.value[i][j]) + (a.value[j][i] - b.value[j][i]));
      // Errors of the two tensors add up, as they may point in opposite directions. If each entry
      // of `a` has error 0.1 and `b` is exact, every e is 0.1 and the bound is sqrt(9 * 0.01) =
      // 0.3; a smallest eigenvalue of -0.25 then still holds, -0.35 does not.
      const double e = 0.5 * (a.error[i][j] + b.error[i][j] + a.error[j][i] + b.error[j][i]);
      bound2 += e * e;
      known = known && std::isfinite(d[i][j]);
    }
  DifferenceVerdict v;
  v.bound = std::sqrt(bound2);
  // An entry that is not finite leaves nothing to judge: `holds` keeps its default of false.
  if (!known) {
    v.eigenvalues.fill(std::numeric_limits<double>::quiet_NaN());
    v.bound = std::numeric_limits<double>::infinity();
    return v;
  }
  v.eigenvalues = SymmetricEigenvalues(d);
  v.holds = v.eigenvalues[0] >= -v.bound;
  return v;
}

int BracketCommand(const CLI::App& app, const ConvergeCommandLine& line, std::ostream& out, std::ostream& err) {
  const std::string command = "bemhom-converge";
  std::vector<std::string> base;
  LayeredCell cell = DefaultLayeredCell();
  try {
    // The same arguments build the cell here and are passed to each study, so the Voigt and Reuss
    // bounds describe the cell the studies solve.
    base = CellArgumentsGiven(app, line.cell);
    ApplyCellArguments(cell, base);
    if (!cell.conditions.empty())
      throw UsageError{"--bracket runs the kinematic, periodic and static conditions itself: give no --bc with it"};
    if (cell.unilateral) throw UsageError{"--bracket is for bonded cells: the unilateral interface takes the mixed conditions only"};
  } catch (const UsageError& e) {
    err << command << ": " << e.message << "\n";
    return kExitUsage;
  }
  // Passed on only when given, so that otherwise the studies use their own defaults.
  if (line.tolOption->count() > 0) base.insert(base.end(), {"--tol", line.tol});
  if (line.maxNodesOption->count() > 0) base.insert(base.end(), {"--max-nodes", line.maxNodes});

  // The three reports go into the --out folder (DIR/kinematic.json, ...), else into a
  // temporary folder removed at the end.
  fs::path reports;
  const bool kept = !line.keepDir.empty();
  std::error_code ec;
  if (kept) {
    reports = fs::absolute(line.keepDir, ec);
    if (!ec) fs::create_directories(reports, ec);
    if (ec) {
      err << command << ": cannot make the folder " << line.keepDir << "\n";
      return kExitUsage;
    }
  } else {
    // mkdtemp replaces the six X's in place, so `pattern` holds the real folder name afterwards.
    std::string pattern = (fs::temp_directory_path(ec) / "bemhom-bracket.XXXXXX").string();
    if (ec || mkdtemp(pattern.data()) == nullptr) {
      err << command << ": cannot make a temporary folder\n";
      return 3;
    }
    reports = pattern;
  }

  int status = 0;
  std::array<TensorEstimate, 3> tensors;
  bool all = true;
  for (std::size_t m = 0; m < 3; ++m) {
    const std::string mode = kModes[m];
    out << "== " << mode << " conditions ==" << std::endl;
    std::vector<std::string> args = base;
    args.insert(args.end(), {"--bc", mode, "--json", (reports / (mode + ".json")).string()});
    if (kept) args.insert(args.end(), {"--out", (reports / mode).string()});
    const int s = ConvergeCommand(args, out, err);
    out << std::endl;
    if (s == kExitUsage) return s;
    // Keeps the highest status of the three. A study that stopped at the node limit does not end
    // the loop, because its tensor can still be judged with its larger errors.
    status = std::max(status, s);
    all = ReadTensor(reports / (mode + ".json"), &tensors[m]) && all;
  }
  // Only after the last report has been read into `tensors`.
  if (!kept) fs::remove_all(reports, ec);
  if (!all) {
    err << command << ": a study left no tensor: no bracket\n";
    return 3;
  }

  out << "== bracket: C_kinematic >= C_periodic >= C_static ==\n";
  out << "stiffness in Voigt order (11, 22, 12), engineering shear, with the estimated errors\n";
  for (std::size_t m = 0; m < 3; ++m) PrintTensor(out, std::string("C_") + kModes[m], tensors[m]);
  const DifferenceVerdict upper = JudgeDifference(tensors[0], tensors[1]);
  const DifferenceVerdict lower = JudgeDifference(tensors[1], tensors[2]);
  PrintVerdict(out, "C_kinematic - C_periodic", upper);
  PrintVerdict(out, "C_periodic - C_static", lower);
  Matrix voigt{}, reuss{};
  // Printed for comparison only: these two verdicts enter neither `holds` nor the JSON document.
  if (VoigtReuss(cell, &voigt, &reuss)) {
    PrintVerdict(out, "Voigt - C_kinematic", JudgeDifference(Exact(voigt), tensors[0]));
    PrintVerdict(out, "C_static - Reuss", JudgeDifference(tensors[2], Exact(reuss)));
  }
  const bool holds = upper.holds && lower.holds;
  out << (holds ? "the bracket holds within the estimated errors" : "the bracket does NOT hold within the estimated errors")
      << (status == 2 ? " (a study stopped at the node limit: its errors are larger than the tolerance)" : "") << "\n";
  if (!line.json.empty()) {
    using J = nlohmann::ordered_json;
    auto rows = [](const Matrix& m) {
      J r = J::array();
      for (const auto& row : m) r.push_back(J(row));
      return r;
    };
    J doc;
    for (std::size_t m = 0; m < 3; ++m)
      doc[kModes[m]] = {{"stiffness", rows(tensors[m].value)}, {"abs_error", rows(tensors[m].error)}};
    auto verdict = [](const DifferenceVerdict& v) {
      // JSON has no infinity, so an unknown bound is written as null.
      return J{{"eigenvalues", J(v.eigenvalues)}, {"bound", std::isfinite(v.bound) ? J(v.bound) : J(nullptr)},
               {"holds", v.holds}};
    };
    doc["kinematic_minus_periodic"] = verdict(upper);
    doc["periodic_minus_static"] = verdict(lower);
    doc["holds"] = holds;
    const std::string why = WriteFileWhole(line.json, doc.dump(1) + "\n");
    if (!why.empty()) {
      err << command << ": " << why << "\n";
      return 3;
    }
  }
  // The status of the studies goes before the verdict: a study stopped at the node limit gives 2
  // even when the hierarchy fails, and kExitBracketFails is returned only when all three ended
  // with 0.
  if (status != 0) return status;
  return holds ? 0 : kExitBracketFails;
}

}  // namespace bemhom
