#include "driver/analysis_driver.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/clock.hpp"
#include "common/console.hpp"
#include "common/fatal.hpp"
#include "common/fixed_format.hpp"
#include "common/gauss_legendre.hpp"
#include "driver/driver_state.hpp"
#include "driver/run_files.hpp"
#include "fields/internal_fields.hpp"
#include "integration/near_integration.hpp"
#include "integration/unknown_numbering.hpp"
#include "material/current_material.hpp"
#include "model/cell_preparation.hpp"
#include "model/deck_reader.hpp"
#include "model/geometry_checks.hpp"
#include "model/model_store.hpp"
#include "model/unit_scaling.hpp"
#include "output/geometry_file.hpp"
#include "output/result_files.hpp"
#include "solution/cycle_update.hpp"
#include "solution/final_system.hpp"
#include "solution/sparse_solver.hpp"
#include "solution/system_arrays.hpp"

namespace bemhom {

namespace {

template <class T, std::size_t N>
std::string FreeList(const std::array<T, N>& values) {
  std::string line;
  for (const T& v : values) {
    line += ' ';
    line += FreeValue(v);
  }
  return line;
}

void ReleaseSystem() {
  ReleaseCycleSystem();
  store.unknownTable.release();
}

// The factorisation of the first cycle's system, kept for the second cycle. Cycles 1 and
// 2 prescribe the same displacement directions on the same sides, so their unknowns,
// their numbering and their coefficients are the same and only the right-hand sides
// differ. A factorisation depends on the coefficients alone: the second cycle gets the
// same pivots, statistics and (through the recorded row operations and the stored U)
// the same solution to the last bit that a new factorisation would give, at the cost of
// one pass over the factors.
// The factors are kept in compact form (U row by row, without the free places of the
// solver's lists, and the recorded operations); the cycle's arrays go as usual.
struct KeptFactorisation {
  bool valid = false;
  int n = 0;
  int z = 0;
  std::array<std::uint64_t, 2> fingerprint{};
  SparseFactors factors;
  std::array<double, 8> aflag{};
  std::array<int, 10> iflag{};

  void Release() {
    valid = false;
    factors = SparseFactors{};
  }
};

KeptFactorisation kept;

// Two independent 64-bit hashes of the order, the count and every (value, row, column)
// triplet of the system as assembled.
std::array<std::uint64_t, 2> Fingerprint(const FinalSystem& s, int n) {
  std::uint64_t h1 = 1469598103934665603ULL;  // FNV-1a
  std::uint64_t h2 = 0x9E3779B97F4A7C15ULL;
  auto mix = [&](std::uint64_t v) {
    for (int byte = 0; byte < 8; ++byte) {
      h1 ^= (v >> (8 * byte)) & 0xFF;
      h1 *= 1099511628211ULL;
    }
    h2 ^= v + 0x9E3779B97F4A7C15ULL + (h2 << 6) + (h2 >> 2);
    h2 *= 0xBF58476D1CE4E5B9ULL;
  };
  mix(static_cast<std::uint64_t>(n));
  mix(static_cast<std::uint64_t>(s.nNonzeros));
  for (long long k = 1; k <= s.nNonzeros; ++k) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &s.sysValue(k), sizeof bits);
    mix(bits);
    mix((static_cast<std::uint64_t>(static_cast<std::uint32_t>(s.sysRow(k))) << 32) |
        static_cast<std::uint32_t>(s.sysCol(k)));
  }
  return {h1, h2};
}

// The system as handed to the solver, for the refinement of its solution.
struct SystemCopy {
  std::vector<double> value;
  std::vector<int> row, column;
  std::vector<double> rhs;  // 0-based: rhs[k - 1] is row k
};

SystemCopy CopySystem(const FinalSystem& s, int n) {
  SystemCopy c;
  const auto z = static_cast<std::size_t>(s.nNonzeros);
  c.value.assign(&s.sysValue(1), &s.sysValue(1) + z);
  c.row.assign(&s.sysRow(1), &s.sysRow(1) + z);
  c.column.assign(&s.sysCol(1), &s.sysCol(1) + z);
  c.rhs.assign(&s.sysRhs(1), &s.sysRhs(1) + n);
  return c;
}

