// Placeholders until the fundamental-solution stage is built.
#include "common/fatal.hpp"
#include "integration/gauss_legendre.hpp"
#include "material/current_material.hpp"
#include "material/kernels.hpp"

namespace bemhom {
namespace {
// Marked noreturn so that the functions below with a return value may end without a return
// statement; this relies on StopRun not coming back.
[[noreturn]] void Missing() { StopRun("fundamental solution not built"); }
}  // namespace
// Each definition satisfies the linker and stops the run when called, leaving its parameters
// unnamed because none is read.
void SetUpMaterial(int) { Missing(); }
void SetUpMaterialInternal(int) { Missing(); }
void ClassifyRegime(bool) { Missing(); }
double CharPoly(double) { Missing(); }
double CharPolyD1(double) { Missing(); }
double CharPolyD2(double) { Missing(); }
double DispKernel(int, int, double, double) { Missing(); }
double DispGradKernel(int, int, int, double, double) { Missing(); }
double MeanStressKernel(int, double, double) { Missing(); }
double MeanStressGradKernel(int, int, double, double) { Missing(); }
double StressKernel(int, int, int, double, double) { Missing(); }
double DispHessKernel(int, double, double) { Missing(); }
double PressKernel(int, double, double) { Missing(); }
double PressGradKernel(int, int, double, double) { Missing(); }
double StressGradKernel(int, int, int, int, double, double) { Missing(); }
// kernel_point.cpp defines the same shared-point functions, so linking both files into one program
// would give duplicate definitions.
KernelPoint MakeKernelPoint(double, double) { Missing(); }
KernelPoint MakeKernelPointFromVector(double, double) { Missing(); }
void EvalDisp(const KernelPoint&, DispSet&) { Missing(); }
void EvalStress(const KernelPoint&, StressSet&) { Missing(); }
void EvalDispStress(const KernelPoint&, DispSet&, StressSet&) { Missing(); }
void EvalInternal(const KernelPoint&, InternalKernelSet&, bool) { Missing(); }
// The output arrays are not written, since the run stops first.
void GaussLegendre(double, double, double*, double*, int) { Missing(); }
void BuildGaussRules() { Missing(); }
}  // namespace bemhom
