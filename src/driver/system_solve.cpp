// The solve of a cycle's final system: the sparse elimination (its factors kept from load
// case 1 for load case 2, and iterative refinement where the rows differ widely in size)
// or the block solver, and their reports to log.txt, the console and err.txt. Called by
// the analysis driver's cycle (RunCycle in analysis_driver.cpp).
#include "driver/system_solve.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "common/console.hpp"
#include "common/fatal.hpp"
#include "common/fixed_format.hpp"
#include "common/threads.hpp"
#include "driver/driver_state.hpp"
#include "driver/run_files.hpp"
#include "integration/near_integration.hpp"
#include "model/model_store.hpp"
#include "output/result_files.hpp"
#include "solution/block_solver.hpp"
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

}  // namespace

namespace detail {

void ReleaseSystem() {
  ReleaseCycleSystem();
  store.unknownTable.release();
}

}  // namespace detail

namespace {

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
  BlockFactors blocks;  // instead of `factors` when the block solver made them
  std::array<double, 8> aflag{};
  std::array<int, 10> iflag{};

  void Release() {
    valid = false;
    factors = SparseFactors{};
    blocks.Release();
  }
};

KeptFactorisation kept;

// Two independent 64-bit hashes of the order, the count and every (value, row, column)
// triplet of the system as assembled.
std::array<std::uint64_t, 2> Fingerprint(const FinalSystem& s, int n) {
  std::uint64_t h1 = 1469598103934665603ULL;  // FNV-1a on whole words (a byte loop took 0.4 s on 17 million triplets)
  std::uint64_t h2 = 0x9E3779B97F4A7C15ULL;
  auto mix = [&](std::uint64_t v) {
    h1 ^= v;
    h1 *= 1099511628211ULL;
    h1 ^= h1 >> 29;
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

// The coefficients and right-hand side that a refinement reads (a copy, or the triplets
// of the cycle when the solver left them as they were).
struct SystemView {
  const double* value = nullptr;
  const int* row = nullptr;
  const int* column = nullptr;
  std::size_t z = 0;
  const double* rhs = nullptr;
};

SystemView ViewOf(const SystemCopy& c) {
  return {c.value.data(), c.row.data(), c.column.data(), c.value.size(), c.rhs.data()};
}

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

// Steps taken and the error estimated to be left.
struct Refinement {
  int steps = 0;
  double left = 0.0;
};

// `shared`: the residuals are summed on the threads of the run (SubtractProduct), in
// stretches; otherwise in the order of the coefficients, as the sparse solver's runs
// have always summed them.
Refinement RefineSolution(const SystemView& a, const std::function<void(double*)>& resolve, int n, double* x,
                          bool shared = false) {
  std::vector<double> r(static_cast<std::size_t>(n));
  std::vector<long double> sum(static_cast<std::size_t>(n));
  double previous = 0.0, left = 0.0;
  int steps = 0, applied = 0;
  for (; steps < kRefinementSteps; ++steps) {
    std::copy(a.rhs, a.rhs + n, sum.begin());
    if (shared) {
      SubtractProduct(n, static_cast<long long>(a.z), a.value, a.row, a.column, x, sum.data());
    } else {
      for (std::size_t k = 0; k < a.z; ++k)
        sum[static_cast<std::size_t>(a.row[k] - 1)] -= static_cast<long double>(a.value[k]) * x[a.column[k] - 1];
    }
    for (int i = 0; i < n; ++i) r[static_cast<std::size_t>(i)] = static_cast<double>(sum[static_cast<std::size_t>(i)]);
    resolve(r.data());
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
    ++applied;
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
  return {applied, left};
}

void RefineSolution(const SystemCopy& a, const SparseFactors& factors, int n, double* x) {
  RefineSolution(ViewOf(a), [&](double* r) { ResolveSparse(factors, r); }, n, x);
}

}  // namespace

namespace detail {

void ReleaseKeptFactorisation() { kept.Release(); }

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

// ------------------------------------------------------------------ the block solver

SolverChoice ChosenSolver() {
  const char* v = std::getenv("BEMHOM_SOLVER");
  if (v == nullptr || *v == '\0')
    return {store.conditions == CellConditions::kMixed ? SolverKind::kSparse : SolverKind::kBlocks, false};
  const std::string name(v);
  if (name == "sparse") return {SolverKind::kSparse, true};
  if (name == "blocks") return {SolverKind::kBlocks, true};
  StopRun(" BEMHOM_SOLVER=" + name +
          " is not a solver of bemhom: BEMHOM_SOLVER=blocks selects the block solver, BEMHOM_SOLVER=sparse (or "
          "no setting) the sparse solver");
}

}  // namespace detail

namespace {

// The largest part of its size by which the rounding of the coefficients may move the
// solution of a system that the block solver accepts (its condition estimate times the
// rounding unit).
constexpr double kConditionedError = 1e-3;

// What the block solver did in this cycle, for log.txt.
struct BlockSolveReport {
  BlockSolverFigures figures;
  bool reused = false;
  Refinement refinement;
  double residual = 0.0;
  double solveSeconds = 0.0;
  double refineSeconds = 0.0;
};

BlockSolveReport blockReport;

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

std::string Sci(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3E", v);
  return text;
}

// Where a failure lies, in the words of the model: equation, unknown, body and node.
std::string FailurePlace(const BlockSolverFailure& f) {
  std::string place;
  if (f.pivot > 0) place += f.block > 0 ? "pivot " + std::to_string(f.pivot) + " of block " + std::to_string(f.block)
                                        : "pivot " + std::to_string(f.pivot) + " of the coupled system";
  auto add = [&](const std::string& part) { place += (place.empty() ? "" : ", ") + part; };
  if (f.row > 0) add("equation " + std::to_string(f.row));
  const ModelStore& m = store;
  if (f.column > 0) {
    std::string unknown = "unknown " + std::to_string(f.column);
    if (f.column <= m.unknownTable.extent(0)) {
      static const char* const kinds[] = {"", "displacement", "traction before the node", "traction after the node",
                                          "traction"};
      const int kind = m.unknownTable(f.column, 1);
      unknown += std::string(" (") + (kind >= 1 && kind <= 4 ? kinds[kind] : "value") + " " +
                 std::to_string(m.unknownTable(f.column, 2)) + " of node " + std::to_string(m.unknownTable(f.column, 3)) +
                 " of body " + std::to_string(m.unknownTable(f.column, 4)) + ")";
    }
    add(unknown);
  }
  return place;
}

// err.txt: what failed and where (nothing of the failed cycle reaches log.txt); then the
// run stops with `message`, with the numerical status.
[[noreturn]] void ReportBlockFailure(const std::string& what, const std::string& message) {
  RunFile& err = ErrFile();
  err.Line("Block solver, load case " + std::to_string(driver.cycle) + ": " + what);
  err.Flush();
  StopRun(message, 2);
}

// The close of either solver's report: IFAIL and the clock in log.txt, then the console
// and the displacement file.
void EndSolverReport(RunFile& log) {
  log.Line("IFAIL = " + FormatI(driver.IFAIL, 2));
  log.Line("Elapsed: " + FormatF(ReadClock(), 10, 3));
  log.Flush();
  Say("Sistema risolto");
  driver.elapsed = ReadClock();
  Say("Elapsed Time:", driver.elapsed);
  DisplacementFile().Line("Elapsed Time: " + FormatF(driver.elapsed, 12, 3));
}

}  // namespace

namespace detail {

void SolveWithBlocks() {
  FinalSystem& s = finalSystem;
  const int n = store.nUnknowns;
  const auto fingerprint = Fingerprint(s, n);
  // The block solver leaves the triplets as they are: the refinement reads them there.
  const std::vector<double> rhs(s.sysRhs.data(), s.sysRhs.data() + n);
  const SystemView view{s.sysValue.data(), s.sysRow.data(), s.sysCol.data(), static_cast<std::size_t>(s.nNonzeros),
                        rhs.data()};
  SetBlasThreads(ThreadCount());
  blockReport = BlockSolveReport{};
  BlockFactors fresh;
  const bool reuse = kept.valid && kept.blocks.valid() && kept.n == n && kept.z == s.nNonzeros &&
                     kept.fingerprint == fingerprint;
  if (!reuse) {
    kept.Release();
    BlockSolverFailure failure;
    if (!fresh.Factorise(n, s.nNonzeros, s.sysValue.data(), s.sysRow.data(), s.sysCol.data(), failure)) {
      const std::string place = FailurePlace(failure);
      const std::string what = failure.what + (place.empty() ? "" : " (" + place + ")");
      const std::string cycle = std::to_string(driver.cycle);
      // A coupled system singular to working precision is the sparse solver's case of a
      // system too ill-conditioned to be solved reliably, and is said in its words.
      ReportBlockFailure(what, failure.illConditioned
                                   ? "The final system of load case " + cycle +
                                         " is too ill-conditioned to be solved reliably: " + what +
                                         "; the constants would not be reliable"
                                   : "The final system of load case " + cycle + " cannot be solved: " + what);
    }
  }
  const BlockFactors& factors = reuse ? kept.blocks : fresh;
  blockReport.figures = factors.figures();
  blockReport.reused = reuse;
  const auto t0 = std::chrono::steady_clock::now();
  factors.Solve(s.sysRhs.data());
  const auto t1 = std::chrono::steady_clock::now();
  // Every solve is refined: its corrections estimate the error left, and the run stops
  // on the same rule as with the sparse solver when that error is too large.
  try {
    blockReport.refinement = RefineSolution(view, [&](double* r) { factors.Solve(r); }, n, s.sysRhs.data(), true);
  } catch (const FatalError& e) {
    ReportBlockFailure(std::string(e.what()) + " (condition estimates: blocks up to " +
                           Sci(blockReport.figures.blockCondition) + ", coupled system " +
                           Sci(blockReport.figures.coupledCondition) + ")",
                       e.what());
  }
  // The refinement bounds the solver's own error; the condition bounds what the rounding
  // of the coefficients themselves (some 1e-16 of each) may cause. Beyond a thousandth of
  // the solution the constants would not be reliable: a cell of moduli 5e11 apart
  // (estimate 5e14) came out with constants off by up to 60 %, one of moduli 3.5e8 apart
  // (estimate 7e11) within 2e-3 of the laminate's.
  {
    const double condition = std::max(blockReport.figures.blockCondition, blockReport.figures.coupledCondition);
    const double uncertain = condition * std::numeric_limits<double>::epsilon() / 2.0;
    if (!(uncertain <= kConditionedError)) {
      const std::string what =
          "after " + std::to_string(blockReport.refinement.steps) +
          " steps of iterative refinement its solution is within about " + ShortNumber(blockReport.refinement.left) +
          " of the system's, but the system's condition estimate " + Sci(condition) +
          " leaves it up to about " + ShortNumber(uncertain) + " of its size uncertain from the rounding of its coefficients";
      ReportBlockFailure(what, "The final system of load case " + std::to_string(driver.cycle) +
                                   " is too ill-conditioned to be solved reliably: " + what +
                                   " (the moduli of the bodies lie too far apart for this mesh); the constants would "
                                   "not be reliable");
    }
  }
  const auto t2 = std::chrono::steady_clock::now();
  blockReport.solveSeconds = Seconds(t0, t1);
  blockReport.refineSeconds = Seconds(t1, t2);
  blockReport.residual =
      RelativeResidual(n, s.nNonzeros, s.sysValue.data(), s.sysRow.data(), s.sysCol.data(), rhs.data(), s.sysRhs.data());
  if (reuse) {
    kept.Release();
  } else if (driver.cycle == 1) {
    kept.valid = true;
    kept.n = n;
    kept.z = s.nNonzeros;
    kept.fingerprint = fingerprint;
    kept.blocks = std::move(fresh);
  }
  driver.IFAIL = 0;
  for (int k = 1; k <= n; ++k) s.sysSolution(k) = s.sysRhs(k);
}

// log.txt (and the console): the solver, its pivots, growth, condition, residual and
// the time of each stage.
void WriteBlockSolverReport() {
  const BlockSolveReport& r = blockReport;
  const BlockSolverFigures& f = r.figures;
  std::vector<std::string> lines;
  lines.push_back("Solver: blocks (dense elimination within each body, LAPACK/BLAS on " + std::to_string(f.threads) +
                  (f.threads == 1 ? " thread" : " threads") + ", then the coupled system)");
  lines.push_back("Order " + std::to_string(f.order) + ", coefficients " + std::to_string(f.coefficients) +
                  ", blocks " + std::to_string(f.blocksEliminated) + " of " + std::to_string(f.blocksFound) +
                  " eliminated on their own (" + std::to_string(f.eliminated) + " unknowns), coupled system of order " +
                  std::to_string(f.coupled) + (r.reused ? "; factors of load case 1 used again" : ""));
  lines.push_back("Pivots " + std::to_string(f.order) + ": smallest " + Sci(f.smallestPivot) +
                  ", largest coefficient " + Sci(f.largestEntry) + ", growth " + Sci(f.growth));
  lines.push_back("Condition estimates (1-norm): blocks up to " + Sci(f.blockCondition) +
                  (f.worstBlock > 0 ? " (block " + std::to_string(f.worstBlock) + ")" : std::string()) +
                  ", coupled system " + Sci(f.coupledCondition));
  lines.push_back("Residual " + Sci(r.residual) + " (|Ax - b| / (|A| |x| + |b|)), refinement steps " +
                  std::to_string(r.refinement.steps) + ", error left about " + Sci(r.refinement.left));
  auto secs = [](double t) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", t);
    return std::string(text);
  };
  // A line of clock readings: "Elapsed", as the other clock lines of the run files.
  lines.push_back("Elapsed in the solver (s): analysis " + secs(r.reused ? 0.0 : f.analysisSeconds) + ", blocks " +
                  secs(r.reused ? 0.0 : f.blockSeconds) + ", coupled system " +
                  secs(r.reused ? 0.0 : f.coupledSeconds) + ", solve " + secs(r.solveSeconds) + ", refinement " +
                  secs(r.refineSeconds));
  RunFile& log = LogFile();
  for (const std::string& line : lines) {
    ConsoleWrite(" " + line + "\n");
    log.Line(line);
  }
  EndSolverReport(log);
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
  EndSolverReport(log);
}

}  // namespace detail

}  // namespace bemhom
