// Boundary element coefficients of one body: the columns of a node in bodyH and bodyG
// for every collocation node of the body (regular 18-point integration over the two
// segments of the node, graded 18-point rules where a segment is close to the
// collocation node against its length, closed forms when the collocation node is the
// node itself) and the free term. Called by BuildSystem, one body at a time.
#include "integration/element_integration.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "common/gauss_legendre.hpp"
#include "material/current_material.hpp"
#include "material/kernels.hpp"
#include "model/element_geometry.hpp"
#include "model/model_store.hpp"
#include "model/unit_scaling.hpp"

namespace bemhom {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kActive = 1e-9;  // given values below this magnitude are left out
// Bodies of at least this many nodes share their segment sums between threads, in
// batches of this many segments per thread (each segment's sums cost some 18 kernel
// evaluations per node of the body, far more than the hand-over of a batch).
constexpr int kParallelNodes = 64;
constexpr int kSegmentsPerThread = 16;

// The sixteen accumulators of one (collocation node, node) block: [f][i] is force
// direction f and displacement or traction component i.
struct Block {
  double hp[2][2] = {};
  double hc[2][2] = {};
  double gp[2][2] = {};
  double gc[2][2] = {};
};

// Collocation node j = n: the integrals of kernel times shape function along the two
// segments that start at the node, in closed form.
void SingularBlock(int n, int b, double lp, double lc, Block& k) {
  const ModelStore& m = store;
  const CurrentMaterial& cm = currentMaterial;
  const double ta = PolarAngle(m.X(n - 1, 2, b) - m.X(n, 2, b), m.X(n - 1, 1, b) - m.X(n, 1, b));
  const double tb = PolarAngle(m.X(n + 1, 2, b) - m.X(n, 2, b), m.X(n + 1, 1, b) - m.X(n, 1, b));
  const double A = (2.0 * std::log(lp) - 3.0) / 4.0;
  const double B = (2.0 * std::log(lc) - 3.0) / 4.0;
  const double u11a = DispKernel(1, 1, 1.0, ta);
  const double u11b = DispKernel(1, 1, 1.0, tb);
  const double u22a = DispKernel(2, 2, 1.0, ta);
  const double u22b = DispKernel(2, 2, 1.0, tb);
  k = Block{};
  if (cm.incompressible) {
    k.gp[0][0] = 0.5 * u11a + cm.dispCoef * A / cm.logCoef1;
    k.gc[0][0] = 0.5 * u11b + cm.dispCoef * B / cm.logCoef1;
    k.gp[1][1] = 0.5 * u22a - cm.dispCoef * A / cm.logCoef2;
    k.gc[1][1] = 0.5 * u22b - cm.dispCoef * B / cm.logCoef2;
  } else {
    k.gp[0][0] = 0.5 * u11a - cm.dispCoef * cm.dispCoef2 * A;
    k.gc[0][0] = 0.5 * u11b - cm.dispCoef * cm.dispCoef2 * B;
    k.gp[1][1] = 0.5 * u22a - cm.dispCoef * cm.dispCoef2 * A;
    k.gc[1][1] = 0.5 * u22b - cm.dispCoef * cm.dispCoef2 * B;
    k.hp[0][1] = -2.0 * perpTrac12 * std::log(lp) / lp;
    k.hc[0][1] = 2.0 * perpTrac12 * std::log(lc) / lc;
    k.hp[1][0] = -2.0 * perpTrac21 * std::log(lp) / lp;
    k.hc[1][0] = 2.0 * perpTrac21 * std::log(lc) / lc;
  }
  const double u12a = DispKernel(1, 2, 1.0, ta);
  const double u12b = DispKernel(1, 2, 1.0, tb);
  k.gp[0][1] = k.gp[1][0] = 0.5 * u12a;
  k.gc[0][1] = k.gc[1][0] = 0.5 * u12b;
}

// One warning for body b when the gap between some node and the rest of its boundary
// (its scale, 0-based) is too small for the coordinates to resolve; the worst node is
// named.
void WarnUnresolvedGaps(int b, const std::vector<double>& scale) {
  const ModelStore& m = store;
  const int nn = m.NNOD(b);
  double magnitude = 0.0;
  for (int i = 1; i <= nn; ++i) {
    magnitude = std::max({magnitude, std::fabs(m.X(i, 1, b)), std::fabs(m.X(i, 2, b))});
  }
  int worst = 0;  // 0-based
  for (int j = 1; j < nn; ++j) {
    if (scale[j] < scale[worst]) worst = j;
  }
  if (nn == 0 || !(scale[worst] < kUnresolvedGap * magnitude)) return;
  const double gap = ToDeckLength(scale[worst], m.lengthScale);
  const double size = ToDeckLength(magnitude, m.lengthScale);
  Warn("Warning: body " + std::to_string(b) + " node " + std::to_string(worst + 1) + " is " +
      ShortNumber(gap) + " from the nearest other part of its boundary, less than " +
      ShortNumber(kUnresolvedGap) + " of its coordinates (" + ShortNumber(size) +
      "): rounded coordinates fix such a gap only to about " +
      ShortNumber(kRounding * magnitude / scale[worst]) +
      " of itself, and the integrals and the solution there lose as much. Make that layer "
      "thicker or those elements longer.");
}

// Columns of node n in the rows of collocation node j.
// The node's own displacement coefficients before the free term is added (the last
// StoreBlock of a node with itself): the free term depends on which displacements are
// active in the load case, the rest of the block does not.
double diagonalBase[2][2] = {};

// The node's own displacement coefficient: its integral plus the free term, in this
// order (the kept integrals of a later load case add that load case's free term alike).
double WithFreeTerm(double base, int f, int i) {
  const double c[2][2] = {{freeTerm.c11, freeTerm.c12}, {freeTerm.c21, freeTerm.c22}};
  return base + c[f][i];
}

void StoreBlock(int n, int j, double lp, double lc, const Block& k) {
  for (int f = 0; f < 2; ++f) {
    const int row = 2 * j - 1 + f;
    for (int i = 0; i < 2; ++i) {
      double h = 0.5 * (lp * k.hp[f][i] + lc * k.hc[f][i]);
      if (j == n) {
        diagonalBase[f][i] = h;
        h = WithFreeTerm(h, f, i);
      }
      bodyH(row, 2 * n - 1 + i) = h;
      bodyG(row, 4 * n - 3 + i) = lp * k.gp[f][i];
      bodyG(row, 4 * n - 1 + i) = lc * k.gc[f][i];
    }
  }
}

// The kernel values one segment sum needs at a field point.
template <bool kStress, bool kDisp>
inline void EvalKernels(const KernelPoint& pt, DispSet& u, StressSet& st) {
  if constexpr (kStress && kDisp) {
    EvalDispStress(pt, u, st);
  } else if constexpr (kStress) {
    EvalStress(pt, st);
  } else {
    EvalDisp(pt, u);
  }
}

// Columns 4N+1 and 4N+2 repeat the t_prec columns of node 1 (the closing segment).
void RefreshRepeatedColumns(int nn) {
  for (int r = 1; r <= 2 * nn; ++r) {
    bodyG(r, 4 * nn + 1) = bodyG(r, 1);
    bodyG(r, 4 * nn + 2) = bodyG(r, 2);
  }
}

NodeActivity AllActive() {
  NodeActivity a;
  for (int i = 0; i < 2; ++i) a.disp[i] = a.prec[i] = a.suc[i] = true;
  return a;
}

// The integrals kept from the first load case, per body (index b - 1): the 2N columns
// of bodyH and the 4N of bodyG (the two repeated ones are formed again), column after
// column.
struct KeptIntegrals {
  std::vector<double> h, g;
  std::vector<double> diagonal;  // per node its diagonalBase, 4 values
};
std::vector<KeptIntegrals> keptIntegrals;

constexpr double kDefaultKeepMegabytes = 64.0;

// Node n's columns of bodyH and bodyG and their places in the kept integrals of a body of
// rows = 2N rows: into the kept integrals, or (toKept false) back from them.
void CopyNodeColumns(KeptIntegrals& k, int n, std::size_t rows, bool toKept) {
  auto copy = [&](double* column, std::vector<double>& kept, int c) {
    const auto place = kept.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(c - 1) * rows);
    if (toKept)
      std::copy_n(column, rows, place);
    else
      std::copy_n(place, rows, column);
  };
  for (int c = 2 * n - 1; c <= 2 * n; ++c) copy(&bodyH(1, c), k.h, c);
  for (int c = 4 * n - 3; c <= 4 * n; ++c) copy(&bodyG(1, c), k.g, c);
}

}  // namespace

