// Sparse direct solver of the final system: Gaussian elimination on a row list and a
// column list that grow and shrink in place, Markowitz pivots from the two sparsest rows
// under a stability threshold, drop tolerance, growth watch, back substitution with U.
// Called once per cycle by the analysis driver (SolveSparse); it never prints.
#include "support/reference_sparse_solver.hpp"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define BEMHOM_SOLVER_AVX2 1
#endif

namespace bemhom::reference_solver {

namespace {

// First position p in from..to (1-based array v) with v[p] == key, 0 when none, eight
// values at a time: the pivot row is searched for the pivot column when no column
// exchange has placed it.
inline int FindKey(const int* v, int from, int to, int key) {
  int p = from;
#if defined(__SSE2__)
  const __m128i k = _mm_set1_epi32(key);
  for (; p + 7 <= to; p += 8) {
    const __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + p));
    const __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + p + 4));
    const __m128i hit = _mm_or_si128(_mm_cmpeq_epi32(x0, k), _mm_cmpeq_epi32(x1, k));
    if (_mm_movemask_epi8(hit) != 0) break;
  }
#endif
  for (; p <= to; ++p) {
    if (v[p] == key) return p;
  }
  return 0;
}

// Row update of the elimination: a[q] -= piv[s[q]] * mu for the places q = from..to whose
// column has a non-zero in the work row, in storage order, until a result falls to the
// drop tolerance. Returns that place (its value not stored) or 0 when none does. Counts
// the places met and raises amax with every result, the dropped one included. Four
// places at a time with four running maxima, so the loop carries no chain through amax;
// a group with a column outside the pivot row or a result to drop is redone one by one.
inline int UpdateUntilDrop(double* __restrict a, const int* __restrict s,
                           const double* __restrict piv, int from, int to, double mu,
                           double tol, double& amax, int& matched) {
  double m0 = amax, m1 = amax, m2 = amax, m3 = amax;
  int met = matched;
  int hit = 0;
  int q = from;
  for (;;) {
    for (; q + 3 <= to; q += 4) {
      const double p0 = piv[s[q]];
      const double p1 = piv[s[q + 1]];
      const double p2 = piv[s[q + 2]];
      const double p3 = piv[s[q + 3]];
      const double v0 = a[q] - p0 * mu;
      const double v1 = a[q + 1] - p1 * mu;
      const double v2 = a[q + 2] - p2 * mu;
      const double v3 = a[q + 3] - p3 * mu;
      const double a0 = std::fabs(v0), a1 = std::fabs(v1), a2 = std::fabs(v2), a3 = std::fabs(v3);
      const bool plain = (p0 != 0.0) & (p1 != 0.0) & (p2 != 0.0) & (p3 != 0.0) & (a0 > tol) &
                         (a1 > tol) & (a2 > tol) & (a3 > tol);
      if (!plain) break;
      a[q] = v0;
      a[q + 1] = v1;
      a[q + 2] = v2;
      a[q + 3] = v3;
      m0 = a0 > m0 ? a0 : m0;
      m1 = a1 > m1 ? a1 : m1;
      m2 = a2 > m2 ? a2 : m2;
      m3 = a3 > m3 ? a3 : m3;
      met += 4;
    }
    // A group with a column outside the pivot row or a result to drop, or the tail: one
    // place at a time.
    const int end = q + 3 <= to ? q + 3 : to;
    for (; q <= end; ++q) {
      const double pv = piv[s[q]];
      if (pv == 0.0) continue;
      ++met;
      const double v = a[q] - pv * mu;
      const double av = std::fabs(v);
      if (av > m0) m0 = av;
      if (av <= tol) {
        hit = q;
        break;
      }
      a[q] = v;
    }
    if (hit != 0 || q > to) break;
  }
  if (m1 > m0) m0 = m1;
  if (m2 > m0) m0 = m2;
  if (m3 > m0) m0 = m3;
  amax = m0;
  matched = met;
  return hit;
}

#ifdef BEMHOM_SOLVER_AVX2
// The same kernels with 256-bit registers, used when the processor has AVX2
// (decided once at start-up). Results are identical: the row update does one multiply
// and one subtraction per place, as above, and never a fused multiply-add.
bool DetectAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}
const bool kHaveAvx2 = DetectAvx2();

__attribute__((target("avx2"))) int FindKeyAvx2(const int* v, int from, int to, int key) {
  int p = from;
  const __m256i k = _mm256_set1_epi32(key);
  for (; p + 15 <= to; p += 16) {
    const __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + p));
    const __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + p + 8));
    const __m256i hit = _mm256_or_si256(_mm256_cmpeq_epi32(x0, k), _mm256_cmpeq_epi32(x1, k));
    if (!_mm256_testz_si256(hit, hit)) break;
  }
  for (; p <= to; ++p) {
    if (v[p] == key) return p;
  }
  return 0;
}

