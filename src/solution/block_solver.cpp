// Block elimination of a boundary element system: the pattern analysis that finds each
// body's rows and own unknowns, the dense eliminations within the blocks (LAPACK/BLAS)
// and the coupled system of the shared unknowns and the short rows.
#include "solution/block_solver.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <limits>
#include <string>
#include <unordered_map>

#include "common/threads.hpp"

extern "C" {
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void dgetrs_(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda, const int* ipiv,
             double* b, const int* ldb, int* info, std::size_t);
void dgecon_(const char* norm, const int* n, const double* a, const int* lda, const double* anorm, double* rcond,
             double* work, int* iwork, int* info, std::size_t);
void dlaswp_(const int* n, double* a, const int* lda, const int* k1, const int* k2, const int* ipiv,
             const int* incx);
void dtrsm_(const char* side, const char* uplo, const char* transa, const char* diag, const int* m, const int* n,
            const double* alpha, const double* a, const int* lda, double* b, const int* ldb, std::size_t,
            std::size_t, std::size_t, std::size_t);
void dgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k, const double* alpha,
            const double* a, const int* lda, const double* b, const int* ldb, const double* beta, double* c,
            const int* ldc, std::size_t, std::size_t);
void dtrsv_(const char* uplo, const char* trans, const char* diag, const int* n, const double* a, const int* lda,
            double* x, const int* incx, std::size_t, std::size_t, std::size_t);
void dgemv_(const char* trans, const int* m, const int* n, const double* alpha, const double* a, const int* lda,
            const double* x, const int* incx, const double* beta, double* y, const int* incy, std::size_t);
void openblas_set_num_threads(int);
int openblas_get_num_threads(void);
}

