// Direct solver made for boundary element systems: dense within each body, sparse only
// between bodies.
//
// The node rows of one body all have the same columns (the body's displacement and
// traction unknowns); the solver finds these groups of rows (blocks) from the pattern of
// the system alone. A column used by the rows of one block only is that block's own
// unknown; a column used by two blocks (an unknown of a bonded interface) or by the
// corner and contact rows alone is a coupled unknown. A short row (corner, contact) that
// touches the own unknowns of one block joins that block's rows.
//
// Each block's own unknowns are eliminated densely from its rows: LU with partial
// pivoting of the block's rows on its own columns (LAPACK dgetrf, blocked, the updates
// done by dgemm), the same row operations applied to its coupled columns (dtrsm, dgemm).
// The rows of the block not used as pivots then hold the block's Schur complement on the
// coupled unknowns; they and the short rows left over form the coupled system, square and
// dense, factorised by dgetrf. The back substitution gives the coupled unknowns first,
// then each block's own ones.
//
// A block whose own elimination meets a pivot below the small-pivot limit or whose
// condition estimate (dgecon) is beyond kBlockConditionLimit is not eliminated on its
// own: its rows and unknowns join the coupled system, where the pivots are sought over
// every remaining row. Only a pivot of the coupled system below the limit, or a coupled
// system singular to working precision by its condition estimate, is a failure.
//
// Threads: those of OpenBLAS, as many as SetBlasThreads set before the factorisation
// (the driver passes ThreadCount()), but one per 256 of the order of the largest dense
// matrix at most; the factorisation leaves that count set for the solves.
// The triplets are read, never changed.
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "common/large_pages.hpp"

namespace bemhom {

// Figures of one factorisation, for the report of the run.
struct BlockSolverFigures {
  int order = 0;
  long long coefficients = 0;
  int blocksFound = 0;       // groups of rows with a common dense pattern
  int blocksEliminated = 0;  // of those, eliminated on their own
  int eliminated = 0;        // unknowns eliminated within the blocks
  int coupled = 0;           // order of the coupled system
  int attempts = 0;          // 1 + the blocks handed over to the coupled system one by one
  double largestEntry = 0.0;   // largest |coefficient| of the system
  double smallestPivot = 0.0;  // smallest |pivot| over blocks and coupled system
  double largestFactor = 0.0;  // largest |entry| of the factor U
  double growth = 0.0;         // largestFactor / largestEntry
  double blockCondition = 0.0;  // largest 1-norm condition estimate of a block's pivots
  int worstBlock = 0;           // its block number (1 based, in row order), 0 for none
  double coupledCondition = 0.0;  // 1-norm condition estimate of the coupled system
  int threads = 0;
  double analysisSeconds = 0.0;  // pattern, blocks, dense copies
  double blockSeconds = 0.0;     // eliminations within the blocks
  double coupledSeconds = 0.0;   // factorisation of the coupled system
};

// What failed and where.
struct BlockSolverFailure {
  std::string what;  // one sentence, without the place
  int block = 0;     // block number (1 based) or 0 for the coupled system / the whole system
  int pivot = 0;     // pivot number within it (1 based), 0 for none
  int row = 0;       // equation of the system (1 based), 0 for none
  int column = 0;    // unknown of the system (1 based), 0 for none
  bool illConditioned = false;  // singular to working precision by the condition estimate
};

// A pivot of magnitude below this times the largest coefficient of the system makes the
// system singular (the sparse solver's small-pivot limit).
inline constexpr double kBlockSmallPivot = 1e-12;
// A block whose own pivots give a condition estimate above this goes to the coupled
// system: its Schur complement would carry too few correct digits.
inline constexpr double kBlockConditionLimit = 1e10;

// Zeroed storage of doubles that can be moved, not copied; a large block is mapped on
// huge pages (common/large_pages), whose pages come zeroed: nothing is written before
// the matrix itself, and a page becomes resident when the matrix first reaches it.
class ZeroedDoubles {
 public:
  ZeroedDoubles() = default;
  ZeroedDoubles(ZeroedDoubles&& o) noexcept { *this = std::move(o); }
  ZeroedDoubles& operator=(ZeroedDoubles&& o) noexcept;
  ZeroedDoubles(const ZeroedDoubles&) = delete;
  ZeroedDoubles& operator=(const ZeroedDoubles&) = delete;
  ~ZeroedDoubles() { Release(); }
  void Allocate(std::size_t n);  // n zeroed doubles (what was held is given back first)
  void Release();
  double* data() { return p_; }
  const double* data() const { return p_; }
  std::size_t size() const { return n_; }