__attribute__((target("avx2"))) int UpdateUntilDropAvx2(double* __restrict a,
                                                        const int* __restrict s,
                                                        const double* __restrict piv, int from,
                                                        int to, double mu, double tol,
                                                        double& amax, int& matched) {
  const __m256d muv = _mm256_set1_pd(mu);
  const __m256d tolv = _mm256_set1_pd(tol);
  const __m256d zero = _mm256_setzero_pd();
  const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL));
  __m256d m4 = _mm256_set1_pd(amax);
  __m256d n4 = m4;
  double m = amax;
  int met = matched;
  int hit = 0;
  int q = from;
  for (;;) {
    for (; q + 7 <= to; q += 8) {
      const __m256d p0 = _mm256_set_pd(piv[s[q + 3]], piv[s[q + 2]], piv[s[q + 1]], piv[s[q]]);
      const __m256d p1 =
          _mm256_set_pd(piv[s[q + 7]], piv[s[q + 6]], piv[s[q + 5]], piv[s[q + 4]]);
      const __m256d v0 = _mm256_sub_pd(_mm256_loadu_pd(a + q), _mm256_mul_pd(p0, muv));
      const __m256d v1 = _mm256_sub_pd(_mm256_loadu_pd(a + q + 4), _mm256_mul_pd(p1, muv));
      const __m256d a0 = _mm256_and_pd(v0, absMask);
      const __m256d a1 = _mm256_and_pd(v1, absMask);
      const __m256d ok0 = _mm256_and_pd(_mm256_cmp_pd(p0, zero, _CMP_NEQ_UQ),
                                        _mm256_cmp_pd(a0, tolv, _CMP_GT_OQ));
      const __m256d ok1 = _mm256_and_pd(_mm256_cmp_pd(p1, zero, _CMP_NEQ_UQ),
                                        _mm256_cmp_pd(a1, tolv, _CMP_GT_OQ));
      if ((_mm256_movemask_pd(ok0) & _mm256_movemask_pd(ok1)) != 0xF) break;
      _mm256_storeu_pd(a + q, v0);
      _mm256_storeu_pd(a + q + 4, v1);
      m4 = _mm256_max_pd(a0, m4);
      n4 = _mm256_max_pd(a1, n4);
      met += 8;
    }
    const int end = q + 7 <= to ? q + 7 : to;
    for (; q <= end; ++q) {
      const double pv = piv[s[q]];
      if (pv == 0.0) continue;
      ++met;
      const double v = a[q] - pv * mu;
      const double av = std::fabs(v);
      if (av > m) m = av;
      if (av <= tol) {
        hit = q;
        break;
      }
      a[q] = v;
    }
    if (hit != 0 || q > to) break;
  }
  alignas(32) double lanes[8];
  _mm256_store_pd(lanes, m4);
  _mm256_store_pd(lanes + 4, n4);
  for (const double x : lanes) {
    if (x > m) m = x;
  }
  amax = m;
  matched = met;
  return hit;
}
#endif

inline int Find(const int* v, int from, int to, int key) {
#ifdef BEMHOM_SOLVER_AVX2
  if (kHaveAvx2) return FindKeyAvx2(v, from, to, key);
#endif
  return FindKey(v, from, to, key);
}

inline int UpdateRow(double* a, const int* s, const double* piv, int from, int to, double mu,
                     double tol, double& amax, int& matched) {
#ifdef BEMHOM_SOLVER_AVX2
  if (kHaveAvx2) return UpdateUntilDropAvx2(a, s, piv, from, to, mu, tol, amax, matched);
#endif
  return UpdateUntilDrop(a, s, piv, from, to, mu, tol, amax, matched);
}

// Codes of the solver (IFAIL).
enum : int {
  kNoFactorisation = 1,
  kSmallPivot = 3,
  kGrowth = 4,
  kRowListFull = 5,
  kColumnListFull = 6,
  kEmptyRow = 7,
  kEmptyColumn = 8,
  kPivotMissing = 9,
  kDuplicate = 11,
  kOrderTooSmall = 12,
  kNoEntries = 13,
  kFewerEntriesThanOrder = 14,
  kRowWithoutEntries = 17,
  kColumnWithoutEntries = 18,
  kBadColumn = 24,
  kBadRow = 25,
};

// The state of one solve. All arrays are used 1-based through pointers shifted by one,
// set up only once the sizes are known to be valid.
class SparseElimination {
 public:
  SparseElimination(int n, int z, double* A, int* S, int nn, int* R, int nn1, double* PIV,
                    int* W, int iw, double* AFLAG, int* IFLAG, double* B)
      : n_(n), z_(z), nn_(nn), nn1_(nn1), A_(A), S_(S), R_(R), PIV_(PIV), W_(W), iw_(iw),
        aflag_(AFLAG - 1), iflag_(IFLAG - 1), B_(B) {}

  int Prepare();
  int Factorise();
  int Solve();

 private:
  void Bind();
  int Count(int row) const { return last_[row] - active_[row] + 1; }

  // Order list of the active rows by count.
  void SwapPlaces(int k, int q) {
    const int pk = pos_[k];
    const int pq = pos_[q];
    pos_[k] = pq;
    pos_[q] = pk;
    rowAt_[pk] = q;
    rowAt_[pq] = k;
  }
  void TakeOut(int step, int pivotRow);
  void MoveUp(int k, int c0, int c1, int step);
  void MoveDown(int k, int c0, int c1, int step);

  // Row list and column list.
  bool InsertInRow(int k, int j, double f, int& p);
  bool InsertInColumn(int k, int j, int p);
  void CompressRows();
  void CompressColumns(int step);
  void DropFromColumn(int j, int q);

  int Eliminate();
  void ReplayColumnExchanges();
  void VerifyU() const;

  // Consistency of every list after step i (sparse_solver_checks::verifyEachStep).
  void Verify(int i) const;

  int n_, z_, nn_, nn1_;
  double* A_;
  int* S_;
  int* R_;
  double* PIV_;
  int* W_;
  int iw_;
  double* aflag_;
  int* iflag_;
  double* B_;

  // 1-based views.
  double* a_ = nullptr;
  int* s_ = nullptr;
  int* r_ = nullptr;
  double* piv_ = nullptr;
  double* b_ = nullptr;
  int* first_ = nullptr;    // W column 1
  int* active_ = nullptr;   // W column 2
  int* last_ = nullptr;     // W column 3
  int* cfirst_ = nullptr;   // W column 4
  int* cactive_ = nullptr;  // W column 5
  int* clast_ = nullptr;    // W column 6
  int* pos_ = nullptr;      // W column 7
  int* rowAt_ = nullptr;    // W column 8
  int* rowCount_ = nullptr; // W column 9
  int* colCount_ = nullptr; // W column 10
  int* bucket_ = nullptr;   // W column 11

  int endR_ = 0;
  int endC_ = 0;
  int nz_ = 0;    // entries stored now
  int maxc_ = 0;  // largest count that may have a bucket
  int step_ = 0;  // the elimination step under way (columns below it are freed)
  int rowsDone_ = 0;       // rows 1..rowsDone_ are rows of U
  int exchangesDone_ = 0;  // column exchanges made up to this step
  int replayed_ = 0;       // ... and applied to the done rows up to this step
  std::vector<int> dropped_;

