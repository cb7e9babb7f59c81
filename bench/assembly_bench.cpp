// Time of one cycle's system construction (BuildSystem: material set-up, element
// integration, assembly of the triplets) for three-layer cells with 100, 400 and 1000
// boundary nodes per body under load case 1, against the bare kernel evaluations that
// construction needs (the same field points and the same kernel sets, no accumulation
// and no assembly). The cell is built in code with coincident contact nodes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "common/console.hpp"
#include "common/gauss_legendre.hpp"
#include "driver/analysis_driver.hpp"
#include "integration/element_integration.hpp"
#include "integration/unknown_numbering.hpp"
#include "material/current_material.hpp"
#include "material/kernels.hpp"
#include "model/body_material.hpp"
#include "model/element_geometry.hpp"
#include "model/model_store.hpp"
#include "solution/final_system.hpp"
#include "solution/system_arrays.hpp"
// The model builder shared with the tests (plain C++, no test framework).
#include "../tests/support/model_builder.cpp"

namespace bemhom {
namespace {

int g_cellNodes = 0;

// The store, numbering and system of load case 1 for the bodies.
void LoadCell(const std::vector<testing::BodySpec>& bodies) {
  testing::BuildModel(bodies);
  BuildGaussRules();
  testing::ApplyLoadCase(1);
  NumberUnknowns();
  CountNonzeros();
  AllocateCycleSystem();
}

// One cycle's system construction per iteration, for the cell loaded.
void TimeBuildSystem(benchmark::State& state) {
  for (auto _ : state) {
    finalSystem.sysRhs.zero();
    ConsoleCaptureBegin();
    float elapsed = 0;
    BuildSystem(1, elapsed);
    ConsoleCaptureEnd();
    benchmark::DoNotOptimize(finalSystem.sysValue.data());
  }
  state.counters["unknowns"] = store.nUnknowns;
  state.counters["nonzeros"] = finalSystem.nNonzeros;
}

// Three layers 15 wide and 10 high each, 0.3 n divisions along x1 and 0.2 n along x2
// (2 (nx + ny) = n nodes per body); the middle layer incompressible. The size keeps the
// elements longer than the 0.01 within which the contact numbering takes coordinates
// as equal.
void PrepareCell(int n) {
  if (g_cellNodes == n) return;
  const int nx = 3 * n / 10, ny = n / 2 - nx;
  std::vector<testing::BodySpec> bodies = {
      {testing::Rectangle(0, 0, 15, 10, nx, ny), 1.0, 0.3},
      {testing::Rectangle(0, 10, 15, 20, nx, ny), 10.0, 0.5},
      {testing::Rectangle(0, 20, 15, 30, nx, ny), 2.0, 0.25},
  };
  LoadCell(bodies);
  g_cellNodes = n;
}

// Offsets of the nodes of a side of length h in 2m elements graded geometrically towards
// both ends (the points where the layers meet the cell sides), the element at each end
// 1e-6 h: m = 5 gives a ratio of about 13 between neighbours, m = 20 about 1.7.
std::vector<double> GradedSide(double h, int m) {
  const double h0 = 1e-6 * h;
  double lo = 1.0, hi = 100.0;  // ratio q with h0 (q^m - 1)/(q - 1) = h/2
  for (int it = 0; it < 200; ++it) {
    const double q = 0.5 * (lo + hi);
    (h0 * (std::pow(q, m) - 1.0) / (q - 1.0) < 0.5 * h ? lo : hi) = q;
  }
  const double q = 0.5 * (lo + hi);
  std::vector<double> t{0.0};
  for (int k = 0; k < m; ++k) t.push_back(t.back() + h0 * std::pow(q, k));
  for (int k = m - 1; k > 0; --k) t.push_back(h - (t[k]));  // mirror: t[2m - k] = h - t[k]
  return t;  // 2m offsets from 0, without h itself
}

// The cell of PrepareCell with every vertical side graded towards its two ends (2m
// elements, ratio above) and the horizontal sides uniform: many elements of the
// horizontal sides are long against their distance to the nodes next to the corners.
void PrepareGradedCell(int n) {
  if (g_cellNodes == -n) return;
  const int m = n / 10, nx = n / 2 - 2 * m;
  std::vector<testing::BodySpec> bodies;
  for (int layer = 0; layer < 3; ++layer) {
    const double y0 = 10.0 * layer, y1 = y0 + 10.0;
    const std::vector<double> t = GradedSide(10.0, m);
    std::vector<testing::Point> p;
    for (int i = 0; i < nx; ++i) p.push_back({15.0 * i / nx, y0});
    for (double v : t) p.push_back({15.0, y0 + v});
    for (int i = 0; i < nx; ++i) p.push_back({15.0 - 15.0 * i / nx, y1});
    for (double v : t) p.push_back({0.0, y1 - v});
    bodies.push_back({p, layer == 1 ? 10.0 : 1.0 + layer, layer == 1 ? 0.5 : 0.3});
  }
  LoadCell(bodies);
  g_cellNodes = -n;
}

void BM_BuildSystemGraded(benchmark::State& state) {
  PrepareGradedCell(static_cast<int>(state.range(0)));
  TimeBuildSystem(state);
}

void BM_BuildSystem(benchmark::State& state) {
  PrepareCell(static_cast<int>(state.range(0)));
  TimeBuildSystem(state);
}

// The kernel work of BuildSystem alone: per body, segment i and collocation node j
// the 18 field points of segment i, with displacements and/or stresses as the
// construction needs them (the same activity rules).
void BM_BareKernels(benchmark::State& state) {
  PrepareCell(static_cast<int>(state.range(0)));
  const ModelStore& m = store;
  long long evaluations = 0;
  for (auto _ : state) {
    double sink = 0;
    evaluations = 0;
    for (int b = 1; b <= m.NEL; ++b) {
      ConsoleCaptureBegin();
      SetUpMaterial(b);
      ConsoleCaptureEnd();
      const int nn = m.NNOD(b);
      std::vector<NodeActivity> act(nn + 1);
      for (int i = 1; i <= nn; ++i) act[i] = ActivityOf(i, b);
      for (int i = 1; i <= nn; ++i) {
        const int next = i == nn ? 1 : i + 1;
        const double n1 = ElemNormal1Of(i, b), n2 = ElemNormal2Of(i, b), len = ElemLengthOf(i, b);
        for (int j = 1; j <= nn; ++j) {
          const bool stress = (j != i && act[i].AnyDisp()) || (j != next && act[next].AnyDisp());
          const bool disp = (j != i && act[i].AnySuc()) || (j != next && act[next].AnyPrec());
          if (!stress && !disp) continue;
          const double bx = m.X(i, 1, b) - m.X(j, 1, b), by = m.X(i, 2, b) - m.X(j, 2, b);
          for (int k = 0; k < kGaussBemPoints; ++k) {
            const double sl = (GaussBemAbscissae[k] + 1.0) / 2.0 * len;
            const KernelPoint pt = MakeKernelPointFromVector(bx - sl * n2, by + sl * n1);
            DispSet u;
            StressSet s;
            if (stress && disp) {
              EvalDispStress(pt, u, s);
            } else if (stress) {
              EvalStress(pt, s);
            } else {
              EvalDisp(pt, u);
            }
            sink += u.U11 + s.S[0][0][0];
            ++evaluations;
          }
        }
      }
    }
    benchmark::DoNotOptimize(sink);
  }
  state.counters["kernel_points"] = static_cast<double>(evaluations);
}

BENCHMARK(BM_BuildSystem)->Arg(100)->Arg(400)->Arg(1000)->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(BM_BareKernels)->Arg(100)->Arg(400)->Arg(1000)->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK(BM_BuildSystemGraded)->Arg(100)->Arg(400)->Unit(benchmark::kSecond)->Iterations(2);

}  // namespace
}  // namespace bemhom

BENCHMARK_MAIN();