 private:
  double* p_ = nullptr;
  std::size_t n_ = 0;
  bool mapped_ = false;
};

class BlockFactors {
 public:
  // Factorises the system of order n given by z triplets (1-based rows and columns).
  // Returns false on failure, with `failure` filled.
  bool Factorise(int n, long long z, const double* value, const int* row, const int* column,
                 BlockSolverFailure& failure);
  // b: right-hand side on entry (b[r - 1] for row r), solution on exit.
  void Solve(double* b) const;
  bool valid() const { return valid_; }
  const BlockSolverFigures& figures() const { return figures_; }
  void Release() { *this = BlockFactors{}; }
  // Bytes held by the factors.
  std::size_t Bytes() const;

 private:
  struct Block {
    std::vector<int> rows;        // system rows (0 based) in local order
    std::vector<int> own;         // system columns (0 based) of the own unknowns
    std::vector<int> shared;      // coupled indices of the coupled columns the rows use
    int firstCoupledRow = 0;      // coupled row of the first Schur row
    // rows x (own + shared), column-major: L, U, U12, Schur; on huge pages, so that the
    // fill from the triplets, a row at a time across all columns, keeps its address
    // translations cached.
    ZeroedDoubles panel;
    std::vector<int> pivots;      // dgetrf's row interchanges, own.size() of them
    int m() const { return static_cast<int>(rows.size()); }
    int c() const { return static_cast<int>(own.size()); }
    int s() const { return static_cast<int>(shared.size()); }
  };

  bool Attempt(const std::vector<char>& handedOver, int n, const double* value, const int* column, int& failedBlock,
               BlockSolverFailure& failure);

  bool valid_ = false;
  int n_ = 0;
  int threadLimit_ = 1;  // the threads set when the factorisation began
  BlockSolverFigures figures_;
  // Pattern analysis, kept between attempts.
  std::vector<int> groupOfRow_;  // block number (0 based) of each row's group, -1 for a short row
  // Runs of consecutive triplets of one row: run q holds triplets runStart_[q] ..
  // runStart_[q + 1] - 1 of row runRow_[q] (0 based).
  std::vector<long long> runStart_;
  std::vector<int> runRow_;
  int groups_ = 0;
  // Factors.
  std::vector<Block> blocks_;
  std::vector<int> directRows_;     // system rows (0 based) that are rows of the coupled system as given
  std::vector<int> coupledColumn_;  // system column (0 based) of each coupled index
  ZeroedDoubles coupled_;  // coupled system (nc x nc, column-major), LU factors
  std::vector<int> coupledPivots_;
};

// sum[r - 1] -= (A x)(r) for every row r, in extended precision, the coefficients taken in
// stretches on ThreadCount() threads (each stretch's sums are added in order).
void SubtractProduct(int n, long long z, const double* value, const int* row, const int* column, const double* x,
                     long double* sum);

// |A x - b| / (|A| |x| + |b|) in infinity norms, the residual summed in extended precision.
double RelativeResidual(int n, long long z, const double* value, const int* row, const int* column,
                        const double* rhs, const double* x);

// Threads of OpenBLAS (its openblas_set_num_threads / openblas_get_num_threads).
void SetBlasThreads(int threads);
int BlasThreads();

}  // namespace bemhom