std::size_t IntegralKeepLimit() { return IntegralKeepLimit(static_cast<std::size_t>(kDefaultKeepMegabytes * 1048576.0)); }

std::size_t IntegralKeepLimit(std::size_t defaultBytes) {
  double mb = static_cast<double>(defaultBytes) / 1048576.0;
  if (const char* v = std::getenv("BEMHOM_INTEGRAL_CACHE_MB"); v != nullptr && *v != '\0') {
    char* end = nullptr;
    const double x = std::strtod(v, &end);
    if (*end == '\0' && x >= 0.0 && x < 1e9) mb = x;
  }
  return static_cast<std::size_t>(mb * 1048576.0);
}

bool IntegralsFit(const std::vector<int>& nodesPerBody) { return IntegralsFit(nodesPerBody, IntegralKeepLimit()); }

bool IntegralsFit(const std::vector<int>& nodesPerBody, std::size_t limitBytes) {
  double bytes = 0.0;
  for (const int nn : nodesPerBody) bytes += 8.0 * (4.0 * nn * nn + 8.0 * nn * nn);
  return bytes <= static_cast<double>(limitBytes);
}

void KeepNodeColumns(int b, int n) {
  const int nn = store.NNOD(b);
  const std::size_t rows = 2 * static_cast<std::size_t>(nn);
  if (keptIntegrals.size() < static_cast<std::size_t>(b)) keptIntegrals.resize(static_cast<std::size_t>(b));
  KeptIntegrals& k = keptIntegrals[static_cast<std::size_t>(b) - 1];
  if (k.h.empty()) {
    k.h.assign(rows * rows, 0.0);
    k.g.assign(rows * 2 * rows, 0.0);
    k.diagonal.assign(4 * static_cast<std::size_t>(nn), 0.0);
  }
  for (int f = 0; f < 2; ++f)
    for (int i = 0; i < 2; ++i) k.diagonal[4 * static_cast<std::size_t>(n - 1) + 2 * f + i] = diagonalBase[f][i];
  CopyNodeColumns(k, n, rows, true);
}

