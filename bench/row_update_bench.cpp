// Benchmark of the sparse solver's row update (UpdateRow: a[q] -= piv[s[q]] * mu over a
// row's places, with the drop test, the count of places met and the running maximum)
// against a plain streaming update of the same rows (a[q] -= b[q] * mu, no column
// numbers, no tests), on the rows of a dense block of order m as an elimination step
// meets them: m rows of m places one after the other, their column numbers in the same
// order in every row (shuffled or ascending), the work row holding the pivot row.
//
// The time per update of the two, and the machine's streaming rate, show what bounds the
// row update: the bytes it moves (12 read, 8 written per place) or the work per place.
// At m = 2000 the rows take 48 MB, past the caches; at m = 500, 3 MB, within them.
//
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBEMHOM_BENCH=ON -DBEMHOM_TESTS=OFF
//   cmake --build build-bench --target row_update_bench
//   build-bench/row_update_bench [Google Benchmark options]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <random>
#include <vector>

#include "solution/sparse_solver_kernels.hpp"

namespace {

using bemhom::sparse_detail::UpdateRow;

struct Block {
  int m = 0;
  std::size_t stride = 0;  // places from one row's start to the next
  std::vector<double> a;   // 1-based places, as in the solver
  std::vector<int> s;
  std::vector<double> piv;  // the work row: the pivot row by column number
  std::vector<double> b;    // the pivot row in the order of the places (streaming form)
};

Block MakeBlock(int m, bool shuffled) {
  Block k;
  k.m = m;
  k.stride = static_cast<std::size_t>(m) + 16;
  const int n = 3 * m;  // the block's columns among those of a three-block system
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> u(0.5, 1.0);
  std::vector<int> cols(static_cast<std::size_t>(m));
  std::iota(cols.begin(), cols.end(), m + 1);
  if (shuffled) std::shuffle(cols.begin(), cols.end(), gen);
  k.piv.assign(static_cast<std::size_t>(n) + 1, 0.0);
  for (int c : cols) k.piv[static_cast<std::size_t>(c)] = u(gen);
  k.a.assign(k.stride * static_cast<std::size_t>(m) + 1, 0.0);
  k.s.assign(k.a.size(), 0);
  for (int r = 0; r < m; ++r)
    for (int j = 0; j < m; ++j) {
      const std::size_t p = static_cast<std::size_t>(r) * k.stride + static_cast<std::size_t>(j) + 1;
      // Values far above the drop tolerance and growing slowly: no drop, every place met.
      k.a[p] = 1e3 + u(gen);
      k.s[p] = cols[static_cast<std::size_t>(j)];
    }
  k.b.resize(static_cast<std::size_t>(m));
  for (int j = 0; j < m; ++j) k.b[static_cast<std::size_t>(j)] = k.piv[static_cast<std::size_t>(cols[static_cast<std::size_t>(j)])];
  return k;
}

// One pass of the solver's row update over every row of the block, the rows in storage
// order or (third argument 1) in a shuffled order.
void BM_RowUpdate(benchmark::State& state) {
  Block k = MakeBlock(static_cast<int>(state.range(0)), state.range(1) != 0);
  std::vector<int> order(static_cast<std::size_t>(k.m));
  std::iota(order.begin(), order.end(), 0);
  if (state.range(2) != 0) std::shuffle(order.begin(), order.end(), std::mt19937(11));
  const double mu = 1e-6;
  for (auto _ : state) {
    double amax = 0.0;
    int met = 0;
    for (const int r : order) {
      const int from = static_cast<int>(static_cast<std::size_t>(r) * k.stride) + 1;
      benchmark::DoNotOptimize(UpdateRow(k.a.data(), k.s.data(), k.piv.data(), from, from + k.m - 1, mu, 1e-12, amax, met));
    }
    benchmark::DoNotOptimize(amax);
  }
  const double updates = static_cast<double>(k.m) * k.m;
  state.counters["ns_per_update"] =
      benchmark::Counter(updates, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["GB_per_s"] = benchmark::Counter(20.0 * updates, benchmark::Counter::kIsIterationInvariantRate,
                                                  benchmark::Counter::kIs1000);
}

// The same rows updated as plain streams: what the bytes alone cost.
void BM_StreamingUpdate(benchmark::State& state) {
  Block k = MakeBlock(static_cast<int>(state.range(0)), false);
  const double mu = 1e-6;
  for (auto _ : state) {
    for (int r = 0; r < k.m; ++r) {
      double* row = k.a.data() + static_cast<std::size_t>(r) * k.stride + 1;
      const double* pivot = k.b.data();
      for (int j = 0; j < k.m; ++j) row[j] -= pivot[j] * mu;
    }
    benchmark::ClobberMemory();
  }
  const double updates = static_cast<double>(k.m) * k.m;
  state.counters["ns_per_update"] =
      benchmark::Counter(updates, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["GB_per_s"] = benchmark::Counter(16.0 * updates, benchmark::Counter::kIsIterationInvariantRate,
                                                  benchmark::Counter::kIs1000);
}

}  // namespace

// (order m, shuffled column numbers, shuffled rows)
BENCHMARK(BM_RowUpdate)
    ->Args({500, 1, 0})
    ->Args({1000, 1, 0})
    ->Args({2000, 1, 0})
    ->Args({2000, 0, 0})
    ->Args({1000, 1, 1})
    ->Args({2000, 1, 1})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamingUpdate)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