  // Links between the two lists: for the entry at place p of the row list, colPos_[p] is
  // its place in its column's list; for place q of the column list, rowPos_[q] is the
  // entry's place in the row list (0: no live partner). They replace the searches of a
  // row for a column and of a column for a row. The buffers come zeroed from calloc, so
  // only the places the lists use ever become resident.
  struct FreeDeleter {
    void operator()(int* p) const { std::free(p); }
  };
  std::unique_ptr<int, FreeDeleter> colPosBuffer_;
  std::unique_ptr<int, FreeDeleter> rowPosBuffer_;
  int* colPos_ = nullptr;  // 1-based, NN places
  int* rowPos_ = nullptr;  // 1-based, NN1 places

  // Moves the entry of the row list at place from to place to (values, column, link).
  void MoveRowEntry(int from, int to) {
    a_[to] = a_[from];
    s_[to] = s_[from];
    const int q = colPos_[from];
    colPos_[to] = q;
    if (q != 0) rowPos_[q] = to;
  }
  // Moves the row number at place from of the column list to place to (with its link).
  void MoveColumnEntry(int from, int to) {
    r_[to] = r_[from];
    const int p = rowPos_[from];
    rowPos_[to] = p;
    if (p != 0) colPos_[p] = to;
  }
  // Exchanges two places of the row list.
  void SwapRowEntries(int p, int l) {
    std::swap(a_[p], a_[l]);
    std::swap(s_[p], s_[l]);
    std::swap(colPos_[p], colPos_[l]);
    if (colPos_[p] != 0) rowPos_[colPos_[p]] = p;
    if (colPos_[l] != 0) rowPos_[colPos_[l]] = l;
  }
};

void SparseElimination::Bind() {
  a_ = A_ - 1;
  s_ = S_ - 1;
  r_ = R_ - 1;
  piv_ = PIV_ - 1;
  b_ = B_ - 1;
  int* w = W_ - 1;
  first_ = w;
  active_ = w + iw_;
  last_ = w + 2 * iw_;
  cfirst_ = w + 3 * iw_;
  cactive_ = w + 4 * iw_;
  clast_ = w + 5 * iw_;
  pos_ = w + 6 * iw_;
  rowAt_ = w + 7 * iw_;
  rowCount_ = w + 8 * iw_;
  colCount_ = w + 9 * iw_;
  bucket_ = w + 10 * iw_;
}

// Checks the sizes and the entries, lays the rows out one after the other in row order
// (entries of a row in input order), builds the column list and the order list.
int SparseElimination::Prepare() {
  int code = 0;
  if (n_ < 2) code = kOrderTooSmall;
  if (z_ <= 0) code = kNoEntries;
  if (static_cast<long long>(nn_) < 2LL * z_) code = kRowListFull;
  if (nn1_ < z_) code = kColumnListFull;
  if (code == 0 && n_ > z_) code = kFewerEntriesThanOrder;
  if (code != 0) return code;

  Bind();
  const int n = n_;
  const int z = z_;
  for (long long q = 0; q < 11LL * iw_; ++q) W_[q] = 0;
  colPosBuffer_.reset(static_cast<int*>(std::calloc(static_cast<std::size_t>(nn_) + 1, sizeof(int))));
  rowPosBuffer_.reset(static_cast<int*>(std::calloc(static_cast<std::size_t>(nn1_) + 1, sizeof(int))));
  if (!colPosBuffer_ || !rowPosBuffer_) throw std::bad_alloc();
  colPos_ = colPosBuffer_.get();
  rowPos_ = rowPosBuffer_.get();

  // Range checks, counts per row and column, largest magnitude; the entries are copied
  // behind the first Z places to be sorted into rows from there.
  double big = 0.0;
  for (int k = 1; k <= z; ++k) {
    const int col = s_[k];
    const int row = r_[k];
    bool valid = true;
    if (col < 1 || col > n) {
      code = kBadColumn;
      valid = false;
    }
    if (row < 1 || row > n) {
      code = kBadRow;
      valid = false;
    }
    if (valid) {
      ++rowCount_[row];
      ++colCount_[col];
    }
    const double m = std::fabs(a_[k]);
    if (m > big) big = m;
    a_[z + k] = a_[k];
    s_[z + k] = col;
  }
  if (code != 0) return code;

  // Row and column starts; rows per count value. A count above N can only come from a
  // repeated entry, which the column list below reports; it gets no bucket.
  int nextRow = 1;
  int nextCol = 1;
  for (int i = 1; i <= n; ++i) {
    if (rowCount_[i] == 0) return kRowWithoutEntries;
    if (colCount_[i] == 0) return kColumnWithoutEntries;
    if (rowCount_[i] <= n) ++bucket_[rowCount_[i]];
    first_[i] = nextRow;
    nextRow += rowCount_[i];
    cfirst_[i] = nextCol;
    nextCol += colCount_[i];
  }

  // Entries into their rows, in input order (active_ is the fill cursor here).
  for (int i = 1; i <= n; ++i) active_[i] = first_[i];
  for (int k = 1; k <= z; ++k) {
    const int p = active_[r_[k]]++;
    a_[p] = a_[z + k];
    s_[p] = s_[z + k];
  }

  // Bucket starts, row ends, column list in row order (cactive_ is the fill cursor).
  for (int j = 1; j <= n; ++j) cactive_[j] = cfirst_[j];
  int nextBucket = 1;
  for (int i = 1; i <= n; ++i) {
    const int rows = bucket_[i];
    bucket_[i] = rows > 0 ? nextBucket : 0;
    nextBucket += rows;
    last_[i] = first_[i] + rowCount_[i] - 1;
    for (int p = first_[i]; p <= last_[i]; ++p) {
      const int j = s_[p];
      const int q = cactive_[j];
      if (q > cfirst_[j] && p > first_[i] && r_[q - 1] == i) return kDuplicate;
      r_[q] = i;
      colPos_[p] = q;
      rowPos_[q] = p;
      cactive_[j] = q + 1;
    }
  }

  // Order list: rows by count, equal counts in row order (active_ is the cursor per count).
  for (int c = 1; c <= n; ++c) active_[c] = bucket_[c];
  for (int i = 1; i <= n; ++i) {
    const int p = active_[rowCount_[i]]++;
    rowAt_[p] = i;
    pos_[i] = p;
    clast_[i] = cfirst_[i] + colCount_[i] - 1;
  }

  aflag_[6] = big;
  iflag_[6] = 0;
  iflag_[7] = 0;
  iflag_[8] = z;
  iflag_[1] = -1;
  return 0;
}