namespace bemhom {

namespace {

// A group of rows with a common pattern is a block when it has at least this many rows
// (a body has at least three nodes, two rows each); smaller groups (the two rows of a
// corner) stay short rows.
constexpr int kLeastBlockRows = 6;

// Order of dense matrix per OpenBLAS thread.
constexpr int kThreadOrder = 256;
// Coefficients per thread of the passes over the triplets, at least.
constexpr long long kLeastStretch = 1 << 20;

std::string Sci(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3E", v);
  return text;
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::uint64_t Mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// Key of a row's column set, independent of the order of its entries.
struct PatternKey {
  std::uint64_t sum = 0, mixed = 0;
  long long count = 0;
  bool operator==(const PatternKey& o) const { return sum == o.sum && mixed == o.mixed && count == o.count; }
};
struct PatternHash {
  std::size_t operator()(const PatternKey& k) const {
    return static_cast<std::size_t>(Mix(k.sum ^ (k.mixed * 31) ^ static_cast<std::uint64_t>(k.count)));
  }
};

// 1-norm of the m x n column-major matrix a (leading dimension lda).
double OneNorm(int m, int n, const double* a, int lda) {
  double norm = 0.0;
  for (int j = 0; j < n; ++j) {
    double s = 0.0;
    const double* col = a + static_cast<std::size_t>(j) * static_cast<std::size_t>(lda);
    for (int i = 0; i < m; ++i) s += std::fabs(col[i]);
    norm = std::max(norm, s);
  }
  return norm;
}

// Reciprocal condition estimate of the LU factors of an order-n matrix of 1-norm anorm.
double ConditionEstimate(int n, const double* lu, int lda, double anorm) {
  if (n == 0) return 1.0;
  if (!(anorm > 0.0)) return 0.0;
  std::vector<double> work(4 * static_cast<std::size_t>(n));
  std::vector<int> iwork(static_cast<std::size_t>(n));
  double rcond = 0.0;
  int info = 0;
  dgecon_("1", &n, lu, &lda, &anorm, &rcond, work.data(), iwork.data(), &info, 1);
  return info == 0 ? rcond : 0.0;
}

// Largest |U(i, j)| of the upper triangle of the k x k factor U held in a (leading
// dimension lda), and the smallest |U(j, j)| with its place.
void FactorRange(int k, const double* a, int lda, double& largest, double& smallest, int& smallestAt) {
  for (int j = 0; j < k; ++j) {
    const double* col = a + static_cast<std::size_t>(j) * static_cast<std::size_t>(lda);
    for (int i = 0; i <= j; ++i) largest = std::max(largest, std::fabs(col[i]));
    if (!(std::fabs(col[j]) >= smallest)) {
      smallest = std::fabs(col[j]);
      smallestAt = j;
    }
  }
}

// Largest |entry| of the first k rows of the n columns held in a.
double LargestOf(int k, int n, const double* a, int lda) {
  double largest = 0.0;
  for (int j = 0; j < n; ++j) {
    const double* col = a + static_cast<std::size_t>(j) * static_cast<std::size_t>(lda);
    for (int i = 0; i < k; ++i) largest = std::max(largest, std::fabs(col[i]));
  }
  return largest;
}

}  // namespace

void SetBlasThreads(int threads) { openblas_set_num_threads(threads > 0 ? threads : 1); }
int BlasThreads() { return openblas_get_num_threads(); }

void SubtractProduct(int n, long long z, const double* value, const int* row, const int* column, const double* x,
                     long double* sum) {
  const int parts = static_cast<int>(std::min<long long>(ThreadCount(), 1 + z / kLeastStretch));
  if (parts <= 1) {
    for (long long k = 0; k < z; ++k) sum[row[k] - 1] -= static_cast<long double>(value[k]) * x[column[k] - 1];
    return;
  }
  std::vector<std::vector<long double>> part(static_cast<std::size_t>(parts));
  {
    WorkerPool pool(parts);
    pool.Run(parts, [&](int p) {
      std::vector<long double>& s = part[static_cast<std::size_t>(p)];
      s.assign(static_cast<std::size_t>(n), 0.0L);
      const long long from = z * p / parts, to = z * (p + 1) / parts;
      for (long long k = from; k < to; ++k) s[static_cast<std::size_t>(row[k] - 1)] -= static_cast<long double>(value[k]) * x[column[k] - 1];
    });
  }
  for (int p = 0; p < parts; ++p)
    for (int i = 0; i < n; ++i) sum[i] += part[static_cast<std::size_t>(p)][static_cast<std::size_t>(i)];
}

double RelativeResidual(int n, long long z, const double* value, const int* row, const int* column,
                        const double* rhs, const double* x) {
  // Stretches of the coefficients on the threads set (ThreadCount()), each with sums of
  // its own, added in a fixed order.
  const int parts = static_cast<int>(std::min<long long>(ThreadCount(), 1 + z / kLeastStretch));
  std::vector<std::vector<long double>> r(static_cast<std::size_t>(parts));
  std::vector<std::vector<double>> rowSum(static_cast<std::size_t>(parts));
  {
    WorkerPool pool(parts);
    pool.Run(parts, [&](int part) {
      std::vector<long double>& rp = r[static_cast<std::size_t>(part)];
      std::vector<double>& sp = rowSum[static_cast<std::size_t>(part)];
      rp.assign(static_cast<std::size_t>(n), 0.0L);
      sp.assign(static_cast<std::size_t>(n), 0.0);
      const long long from = z * part / parts, to = z * (part + 1) / parts;
      for (long long k = from; k < to; ++k) {
        const auto i = static_cast<std::size_t>(row[k] - 1);
        rp[i] -= static_cast<long double>(value[k]) * x[column[k] - 1];
        sp[i] += std::fabs(value[k]);
      }
    });
  }
  double rn = 0.0, an = 0.0, xn = 0.0, bn = 0.0;
  for (int i = 0; i < n; ++i) {
    const auto u = static_cast<std::size_t>(i);
    long double ri = rhs[i];
    double si = 0.0;
    for (int part = 0; part < parts; ++part) {
      ri += r[static_cast<std::size_t>(part)][u];
      si += rowSum[static_cast<std::size_t>(part)][u];
    }
    rn = std::max(rn, std::fabs(static_cast<double>(ri)));
    an = std::max(an, si);
    xn = std::max(xn, std::fabs(x[i]));
    bn = std::max(bn, std::fabs(rhs[i]));
  }
  const double scale = an * xn + bn;
  return scale > 0.0 ? rn / scale : rn;
}

ZeroedDoubles& ZeroedDoubles::operator=(ZeroedDoubles&& o) noexcept {
  if (this != &o) {
    Release();
    p_ = std::exchange(o.p_, nullptr);
    n_ = std::exchange(o.n_, 0);
    mapped_ = std::exchange(o.mapped_, false);
  }
  return *this;
}

void ZeroedDoubles::Allocate(std::size_t n) {
  Release();
  if (n == 0) return;
  const std::size_t bytes = n * sizeof(double);
  if (bytes >= kLargePageBytes) {
    p_ = static_cast<double*>(MapLargePages(bytes));
    mapped_ = true;
  } else {
    p_ = static_cast<double*>(std::calloc(n, sizeof(double)));
    if (p_ == nullptr) throw std::bad_alloc();
  }
  n_ = n;
}

void ZeroedDoubles::Release() {
  if (p_ != nullptr) {
    if (mapped_) UnmapLargePages(p_, n_ * sizeof(double));
    else std::free(p_);
  }
  p_ = nullptr;
  n_ = 0;
  mapped_ = false;
}

std::size_t BlockFactors::Bytes() const {
  std::size_t bytes = coupled_.size() * sizeof(double);
  for (const Block& b : blocks_) bytes += b.panel.size() * sizeof(double);
  return bytes;
}

bool BlockFactors::Factorise(int n, long long z, const double* value, const int* row, const int* column,
                             BlockSolverFailure& failure) {
  Release();
  failure = BlockSolverFailure{};
  const double t0 = Now();
  n_ = n;
  figures_.order = n;
  figures_.coefficients = z;
  threadLimit_ = BlasThreads();
  if (n < 1 || z < n) {
    failure.what = "the system has " + std::to_string(z) + " coefficients for " + std::to_string(n) + " equations";
    return false;
  }
  // Pattern of every row; the rows of one body share theirs. The coefficients are
  // read in as many stretches as there are threads, each with sums of its own.
  const int parts = static_cast<int>(std::min<long long>(threadLimit_, 1 + z / kLeastStretch));
  struct Stretch {
    std::vector<PatternKey> key;
    std::vector<char> columnUsed;
    double largest = 0.0;
    long long bad = -1;  // first coefficient outside the system or not finite
    std::vector<long long> runStart;
    std::vector<int> runRow;
  };
  std::vector<Stretch> stretch(static_cast<std::size_t>(parts));
  {
    WorkerPool pool(parts);
    pool.Run(parts, [&](int part) {
      Stretch& st = stretch[static_cast<std::size_t>(part)];
      st.key.assign(static_cast<std::size_t>(n), PatternKey{});
      st.columnUsed.assign(static_cast<std::size_t>(n), 0);
      const long long from = z * part / parts, to = z * (part + 1) / parts;
      for (long long k = from; k < to; ++k) {
        const int r = row[k], c = column[k];
        if (r < 1 || r > n || c < 1 || c > n || !std::isfinite(value[k])) {
          st.bad = k;
          return;
        }
        if (k == from || r != row[k - 1]) {
          st.runStart.push_back(k);
          st.runRow.push_back(r - 1);
        }
        // The sums of the column numbers and of their squares tell the bodies' patterns
        // apart; rows wrongly grouped would cost time only, since a block's columns are
        // those its rows use.
        PatternKey& p = st.key[static_cast<std::size_t>(r - 1)];
        const auto u = static_cast<std::uint64_t>(c);
        p.sum += u;
        p.mixed += u * u;
        ++p.count;
        st.columnUsed[static_cast<std::size_t>(c - 1)] = 1;
        st.largest = std::max(st.largest, std::fabs(value[k]));
      }
    });
  }
  std::vector<PatternKey> key = std::move(stretch[0].key);
  std::vector<char> columnUsed = std::move(stretch[0].columnUsed);
  double largest = 0.0;
  runStart_.clear();
  runRow_.clear();
  for (int part = 0; part < parts; ++part) {
    Stretch& st = stretch[static_cast<std::size_t>(part)];
    if (st.bad >= 0) {
      const long long k = st.bad;
      failure.what = std::isfinite(value[k]) ? "coefficient " + std::to_string(k + 1) + " lies outside the system"
                                             : "a coefficient is not a finite number";
      failure.row = row[k];
      failure.column = column[k];
      return false;
    }
    if (part > 0) {
      for (std::size_t i = 0; i < key.size(); ++i) {
        key[i].sum += st.key[i].sum;
        key[i].mixed += st.key[i].mixed;
        key[i].count += st.key[i].count;
        columnUsed[i] = static_cast<char>(columnUsed[i] | st.columnUsed[i]);
      }
    }
    largest = std::max(largest, st.largest);
    runStart_.insert(runStart_.end(), st.runStart.begin(), st.runStart.end());
    runRow_.insert(runRow_.end(), st.runRow.begin(), st.runRow.end());
  }
  stretch.clear();
  runStart_.push_back(z);
  figures_.largestEntry = largest;
  for (int i = 0; i < n; ++i) {
    if (key[static_cast<std::size_t>(i)].count == 0) {
      failure.what = "equation " + std::to_string(i + 1) + " has no coefficients";
      failure.row = i + 1;
      return false;
    }
    if (!columnUsed[static_cast<std::size_t>(i)]) {
      failure.what = "unknown " + std::to_string(i + 1) + " appears in no equation";
      failure.column = i + 1;
      return false;
    }
  }
  std::unordered_map<PatternKey, int, PatternHash> groupOf;
  std::vector<int> group(static_cast<std::size_t>(n));
  std::vector<int> groupSize;
  for (int i = 0; i < n; ++i) {
    auto [it, added] = groupOf.try_emplace(key[static_cast<std::size_t>(i)], static_cast<int>(groupSize.size()));
    if (added) groupSize.push_back(0);
    group[static_cast<std::size_t>(i)] = it->second;
    ++groupSize[static_cast<std::size_t>(it->second)];
  }
  // Blocks numbered in the order of their first rows.
  std::vector<int> blockOfGroup(groupSize.size(), -1);
  groupOfRow_.assign(static_cast<std::size_t>(n), -1);
  groups_ = 0;
  for (int i = 0; i < n; ++i) {
    const int g = group[static_cast<std::size_t>(i)];
    if (groupSize[static_cast<std::size_t>(g)] < kLeastBlockRows || key[static_cast<std::size_t>(i)].count < kLeastBlockRows)
      continue;
    if (blockOfGroup[static_cast<std::size_t>(g)] < 0) blockOfGroup[static_cast<std::size_t>(g)] = groups_++;
    groupOfRow_[static_cast<std::size_t>(i)] = blockOfGroup[static_cast<std::size_t>(g)];
  }
  figures_.blocksFound = groups_;
  figures_.analysisSeconds = Now() - t0;

  // Blocks whose own elimination fails go to the coupled system one at a time.
  std::vector<char> handedOver(static_cast<std::size_t>(groups_), 0);
  for (int attempt = 1;; ++attempt) {
    figures_.attempts = attempt;
    int failedBlock = -1;
    if (Attempt(handedOver, n, value, column, failedBlock, failure)) break;
    if (failedBlock < 0) {
      blocks_.clear();
      coupled_.Release();
      return false;
    }
    handedOver[static_cast<std::size_t>(failedBlock)] = 1;
    failure = BlockSolverFailure{};
  }
  figures_.growth = largest > 0.0 ? figures_.largestFactor / largest : 0.0;
  valid_ = true;
  return true;
}

bool BlockFactors::Attempt(const std::vector<char>& handedOver, int n, const double* value, const int* column,
                           int& failedBlock, BlockSolverFailure& failure) {
  const double t0 = Now();
  const auto N = static_cast<std::size_t>(n);
  // Owner of each column: the one block whose rows use it (-1: none yet, -2: several or
  // a block handed over, i.e. a coupled unknown).
  std::vector<int> blockOfRow(N, -1);
  for (std::size_t i = 0; i < N; ++i) {
    const int g = groupOfRow_[i];
    if (g >= 0 && !handedOver[static_cast<std::size_t>(g)]) blockOfRow[i] = g;
  }
  // The passes over the coefficients go run by run: the entries of a row come one after
  // the other (the assembly writes them so), and a run is skipped or taken whole.
  const std::size_t runs = runRow_.size();
  std::vector<int> owner(N, -1);
  for (std::size_t q = 0; q < runs; ++q) {
    const int b = blockOfRow[static_cast<std::size_t>(runRow_[q])];
    if (b < 0) continue;
    for (long long k = runStart_[q]; k < runStart_[q + 1]; ++k) {
      int& o = owner[static_cast<std::size_t>(column[k] - 1)];
      if (o == -1) o = b;
      else if (o != b) o = -2;
    }
  }
  for (int& o : owner) {
    if (o == -1) o = -2;  // used by short rows only
  }
  // Short rows: each joins the block of the first own unknown it touches; the own
  // unknowns of other blocks it touches become coupled ones.
  std::vector<long long> shortStart(N + 1, 0);
  for (std::size_t q = 0; q < runs; ++q) {
    const auto r = static_cast<std::size_t>(runRow_[q]);
    if (blockOfRow[r] < 0) shortStart[r + 1] += runStart_[q + 1] - runStart_[q];
  }
  for (std::size_t i = 0; i < N; ++i) shortStart[i + 1] += shortStart[i];
  std::vector<int> shortColumn(static_cast<std::size_t>(shortStart[N]));
  {
    std::vector<long long> next(shortStart.begin(), shortStart.end() - 1);
    for (std::size_t q = 0; q < runs; ++q) {
      const auto r = static_cast<std::size_t>(runRow_[q]);
      if (blockOfRow[r] >= 0) continue;
      for (long long k = runStart_[q]; k < runStart_[q + 1]; ++k) shortColumn[static_cast<std::size_t>(next[r]++)] = column[k] - 1;
    }
  }
  std::vector<int> joined(N, -1);  // block a short row joined
  for (std::size_t i = 0; i < N; ++i) {
    if (blockOfRow[i] >= 0) continue;
    int to = -1;
    for (long long e = shortStart[i]; e < shortStart[i + 1]; ++e) {
      int& o = owner[static_cast<std::size_t>(shortColumn[static_cast<std::size_t>(e)])];
      if (o < 0) continue;
      if (to < 0) to = o;
      else if (o != to) o = -2;
    }
    joined[i] = to;
  }
  shortColumn = {};
  shortStart = {};
  // Rows and own unknowns of each block; a block with fewer rows than own unknowns
  // cannot eliminate them and goes to the coupled system.
  blocks_.clear();
  blocks_.resize(static_cast<std::size_t>(groups_));
  std::vector<int> local(N, -1);  // place of a row in its block, of an own column in its block
  for (std::size_t i = 0; i < N; ++i) {
    const int b = blockOfRow[i] >= 0 ? blockOfRow[i] : joined[i];
    if (b >= 0) blocks_[static_cast<std::size_t>(b)].rows.push_back(static_cast<int>(i));
  }
  for (std::size_t c = 0; c < N; ++c) {
    if (owner[c] >= 0) blocks_[static_cast<std::size_t>(owner[c])].own.push_back(static_cast<int>(c));
  }
  std::vector<char> eliminated(static_cast<std::size_t>(groups_), 0);
  for (int b = 0; b < groups_; ++b) {
    Block& blk = blocks_[static_cast<std::size_t>(b)];
    if (!handedOver[static_cast<std::size_t>(b)] && blk.c() > 0 && blk.m() >= blk.c()) {
      eliminated[static_cast<std::size_t>(b)] = 1;
      continue;
    }
    for (int c : blk.own) owner[static_cast<std::size_t>(c)] = -2;
    blk = Block{};
  }
  // Rows of the coupled system as given: short rows of no block, rows of the blocks
  // handed over.
  directRows_.clear();
  std::vector<int> rowBlock(N, -1);
  for (int b = 0; b < groups_; ++b) {
    const Block& blk = blocks_[static_cast<std::size_t>(b)];
    for (int l = 0; l < blk.m(); ++l) {
      rowBlock[static_cast<std::size_t>(blk.rows[static_cast<std::size_t>(l)])] = b;
      local[static_cast<std::size_t>(blk.rows[static_cast<std::size_t>(l)])] = l;
    }
  }
  std::vector<int> directIndex(N, -1);
  for (std::size_t i = 0; i < N; ++i) {
    if (rowBlock[i] < 0) {
      directIndex[i] = static_cast<int>(directRows_.size());
      directRows_.push_back(static_cast<int>(i));
    }
  }
  coupledColumn_.clear();
  std::vector<int> coupledIndex(N, -1), ownIndex(N, -1);
  for (std::size_t c = 0; c < N; ++c) {
    if (owner[c] < 0) {
      coupledIndex[c] = static_cast<int>(coupledColumn_.size());
      coupledColumn_.push_back(static_cast<int>(c));
    }
  }
  for (Block& blk : blocks_) {
    for (int l = 0; l < blk.c(); ++l) ownIndex[static_cast<std::size_t>(blk.own[static_cast<std::size_t>(l)])] = l;
  }
  const int nc = static_cast<int>(coupledColumn_.size());
  const auto NC = static_cast<std::size_t>(nc);
  // The coupled unknowns each block's rows use, in increasing order.
  std::vector<std::vector<int>> sharedPlace(static_cast<std::size_t>(groups_));
  for (int b = 0; b < groups_; ++b) {
    if (eliminated[static_cast<std::size_t>(b)]) sharedPlace[static_cast<std::size_t>(b)].assign(NC, -1);
  }
  for (std::size_t q = 0; q < runs; ++q) {
    const int b = rowBlock[static_cast<std::size_t>(runRow_[q])];
    if (b < 0) continue;
    std::vector<int>& place = sharedPlace[static_cast<std::size_t>(b)];
    for (long long k = runStart_[q]; k < runStart_[q + 1]; ++k) {
      const int ci = coupledIndex[static_cast<std::size_t>(column[k] - 1)];
      if (ci >= 0) place[static_cast<std::size_t>(ci)] = 0;
    }
  }
  int schurRows = 0;
  for (int b = 0; b < groups_; ++b) {
    if (!eliminated[static_cast<std::size_t>(b)]) continue;
    Block& blk = blocks_[static_cast<std::size_t>(b)];
    std::vector<int>& place = sharedPlace[static_cast<std::size_t>(b)];
    for (int ci = 0; ci < nc; ++ci) {
      if (place[static_cast<std::size_t>(ci)] == 0) {
        place[static_cast<std::size_t>(ci)] = blk.s();
        blk.shared.push_back(ci);
      }
    }
    blk.firstCoupledRow = static_cast<int>(directRows_.size()) + schurRows;
    schurRows += blk.m() - blk.c();
  }
  if (static_cast<int>(directRows_.size()) + schurRows != nc) {
    failure.what = "the system is not square after the elimination within the bodies (" +
                   std::to_string(static_cast<int>(directRows_.size()) + schurRows) + " coupled equations for " +
                   std::to_string(nc) + " coupled unknowns)";
    return false;
  }
  // Dense copies, on huge pages: a row's coefficients go to places one column apart,
  // and the next row's to the places beside them, so that the cache lines of one row
  // serve the following seven and the address translations of a whole panel stay cached.
  // The threads take the rows by groups of eight (a cache line of a column each).
  coupled_.Allocate(NC * NC);
  for (Block& blk : blocks_) blk.panel.Allocate(static_cast<std::size_t>(blk.m()) * static_cast<std::size_t>(blk.c() + blk.s()));
  const long long entries = runStart_.back();
  const int parts = static_cast<int>(std::min<long long>(threadLimit_, 1 + entries / kLeastStretch));
  WorkerPool pool(parts);
  pool.Run(parts, [&](int part) {
    for (std::size_t q = 0; q < runs; ++q) {
      const auto r = static_cast<std::size_t>(runRow_[q]);
      const int b = rowBlock[r];
      if (b < 0) {
        if (part != 0) continue;
        // A row of the coupled system touches coupled unknowns only (see above).
        for (long long k = runStart_[q]; k < runStart_[q + 1]; ++k)
          coupled_.data()[static_cast<std::size_t>(coupledIndex[static_cast<std::size_t>(column[k] - 1)]) * NC +
                   static_cast<std::size_t>(directIndex[r])] += value[k];
        continue;
      }
      if ((local[r] / 8) % parts != part) continue;
      Block& blk = blocks_[static_cast<std::size_t>(b)];
      const std::vector<int>& place = sharedPlace[static_cast<std::size_t>(b)];
      const auto m = static_cast<std::size_t>(blk.m());
      double* to = blk.panel.data() + static_cast<std::size_t>(local[r]);
      for (long long k = runStart_[q]; k < runStart_[q + 1]; ++k) {
        const auto c = static_cast<std::size_t>(column[k] - 1);
        const int lc = owner[c] == b ? ownIndex[c] : blk.c() + place[static_cast<std::size_t>(coupledIndex[c])];
        to[static_cast<std::size_t>(lc) * m] += value[k];
      }
    }
  });
  sharedPlace.clear();
  figures_.analysisSeconds += Now() - t0;

  // Threads: as many as set, but one per kThreadOrder of the largest dense matrix at
  // most (a thread more on a small matrix costs more in hand-over than it shares).
  {
    int largestOrder = nc;
    for (const Block& blk : blocks_) largestOrder = std::max(largestOrder, blk.m());
    const int threads = std::max(1, std::min(threadLimit_, 1 + largestOrder / kThreadOrder));
    SetBlasThreads(threads);
    figures_.threads = threads;
  }
  // Elimination within each block.
  const double t1 = Now();
  const double small = kBlockSmallPivot * figures_.largestEntry;
  double largestFactor = 0.0, smallestPivot = std::numeric_limits<double>::infinity();
  double worstCondition = 0.0;
  int worstBlock = 0, blocksEliminated = 0, own = 0;
  for (int b = 0; b < groups_; ++b) {
    Block& blk = blocks_[static_cast<std::size_t>(b)];
    if (blk.m() == 0) continue;
    const int m = blk.m(), c = blk.c(), s = blk.s();
    double* a = blk.panel.data();
    const double anorm = OneNorm(m, c, a, m);
    blk.pivots.assign(static_cast<std::size_t>(c), 0);
    int info = 0;
    dgetrf_(&m, &c, a, &m, blk.pivots.data(), &info);
    double blockLargest = 0.0, blockSmallest = std::numeric_limits<double>::infinity();
    int smallestAt = 0;
    FactorRange(c, a, m, blockLargest, blockSmallest, smallestAt);
    const double rcond = info == 0 && blockSmallest >= small ? ConditionEstimate(c, a, m, anorm) : 0.0;
    if (info != 0 || blockSmallest < small || !(rcond * kBlockConditionLimit >= 1.0)) {
      failedBlock = b;
      return false;
    }
    if (1.0 / rcond > worstCondition) {
      worstCondition = 1.0 / rcond;
      worstBlock = b + 1;
    }
    if (s > 0) {
      double* a12 = a + static_cast<std::size_t>(c) * static_cast<std::size_t>(m);
      const int one = 1;
      dlaswp_(&s, a12, &m, &one, &c, blk.pivots.data(), &one);
      const double alpha = 1.0, minus = -1.0;
      dtrsm_("L", "L", "N", "U", &c, &s, &alpha, a, &m, a12, &m, 1, 1, 1, 1);
      const int rest = m - c;
      if (rest > 0) dgemm_("N", "N", &rest, &s, &c, &minus, a + c, &m, a12, &m, &alpha, a12 + c, &m, 1, 1);
      blockLargest = std::max(blockLargest, LargestOf(c, s, a12, m));
      // The Schur rows into the coupled system.
      for (int j = 0; j < s; ++j) {
        const double* from = a12 + static_cast<std::size_t>(j) * static_cast<std::size_t>(m) + c;
        double* to = coupled_.data() + static_cast<std::size_t>(blk.shared[static_cast<std::size_t>(j)]) * NC +
                     static_cast<std::size_t>(blk.firstCoupledRow);
        std::copy(from, from + rest, to);
      }
    }
    largestFactor = std::max(largestFactor, blockLargest);
    smallestPivot = std::min(smallestPivot, blockSmallest);
    ++blocksEliminated;
    own += c;
  }
  figures_.blockSeconds = Now() - t1;

  // The coupled system.
  const double t2 = Now();
  coupledPivots_.assign(NC, 0);
  double coupledCondition = 1.0;
  if (nc > 0) {
    const double anorm = OneNorm(nc, nc, coupled_.data(), nc);
    int info = 0;
    dgetrf_(&nc, &nc, coupled_.data(), &nc, coupledPivots_.data(), &info);
    double cl = 0.0, cs = std::numeric_limits<double>::infinity();
    int at = 0;
    FactorRange(nc, coupled_.data(), nc, cl, cs, at);
    largestFactor = std::max(largestFactor, cl);
    smallestPivot = std::min(smallestPivot, cs);
    auto fail = [&](const std::string& what, int pivot) {
      failure.what = what;
      failure.block = 0;
      failure.pivot = pivot + 1;
      failure.column = coupledColumn_[static_cast<std::size_t>(pivot)] + 1;
      figures_.coupledSeconds = Now() - t2;
      return false;
    };
    if (info > 0) return fail("the system is singular: a pivot is zero", info - 1);
    if (cs < small)
      return fail("the system is singular: a pivot of magnitude " + Sci(cs) + ", below 1e-12 of the largest coefficient", at);
    const double rcond = ConditionEstimate(nc, coupled_.data(), nc, anorm);
    coupledCondition = rcond > 0.0 ? 1.0 / rcond : std::numeric_limits<double>::infinity();
    if (!(rcond > std::numeric_limits<double>::epsilon())) {
      failure.illConditioned = true;
      return fail("the coupled system is singular to working precision (condition estimate " +
                      (rcond > 0.0 ? Sci(1.0 / rcond) : std::string("infinite")) + ")",
                  at);
    }
  }
  figures_.coupledSeconds = Now() - t2;
  figures_.largestFactor = largestFactor;
  figures_.smallestPivot = smallestPivot;
  figures_.blockCondition = worstCondition;
  figures_.worstBlock = worstBlock;
  figures_.coupledCondition = coupledCondition;
  figures_.blocksEliminated = blocksEliminated;
  figures_.eliminated = own;
  figures_.coupled = nc;
  return true;
}

void BlockFactors::Solve(double* b) const {
  const int nc = static_cast<int>(coupledColumn_.size());
  std::vector<double> y(static_cast<std::size_t>(nc));
  std::vector<std::vector<double>> work(blocks_.size());
  const int one = 1;
  const double alpha = 1.0, minus = -1.0;
  for (std::size_t d = 0; d < directRows_.size(); ++d) y[d] = b[directRows_[d]];
  for (std::size_t k = 0; k < blocks_.size(); ++k) {
    const Block& blk = blocks_[k];
    if (blk.m() == 0) continue;
    const int m = blk.m(), c = blk.c();
    std::vector<double>& w = work[k];
    w.resize(static_cast<std::size_t>(m));
    for (int l = 0; l < m; ++l) w[static_cast<std::size_t>(l)] = b[blk.rows[static_cast<std::size_t>(l)]];
    dlaswp_(&one, w.data(), &m, &one, &c, blk.pivots.data(), &one);
    dtrsv_("L", "N", "U", &c, blk.panel.data(), &m, w.data(), &one, 1, 1, 1);
    const int rest = m - c;
    if (rest > 0) {
      dgemv_("N", &rest, &c, &minus, blk.panel.data() + c, &m, w.data(), &one, &alpha, w.data() + c, &one, 1);
      std::copy(w.begin() + c, w.end(), y.begin() + blk.firstCoupledRow);
    }
  }
  if (nc > 0) {
    int info = 0;
    dgetrs_("N", &nc, &one, coupled_.data(), &nc, coupledPivots_.data(), y.data(), &nc, &info, 1);
  }
  for (std::size_t k = 0; k < blocks_.size(); ++k) {
    const Block& blk = blocks_[k];
    if (blk.m() == 0) continue;
    const int m = blk.m(), c = blk.c(), s = blk.s();
    std::vector<double>& w = work[k];
    if (s > 0) {
      std::vector<double> xs(static_cast<std::size_t>(s));
      for (int j = 0; j < s; ++j) xs[static_cast<std::size_t>(j)] = y[static_cast<std::size_t>(blk.shared[static_cast<std::size_t>(j)])];
      dgemv_("N", &c, &s, &minus, blk.panel.data() + static_cast<std::size_t>(c) * static_cast<std::size_t>(m), &m,
             xs.data(), &one, &alpha, w.data(), &one, 1);
    }
    dtrsv_("U", "N", "N", &c, blk.panel.data(), &m, w.data(), &one, 1, 1, 1);
    for (int j = 0; j < c; ++j) b[blk.own[static_cast<std::size_t>(j)]] = w[static_cast<std::size_t>(j)];
  }
  for (int j = 0; j < nc; ++j) b[coupledColumn_[static_cast<std::size_t>(j)]] = y[static_cast<std::size_t>(j)];
}

}  // namespace bemhom
