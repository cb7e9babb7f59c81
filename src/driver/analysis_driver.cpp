#include "driver/analysis_driver.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "common/clock.hpp"
#include "common/console.hpp"
#include "common/fatal.hpp"
#include "common/fixed_format.hpp"
#include "common/gauss_legendre.hpp"
#include "common/threads.hpp"
#include "driver/driver_state.hpp"
#include "driver/run_files.hpp"
#include "driver/system_solve.hpp"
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
#include "solution/system_arrays.hpp"

namespace bemhom {

namespace {

using detail::ChosenSolver;
using detail::kBlockHintOrder;
using detail::kBlockIntegralKeepBytes;
using detail::ReleaseSystem;
using detail::ReportSolverFailure;
using detail::Solve;
using detail::SolverChoice;
using detail::SolverKind;
using detail::SolveWithBlocks;
using detail::WriteBlockSolverReport;
using detail::WriteSolverReport;

void RunCycle() {
  ModelStore& m = store;
  const SolverChoice solver = ChosenSolver();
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
  integralKeepDefault = solver.kind == SolverKind::kBlocks ? kBlockIntegralKeepBytes : 0;
  BuildSystem(driver.cycle, driver.elapsed);
  ScaleShortElementColumns();
  const bool scaledRows = EquilibrateRows();
  Say("Risoluzione Sistema");
  Say("Elapsed Time:", ReadClock());
  SayIfTheSolveIsLong(store.nUnknowns);
  // The solver writes nothing for a while: what the console holds is shown now.
  ConsoleFlush();
  if (solver.kind == SolverKind::kBlocks) {
    SolveWithBlocks();
    WriteBlockSolverReport();
  } else {
    if (!solver.chosen && driver.cycle == 1 && m.nUnknowns > kBlockHintOrder)
      ConsoleWrite(" This system has " + std::to_string(m.nUnknowns) +
                   " unknowns: BEMHOM_SOLVER=blocks selects the block solver, much faster on systems this large\n");
    Solve(scaledRows);
    if (driver.IFAIL != 0) ReportSolverFailure();
    WriteSolverReport();
  }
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
  AskForDeck();
  OpenLogFiles();
  MakeResultFolder();
  RunOnOpenDeck();
}

void RunAnalysisOnDeck(const std::string& name) {
  driver = DriverState{};
  OpenNamedDeck(name);
  OpenLogFiles();
  MakeResultFolder();
  RunOnOpenDeck();
}

void StartUpOnOpenDeck() {
  // A fresh run: nothing of an earlier run in this process carries over.
  ResetStore();
  currentMaterial = CurrentMaterial{};
  nearFraction = kNearFraction;  // until the moduli of this deck are known
  ResetResultFiles();
  ClearRunWarnings();
  detail::ReleaseKeptFactorisation();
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