// Removes the pivot row (at list position step or step + 1) from the order list and puts
// it at position step; the bucket starts it crosses advance by one.
void SparseElimination::TakeOut(int step, int pivotRow) {
  const int n = n_;
  const int cr = Count(pivotRow);
  if (pos_[pivotRow] == step) {
    bucket_[cr] = (step + 1 <= n && Count(rowAt_[step + 1]) == cr) ? step + 1 : 0;
    return;
  }
  // The pivot row stands at step + 1: the row at step moves down one place.
  const int q = rowAt_[step];
  const int cq = Count(q);
  if (cq == cr) {
    bucket_[cr] = step + 1;
  } else {
    bucket_[cq] = step + 1;
    bucket_[cr] = (step + 2 <= n && Count(rowAt_[step + 2]) == cr) ? step + 2 : 0;
  }
  rowAt_[step + 1] = q;
  pos_[q] = step + 1;
  rowAt_[step] = pivotRow;
  pos_[pivotRow] = step;
}

// Row k has grown from c0 to c1 entries: it walks up the order list one bucket at a time.
void SparseElimination::MoveUp(int k, int c0, int c1, int /*step*/) {
  const int n = n_;
  const int p = pos_[k];
  if (bucket_[c0] == p && (p == n || Count(rowAt_[p + 1]) != c0)) bucket_[c0] = 0;
  int current = c0;
  while (current != c1) {
    int c = current + 1;
    while (c <= maxc_ && bucket_[c] == 0) ++c;
    if (c > maxc_) {
      bucket_[c1] = n;
      maxc_ = c1;
      SwapPlaces(k, rowAt_[n]);
      current = c1;
    } else {
      const int target = bucket_[c] - 1;
      const int lower = c < c1 ? c : c1;
      bucket_[lower] = target;
      SwapPlaces(k, rowAt_[target]);
      current = lower;
    }
  }
}

// Row k has shrunk from c0 to c1 entries: it goes to the front of its bucket, then past
// the first row of every bucket of a count above c1 that stands before it.
void SparseElimination::MoveDown(int k, int c0, int c1, int step) {
  const int n = n_;
  const int start = bucket_[c0];
  if (pos_[k] != start) SwapPlaces(k, rowAt_[start]);
  bucket_[c0] = (start + 1 <= n && Count(rowAt_[start + 1]) == c0) ? start + 1 : 0;
  bool joined = false;
  while (pos_[k] > step + 1) {
    const int before = rowAt_[pos_[k] - 1];
    const int cb = Count(before);
    if (cb > c1) {
      const int s = bucket_[cb];
      SwapPlaces(k, rowAt_[s]);
      bucket_[cb] = s + 1;
    } else {
      joined = cb == c1;
      break;
    }
  }
  if (!joined) bucket_[c1] = pos_[k];
}

// Compresses the row list: the last entry of every non-empty row carries the marker -row
// (its column saved in last), the used places slide down to the front in order. The done
// rows first receive their pending column exchanges, so that what stays behind in the
// freed places is what an immediate exchange would have left.
void SparseElimination::CompressRows() {
  ReplayColumnExchanges();
  for (int row = 1; row <= n_; ++row) {
    if (first_[row] <= last_[row]) {
      const int p = last_[row];
      last_[row] = s_[p];
      s_[p] = -row;
    }
  }
  int q = 0;
  for (int p = 1; p <= endR_; ++p) {
    const int col = s_[p];
    if (col == 0) continue;
    ++q;
    a_[q] = a_[p];
    const int link = colPos_[p];
    colPos_[q] = link;
    if (link != 0) rowPos_[link] = q;
    if (col > 0) {
      s_[q] = col;
    } else {
      const int row = -col;
      s_[q] = last_[row];
      const int len = p - first_[row] + 1;
      const int offset = active_[row] - first_[row];
      first_[row] = q - len + 1;
      active_[row] = first_[row] + offset;
      last_[row] = q;
    }
  }
  endR_ = q;
  if (endR_ < nn_) s_[endR_ + 1] = 0;
}

// The same for the column list; only the columns not yet eliminated hold places.
void SparseElimination::CompressColumns(int step) {
  for (int col = step; col <= n_; ++col) {
    if (cfirst_[col] <= clast_[col]) {
      const int p = clast_[col];
      clast_[col] = r_[p];
      r_[p] = -col;
    }
  }
  int q = 0;
  for (int p = 1; p <= endC_; ++p) {
    const int row = r_[p];
    if (row == 0) continue;
    ++q;
    const int link = rowPos_[p];
    rowPos_[q] = link;
    if (link != 0) colPos_[link] = q;
    if (row > 0) {
      r_[q] = row;
    } else {
      const int col = -row;
      r_[q] = clast_[col];
      const int len = p - cfirst_[col] + 1;
      const int offset = cactive_[col] - cfirst_[col];
      cfirst_[col] = q - len + 1;
      cactive_[col] = cfirst_[col] + offset;
      clast_[col] = q;
    }
  }
  endC_ = q;
  if (endC_ < nn1_) r_[endC_ + 1] = 0;
}

// Stores the fill-in f at (k, j): in the free place before or after row k, else row k
// moves to the end of the list (after a compression when the room is short).
bool SparseElimination::InsertInRow(int k, int j, double f, int& p) {
  if (first_[k] > 1 && s_[first_[k] - 1] == 0) {
    --first_[k];
    --active_[k];
    p = active_[k];
    if (p != first_[k]) MoveRowEntry(p, first_[k]);
  } else if (last_[k] < nn_ && s_[last_[k] + 1] == 0) {
    p = ++last_[k];
    if (p > endR_) {
      endR_ = p;
      if (endR_ < nn_) s_[endR_ + 1] = 0;
    }
  } else {
    const int len = last_[k] - first_[k] + 1;
    if (static_cast<long long>(nn_) - (len + 1) < endR_) {
      CompressRows();
      ++iflag_[6];
    }
    if (static_cast<long long>(nn_) - (len + 1) < endR_) return false;
    const int from = first_[k];
    const int to = endR_ + 1;
    for (int t = 0; t < len; ++t) {
      MoveRowEntry(from + t, to + t);
      s_[from + t] = 0;
    }
    const int offset = active_[k] - first_[k];
    first_[k] = to;
    active_[k] = to + offset;
    last_[k] = endR_ + len + 1;
    p = last_[k];
    endR_ = p;
    if (endR_ < nn_) s_[endR_ + 1] = 0;
  }
  a_[p] = f;
  s_[p] = j;
  colPos_[p] = 0;
  const double m = std::fabs(f);
  if (m > aflag_[7]) aflag_[7] = m;
  ++nz_;
  if (nz_ > iflag_[8]) iflag_[8] = nz_;
  return true;
}

