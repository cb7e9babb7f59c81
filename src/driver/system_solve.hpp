// The solve of a cycle's final system (system_solve.cpp), as the analysis driver's cycle
// calls it: which solver, the solve, and the solver's report. Internal to driver/.
#pragma once

#include <cstddef>

namespace bemhom::detail {

// The direct solver of the run: BEMHOM_SOLVER names it; without it SolveSparse for the
// mixed conditions, whose log.txt report decks and scripts know, and the block solver for
// the periodic, kinematic and static ones. Periodic groups join the bodies of opposite
// sides into a torus, on which the sparse elimination stores more than twice the fill-in
// of the mixed system of the same deck (a 3 x 3 grid of 24 divisions a side: 2.1 times the
// time of the mixed run), while the dense blocks do not care (1.26 times).
enum class SolverKind { kSparse, kBlocks };

struct SolverChoice {
  SolverKind kind = SolverKind::kSparse;
  bool chosen = false;  // set in the environment
};
SolverChoice ChosenSolver();

// With the block solver the integrals of the first load case are kept for the next two
// up to this many bytes (unless BEMHOM_INTEGRAL_CACHE_MB says otherwise): the three bodies
// of 1000 nodes of a large laminate cell take 288 MB, and their run then takes some 850 MB
// in all.
inline constexpr std::size_t kBlockIntegralKeepBytes = std::size_t{512} << 20;

// Systems from this order on are solved much faster by the block solver.
inline constexpr int kBlockHintOrder = 2000;

// The cycle's system arrays and unknown table, once the cycle is done with them.
void ReleaseSystem();
// Forgets the factors kept from load case 1 (a fresh run).
void ReleaseKeptFactorisation();
// The sparse solve of the cycle's system, refined when `refine` (its rows were scaled).
void Solve(bool refine);
void SolveWithBlocks();
void WriteBlockSolverReport();
[[noreturn]] void ReportSolverFailure();
void WriteSolverReport();

}  // namespace bemhom::detail