bool HasKeptIntegrals(int b) {
  if (static_cast<std::size_t>(b) > keptIntegrals.size()) return false;
  const std::size_t rows = 2 * static_cast<std::size_t>(store.NNOD(b));
  return keptIntegrals[static_cast<std::size_t>(b) - 1].h.size() == rows * rows && rows > 0;
}

void RestoreNodeColumns(int b, int n) {
  const std::size_t rows = 2 * static_cast<std::size_t>(store.NNOD(b));
  KeptIntegrals& k = keptIntegrals[static_cast<std::size_t>(b) - 1];
  CopyNodeColumns(k, n, rows, false);
  // The free term of this load case on the node's own displacement coefficients.
  FreeTerm(n, b);
  for (int f = 0; f < 2; ++f)
    for (int i = 0; i < 2; ++i)
      bodyH(2 * n - 1 + f, 2 * n - 1 + i) =
          WithFreeTerm(k.diagonal[4 * static_cast<std::size_t>(n - 1) + 2 * f + i], f, i);
}

void ReleaseKeptIntegrals() { std::vector<KeptIntegrals>().swap(keptIntegrals); }

void MaskInactiveColumns(int b, int n) {
  const int nn = store.NNOD(b);
  const NodeActivity act = ActivityOf(n, b);
  auto zero = [&](double* column) {
    for (int r = 1; r <= 2 * nn; ++r)
      if ((r + 1) / 2 != n) column[r - 1] = 0.0;
  };
  for (int i = 0; i < 2; ++i) {
    if (!act.disp[i]) zero(&bodyH(1, 2 * n - 1 + i));
    if (!act.prec[i]) zero(&bodyG(1, 4 * n - 3 + i));
    if (!act.suc[i]) zero(&bodyG(1, 4 * n - 1 + i));
  }
  if (n == 1) RefreshRepeatedColumns(nn);
}

NodeActivity ActivityOf(int n, int b) {
  const ModelStore& m = store;
  NodeActivity a;
  for (int i = 1; i <= 2; ++i) {
    a.disp[i - 1] = std::fabs(m.U(n, i, b)) >= kActive || m.unknownNo(n, b, 1, i) != -1;
    a.prec[i - 1] = m.unknownNo(n, b, 2, i) != -1 || std::fabs(m.T(n - 1, i, 2, b)) >= kActive;
    a.suc[i - 1] = m.unknownNo(n, b, 3, i) != -1 || std::fabs(m.T(n, i, 1, b)) >= kActive;
  }
  return a;
}

void SetPerpendicularTractions() {
  const double a = kPi / 4.0;
  perpTrac12 = std::sin(a) * StressKernel(1, 1, 2, 1.0, a) - std::cos(a) * StressKernel(1, 2, 2, 1.0, a);
  perpTrac21 = std::sin(a) * StressKernel(2, 1, 1, 1.0, a) - std::cos(a) * StressKernel(2, 2, 1, 1.0, a);
}