// Appends row k to the active part of column j, by the same rules as the row list.
bool SparseElimination::InsertInColumn(int k, int j, int p) {
  if (cfirst_[j] > 1 && r_[cfirst_[j] - 1] == 0) {
    --cfirst_[j];
    --cactive_[j];
    const int q = cactive_[j];
    if (q != cfirst_[j]) MoveColumnEntry(q, cfirst_[j]);
    r_[q] = k;
    rowPos_[q] = p;
    colPos_[p] = q;
    return true;
  }
  if (clast_[j] < nn1_ && r_[clast_[j] + 1] == 0) {
    const int q = ++clast_[j];
    r_[q] = k;
    rowPos_[q] = p;
    colPos_[p] = q;
    if (q > endC_) {
      endC_ = q;
      if (endC_ < nn1_) r_[endC_ + 1] = 0;
    }
    return true;
  }
  const int len = clast_[j] - cfirst_[j] + 1;
  if (static_cast<long long>(nn1_) - (len + 1) < endC_) {
    CompressColumns(step_);
    ++iflag_[7];
  }
  if (static_cast<long long>(nn1_) - (len + 1) < endC_) return false;
  const int from = cfirst_[j];
  const int to = endC_ + 1;
  for (int t = 0; t < len; ++t) {
    MoveColumnEntry(from + t, to + t);
    r_[from + t] = 0;
  }
  const int offset = cactive_[j] - cfirst_[j];
  cfirst_[j] = to;
  cactive_[j] = to + offset;
  clast_[j] = endC_ + len + 1;
  r_[clast_[j]] = k;
  rowPos_[clast_[j]] = p;
  colPos_[p] = clast_[j];
  endC_ = clast_[j];
  if (endC_ < nn1_) r_[endC_ + 1] = 0;
  return true;
}

// A row leaves the active part of column j from place q after its entry there was
// dropped: the place takes the row at cactive(j), that place the row at cfirst(j).
void SparseElimination::DropFromColumn(int j, int q) {
  const int ca = cactive_[j];
  const int cf = cfirst_[j];
  if (q != ca) MoveColumnEntry(ca, q);
  if (ca != cf) MoveColumnEntry(cf, ca);
  r_[cf] = 0;
  rowPos_[cf] = 0;
  ++cfirst_[j];
  ++cactive_[j];
}

// The done rows take part in the column exchanges of later steps only through their
// entries' numbers and order, which nothing reads until the back substitution (or the
// failure report). Their exchanges are therefore applied in one sweep when the
// elimination ends: row by row, with a map from column number to place, instead of a
// search through every done row at every step.
int SparseElimination::Factorise() {
  rowsDone_ = 0;
  exchangesDone_ = 0;
  replayed_ = 0;
  const int code = Eliminate();
  ReplayColumnExchanges();
  if (code == 0 && sparse_solver_checks::verifyEachStep) VerifyU();
  return code;
}

// After a successful elimination every row i holds, besides PIV(i), distinct columns
// above i only.
void SparseElimination::VerifyU() const {
  std::vector<int> seen(static_cast<std::size_t>(n_) + 1, 0);
  for (int row = 1; row < n_; ++row) {
    for (int p = active_[row]; p <= last_[row]; ++p) {
      const int j = s_[p];
      if (j <= row || j > n_ || seen[j] == row) {
        throw std::logic_error("sparse solver: row " + std::to_string(row) + " of U holds column " +
                               std::to_string(j));
      }
      seen[j] = row;
    }
  }
}

void SparseElimination::ReplayColumnExchanges() {
  const int upto = exchangesDone_;
  std::vector<int> steps;  // steps with a column exchange not yet applied, in order
  for (int t = replayed_ + 1; t <= upto; ++t) {
    if (rowAt_[t] != t) steps.push_back(t);
  }
  replayed_ = upto;
  if (steps.empty()) return;
  std::vector<int> where(static_cast<std::size_t>(n_) + 1, 0);
  std::size_t firstStep = 0;
  for (int row = 1; row <= rowsDone_; ++row) {
    while (firstStep < steps.size() && steps[firstStep] <= row) ++firstStep;
    if (firstStep == steps.size()) break;
    if (first_[row] > last_[row]) continue;
    const int lo = active_[row];
    const int l = last_[row];
    for (int p = lo; p <= l; ++p) where[s_[p]] = p;
    for (std::size_t e = firstStep; e < steps.size(); ++e) {
      const int t = steps[e];
      const int c = rowAt_[t];
      const int pt = where[t];
      const int pc = where[c];
      if (pt == 0 && pc == 0) continue;
      if (pt != 0) {
        // The entry of column t goes last under the number c ...
        SwapRowEntries(pt, l);
        s_[l] = c;
        if (pt != l) where[s_[pt]] = pt;
        where[t] = 0;
        // ... and the original entry of column c (moved to pt if it was last) becomes t.
        if (pc != 0) {
          const int original = pc == l ? pt : pc;
          s_[original] = t;
          where[t] = original;
        }
        where[c] = l;
      } else {
        s_[pc] = t;
        where[t] = pc;
        where[c] = 0;
      }
    }
    for (int p = lo; p <= l; ++p) where[s_[p]] = 0;
  }
}