// A system of rows of widely different size comes from bodies of widely different
// stiffness, and its solution is as good as the elimination's drop tolerance (1e-12,
// absolute) times the condition of the system: moduli 3.5e8 apart gave constants off by
// 4 % to 77 %, changing erratically with the mesh. Iterative refinement with residuals
// summed in extended precision recovers what the dropped entries lost, each step cutting
// the error by the same factor q (0.08 on that cell; 0.98 with moduli 5e11 apart). It
// runs while its corrections shrink, until the error left, estimated as the last
// correction times q / (1 - q), is below kSettledError, and stops where a correction no
// longer shrinks (the rounding of the residuals), keeping the solution before it. Where
// the error left is still above kTrustedError, the factors cannot give the solution of
// this system to the accuracy the constants need, and the run stops rather than write
// constants that nothing supports.
constexpr int kRefinementSteps = 60;
constexpr double kSettledError = 1e-13;
constexpr double kTrustedError = 1e-6;  // well below the printed five digits

void RefineSolution(const SystemCopy& a, const SparseFactors& factors, int n, double* x) {
  std::vector<double> r(static_cast<std::size_t>(n));
  std::vector<long double> sum(static_cast<std::size_t>(n));
  double previous = 0.0, left = 0.0;
  int steps = 0;
  for (; steps < kRefinementSteps; ++steps) {
    std::copy(a.rhs.begin(), a.rhs.end(), sum.begin());
    for (std::size_t k = 0; k < a.value.size(); ++k)
      sum[static_cast<std::size_t>(a.row[k] - 1)] -=
          static_cast<long double>(a.value[k]) * x[a.column[k] - 1];
    for (int i = 0; i < n; ++i) r[static_cast<std::size_t>(i)] = static_cast<double>(sum[static_cast<std::size_t>(i)]);
    ResolveSparse(factors, r.data());
    double dx = 0.0, size = 0.0;
    for (int i = 0; i < n; ++i) {
      dx = std::max(dx, std::fabs(r[static_cast<std::size_t>(i)]));
      size = std::max(size, std::fabs(x[i]));
    }
    const double change = size > 0.0 ? dx / size : dx;
    if (!std::isfinite(change)) {
      left = change;
      break;
    }
    // A correction that does not shrink is the rounding of the residuals: the solution
    // before it is the best there is, and the last correction bounds its error.
    if (steps > 0 && !(change < previous)) {
      left = previous;
      break;
    }
    for (int i = 0; i < n; ++i) x[i] += r[static_cast<std::size_t>(i)];
    const double q = steps > 0 ? change / previous : 0.0;
    left = change * (steps > 0 ? q / (1.0 - q) : 1.0);
    previous = change;
    if (!(left > kSettledError)) break;
  }
  if (!(left <= kTrustedError)) {
    StopRun("The final system of load case " + std::to_string(driver.cycle) +
                " is too ill-conditioned to be solved reliably: after " + std::to_string(steps) +
                " steps of iterative refinement its solution is still about " + ShortNumber(left) +
                " of its size off (the moduli of the bodies lie too far apart for this mesh); the constants "
                "would not be reliable",
            2);
  }
}