void AllocateBodyMatrices(int b) {
  const int nn = store.NNOD(b);
  // Storage left by the previous body is reused when it is large enough; otherwise it
  // is given back first, so that one body's matrices exist at a time.
  const std::size_t nh = 4 * static_cast<std::size_t>(nn) * nn;
  if (bodyH.size() < nh || bodyG.size() < nh * 2 + 4 * static_cast<std::size_t>(nn)) {
    bodyH.release();
    bodyG.release();
  }
  bodyH.allocate({{{1, 2 * nn}, {1, 2 * nn}}});
  bodyG.allocate({{{1, 2 * nn}, {1, 4 * nn + 2}}});
}

void ReleaseBodyMatrices() {
  bodyH.release();
  bodyG.release();
}

void FreeTerm(int n, int b) {
  const ModelStore& m = store;
  double c11 = 0, c21 = 0, c12 = 0, c22 = 0;
  const double ta = PolarAngle(m.X(n - 1, 2, b) - m.X(n, 2, b), m.X(n - 1, 1, b) - m.X(n, 1, b));
  const double tb = PolarAngle(m.X(n + 1, 2, b) - m.X(n, 2, b), m.X(n + 1, 1, b) - m.X(n, 1, b));
  // The arc inside the body runs counter-clockwise from the next node to the previous one.
  const double pi = kPi;
  double half, mid;
  if (tb > ta) {
    half = (2.0 * pi + ta - tb) / 2.0;
    mid = (2.0 * pi + ta + tb) / 2.0;
  } else {
    half = (ta - tb) / 2.0;
    mid = (ta + tb) / 2.0;
  }
  const bool act1 = m.U(n, 1, b) != 0.0 || m.unknownNo(n, b, 1, 1) != -1;
  const bool act2 = m.U(n, 2, b) != 0.0 || m.unknownNo(n, b, 1, 2) != -1;
  if (act1 || act2) {
    for (int k = 0; k < kGaussBemPoints; ++k) {
      const double phi = half * GaussBemAbscissae[k] + mid;
      const double w = GaussBemWeights[k];
      const double m1 = -std::cos(phi);
      const double m2 = -std::sin(phi);
      if (act1) {
        c11 += w * (StressKernel(1, 1, 1, 1.0, phi) * m1 + StressKernel(1, 2, 1, 1.0, phi) * m2);
        c21 += w * (StressKernel(2, 1, 1, 1.0, phi) * m1 + StressKernel(2, 2, 1, 1.0, phi) * m2);
      }
      if (act2) {
        c12 += w * (StressKernel(1, 1, 2, 1.0, phi) * m1 + StressKernel(1, 2, 2, 1.0, phi) * m2);
        c22 += w * (StressKernel(2, 1, 2, 1.0, phi) * m1 + StressKernel(2, 2, 2, 1.0, phi) * m2);
      }
    }
  }
  freeTerm.c11 = c11 * half;
  freeTerm.c21 = c21 * half;
  freeTerm.c12 = c12 * half;
  freeTerm.c22 = c22 * half;
}

ElementSpan ElementSpanOf(int i, int b) {
  const ModelStore& m = store;
  return {m.X(i, 1, b),         m.X(i, 2, b),         m.X(i + 1, 1, b),  m.X(i + 1, 2, b),
          ElemNormal1Of(i, b), ElemNormal2Of(i, b), ElemLengthOf(i, b)};
}

Nearness NearnessOf(int b) {
  const int nn = store.NNOD(b);
  std::vector<ElementSpan> spans(nn);
  for (int i = 1; i <= nn; ++i) spans[i - 1] = ElementSpanOf(i, b);
  Nearness near;
  MapNearness(spans, near);
  return near;
}

