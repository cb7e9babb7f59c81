// Kernels of the fundamental solution: the displacement field of a unit point force in
// direction m at a source point of an infinite plane of the current material, its
// derivatives, stresses, mean stress, pressure and their gradients. Each is a function
// of the distance r > 0 and the polar angle theta of the vector from the source point
// to the field point, with three forms chosen by the current material: compressible
// isotropic and incompressible isotropic closed forms, and the regime form of a
// prestressed incompressible material (angular integrals by fixed 12-point rules).
//
// Two ways to call them: the members one by one (names and index conventions of the
// method), and the shared-point forms, which evaluate every member a caller needs at one
// field point with cos, sin, ln r and 1/r (and, in the regime form, P and its
// derivatives at each quadrature node) computed once.
#pragma once

namespace bemhom {

// ---- members ---------------------------------------------------------------
// U(j,m): j, m in 1..2 (U(1,2) = U(2,1) depends on theta only).
double DispKernel(int j, int m, double r, double theta);
// U(i,j),k (U(2,1),k = U(1,2),k). Indices outside 1..2 stop the run.
double DispGradKernel(int i, int j, int k, double r, double theta);
// Pi(m) = (sigma(1,1) + sigma(2,2))/2 of the state of force m, and Pi(m),k.
double MeanStressKernel(int m, double r, double theta);
double MeanStressGradKernel(int m, int k, double r, double theta);
// sigma(i,j) of the state of force m.
double StressKernel(int m, int i, int j, double r, double theta);
// n = 1: U(1,1),11; 2: U(2,2),11; 3: U(1,1),12; 4: U(1,1),22; 5: -U(2,2),12.
double DispHessKernel(int n, double r, double theta);
// pr(m) and pr(m),q.
double PressKernel(int m, double r, double theta);
double PressGradKernel(int m, int q, double r, double theta);
// sigma(i,j),q of the state of force m.
double StressGradKernel(int m, int i, int j, int q, double r, double theta);

// ---- shared-point forms ------------------------------------------------------
struct KernelPoint {
  double r = 1;
  double theta = 0;
  double c = 1;     // cos theta
  double s = 0;     // sin theta
  double lnr = 0;   // ln r
  double invr = 1;  // 1/r
};

// From r and theta (c, s from the angle).
KernelPoint MakeKernelPoint(double r, double theta);
// From the vector (dx, dy) from source to field point: r = |d|, theta = PolarAngle,
// c = dx/r, s = dy/r (equal to cos and sin of theta up to the last bits).
KernelPoint MakeKernelPointFromVector(double dx, double dy);
// As MakeKernelPointFromVector without the polar angle (theta is NaN): the shared-point
// forms need only c, s, ln r and 1/r, and the angle costs as much as the rest of a
// closed-form point. For callers that do not read theta themselves.
KernelPoint MakeKernelPointNoAngle(double dx, double dy);

struct DispSet {
  double U11 = 0, U22 = 0, U12 = 0;
};
// S[m-1][i-1][j-1] = sigma(i,j) of the state of force m.
struct StressSet {
  double S[2][2][2] = {};
};

void EvalDisp(const KernelPoint& pt, DispSet& u);
void EvalStress(const KernelPoint& pt, StressSet& s);
void EvalDispStress(const KernelPoint& pt, DispSet& u, StressSet& s);

// Everything the internal-point integrals use at one field point.
struct InternalKernelSet {
  DispSet U;
  double dU[2][2][2] = {};        // dU[i-1][j-1][k-1] = U(i,j),k
  StressSet S;
  double dS[2][2][2][2] = {};     // dS[m-1][i-1][j-1][q-1] = sigma(i,j),q of force m
  double press[2] = {};          // pr(m)
  double dpress[2][2] = {};      // dpress[m-1][q-1] = pr(m),q
  double hess[5] = {};           // DispHessKernel(1..5)
};
// Fills U, dU, S and dS always; press, dpress and hess only when withPressure is true.
void EvalInternal(const KernelPoint& pt, InternalKernelSet& k, bool withPressure);

}  // namespace bemhom
