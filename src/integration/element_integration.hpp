// Element integration of one body: for boundary node n, the columns of n in the body
// matrices bodyH (displacements) and bodyG (t_prec and t_suc) for every collocation
// node of the body, with the free term at the node itself and the closed forms of the
// singular case. Called by the final system construction, body by body.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "common/offset_array.hpp"
#include "common/threads.hpp"
#include "integration/near_integration.hpp"
#include "material/kernels.hpp"

namespace bemhom {

// Body matrices of the body being treated (1-based): bodyH(2N, 2N), bodyG(2N, 4N+2).
inline OffsetArray<double, 2> bodyH;
inline OffsetArray<double, 2> bodyG;
// Free term c11, c21, c12, c22 of the last FreeTerm call.
struct FreeTermValues {
  double c11 = 0, c21 = 0, c12 = 0, c22 = 0;
};
inline FreeTermValues freeTerm;
// Per-body tractions at unit distance used by the singular case.
inline double perpTrac12 = 0;
inline double perpTrac21 = 0;

void FreeTerm(int n, int b);
// normal1, normal2, length: (segment n-1, segment n). Evaluates the kernels of both
// segments of node n for every collocation node.
void IntegrateNode(int b, int n, const std::array<double, 2>& normal1,
                   const std::array<double, 2>& normal2, const std::array<double, 2>& length);

// perpTrac12 and perpTrac21 of the current material (after SetUpMaterial).
void SetPerpendicularTractions();
// Allocates and zeroes bodyH and bodyG for body b.
void AllocateBodyMatrices(int b);
void ReleaseBodyMatrices();

// The integrals of every body kept from the first load case for the next two: the
// bodies, their materials and their nodes are the same in all three, only which values
// are prescribed changes. The first load case then integrates every column (the sums of
// a column do not depend on which other columns are formed, so the columns it needs come
// out the same to the last bit) and keeps them while all bodies together take at most
// IntegralKeepLimit() bytes (96 N^2 per body of N nodes); the later load cases take the
// kept columns instead of integrating, each masked to its own active values
// (MaskInactiveColumns), so that every load case assembles the same system as with its
// own integration.
//   BEMHOM_INTEGRAL_CACHE_MB: the limit in megabytes (default 64; 0 keeps nothing).
std::size_t IntegralKeepLimit();
// The limit with another default (BEMHOM_INTEGRAL_CACHE_MB, when set, still decides).
std::size_t IntegralKeepLimit(std::size_t defaultBytes);
// Whether the integrals of bodies with these node counts fit the limit (or `limitBytes`).
bool IntegralsFit(const std::vector<int>& nodesPerBody);
bool IntegralsFit(const std::vector<int>& nodesPerBody, std::size_t limitBytes);
// Node n's columns of bodyH and bodyG (body b) into the kept integrals, and back.
void KeepNodeColumns(int b, int n);
bool HasKeptIntegrals(int b);
void RestoreNodeColumns(int b, int n);
void ReleaseKeptIntegrals();
// Sets to 0 the columns of node n (body b) whose values are inactive in the current
// load case (ActivityOf), in the rows of every other node, as the integration of that
// load case leaves them; the block of node n itself (closed forms and free term) stays.
void MaskInactiveColumns(int b, int n);

// Which boundary values of node n enter the regular integration: a displacement
// component that is unknown or not below 1e-9 in magnitude, a traction likewise.
struct NodeActivity {
  bool disp[2] = {false, false};
  bool prec[2] = {false, false};
  bool suc[2] = {false, false};
  bool AnyDisp() const { return disp[0] || disp[1]; }
  bool AnyPrec() const { return prec[0] || prec[1]; }
  bool AnySuc() const { return suc[0] || suc[1]; }
};
NodeActivity ActivityOf(int n, int b);

// Element i of body b: nodes i and i + 1, normal and length as the element geometry
// gives them.
ElementSpan ElementSpanOf(int i, int b);
// The nearness of the nodes and elements of body b (MapNearness; 0-based: node and
// element i at i - 1).
Nearness NearnessOf(int b);

// The integration of a whole body with the kernels evaluated once per segment and
// collocation node: the Gauss points of segment i serve node i (its succeeding
// segment, weight 1 - s) and node i + 1 (its preceding segment, weight s). A segment
// near the collocation node (IsNear), or much longer than the collocation node's other
// segment when the node is one of its ends (IsLongBeside), takes a graded rule of
// near_integration.hpp instead of the single 18-point rule. Node(n)
// stores the same columns as IntegrateNode(b, n, ...) up to the last bits. Construct it
// after SetUpMaterial and SetPerpendicularTractions, with bodyH and bodyG allocated,
// then call Node(1), ..., Node(NNOD(b)) in this order. The segments are summed in
// batches ahead of their nodes, shared between ThreadCount() threads for bodies with
// enough nodes; the columns are the same whatever the count.
class SegmentSharedIntegrator {
 public:
  // Two sums carried together: the weight s of the end node n + 1 and the weight 1 - s
  // of the start node n (one SIMD register where the compiler offers vector types).
#if defined(__GNUC__)
  typedef double Pair __attribute__((vector_size(16)));
#else
  struct Pair {
    double v[2] = {0, 0};
    double operator[](int h) const { return v[h]; }
    double& operator[](int h) { return v[h]; }
    Pair operator*(double x) const { return Pair{{v[0] * x, v[1] * x}}; }
    Pair& operator+=(const Pair& o) {
      v[0] += o.v[0];
      v[1] += o.v[1];
      return *this;
    }
  };
#endif