void IntegrateNode(int b, int n, const std::array<double, 2>& normal1,
                   const std::array<double, 2>& normal2, const std::array<double, 2>& length) {
  const ModelStore& m = store;
  const int nn = m.NNOD(b);
  FreeTerm(n, b);
  const NodeActivity act = ActivityOf(n, b);
  const double lp = length[0], lc = length[1];
  // Segment n - 1 (shape function s of node n) and segment n (shape function 1 - s).
  const int pn = n == 1 ? nn : n - 1;
  const ElementSpan spans[2] = {
      {m.X(n - 1, 1, b), m.X(n - 1, 2, b), m.X(n, 1, b), m.X(n, 2, b), normal1[0], normal2[0], lp},
      {m.X(n, 1, b), m.X(n, 2, b), m.X(n + 1, 1, b), m.X(n + 1, 2, b), normal1[1], normal2[1], lc}};
  const Nearness near = NearnessOf(b);
  std::vector<NearPoint> pts;
  for (int j = 1; j <= nn; ++j) {
    Block k;
    if (j == n) {
      SingularBlock(n, b, lp, lc, k);
    } else {
      for (int side = 0; side < 2; ++side) {
        const ElementSpan& e = spans[side];
        const bool preceding = side == 0;
        const double y1 = m.X(j, 1, b), y2 = m.X(j, 2, b);
        const double bx = e.x1 - y1, by = e.x2 - y2;
        // The other end of the segment (node n - 1 or n + 1) and its other segment; the
        // graded rules as in the shared integration.
        const bool endNode = j == (preceding ? pn : (n == nn ? 1 : n + 1));
        if (endNode && IsLongBeside(e.length, near.scale[j - 1])) {
          EndRule(e, y1, y2, pts);
        } else if (!endNode && near.nearNode[(preceding ? pn : n) - 1] && IsNear(e, y1, y2)) {
          NearRule(e, y1, y2, pts);
        } else {
          pts.resize(kGaussBemPoints);
          for (int q = 0; q < kGaussBemPoints; ++q) {
            const double s = (GaussBemAbscissae[q] + 1.0) / 2.0;
            pts[q] = {s, 1.0 - s, GaussBemWeights[q], bx - s * e.length * e.n2,
                      by + s * e.length * e.n1};
          }
        }
        double(&h)[2][2] = preceding ? k.hp : k.hc;
        double(&g)[2][2] = preceding ? k.gp : k.gc;
        const bool (&tr)[2] = preceding ? act.prec : act.suc;
        for (const NearPoint& p : pts) {
          const double w = p.w;
          const double shape = preceding ? p.s : p.c;
          const double r = std::sqrt(p.dx * p.dx + p.dy * p.dy);
          const double th = PolarAngle(p.dy, p.dx);
          for (int i = 0; i < 2; ++i) {
            if (!act.disp[i]) continue;
            for (int f = 0; f < 2; ++f) {
              const double t = StressKernel(f + 1, 1, i + 1, r, th) * e.n1 +
                               StressKernel(f + 1, 2, i + 1, r, th) * e.n2;
              h[f][i] += w * shape * t;
            }
          }
          if (tr[0]) {
            g[0][0] += w * shape * DispKernel(1, 1, r, th);
            g[1][0] += w * shape * DispKernel(1, 2, r, th);
          }
          if (tr[1]) {
            g[0][1] += w * shape * DispKernel(1, 2, r, th);
            g[1][1] += w * shape * DispKernel(2, 2, r, th);
          }
        }
      }
      for (int f = 0; f < 2; ++f) {
        for (int i = 0; i < 2; ++i) {
          k.gp[f][i] *= 0.5;
          k.gc[f][i] *= 0.5;
        }
      }
    }
    StoreBlock(n, j, lp, lc, k);
  }
  RefreshRepeatedColumns(nn);
}

// ---- shared evaluation per segment ---------------------------------------------