int SparseElimination::Eliminate() {
  const int n = n_;
  const int z = z_;
  const double tol = aflag_[2];
  const double u = aflag_[1];
  s_[z + 1] = 0;
  if (z + 1 <= nn1_) r_[z + 1] = 0;
  const double small = aflag_[4] * aflag_[6];
  aflag_[7] = aflag_[6];
  aflag_[8] = aflag_[6];
  endR_ = last_[n];
  endC_ = clast_[n];
  nz_ = z;
  for (int i = 1; i <= n; ++i) {
    piv_[i] = 0.0;
    active_[i] = first_[i];
    cactive_[i] = cfirst_[i];
  }
  maxc_ = Count(rowAt_[n]);

  for (int i = 1; i <= n - 1; ++i) {
    step_ = i;
    rowsDone_ = i - 1;
    exchangesDone_ = i - 1;

    // 1. Markowitz search over the rows at list positions i and i + 1.
    long long best = static_cast<long long>(n) * n;
    double bestMag = 0.0;
    int rstar = 0;
    int cstar = 0;
    const int lastPos = i + 1 <= n ? i + 1 : n;
    for (int p = i; p <= lastPos; ++p) {
      const int row = rowAt_[p];
      const long long m = Count(row) - 1;
      const int lo = active_[row];
      const int hi = last_[row];
      double g = 0.0;
      for (int q = lo; q <= hi; ++q) {
        const double v = std::fabs(a_[q]);
        if (v > g) g = v;
      }
      const double threshold = g / u;
      for (int q = lo; q <= hi; ++q) {
        const double v = std::fabs(a_[q]);
        if (!(v >= threshold)) continue;
        const int j = s_[q];
        const long long cost = (clast_[j] - cactive_[j]) * m;
        if (cost < best || (cost == best && v > bestMag)) {
          best = cost;
          bestMag = v;
          rstar = row;
          cstar = j;
        }
      }
    }
    if (rstar == 0) return kSmallPivot;  // only values that compare with nothing (NaN)

    // 2. Initial counts follow the exchanges.
    std::swap(colCount_[cstar], colCount_[i]);
    std::swap(rowCount_[rstar], rowCount_[i]);

    // 3. The pivot row leaves the order list; its former storage name i takes r*'s place.
    TakeOut(i, rstar);
    if (rstar != i) {
      const int pi = pos_[i];
      rowAt_[pi] = rstar;
      pos_[rstar] = pi;
    }
    pos_[i] = rstar;    // W(i, 7): pivot row of step i
    rowAt_[i] = cstar;  // W(i, 8): pivot column of step i

    // 4. Row exchange: the pivot row takes the name i, row i the name r*. In every column
    // of row i, row i's place takes the column's last row and r* is written last; then
    // in every column of row r* the original r* (the first one from the active start)
    // becomes i.
    if (rstar != i) {
      std::swap(b_[rstar], b_[i]);
      if (sparseSolverRecord != nullptr) sparseSolverRecord->push_back({-rstar, i, 0.0});
      for (int p = active_[i]; p <= last_[i]; ++p) {
        const int j = s_[p];
        const int q = colPos_[p];
        const int cl = clast_[j];
        if (q != cl) MoveColumnEntry(cl, q);
        r_[cl] = rstar;
        rowPos_[cl] = p;
        colPos_[p] = cl;
      }
      for (int p = active_[rstar]; p <= last_[rstar]; ++p) r_[colPos_[p]] = i;
      std::swap(first_[rstar], first_[i]);
      std::swap(active_[rstar], active_[i]);
      std::swap(last_[rstar], last_[i]);
    }

    // 5. Column exchange: in every active row holding column i, its entry goes last under
    // the number c*; then in every active row holding c* the original entry of c* becomes
    // i. (The done rows follow in ReplayColumnExchanges.)
    int pivotPlace = 0;
    if (cstar != i) {
      for (int q = cactive_[i]; q <= clast_[i]; ++q) {
        if (q + 2 <= clast_[i]) {
          const int ahead = r_[q + 2];
          __builtin_prefetch(&s_[last_[ahead]]);
          __builtin_prefetch(&a_[last_[ahead]]);
          __builtin_prefetch(&s_[rowPos_[q + 2]]);
        }
        const int row = r_[q];
        const int l = last_[row];
        const int p = rowPos_[q];
        if (p != l) SwapRowEntries(p, l);
        s_[l] = cstar;
      }
      for (int q = cactive_[cstar]; q <= clast_[cstar]; ++q) {
        const int p = rowPos_[q];
        s_[p] = i;
        if (r_[q] == i) pivotPlace = p;
      }
      std::swap(cfirst_[cstar], cfirst_[i]);
      std::swap(cactive_[cstar], cactive_[i]);
      std::swap(clast_[cstar], clast_[i]);
    }
    exchangesDone_ = i;

    // 6. The pivot leaves row i for PIV(i).
    {
      int p = pivotPlace;
      if (p == 0) p = Find(s_, active_[i], last_[i], i);
      if (p == 0) return kPivotMissing;
      const double pivot = a_[p];
      piv_[i] = pivot;
      const double m = std::fabs(pivot);
      if (m < aflag_[8]) aflag_[8] = m;
      if (m < small) return kSmallPivot;
      if (colPos_[p] != 0) rowPos_[colPos_[p]] = 0;
      const int fa = active_[i];
      const int ff = first_[i];
      if (p != fa) MoveRowEntry(fa, p);
      if (fa != ff) MoveRowEntry(ff, fa);
      s_[ff] = 0;
      ++first_[i];
      ++active_[i];
      --nz_;
    }

    // 7. Scatter the rest of the pivot row into PIV.
    const bool pivotRowHasMore = active_[i] <= last_[i];
    const int pivotRowLen = last_[i] - active_[i] + 1;
    int pivotRowNonzero = 0;
    for (int p = active_[i]; p <= last_[i]; ++p) {
      piv_[s_[p]] = a_[p];
      pivotRowNonzero += a_[p] != 0.0;
    }

    // 8. Eliminate column i from the other active rows of its list.
    const double pivot = piv_[i];
    const int colLen = clast_[i] - cactive_[i] + 1;
    for (int t = 0; t < colLen; ++t) {
      const int qi = cactive_[i] + t;
      const int k = r_[qi];
      if (t + 2 < colLen) {
        // The rows of the pivot column lie anywhere in the row list: ask early for the
        // places that 8.1 reads first.
        const int ahead = r_[qi + 2];
        const int pa = rowPos_[qi + 2];
        __builtin_prefetch(&s_[pa]);
        __builtin_prefetch(&a_[pa]);
        __builtin_prefetch(&a_[first_[ahead]]);
        __builtin_prefetch(&s_[first_[ahead]]);
      }
      if (k == i) continue;
      const int c0 = Count(k);

      // 8.1 Multiplier; the entry of column i leaves row k.
      {
        const int p = rowPos_[qi];
        if (p < active_[k] || p > last_[k] || s_[p] != i) return kPivotMissing;
        const double mu0 = a_[p] / pivot;
        rowPos_[qi] = 0;
        const int fk = first_[k];
        if (p != fk) MoveRowEntry(fk, p);
        s_[fk] = 0;
        first_[k] = fk + 1;
        ++active_[k];
        --nz_;
        // 8.2 Right-hand side.
        b_[k] -= mu0 * b_[i];
        if (sparseSolverRecord != nullptr) sparseSolverRecord->push_back({k, i, mu0});
        if (!pivotRowHasMore) {
          if (active_[k] > last_[k]) return kEmptyRow;
          const int c1 = Count(k);
          if (c1 < c0) MoveDown(k, c0, c1, i);
          continue;
        }

        // 8.3 Update the entries of row k in the columns of the pivot row. Entries that
        // fall to the drop tolerance leave both lists.
        const double mu = mu0;
        double amax = aflag_[7];
        int matched = 0;
        dropped_.clear();
        const int hi = last_[k];
        int from = active_[k];
        while (from <= hi) {
          const int q = UpdateRow(a_, s_, piv_, from, hi, mu, tol, amax, matched);
          if (q == 0) break;
          // Dropped: the place takes the entry at active(k), that one the first stored.
          const int j = s_[q];
          DropFromColumn(j, colPos_[q]);
          const int ak = active_[k];
          const int f0 = first_[k];
          if (q != ak) MoveRowEntry(ak, q);
          if (ak != f0) MoveRowEntry(f0, ak);
          s_[f0] = 0;
          ++first_[k];
          ++active_[k];
          --nz_;
          dropped_.push_back(j);
          from = q + 1;
        }
        aflag_[7] = amax;

        // 8.4 Fill-in: the columns of the pivot row that row k does not hold. When row k
        // met every non-zero of the pivot row there is none and PIV is untouched.
        if (matched != pivotRowNonzero) {
          for (int q = active_[k]; q <= last_[k]; ++q) piv_[s_[q]] = 0.0;
          for (const int j : dropped_) piv_[j] = 0.0;
          for (int t2 = 0; t2 < pivotRowLen; ++t2) {
            const int q = active_[i] + t2;
            const int j = s_[q];
            const double w = piv_[j];
            piv_[j] = a_[q];
            if (w == 0.0) continue;
            const double f = -(w * mu);
            if (std::fabs(f) >= tol) {
              int place = 0;
              if (!InsertInRow(k, j, f, place)) return kRowListFull;
              if (!InsertInColumn(k, j, place)) return kColumnListFull;
            }
          }
        }
      }

      // 8.5, 8.6 Row k must keep an entry; its place in the order list follows its count.
      if (active_[k] > last_[k]) return kEmptyRow;
      const int c1 = Count(k);
      if (c1 > c0) {
        MoveUp(k, c0, c1, i);
      } else if (c1 < c0) {
        MoveDown(k, c0, c1, i);
      }
    }

    // 9. Clear the work row; column i is no longer needed.
    for (int p = active_[i]; p <= last_[i]; ++p) piv_[s_[p]] = 0.0;
    for (int q = cfirst_[i]; q <= clast_[i]; ++q) {
      if (rowPos_[q] != 0) colPos_[rowPos_[q]] = 0;
      rowPos_[q] = 0;
      r_[q] = 0;
    }

    // 10. Row i leaves the active part of every column it holds.
    for (int p = active_[i]; p <= last_[i]; ++p) {
      const int j = s_[p];
      const int ca = cactive_[j];
      if (ca >= clast_[j]) return kEmptyColumn;
      const int q = colPos_[p];
      if (q != ca) MoveColumnEntry(ca, q);
      r_[ca] = i;
      rowPos_[ca] = p;
      colPos_[p] = ca;
      cactive_[j] = ca + 1;
    }

    // 11. Growth.
    aflag_[5] = aflag_[7] / aflag_[6];
    if (aflag_[5] >= aflag_[3]) return kGrowth;
    if (sparse_solver_checks::verifyEachStep) Verify(i);
  }

  // The last pivot.
  rowsDone_ = n - 1;
  if (active_[n] > last_[n]) return kEmptyRow;
  const double pivot = a_[active_[n]];
  piv_[n] = pivot;
  a_[active_[n]] = 0.0;
  const double m = std::fabs(pivot);
  if (m > aflag_[7]) aflag_[7] = m;
  if (m < aflag_[8]) aflag_[8] = m;
  if (!(m > small)) return kSmallPivot;
  iflag_[1] = -2;
  aflag_[5] = aflag_[7] / aflag_[6];
  return 0;
}