  // Body b in load case `cycle`: the segments the near rules cannot resolve are named on
  // the console in the first cycle only. With allColumns, every column is integrated
  // and stored, whether its value is active in this load case or not.
  SegmentSharedIntegrator(int b, int cycle, bool allColumns = false);
  void Node(int n);

  // Kernel sums of one segment end for one collocation node: h[f][i] the traction
  // t_i of force f, u11, u12, u22 the displacements, each weighted by w_k and the shape
  // function of the node at that end.
  struct EndSums {
    double h[2][2];
    double u11, u12, u22;
  };

 private:
  // Work space of one segment sum: the kernel values at the points of the segment and
  // the graded rule of a near segment. One per part of a batch, so that segments summed
  // at the same time on different threads never share it.
  struct Scratch {
    std::array<DispSet, 18> u{};  // kernel values at the points of a segment
    std::array<StressSet, 18> st{};
    std::vector<NearPoint> near;  // the graded rule of a near segment ...
    std::vector<Pair> nearW;      // ... its weights and kernel values
    std::vector<DispSet> nearU;
    std::vector<StressSet> nearSt;
  };

  // Sums segments first .. first + count - 1 into the batch, in parallel when the pool
  // is there; each segment's sums are formed by one thread alone, as in a serial pass.
  void SumBatch(int first, int count);
  void SumSegment(int i, Scratch& w, std::vector<EndSums>& start, std::vector<EndSums>& end);
  template <bool kGraded>
  void SumSegmentNodes(int i, Scratch& w, std::vector<EndSums>& start, std::vector<EndSums>& end);
  template <bool kStress, bool kDisp>
  void SumPoints(int i, int j, Scratch& w, EndSums& start, EndSums& end) const;
  template <bool kStress, bool kDisp>
  void SumNearPoints(int i, int j, bool endNode, Scratch& w, EndSums& start, EndSums& end) const;
  // The weighted sums of the kernel values at `count` points for both ends of segment i.
  template <bool kStress, bool kDisp>
  void SumKernels(int i, int count, const Pair* w, const DispSet* u, const StressSet* st,
                  EndSums& start, EndSums& end) const;

  int b_;
  int n_;
  bool symmetric_;  // isotropic closed forms: sigma(1,2) = sigma(2,1) exactly
  std::vector<double> n1_, n2_, len_;  // per segment 1..N
  std::vector<NodeActivity> act_;      // per node 1..N
  Nearness nearness_;                  // of the body's nodes and segments (0-based)
  std::vector<ElementSpan> spans_;     // per segment 1..N
  std::vector<EndSums> prevEnd_;       // segment n-1 seen from node n
  std::vector<EndSums> closingStart_;  // segment N seen from node N
  // Segments batchFirst_ .. batchFirst_ + batchCount_ - 1, summed ahead of their nodes:
  // batchStart_[k] seen from the segment's start node, batchEnd_[k] from its end node.
  std::vector<std::vector<EndSums>> batchStart_, batchEnd_;
  int batchFirst_ = 0;
  int batchCount_ = 0;
  std::vector<Scratch> scratch_;       // one per segment of a batch
  std::unique_ptr<WorkerPool> pool_;   // only for bodies large enough to gain
  std::array<double, 18> sk_{}, ws_{}, wc_{};  // s_k, w_k s_k, w_k (1 - s_k)
  Pair w2_[18] = {};                           // (w_k s_k, w_k (1 - s_k))
};

}  // namespace bemhom