SegmentSharedIntegrator::SegmentSharedIntegrator(int b, int cycle, bool allColumns)
    : b_(b), n_(store.NNOD(b)), symmetric_(currentMaterial.isotropic) {
  if (symmetric_) {
    // The isotropic stresses are symmetric; the sums share sigma(1,2) and sigma(2,1)
    // only if the kernels return one value for both.
    StressSet probe;
    EvalStress(MakeKernelPointFromVector(0.6, 0.3), probe);
    symmetric_ = probe.S[0][0][1] == probe.S[0][1][0] && probe.S[1][0][1] == probe.S[1][1][0];
  }
  const std::size_t size = static_cast<std::size_t>(n_) + 1;
  n1_.assign(size, 0.0);
  n2_.assign(size, 0.0);
  len_.assign(size, 0.0);
  act_.assign(size, NodeActivity{});
  for (int i = 1; i <= n_; ++i) {
    n1_[i] = ElemNormal1Of(i, b);
    n2_[i] = ElemNormal2Of(i, b);
    len_[i] = ElemLengthOf(i, b);
    act_[i] = allColumns ? AllActive() : ActivityOf(i, b);
  }
  // Segment i at spans_[i]; MapNearness takes them from index 0.
  const ModelStore& m = store;
  spans_.assign(size, ElementSpan{});
  for (int i = 1; i <= n_; ++i) {
    spans_[i] = {m.X(i, 1, b), m.X(i, 2, b), m.X(i + 1, 1, b), m.X(i + 1, 2, b), n1_[i], n2_[i], len_[i]};
  }
  MapNearness(std::vector<ElementSpan>(spans_.begin() + 1, spans_.end()), nearness_);
  if (cycle <= 1) WarnUnresolvedGaps(b, nearness_.scale);
  for (int k = 0; k < kGaussBemPoints; ++k) {
    const double w = GaussBemWeights[k];
    const double s = (GaussBemAbscissae[k] + 1.0) / 2.0;
    sk_[k] = s;
    ws_[k] = w * s;
    wc_[k] = w * (1.0 - s);
    w2_[k][0] = ws_[k];
    w2_[k][1] = wc_[k];
  }
  prevEnd_.assign(size, EndSums{});
  closingStart_.assign(size, EndSums{});
  const int threads = ThreadCount();
  int batch = 1;
  if (threads > 1 && n_ >= kParallelNodes) {
    // The kernels build their shared tables on first use: build them here, on this
    // thread, so that the threads of the batches only ever read them.
    DispSet u;
    StressSet st;
    EvalDispStress(MakeKernelPointFromVector(0.6, 0.3), u, st);
    pool_ = std::make_unique<WorkerPool>(threads);
    batch = kSegmentsPerThread * pool_->size();
  }
  batchStart_.assign(static_cast<std::size_t>(batch), std::vector<EndSums>(size));
  batchEnd_.assign(static_cast<std::size_t>(batch), std::vector<EndSums>(size));
  scratch_.resize(static_cast<std::size_t>(batch));
  // The closing segment serves node N (start) and node 1 (end).
  if (n_ >= 1) SumSegment(n_, scratch_[0], closingStart_, prevEnd_);
}

void SegmentSharedIntegrator::SumBatch(int first, int count) {
  batchFirst_ = first;
  batchCount_ = count;
  auto sum = [&](int k) {
    SumSegment(first + k, scratch_[static_cast<std::size_t>(k)],
               batchStart_[static_cast<std::size_t>(k)], batchEnd_[static_cast<std::size_t>(k)]);
  };
  if (pool_ && count > 1) {
    pool_->Run(count, sum);
  } else {
    for (int k = 0; k < count; ++k) sum(k);
  }
}

template <bool kStress, bool kDisp>
void SegmentSharedIntegrator::SumPoints(int i, int j, Scratch& w, EndSums& start,
                                        EndSums& end) const {
  const ModelStore& m = store;
  const double n1 = n1_[i], n2 = n2_[i], len = len_[i];
  const double bx = m.X(i, 1, b_) - m.X(j, 1, b_);
  const double by = m.X(i, 2, b_) - m.X(j, 2, b_);
  // All kernel evaluations first, the weighted sums afterwards: the kernel results are
  // read back long after they were stored, not straight from the store buffer.
  for (int k = 0; k < kGaussBemPoints; ++k) {
    const double sl = sk_[k] * len;
    EvalKernels<kStress, kDisp>(MakeKernelPointFromVector(bx - sl * n2, by + sl * n1), w.u[k],
                                w.st[k]);
  }
  SumKernels<kStress, kDisp>(i, kGaussBemPoints, w2_, w.u.data(), w.st.data(), start, end);
}

template <bool kStress, bool kDisp>
void SegmentSharedIntegrator::SumNearPoints(int i, int j, bool endNode, Scratch& w,
                                            EndSums& start, EndSums& end) const {
  const ModelStore& m = store;
  const ElementSpan& e = spans_[i];
  const double y1 = m.X(j, 1, b_), y2 = m.X(j, 2, b_);
  if (endNode) {
    EndRule(e, y1, y2, w.near);
  } else {
    NearRule(e, y1, y2, w.near);
  }
  const std::size_t count = w.near.size();
  w.nearW.resize(count);
  w.nearU.resize(count);
  w.nearSt.resize(count);
  for (std::size_t k = 0; k < count; ++k) {
    const NearPoint& p = w.near[k];
    w.nearW[k][0] = p.w * p.s;
    w.nearW[k][1] = p.w * p.c;
    EvalKernels<kStress, kDisp>(MakeKernelPointFromVector(p.dx, p.dy), w.nearU[k], w.nearSt[k]);
  }
  SumKernels<kStress, kDisp>(i, static_cast<int>(count), w.nearW.data(), w.nearU.data(),
                             w.nearSt.data(), start, end);
}