void SparseElimination::Verify(int i) const {
  const int n = n_;
  auto fail = [i](const std::string& what) {
    throw std::logic_error("sparse solver lists after step " + std::to_string(i) + ": " + what);
  };
  // Order list: positions i+1..N, counts non-decreasing, bucket starts exact.
  std::vector<int> firstAt(static_cast<std::size_t>(n) + 2, 0);
  std::vector<char> isActive(static_cast<std::size_t>(n) + 1, 0);
  for (int p = i + 1; p <= n; ++p) {
    const int row = rowAt_[p];
    if (row < 1 || row > n || pos_[row] != p) fail("position " + std::to_string(p));
    if (row <= i) fail("eliminated row " + std::to_string(row) + " in the order list");
    isActive[row] = 1;
    const int c = Count(row);
    if (c < 1 || c > n) fail("count of row " + std::to_string(row));
    if (p > i + 1 && Count(rowAt_[p - 1]) > c) fail("order at " + std::to_string(p));
    if (firstAt[c] == 0) firstAt[c] = p;
    if (c > maxc_) fail("maxc below count " + std::to_string(c));
  }
  for (int c = 1; c <= n; ++c) {
    if (bucket_[c] != firstAt[c]) fail("bucket start of count " + std::to_string(c));
  }
  // Row list: contiguous rows, free places marked, count of stored entries.
  std::vector<int> owner(static_cast<std::size_t>(endR_) + 1, 0);
  long long stored = 0;
  for (int row = 1; row <= n; ++row) {
    if (first_[row] != active_[row]) fail("first/active of row " + std::to_string(row));
    if (first_[row] > last_[row]) {
      if (isActive[row]) fail("empty active row " + std::to_string(row));
      continue;
    }
    if (first_[row] < 1 || last_[row] > endR_) fail("range of row " + std::to_string(row));
    for (int p = first_[row]; p <= last_[row]; ++p) {
      if (owner[p] != 0) fail("place " + std::to_string(p) + " in two rows");
      owner[p] = row;
      ++stored;
      if (row <= i) continue;  // done rows keep numbers awaiting their column exchanges
      const int j = s_[p];
      if (j <= i || j > n) fail("column " + std::to_string(j) + " in row " + std::to_string(row));
      if (!isActive[row]) fail("row " + std::to_string(row) + " lost");
    }
  }
  for (int p = 1; p <= endR_; ++p) {
    if (owner[p] == 0 && s_[p] != 0) fail("unmarked free place " + std::to_string(p));
  }
  if (endR_ < nn_ && s_[endR_ + 1] != 0) fail("place after the row list");
  if (stored != nz_) fail("stored count");
  // Column list of every active column against the rows.
  std::vector<int> seen(static_cast<std::size_t>(n) + 1, 0);
  std::vector<int> cowner(static_cast<std::size_t>(endC_) + 1, 0);
  for (int j = i + 1; j <= n; ++j) {
    if (cfirst_[j] > cactive_[j] || cactive_[j] > clast_[j] || cfirst_[j] < 1 ||
        clast_[j] > endC_) {
      fail("range of column " + std::to_string(j));
    }
    for (int q = cfirst_[j]; q <= clast_[j]; ++q) {
      if (cowner[q] != 0) fail("column place " + std::to_string(q) + " shared");
      cowner[q] = j;
      const int row = r_[q];
      if (row < 1 || row > n) fail("row number in column " + std::to_string(j));
      if ((q >= cactive_[j]) != (row > i)) fail("active part of column " + std::to_string(j));
      const int link = rowPos_[q];
      if (link < first_[row] || link > last_[row] || colPos_[link] != q) {
        fail("link of column " + std::to_string(j) + " place " + std::to_string(q));
      }
      if (row <= i) continue;
      if (s_[link] != j) fail("link of column " + std::to_string(j) + " to another column");
      if (Find(s_, first_[row], last_[row], j) == 0) {
        fail("column " + std::to_string(j) + " lists row " + std::to_string(row));
      }
      ++seen[j];
    }
  }
  for (int row = i + 1; row <= n; ++row) {
    for (int p = first_[row]; p <= last_[row]; ++p) --seen[s_[p]];
  }
  for (int j = i + 1; j <= n; ++j) {
    if (seen[j] != 0) fail("column " + std::to_string(j) + " misses rows");
  }
  for (int q = 1; q <= endC_; ++q) {
    if (cowner[q] == 0 && r_[q] != 0) fail("unmarked free column place " + std::to_string(q));
  }
  if (endC_ < nn1_ && r_[endC_ + 1] != 0) fail("place after the column list");
  for (int j = i + 1; j <= n; ++j) {
    if (piv_[j] != 0.0) fail("work row not cleared at " + std::to_string(j));
  }
}

