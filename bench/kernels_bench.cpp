// Cost of the fundamental-solution kernels per field point: the shared-point forms
// against one call per member, for the compressible closed form and the regime form
// (k = 0.3, xi = 1.5), with the element-integration set (3 displacements, 8 stresses)
// and the internal-point set (displacements, gradients, stresses, stress gradients).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "common/gauss_legendre.hpp"
#include "material/current_material.hpp"
#include "material/kernels.hpp"
#include "model/body_material.hpp"
#include "model/model_store.hpp"

namespace bemhom {
namespace {

// Replaces the global store and currentMaterial, so only one material is loaded at a time and a
// benchmark has to load its own before it evaluates kernels.
void LoadBody(double k, double xi, double nu) {
  BuildGaussRules();
  ResetStore();
  store.NEL = 1;
  for (auto* a : {&store.mu, &store.muStar, &store.stressRatio, &store.poisson, &store.shear,
                  &store.young, &store.lame})
    a->allocate({{{1, 1}}});
  store.stressRatio(1) = k;
  store.mu(1) = 1.0;
  store.muStar(1) = xi;
  store.poisson(1) = nu;
  store.shear(1) = 1.0;
  // Both materials are loaded as body 1, so the state of the previous one is cleared before the
  // set-up for the new one.
  currentMaterial = CurrentMaterial{};
  SetUpMaterialInternal(1);
}

void LoadClosed() { LoadBody(0.0, 1.0, 0.3); }
void LoadRegime() { LoadBody(0.3, 1.5, 0.5); }

// Field points around the source, as vectors from the source.
struct Point {
  double dx, dy;
};
const std::vector<Point>& Points() {
  // Built on the first call and kept, so the sines and cosines are not part of the timed loops.
  // The callers wrap their index with & 63, which ties them to exactly 64 points.
  static const std::vector<Point> pts = [] {
    std::vector<Point> v;
    for (int i = 0; i < 64; ++i) {
      const double t = 0.1 + 0.37 * i;
      // r runs from 0.2 to 1.0 (i % 17 is at most 16) and never reaches zero, where the logarithm
      // and the reciprocal would not be finite. The angles cover more than three turns, so all
      // quadrants occur.
      const double r = 0.2 + 0.05 * (i % 17);
      v.push_back({r * std::cos(t), r * std::sin(t)});
    }
    return v;
  }();
  return pts;
}

// Element integration: U11, U22, U12 and the eight stresses.
template <KernelPoint (*Make)(double, double)>
void SharedElementSet(benchmark::State& state) {
  const auto& pts = Points();
  std::size_t i = 0;
  DispSet u;
  StressSet s;
  for (auto _ : state) {
    // The index wraps without a division: i = 64 gives point 0 again.
    const Point& p = pts[i++ & 63];
    const KernelPoint pt = Make(p.dx, p.dy);
    EvalDispStress(pt, u, s);
    // Both result sets are marked as used; otherwise the compiler could drop evaluations whose
    // values nobody reads.
    benchmark::DoNotOptimize(u);
    benchmark::DoNotOptimize(s);
  }
  // One item is one field point, not one kernel value, so the item rates of the shared and
  // separate forms compare directly.
  state.SetItemsProcessed(state.iterations());
}

// The same 11 values as the shared form, from 3 + 8 calls. Each call receives only r and t, so
// nothing else derived from the point passes from one call to the next.
void SeparateElementSet(benchmark::State& state) {
  const auto& pts = Points();
  std::size_t i = 0;
  for (auto _ : state) {
    const Point& p = pts[i++ & 63];
    const double r = std::sqrt(p.dx * p.dx + p.dy * p.dy);
    const double t = PolarAngle(p.dy, p.dx);
    double sum = DispKernel(1, 1, r, t) + DispKernel(2, 2, r, t) + DispKernel(1, 2, r, t);
    for (int m = 1; m <= 2; ++m)
      for (int a = 1; a <= 2; ++a)
        for (int b = 1; b <= 2; ++b) sum += StressKernel(m, a, b, r, t);
    // Every kernel value enters the sum, so keeping the sum alive keeps all the calls.
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations());
}

// Internal points: U (3), U(i,j),k (8), sigma (8), sigma(i,j),q (16).
template <KernelPoint (*Make)(double, double)>
void SharedInternalSet(benchmark::State& state) {
  const auto& pts = Points();
  std::size_t i = 0;
  InternalKernelSet k;
  for (auto _ : state) {
    const Point& p = pts[i++ & 63];
    const KernelPoint pt = Make(p.dx, p.dy);
    EvalInternal(pt, k, false);
    benchmark::DoNotOptimize(k);
  }
  state.SetItemsProcessed(state.iterations());
}

// Per point this makes 3 displacement, 8 displacement gradient, 16 stress gradient and 8 stress
// calls, 35 in all, against a single EvalInternal call in the shared form.
void SeparateInternalSet(benchmark::State& state) {
  const auto& pts = Points();
  std::size_t i = 0;
  for (auto _ : state) {
    const Point& p = pts[i++ & 63];
    const double r = std::sqrt(p.dx * p.dx + p.dy * p.dy);
    const double t = PolarAngle(p.dy, p.dx);
    double sum = DispKernel(1, 1, r, t) + DispKernel(2, 2, r, t) + DispKernel(1, 2, r, t);
    for (int a = 1; a <= 2; ++a)
      for (int b = 1; b <= 2; ++b)
        for (int q = 1; q <= 2; ++q) {
          sum += DispGradKernel(a, b, q, r, t);
          for (int m = 1; m <= 2; ++m) sum += StressGradKernel(m, a, b, q, r, t);
        }
    for (int m = 1; m <= 2; ++m)
      for (int a = 1; a <= 2; ++a)
        for (int b = 1; b <= 2; ++b) sum += StressKernel(m, a, b, r, t);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations());
}

// The point set-up alone (square root, angle, logarithm, reciprocal).
template <KernelPoint (*Make)(double, double)>
void PointOnly(benchmark::State& state) {
  // The shared sets include this same Make call, so the time found here can be set against theirs
  // to see what the kernels themselves add.
  const auto& pts = Points();
  std::size_t i = 0;
  for (auto _ : state) {
    const Point& p = pts[i++ & 63];
    KernelPoint pt = Make(p.dx, p.dy);
    benchmark::DoNotOptimize(pt);
  }
  state.SetItemsProcessed(state.iterations());
}

// Joins a material and a measurement at compile time. Load runs before the state loop inside Run
// starts, so it is not timed.
template <void (*Load)(), void (*Run)(benchmark::State&)>
void WithMaterial(benchmark::State& state) {
  // Loading here and not at registration is essential: all the benchmarks share one global
  // material, and the last one registered would otherwise serve them all.
  Load();
  Run(state);
}

// Constant function pointers, as template arguments must be; auto can deduce the type only while
// each name has a single overload.
constexpr auto kFrom = MakeKernelPointFromVector;
constexpr auto kNoAngle = MakeKernelPointNoAngle;

// Names read material/set/form, so a filter such as Regime/Element picks one group. The two Point
// entries measure the set-up under the closed-form material only.
BENCHMARK(WithMaterial<LoadClosed, PointOnly<kFrom>>)->Name("Point/FromVector");
BENCHMARK(WithMaterial<LoadClosed, PointOnly<kNoAngle>>)->Name("Point/NoAngle");
BENCHMARK(WithMaterial<LoadClosed, SharedElementSet<kFrom>>)->Name("ClosedForm/Element/Shared");
BENCHMARK(WithMaterial<LoadClosed, SharedElementSet<kNoAngle>>)->Name("ClosedForm/Element/SharedNoAngle");
BENCHMARK(WithMaterial<LoadClosed, SeparateElementSet>)->Name("ClosedForm/Element/Separate");
BENCHMARK(WithMaterial<LoadRegime, SharedElementSet<kFrom>>)->Name("Regime/Element/Shared");
BENCHMARK(WithMaterial<LoadRegime, SharedElementSet<kNoAngle>>)->Name("Regime/Element/SharedNoAngle");
BENCHMARK(WithMaterial<LoadRegime, SeparateElementSet>)->Name("Regime/Element/Separate");
BENCHMARK(WithMaterial<LoadClosed, SharedInternalSet<kFrom>>)->Name("ClosedForm/Internal/Shared");
BENCHMARK(WithMaterial<LoadClosed, SharedInternalSet<kNoAngle>>)->Name("ClosedForm/Internal/SharedNoAngle");
BENCHMARK(WithMaterial<LoadClosed, SeparateInternalSet>)->Name("ClosedForm/Internal/Separate");
BENCHMARK(WithMaterial<LoadRegime, SharedInternalSet<kFrom>>)->Name("Regime/Internal/Shared");
BENCHMARK(WithMaterial<LoadRegime, SharedInternalSet<kNoAngle>>)->Name("Regime/Internal/SharedNoAngle");
BENCHMARK(WithMaterial<LoadRegime, SeparateInternalSet>)->Name("Regime/Internal/Separate");

}  // namespace
}  // namespace bemhom

// This defines main, so it has to stand outside the namespaces.
BENCHMARK_MAIN();