template <bool kStress, bool kDisp>
void SegmentSharedIntegrator::SumKernels(int i, int count, const Pair* w2, const DispSet* u,
                                         const StressSet* st, EndSums& start,
                                         EndSums& end) const {
  const double n1 = n1_[i], n2 = n2_[i];
  // Weighted sums for both ends at once, (sum w_k s_k v, sum w_k (1 - s_k) v) for each
  // kernel value v: the stress components, then the displacements. The tractions t_c
  // of force f follow with the segment normal, constant along the segment:
  // sum w (S_1c n1 + S_2c n2) = n1 sum w S_1c + n2 sum w S_2c.
  if constexpr (kStress) {
    Pair a[8];
    if (symmetric_) {  // sigma(1,2) and sigma(2,1) are one value: six sums
      Pair s0{}, s1{}, s2{}, s3{}, s4{}, s5{};
      for (int k = 0; k < count; ++k) {
        const Pair w = w2[k];
        const double(&S)[2][2][2] = st[k].S;
        s0 += w * S[0][0][0];
        s1 += w * S[0][0][1];
        s2 += w * S[0][1][1];
        s3 += w * S[1][0][0];
        s4 += w * S[1][0][1];
        s5 += w * S[1][1][1];
      }
      a[0] = s0, a[1] = s1, a[2] = s1, a[3] = s2, a[4] = s3, a[5] = s4, a[6] = s4, a[7] = s5;
    } else {
      Pair s0{}, s1{}, s2{}, s3{}, s4{}, s5{}, s6{}, s7{};
      for (int k = 0; k < count; ++k) {
        const Pair w = w2[k];
        const double(&S)[2][2][2] = st[k].S;
        s0 += w * S[0][0][0];
        s1 += w * S[0][0][1];
        s2 += w * S[0][1][0];
        s3 += w * S[0][1][1];
        s4 += w * S[1][0][0];
        s5 += w * S[1][0][1];
        s6 += w * S[1][1][0];
        s7 += w * S[1][1][1];
      }
      a[0] = s0, a[1] = s1, a[2] = s2, a[3] = s3, a[4] = s4, a[5] = s5, a[6] = s6, a[7] = s7;
    }
    EndSums* ends[2] = {&end, &start};
    for (int h = 0; h < 2; ++h) {
      EndSums& e = *ends[h];
      e.h[0][0] = a[0][h] * n1 + a[2][h] * n2;
      e.h[0][1] = a[1][h] * n1 + a[3][h] * n2;
      e.h[1][0] = a[4][h] * n1 + a[6][h] * n2;
      e.h[1][1] = a[5][h] * n1 + a[7][h] * n2;
    }
  }
  if constexpr (kDisp) {
    Pair u11{}, u12{}, u22{};
    for (int k = 0; k < count; ++k) {
      const Pair w = w2[k];
      u11 += w * u[k].U11;
      u12 += w * u[k].U12;
      u22 += w * u[k].U22;
    }
    end.u11 = u11[0];
    end.u12 = u12[0];
    end.u22 = u22[0];
    start.u11 = u11[1];
    start.u12 = u12[1];
    start.u22 = u22[1];
  }
}

void SegmentSharedIntegrator::SumSegment(int i, Scratch& w, std::vector<EndSums>& start,
                                         std::vector<EndSums>& end) {
  const int iNext = i == n_ ? 1 : i + 1;
  // The graded rules where the single one is too coarse: for a node close to the segment
  // against its length, and for an end node of the segment whose scale is small against
  // the segment (IsLongBeside). A segment without either, the ordinary case, takes the
  // single rule throughout with no test per node.
  const double len = len_[i];
  if (nearness_.nearNode[i - 1] || IsLongBeside(len, nearness_.scale[i - 1]) ||
      IsLongBeside(len, nearness_.scale[iNext - 1])) {
    SumSegmentNodes<true>(i, w, start, end);
  } else {
    SumSegmentNodes<false>(i, w, start, end);
  }
}