// Back substitution with U (row i: PIV(i) and its remaining entries), then the column
// exchanges undone in reverse order.
int SparseElimination::Solve() {
  if (iflag_[1] != -2) return kNoFactorisation;
  const int n = n_;
  for (int i = n; i >= 1; --i) {
    double sum = 0.0;
    for (int p = active_[i]; p <= last_[i]; ++p) sum += a_[p] * b_[s_[p]];
    b_[i] = (b_[i] - sum) / piv_[i];
  }
  for (int i = n - 1; i >= 1; --i) {
    const int c = rowAt_[i];
    std::swap(b_[i], b_[c]);
  }
  return 0;
}

}  // namespace

void ResolveSparse(int N, const double* A, const int* S, const double* PIV, const int* W, int IW,
                   const std::deque<RhsOperation>& ops, double* B) {
  double* b = B - 1;
  for (const RhsOperation& op : ops) {
    if (op.k < 0) {
      std::swap(b[-op.k], b[op.i]);
    } else {
      b[op.k] -= op.mu * b[op.i];
    }
  }
  // The back substitution and the undoing of the column exchanges of the solve.
  const double* a = A - 1;
  const int* s = S - 1;
  const double* piv = PIV - 1;
  const int* active = W - 1 + IW;
  const int* last = W - 1 + 2 * IW;
  const int* pivotColumn = W - 1 + 7 * IW;
  for (int i = N; i >= 1; --i) {
    double sum = 0.0;
    for (int p = active[i]; p <= last[i]; ++p) sum += a[p] * b[s[p]];
    b[i] = (b[i] - sum) / piv[i];
  }
  for (int i = N - 1; i >= 1; --i) std::swap(b[i], b[pivotColumn[i]]);
}

void SolveSparse(int N, int& Z, double* A, int* S, int NN, int* R, int NN1, double* PIV,
                 int* W, int IW, double* AFLAG, int* IFLAG, double* B, int& IFAIL) {
  AFLAG[0] = 16.0;
  AFLAG[1] = 1e-12;
  AFLAG[2] = 1e16;
  AFLAG[3] = 1e-12;
  IFLAG[1] = 2;
  IFLAG[2] = 1;
  IFLAG[3] = 0;
  IFLAG[4] = 1;
  IFAIL = 0;
  SparseElimination e(N, Z, A, S, NN, R, NN1, PIV, W, IW, AFLAG, IFLAG, B);
  IFAIL = e.Prepare();
  if (IFAIL != 0) return;
  IFAIL = e.Factorise();
  if (IFAIL != 0) return;
  IFAIL = e.Solve();
}

}  // namespace bemhom::reference_solver
