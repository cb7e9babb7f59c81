// Inner loops of the sparse solver: the search of a row for a column number and the row
// update of an elimination step, with 128-bit registers and, where the processor has
// them, 256-bit ones (chosen once at start-up; the results are the same).
#pragma once

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define BEMHOM_SOLVER_AVX2 1
#endif

namespace bemhom::sparse_detail {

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

// The row update one place at a time, for places q .. end: a group of the vector loops
// with a column outside the pivot row or a result to drop, and the tail. Returns the
// place whose result falls to the drop tolerance (its value not stored, q left on it),
// else 0 with q past end; counts the places met and raises m with every result.
inline int UpdatePlaces(double* __restrict a, const int* __restrict s, const double* __restrict piv,
                        int& q, int end, double mu, double tol, double& m, int& met) {
  for (; q <= end; ++q) {
    const double pv = piv[s[q]];
    if (pv == 0.0) continue;
    ++met;
    const double v = a[q] - pv * mu;
    const double av = std::fabs(v);
    if (av > m) m = av;
    if (av <= tol) return q;
    a[q] = v;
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
    hit = UpdatePlaces(a, s, piv, q, q + 3 <= to ? q + 3 : to, mu, tol, m0, met);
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
// and one subtraction per place, as above, and never a fused multiply-add. Eight places
// at a time; places whose column is not in the pivot row keep their value (blended back
// unchanged), so that only a group with a result to drop is redone one by one.
inline bool DetectAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}
inline const bool kHaveAvx2 = DetectAvx2();

__attribute__((target("avx2"))) inline int FindKeyAvx2(const int* v, int from, int to, int key) {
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

__attribute__((target("avx2"))) inline int UpdateUntilDropAvx2(
    double* __restrict a, const int* __restrict s, const double* __restrict piv, int from, int to,
    double mu, double tol, double& amax, int& matched) {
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
      // Places whose column is in the pivot row; the others keep their value as it is.
      const __m256d in0 = _mm256_cmp_pd(p0, zero, _CMP_NEQ_UQ);
      const __m256d in1 = _mm256_cmp_pd(p1, zero, _CMP_NEQ_UQ);
      const int hit0 = _mm256_movemask_pd(in0);
      const int hit1 = _mm256_movemask_pd(in1);
      // A group wholly outside the pivot row: its values are not read at all.
      if ((hit0 | hit1) == 0) continue;
      const __m256d x0 = _mm256_loadu_pd(a + q);
      const __m256d x1 = _mm256_loadu_pd(a + q + 4);
      const __m256d v0 = _mm256_sub_pd(x0, _mm256_mul_pd(p0, muv));
      const __m256d v1 = _mm256_sub_pd(x1, _mm256_mul_pd(p1, muv));
      const __m256d a0 = _mm256_and_pd(v0, absMask);
      const __m256d a1 = _mm256_and_pd(v1, absMask);
      // A place of the pivot row whose result is not above the tolerance (or NaN): the
      // group goes one by one.
      if (((hit0 & ~_mm256_movemask_pd(_mm256_cmp_pd(a0, tolv, _CMP_GT_OQ))) |
           (hit1 & ~_mm256_movemask_pd(_mm256_cmp_pd(a1, tolv, _CMP_GT_OQ)))) != 0) {
        break;
      }
      _mm256_storeu_pd(a + q, _mm256_blendv_pd(x0, v0, in0));
      _mm256_storeu_pd(a + q + 4, _mm256_blendv_pd(x1, v1, in1));
      m4 = _mm256_max_pd(_mm256_and_pd(a0, in0), m4);
      n4 = _mm256_max_pd(_mm256_and_pd(a1, in1), n4);
      met += __builtin_popcount(static_cast<unsigned>(hit0 | (hit1 << 4)));
    }
    hit = UpdatePlaces(a, s, piv, q, q + 7 <= to ? q + 7 : to, mu, tol, m, met);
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

}  // namespace bemhom::sparse_detail
