// Cost of the internal-point fields per point (one body, square contour of N elements,
// every boundary value non-zero) and of writing one cycle block of the displacement file
// (three bodies of N nodes with 100 internal points each).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/gauss_legendre.hpp"
#include "fields/internal_fields.hpp"
#include "material/current_material.hpp"
#include "model/body_material.hpp"
#include "model/model_store.hpp"
#include "output/deck_name.hpp"
#include "output/result_files.hpp"

namespace {

using namespace bemhom;

// nel unit squares, each side divided into n/4 elements, with a linear boundary state.
void BuildSquares(int nel, int n, double poisson) {
  // The order matters: NNOD is written only once AllocateBodyCounts has run, and NMAX and NTOTAL
  // are in place before AllocateModel is called.
  ResetStore();
  ModelStore& m = store;
  m.NEL = nel;
  m.DIM = 2;
  AllocateBodyCounts();
  for (int b = 1; b <= nel; ++b) m.NNOD(b) = n;
  m.NMAX = n;
  m.NTOTAL = n * nel;
  AllocateModel();
  // n must be a multiple of 4 and not below 4: n = 10 would give q = 2 and side 4 for i = 9, past
  // the four rows of xy.
  const int q = n / 4;
  for (int b = 1; b <= nel; ++b) {
    for (int i = 1; i <= n; ++i) {
      // Nodes run counter-clockwise from the lower left corner. With n = 400, node 151 has side 1
      // and s = 0.5, the point (1, 0.5).
      const int side = (i - 1) / q;
      const double s = static_cast<double>((i - 1) % q) / q;
      const double xy[4][2] = {{s, 0}, {1, s}, {1 - s, 1}, {0, 1 - s}};
      m.X(i, 1, b) = xy[side][0];
      // Body b is raised by b - 1, so the squares stack and neighbours touch along a horizontal
      // side.
      m.X(i, 2, b) = xy[side][1] + (b - 1);
    }
    // Close the contour before the element ends are taken: element n reads node n + 1, which has
    // to be a copy of node 1.
    for (int c = 1; c <= 2; ++c) {
      m.X(0, c, b) = m.X(n, c, b);
      m.X(n + 1, c, b) = m.X(1, c, b);
    }
    for (int i = 1; i <= n; ++i)
      for (int c = 1; c <= 2; ++c) {
        m.elemEnds(i, 1, c, b) = m.X(i, c, b);
        m.elemEnds(i, 2, c, b) = m.X(i + 1, c, b);
        m.U(i, c, b) = 0.1 * m.X(i, 1, b) + 0.2 * c * m.X(i, 2, b);
        m.T(i, c, 1, b) = 0.3 + 0.01 * i;
        m.T(i, c, 2, b) = 0.3 + 0.01 * (i + 1);
      }
    m.poisson(b) = poisson;
    m.shear(b) = 1.0;
    m.mu(b) = 1.0;
    m.muStar(b) = 1.0;
    // 2 nu / (1 - 2 nu) for unit shear, 1.5 at nu = 0.3; at nu = 0.5 the divisor vanishes, so 0 is
    // stored instead.
    m.lame(b) = poisson == 0.5 ? 0.0 : 2 * poisson / (1 - 2 * poisson);
  }
  BuildGaussRules();
}

void BM_InternalPointFields(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const double poisson = state.range(1) ? 0.5 : 0.3;
  BuildSquares(1, n, poisson);
  SetUpMaterialInternal(1);
  const double x[2] = {0.37, 0.52};
  double u[2], press, grad[4], stress[4];
  for (auto _ : state) {
    InternalPointFields(1, x, u, press, grad, stress);
    benchmark::DoNotOptimize(stress[0]);
  }
  state.counters["elements"] = n;
  // The inverted rate is time per Gauss point, taking one pass of kGaussBemPoints over each of the
  // n elements.
  state.counters["ns_per_gauss_point"] =
      benchmark::Counter(static_cast<double>(n) * kGaussBemPoints * state.iterations(),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_InternalPointFields)->Args({400, 0})->Args({400, 1})->Unit(benchmark::kMicrosecond);

void BM_WriteCycleBlock(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  BuildSquares(3, n, 0.3);
  ModelStore& m = store;
  m.maxInternal = 100;
  m.XINT.allocate({{{1, 100}, {1, 2}, {1, 3}}});
  m.UINT.allocate({{{1, 100}, {1, 2}, {1, 3}}});
  m.GRADINT.allocate({{{1, 100}, {1, 2}, {1, 2}, {1, 3}}});
  m.SINT.allocate({{{1, 100}, {1, 2}, {1, 2}, {1, 3}}});
  m.PINT.allocate({{{1, 100}, {1, 3}}});
  for (int b = 1; b <= 3; ++b) {
    m.internalMode(b) = 4;
    m.internalMeshCount(b) = 100;
  }
  // Relative paths resolve inside this scratch folder once the working directory is switched, so
  // that happens before the output file is opened.
  const auto dir = std::filesystem::temp_directory_path() / "bemhom-bench-results";
  std::filesystem::create_directories(dir / "result");
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  ResetResultFiles();
  SetDeckName("databench.txt");
  OpenDisplacementFile();
  for (auto _ : state) WriteCycleResults(1);
  // Computed, not counted from the file: n = 2000 gives 3 * 2316 = 6948.
  state.counters["lines_per_block"] = 3 * (n + 16 + 300);
  ResetResultFiles();
  // Leave the scratch folder before deleting it, or the process would be left in a removed
  // directory.
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WriteCycleBlock)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