void Solve(bool refine) {
  FinalSystem& s = finalSystem;
  const int n = store.nUnknowns;
  const auto fingerprint = Fingerprint(s, n);
  SystemCopy original;
  if (refine) original = CopySystem(s, n);
  if (kept.valid && kept.n == n && kept.z == s.nNonzeros && kept.fingerprint == fingerprint) {
    driver.AFLAG = kept.aflag;
    driver.IFLAG = kept.iflag;
    driver.IFAIL = 0;
    ResolveSparse(kept.factors, s.sysRhs.data());
    if (refine) RefineSolution(original, kept.factors, n, s.sysRhs.data());
    // Under the periodic, kinematic and static conditions the three load cases differ in
    // their right-hand sides alone: the factors serve the third too.
    if (store.conditions == CellConditions::kMixed || driver.cycle >= kLoadCases) kept.Release();
  } else {
    kept.Release();
    // Only the first cycle's factorisation can serve a later cycle.
    const bool keep = driver.cycle == 1;
    RhsRecord ops;
    if (keep || refine) sparseSolverRecord = &ops;
    int z = s.nNonzeros;
    const int capacity = static_cast<int>(s.capacity);
    SolveSparse(n, z, s.sysValue.data(), s.sysCol.data(), capacity, s.sysRow.data(), capacity,
                s.sysPivot.data(), s.sysWork.data(), n, driver.AFLAG.data(), driver.IFLAG.data(),
                s.sysRhs.data(), driver.IFAIL);
    sparseSolverRecord = nullptr;
    if (keep && driver.IFAIL == 0) {
      kept.valid = true;
      kept.n = n;
      kept.z = s.nNonzeros;
      kept.fingerprint = fingerprint;
      kept.aflag = driver.AFLAG;
      kept.iflag = driver.IFLAG;
      // The column list is not needed any more: its room goes before the copy is made.
      s.sysRow.release();
      kept.factors = CompactFactors(n, s.sysValue.data(), s.sysCol.data(), s.sysPivot.data(),
                                    s.sysWork.data(), n, std::move(ops));
      if (refine) RefineSolution(original, kept.factors, n, s.sysRhs.data());
    } else {
      kept.Release();
      if (refine && driver.IFAIL == 0) {
        const SparseFactors factors = CompactFactors(n, s.sysValue.data(), s.sysCol.data(), s.sysPivot.data(),
                                                     s.sysWork.data(), n, std::move(ops));
        RefineSolution(original, factors, n, s.sysRhs.data());
      }
    }
  }
  for (int k = 1; k <= n; ++k) s.sysSolution(k) = s.sysRhs(k);
}

// err.txt: the code and the row and column arrays as the solver left them; then stop.
[[noreturn]] void ReportSolverFailure() {
  RunFile& err = ErrFile();
  err.Line("IFAIL");
  err.Line(" " + FreeValue(driver.IFAIL));
  Say("IFAIL = ", driver.IFAIL);
  err.Line("");
  err.Line("  IRow    ICol  ");
  const FinalSystem& s = finalSystem;
  std::string block;
  for (long long k = 1; k <= s.nNonzeros; ++k) {
    block += FormatI(s.sysRow(k), 6);
    block += "  ";
    block += FormatI(s.sysCol(k), 6);
    block += "  \n";
    if (block.size() > (1 << 16)) {
      err.Write(block);
      block.clear();
    }
  }
  err.Write(block);
  err.Flush();
  StopRun("", 2);
}

void WriteSolverReport() {
  RunFile& log = LogFile();
  Say("AFLAG");
  ConsoleWrite(FreeList(driver.AFLAG) + "\n");
  log.Line("AFLAG");
  log.Line(FreeList(driver.AFLAG));
  Say("IFLAG");
  ConsoleWrite(FreeList(driver.IFLAG) + "\n");
  log.Line("IFLAG");
  log.Line(FreeList(driver.IFLAG));
  Say("IFAIL", driver.IFAIL);
  log.Line("IFAIL = " + FormatI(driver.IFAIL, 2));
  log.Line("Elapsed: " + FormatF(ReadClock(), 10, 3));
  log.Flush();
  Say("Sistema risolto");
  driver.elapsed = ReadClock();
  Say("Elapsed Time:", driver.elapsed);
  DisplacementFile().Line("Elapsed Time: " + FormatF(driver.elapsed, 12, 3));
}

void RunCycle() {
  ModelStore& m = store;
  Say(" N. ciclo = ", driver.cycle);
  PrescribeLoadCase(driver.cycle);
  CloseCyclic(m.KU);
  CloseCyclic(m.U);
  NumberUnknowns();
  CountNonzeros();
  AllocateCycleSystem();
  driver.AFLAG.fill(0.0);
  driver.IFLAG.fill(0);
  GenerateInternalPoints();
  BuildSystem(driver.cycle, driver.elapsed);
  ScaleShortElementColumns();
  const bool scaledRows = EquilibrateRows();
  Say("Risoluzione Sistema");
  Say("Elapsed Time:", ReadClock());
  // The solver writes nothing for a while: what the console holds is shown now.
  ConsoleFlush();
  Solve(scaledRows);
  if (driver.IFAIL != 0) ReportSolverFailure();
  WriteSolverReport();
  UnscaleSolution();
  HeldRowResidual();  // kept for the run (HeldRowResidualOfRun)
  UpdateBoundary();
  ClearEndSegments(driver.cycle);
  CellAverageAndConstants(driver.cycle);
  Say("End Cycle");
  driver.elapsed = ReadClock();
  Say("Elapsed Time:", driver.elapsed);
  DisplacementFile().Line("Elapsed Time: " + FormatF(driver.elapsed, 12, 3));
  Say("Calcolo Campi Interni");
  driver.elapsed = ReadClock();
  Say("Elapsed Time:", driver.elapsed);
  ComputeInternalFields(driver.cycle, driver.elapsed);
  WriteCycleResults(driver.cycle);
  ReleaseSystem();
}

}  // namespace