template <bool kGraded>
void SegmentSharedIntegrator::SumSegmentNodes(int i, Scratch& w, std::vector<EndSums>& start,
                                              std::vector<EndSums>& end) {
  const int iNext = i == n_ ? 1 : i + 1;
  const NodeActivity& a = act_[i];      // the segment is the succeeding one of node i
  const NodeActivity& e = act_[iNext];  // and the preceding one of node i + 1
  for (int j = 1; j <= n_; ++j) {
    const bool forStart = j != i;  // collocation at node i itself is done in closed form
    const bool forEnd = j != iNext;
    const bool stress = (forStart && a.AnyDisp()) || (forEnd && e.AnyDisp());
    const bool disp = (forStart && a.AnySuc()) || (forEnd && e.AnyPrec());
    start[j] = EndSums{};
    end[j] = EndSums{};
    if constexpr (kGraded) {
      const bool endNode = !(forStart && forEnd);
      const bool graded =
          endNode ? IsLongBeside(len_[i], nearness_.scale[j - 1])
                  : nearness_.nearNode[i - 1] && IsNear(spans_[i], store.X(j, 1, b_), store.X(j, 2, b_));
      if (graded) {
        if (stress && disp) {
          SumNearPoints<true, true>(i, j, endNode, w, start[j], end[j]);
        } else if (stress) {
          SumNearPoints<true, false>(i, j, endNode, w, start[j], end[j]);
        } else if (disp) {
          SumNearPoints<false, true>(i, j, endNode, w, start[j], end[j]);
        }
        continue;
      }
    }
    if (stress && disp) {
      SumPoints<true, true>(i, j, w, start[j], end[j]);
    } else if (stress) {
      SumPoints<true, false>(i, j, w, start[j], end[j]);
    } else if (disp) {
      SumPoints<false, true>(i, j, w, start[j], end[j]);
    }
  }
}

void SegmentSharedIntegrator::Node(int n) {
  const int pn = n == 1 ? n_ : n - 1;
  const bool last = n == n_;
  // Segment n (all but the closing one, summed at construction) from its batch; a node
  // past the batch sums the next one, up to the closing segment.
  if (!last && n >= batchFirst_ + batchCount_) {
    SumBatch(n, std::min(static_cast<int>(batchStart_.size()), n_ - n));
  }
  const std::size_t slot = static_cast<std::size_t>(n - batchFirst_);
  const std::vector<EndSums>& cur = last ? closingStart_ : batchStart_[slot];
  FreeTerm(n, b_);
  const NodeActivity& act = act_[n];
  const double lp = len_[pn], lc = len_[n];
  // Columns of node n (rows are contiguous within a column).
  double* h0 = &bodyH(1, 2 * n - 1);
  double* h1 = &bodyH(1, 2 * n);
  double* gp0 = &bodyG(1, 4 * n - 3);
  double* gp1 = &bodyG(1, 4 * n - 2);
  double* gc0 = &bodyG(1, 4 * n - 1);
  double* gc1 = &bodyG(1, 4 * n);
  // An inactive value keeps exactly 0 in its column.
  const bool d0 = act.disp[0], d1 = act.disp[1];
  const bool p0 = act.prec[0], p1 = act.prec[1];
  const bool c0 = act.suc[0], c1 = act.suc[1];
  for (int j = 1; j <= n_; ++j) {
    if (j == n) {
      Block k;
      SingularBlock(n, b_, lp, lc, k);
      StoreBlock(n, j, lp, lc, k);
      continue;
    }
    const EndSums& p = prevEnd_[j];
    const EndSums& c = cur[j];
    for (int f = 0; f < 2; ++f) {
      const int r = 2 * j - 2 + f;
      // 0.5 (L_p hp + L_c hc); the g sums carry the factor 0.5 of the rule's mapping.
      h0[r] = d0 ? 0.5 * (lp * p.h[f][0] + lc * c.h[f][0]) : 0.0;
      h1[r] = d1 ? 0.5 * (lp * p.h[f][1] + lc * c.h[f][1]) : 0.0;
    }
    const int r = 2 * j - 2;
    gp0[r] = p0 ? lp * (p.u11 * 0.5) : 0.0;
    gp0[r + 1] = p0 ? lp * (p.u12 * 0.5) : 0.0;
    gp1[r] = p1 ? lp * (p.u12 * 0.5) : 0.0;
    gp1[r + 1] = p1 ? lp * (p.u22 * 0.5) : 0.0;
    gc0[r] = c0 ? lc * (c.u11 * 0.5) : 0.0;
    gc0[r + 1] = c0 ? lc * (c.u12 * 0.5) : 0.0;
    gc1[r] = c1 ? lc * (c.u12 * 0.5) : 0.0;
    gc1[r + 1] = c1 ? lc * (c.u22 * 0.5) : 0.0;
  }
  // Segment n seen from node n + 1: its end sums, which its slot no longer needs.
  if (!last) prevEnd_.swap(batchEnd_[slot]);
  RefreshRepeatedColumns(n_);
}

}  // namespace bemhom