namespace {

// The cell sides (1 bottom, 2 right, 3 top, 4 left) that a segment of body b lies on
// (both its ends on the side's line), or 0.
int SegmentSide(int k, int b) {
  const ModelStore& m = store;
  constexpr double kTol = 1e-6;  // the tolerance of the side lists
  const int next = k == m.NNOD(b) ? 1 : k + 1;
  const double xL = m.X(m.cornerLL.node, 1, m.cornerLL.body), yB = m.X(m.cornerLL.node, 2, m.cornerLL.body);
  const double xR = m.X(m.cornerLR.node, 1, m.cornerLR.body), yT = m.X(m.cornerUR.node, 2, m.cornerUR.body);
  auto on = [&](int c, double line) {
    return std::fabs(m.X(k, c, b) - line) <= kTol && std::fabs(m.X(next, c, b) - line) <= kTol;
  };
  if (on(2, yB)) return 1;
  if (on(1, xR)) return 2;
  if (on(2, yT)) return 3;
  if (on(1, xL)) return 4;
  return 0;
}

// Periodic, kinematic and static conditions. Load case 1 is the unit eps11, 2 the unit
// eps22, 3 the unit engineering shear gamma12 = 2 eps12 = 1 (or, under static
// conditions, the unit stresses Sigma11, Sigma22, Sigma12). Kinematic: u = E x held on
// every node of the cell sides, both directions. Periodic: no displacement held; U holds
// E x on the side nodes, the offset of their shared unknowns (u = w + E x, w periodic).
// Static: t = Sigma n on every segment of the cell sides, both ends.
void PrescribeUniformLoadCase(int cycle) {
  ModelStore& m = store;
  double E[2][2] = {{0.0, 0.0}, {0.0, 0.0}};
  if (cycle == 1) E[0][0] = 1.0;
  else if (cycle == 2) E[1][1] = 1.0;
  else E[0][1] = E[1][0] = m.conditions == CellConditions::kStatic ? 1.0 : 0.5;
  const double x0 = m.X(m.cornerLL.node, 1, m.cornerLL.body), y0 = m.X(m.cornerLL.node, 2, m.cornerLL.body);
  if (m.conditions == CellConditions::kStatic) {
    const double normal[5][2] = {{0, 0}, {0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    for (int b = 1; b <= m.NEL; ++b) {
      for (int k = 1; k <= m.NNOD(b); ++k) {
        const int side = SegmentSide(k, b);
        if (side == 0) continue;
        for (int d = 0; d < 2; ++d) {
          const double t = E[d][0] * normal[side][0] + E[d][1] * normal[side][1];
          m.T(k, d + 1, 1, b) = t;
          m.T(k, d + 1, 2, b) = t;
        }
      }
      // Rows 0 and NNOD + 1 are the cyclic copies of segments NNOD and 1.
      const int nn = m.NNOD(b);
      for (int d = 1; d <= 2; ++d)
        for (int e = 1; e <= 2; ++e) {
          m.T(0, d, e, b) = m.T(nn, d, e, b);
          m.T(nn + 1, d, e, b) = m.T(1, d, e, b);
        }
    }
    return;
  }
  for (int s = 1; s <= 4; ++s) {
    for (int j = 1; j <= m.sideCount[s]; ++j) {
      const int n = m.sideNodes(j, 1, s);
      const int b = m.sideNodes(j, 2, s);
      const double x[2] = {m.X(n, 1, b) - x0, m.X(n, 2, b) - y0};
      for (int d = 0; d < 2; ++d) {
        if (m.conditions == CellConditions::kKinematic) m.KU(n, d + 1, b) = 1;
        m.U(n, d + 1, b) = E[d][0] * x[0] + E[d][1] * x[1];
      }
    }
  }
}

// The displacements held to remove the rigid motions: under periodic conditions the
// translation (w = 0 at the lower-left corner, whose group holds the four corners), under
// static ones both translations and the rotation (u = 0 at the lower-left corner, u2 = 0
// at the lower-right one).
void PinRigidMotions() {
  const ModelStore& m = store;
  std::vector<std::array<int, 3>> held;
  if (m.conditions == CellConditions::kPeriodic || m.conditions == CellConditions::kStatic) {
    held.push_back({m.cornerLL.node, m.cornerLL.body, 1});
    held.push_back({m.cornerLL.node, m.cornerLL.body, 2});
  }
  if (m.conditions == CellConditions::kStatic) held.push_back({m.cornerLR.node, m.cornerLR.body, 2});
  SetPinnedDisplacements(held);
}

}  // namespace

void PrescribeLoadCase(int cycle) {
  ModelStore& m = store;
  m.U.fill(0.0);
  m.T.fill(0.0);
  m.KU.fill(0);
  if (m.conditions != CellConditions::kMixed) {
    PrescribeUniformLoadCase(cycle);
    return;
  }
  const double W = m.X(m.cornerLR.node, 1, m.cornerLR.body) - m.X(m.cornerLL.node, 1, m.cornerLL.body);
  const double H = m.X(m.cornerUR.node, 2, m.cornerUR.body) - m.X(m.cornerLR.node, 2, m.cornerLR.body);
  // (direction, value) per side, in the order side 1, 3, 4, 2.
  struct Prescription {
    int side;
    int dir;
    double value;
  };
  std::array<Prescription, 4> table{};
  switch (cycle) {
    case 1: table = {{{1, 2, 0.0}, {3, 2, 0.0}, {4, 1, 0.0}, {2, 1, W}}}; break;
    case 2: table = {{{1, 2, 0.0}, {3, 2, H}, {4, 1, 0.0}, {2, 1, 0.0}}}; break;
    default: table = {{{1, 1, 0.0}, {3, 1, H / 2}, {4, 2, 0.0}, {2, 2, W / 2}}}; break;
  }
  for (const Prescription& p : table) {
    for (int j = 1; j <= m.sideCount[p.side]; ++j) {
      const int n = m.sideNodes(j, 1, p.side);
      const int b = m.sideNodes(j, 2, p.side);
      m.KU(n, p.dir, b) = 1;
      if (p.value != 0.0) m.U(n, p.dir, b) = p.value;
    }
  }
}

void RunAnalysis() {
  driver = DriverState{};
  OpenLogFiles();
  AskForDeck();
  RunOnOpenDeck();
}

void RunAnalysisOnDeck(const std::string& name) {
  driver = DriverState{};
  OpenLogFiles();
  SetDeckName(name);
  std::string path = deckName;
  path.erase(path.find_last_not_of(' ') + 1);
  std::string why;
  if (!OpenDeck(path, &why)) StopRun(" The file " + path + " " + why);
  RunOnOpenDeck();
}

void StartUpOnOpenDeck() {
  // A fresh run: nothing of an earlier run in this process carries over.
  ResetStore();
  currentMaterial = CurrentMaterial{};
  nearFraction = kNearFraction;  // until the moduli of this deck are known
  ResetResultFiles();
  ClearRunWarnings();
  kept.Release();
  driver.IFAIL = 0;
  OpenDisplacementFile();
  OpenHomogenisationFile();
  SizingStepA();
  AllocateBodyCounts();
  store.NTOTAL = SizingStepB();
  AllocateModel();
  ReadDeckBody(GeometryFileEcho());
  // Before anything is integrated: a model the method cannot represent is refused.
  CheckCellGeometry();
  ApplyUnitScaling();
  {
    double smallest = store.young(1), largest = store.young(1);
    for (int b = 2; b <= store.NEL; ++b) {
      smallest = std::min(smallest, store.young(b));
      largest = std::max(largest, store.young(b));
    }
    SetNearFractionForModuli(smallest, largest);
  }
  PrepareCell();
  if (store.conditions == CellConditions::kPeriodic) BuildPeriodicGroups();
  PinRigidMotions();
  CreateInternalResultArrays();
  GenerateInternalPoints();
  ReportInternalPoints();
  BuildGaussRules();
}

void RunOnOpenDeck() {
  StartUpOnOpenDeck();
  for (driver.cycle = 1; driver.cycle <= kLoadCases; ++driver.cycle) RunCycle();
}

}  // namespace bemhom
