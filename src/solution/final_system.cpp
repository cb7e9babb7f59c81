// The final sparse system of a cycle. CountNonzeros sizes the triplet arrays before
// anything is computed; BuildSystem integrates each body (material set-up, element
// integration with the kernels evaluated once per segment and collocation node) and
// writes its node rows followed by the corner and contact rows of each node. Both are
// called by the analysis driver once per cycle.
#include "solution/final_system.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "common/clock.hpp"
#include "common/console.hpp"
#include "common/fatal.hpp"
#include "integration/contact_numbering.hpp"
#include "integration/element_integration.hpp"
#include "material/current_material.hpp"
#include "model/body_material.hpp"
#include "model/element_geometry.hpp"
#include "model/model_store.hpp"
#include "solution/system_arrays.hpp"

namespace bemhom {

namespace {

// Running state of one walk over the bodies (shared by the count and the assembly).
struct AssemblyState {
  int q = 0;  // boundary nodes treated so far
  int p = 0;  // extra rows written so far
  std::vector<char> doneGroups;
  OffsetArray<int, 2> groupOf;  // (node, body) -> its contact group, 0 for none

  AssemblyState() {
    const ModelStore& m = store;
    const int groups = GroupCount();
    doneGroups.assign(static_cast<std::size_t>(groups) + 1, 0);
    groupOf.allocate({{{1, m.NMAX}, {1, m.NEL}}});
    for (int g = 1; g <= groups; ++g) {
      for (int k = 1; k <= GroupMembers(g); ++k) {
        const int b = m.multiNode(2 * k - 1, g);
        const int n = m.multiNode(2 * k, g);
        if (b >= 1 && b <= m.NEL && n >= 1 && n <= m.NNOD(b) && groupOf(n, b) == 0) groupOf(n, b) = g;
      }
    }
  }
};

// Counts entries; right-hand sides are ignored.
struct CountSink {
  long long entries = 0;
  void Entry(int, int, double) { ++entries; }
  void Rhs(int, double) {}
};

// Writes entries into the triplet arrays of the cycle.
struct WriteSink {
  FinalSystem& s = finalSystem;
  long long next = 1;  // nextEntry
  void Entry(int r, int col, double v) {
    if (next > s.sysValue.size() || next > s.sysRow.size() || next > s.sysCol.size())
      StopRun("The final system has more coefficients than counted (" + std::to_string(next) + ")");
    s.sysValue(next) = v;
    s.sysRow(next) = r;
    s.sysCol(next) = col;
    ++next;
  }
  double& RhsRef(int r) {
    if (r < 1 || r > s.sysRhs.size())
      StopRun("Equation " + std::to_string(r) + " of the final system has no right-hand side place");
    return s.sysRhs(r);
  }
  void Rhs(int r, double delta) { RhsRef(r) += delta; }
};

// Columns and given values of one node, as its node-row terms need them.
struct NodeColumns {
  int u[2], tp[2], ts[2];
  double sp[2], ss[2];  // -1 for a negated copy
  double U[2], Tp[2], Ts[2];
};

std::vector<NodeColumns> ColumnsOf(int b) {
  const ModelStore& m = store;
  std::vector<NodeColumns> cols(static_cast<std::size_t>(m.NNOD(b)) + 1);
  for (int j = 1; j <= m.NNOD(b); ++j) {
    NodeColumns& c = cols[j];
    for (int d = 1; d <= 2; ++d) {
      c.u[d - 1] = m.unknownNo(j, b, 1, d);
      c.tp[d - 1] = m.unknownNo(j, b, 2, d);
      c.ts[d - 1] = m.unknownNo(j, b, 3, d);
      c.sp[d - 1] = m.unknownFlag(j, b, 2, d) != 0 ? -1.0 : 1.0;
      c.ss[d - 1] = m.unknownFlag(j, b, 3, d) != 0 ? -1.0 : 1.0;
      c.U[d - 1] = m.U(j, d, b);
      c.Tp[d - 1] = m.T(j - 1, d, 2, b);
      c.Ts[d - 1] = m.T(j, d, 1, b);
    }
  }
  return cols;
}

// Entries of one node row of body b (the same for every row of the body).
long long NodeRowEntries(const std::vector<NodeColumns>& cols) {
  long long e = 0;
  for (std::size_t j = 1; j < cols.size(); ++j) {
    const NodeColumns& c = cols[j];
    for (int d = 0; d < 2; ++d) {
      e += c.u[d] != -1;
      e += c.tp[d] != -1;
      e += c.ts[d] != -1 && c.ts[d] != c.tp[d];
    }
  }
  return e;
}

// Corner rows of a node of class 8, 9 or 20: relations between the traction values on
// the two sides of a corner (n_S the normal of the succeeding segment, n_P of the
// preceding one). Returns the number of rows.
template <class Sink>
int CornerRows(int b, int i, int cls, int R, Sink& sink) {
  const ModelStore& m = store;
  auto tp = [&](int d) { return m.unknownNo(i, b, 2, d); };
  auto ts = [&](int d) { return m.unknownNo(i, b, 3, d); };
  const double nS1 = m.elemNormal(i, 1, b), nS2 = m.elemNormal(i, 2, b);
  const double nP1 = m.elemNormal(i - 1, 1, b), nP2 = m.elemNormal(i - 1, 2, b);
  // Classes 8 and 9 state t_prec . n_S - t_suc . n_P = 0 (symmetry of the stress at the
  // corner) with one traction component given, which moves to the right-hand side
  // with the sign of its term.
  if (cls == 8) {
    if (m.KU(i - 1, 1, b) == 0) {
      sink.Entry(R, tp(2), nS2);
      sink.Entry(R, ts(1), -nP1);
      sink.Entry(R, ts(2), -nP2);
      sink.Rhs(R, -(nS1 * m.T(i - 1, 1, 2, b)));
    } else {
      sink.Entry(R, tp(1), nS1);
      sink.Entry(R, ts(1), -nP1);
      sink.Entry(R, ts(2), -nP2);
      sink.Rhs(R, -(nS2 * m.T(i - 1, 2, 2, b)));
    }
    return 1;
  }
  if (cls == 9) {
    sink.Entry(R, tp(1), nS1);
    sink.Entry(R, tp(2), nS2);
    if (m.KU(i + 1, 1, b) == 0) {
      sink.Entry(R, ts(2), -nP2);
      sink.Rhs(R, nP1 * m.T(i, 1, 1, b));
    } else {
      sink.Entry(R, ts(1), -nP1);
      sink.Rhs(R, nP2 * m.T(i, 2, 1, b));
    }
    return 1;
  }
  // Class 20.
  sink.Entry(R, tp(1), nS1);
  sink.Entry(R, tp(2), nS2);
  sink.Entry(R, ts(1), -nP1);
  sink.Entry(R, ts(2), -nP2);
  sink.Entry(R + 1, tp(1), nP1);
  sink.Entry(R + 1, tp(2), nP2);
  sink.Entry(R + 1, ts(1), -nS1);
  sink.Entry(R + 1, ts(2), -nS2);
  return 2;
}

// Rows of contact group g met at node i of body b. Returns the number of rows.
template <class Sink>
int GroupRows(int g, int b, int i, int R, Sink& sink) {
  const ModelStore& m = store;
  const int cls = m.nodeClass(i, b);
  if (cls == 200 && IsCornerAt(i, b)) {
    // Two bodies glued around a corner: the tangential traction of segment i - 1 is the
    // same at its two ends, and the stress is symmetric at the node.
    const double c = ElemTangent1Of(i - 1, b);
    const double s = ElemTangent2Of(i - 1, b);
    sink.Entry(R, m.unknownNo(i - 1, b, 3, 1), c);
    sink.Entry(R, m.unknownNo(i - 1, b, 3, 2), s);
    sink.Entry(R, m.unknownNo(i, b, 2, 1), -c);
    sink.Entry(R, m.unknownNo(i, b, 2, 2), -s);
    sink.Entry(R + 1, m.unknownNo(i, b, 2, 1), m.elemNormal(i, 1, b));
    sink.Entry(R + 1, m.unknownNo(i, b, 2, 2), m.elemNormal(i, 2, b));
    sink.Entry(R + 1, m.unknownNo(i, b, 3, 1), -m.elemNormal(i - 1, 1, b));
    sink.Entry(R + 1, m.unknownNo(i, b, 3, 2), -m.elemNormal(i - 1, 2, b));
    return 2;
  }
  const int kind = cls % 100;
  // Symmetry of the stress at member k: t_prec . n_S - t_suc . n_P = 0.
  auto memberRow = [&](int k, int row, bool givenToRhs) {
    const int bk = m.multiNode(2 * k - 1, g);
    const int nk = m.multiNode(2 * k, g);
    for (int d = 1; d <= 2; ++d) {
      const double sigma = m.unknownFlag(nk, bk, 2, d) != 0 ? -1.0 : 1.0;
      const int col = m.unknownNo(nk, bk, 2, d);
      const double nS = m.elemNormal(nk, d, bk);
      if (givenToRhs && col == -1) {
        sink.Rhs(row, -(sigma * nS * m.T(nk - 1, d, 2, bk)));
      } else {
        sink.Entry(row, col, sigma * nS);
      }
    }
    for (int d = 1; d <= 2; ++d) {
      const double sigma = m.unknownFlag(nk, bk, 3, d) != 0 ? -1.0 : 1.0;
      const int col = m.unknownNo(nk, bk, 3, d);
      const double nP = m.elemNormal(nk - 1, d, bk);
      if (givenToRhs && col == -1) {
        sink.Rhs(row, sigma * nP * m.T(nk, d, 1, bk));
      } else {
        sink.Entry(row, col, -sigma * nP);
      }
    }
  };
  if (kind == 0) {
    memberRow(1, R, false);
    memberRow(2, R + 1, false);
    return 2;
  }
  if (kind == 3) {
    if (EndGroupExtraRows(g) == 0) return 0;
    memberRow(1, R, true);
    return 1;
  }
  return 0;
}

// Corner and contact rows that follow the node rows of node i of body b.
template <class Sink>
void ExtraRows(int b, int i, AssemblyState& st, Sink& sink) {
  const ModelStore& m = store;
  if (m.bodyUnknowns(b, 1) == 0 && m.bodyUnknowns(b, 2) == 0) return;
  const int cls = m.nodeClass(i, b);
  const int R = 2 * st.q + st.p + 1;
  if (cls == 8 || cls == 9 || cls == 20) {
    st.p += CornerRows(b, i, cls, R, sink);
    return;
  }
  if (cls < 100) return;
  if (cls == 200 && !IsCornerAt(i, b)) return;
  const int g = st.groupOf(i, b);
  if (g == 0 || st.doneGroups[g]) return;
  st.doneGroups[g] = 1;
  st.p += GroupRows(g, b, i, R, sink);
}

// The node rows of one body. Each node row states bodyH u - bodyG t = 0 with the given
// values moved to the right-hand side, and a traction continuous at a node gets one
// coefficient, the sum of its two. All node rows of a body have the same columns, so
// their places in the triplet arrays are fixed before the body is integrated: the
// row and column numbers are written then, in row order, together with the corner and
// contact rows that follow each node; the values of node n's columns are scattered
// into their places right after node n has been integrated, while its columns of
// bodyH and bodyG are still in cache. Every row thus receives its terms in node order,
// as a row-by-row assembly would give them.
class BodyRows {
 public:
  BodyRows(int b, AssemblyState& st, WriteSink& w) : b_(b), cols_(ColumnsOf(b)), w_(w) {
    const int nn = store.NNOD(b);
    const long long entries = NodeRowEntries(cols_);
    // Offset of node j's coefficients within a row.
    offset_.assign(static_cast<std::size_t>(nn) + 2, 0);
    for (int j = 1; j <= nn; ++j) {
      const NodeColumns& c = cols_[j];
      long long e = 0;
      for (int d = 0; d < 2; ++d) e += (c.u[d] != -1) + (c.tp[d] != -1) + (c.ts[d] != -1 && c.ts[d] != c.tp[d]);
      offset_[j + 1] = offset_[j] + e;
    }
    start_.assign(2 * static_cast<std::size_t>(nn) + 1, 0);
    row_.assign(2 * static_cast<std::size_t>(nn) + 1, 0);
    FinalSystem& s = w.s;
    for (int i = 1; i <= nn; ++i) {
      ++st.q;
      const int r1 = 2 * st.q - 1 + st.p;
      for (int f = 0; f < 2; ++f) {
        const int rho = 2 * i - 1 + f;
        const long long last = w.next + entries - 1;
        if (last > s.sysValue.size() || last > s.sysRow.size() || last > s.sysCol.size())
          StopRun("The final system has more coefficients than counted (" + std::to_string(last) + ")");
        w.RhsRef(r1 + f);  // checks the row
        start_[rho] = w.next;
        row_[rho] = r1 + f;
        int* row = s.sysRow.data() - 1;
        int* col = s.sysCol.data() - 1;
        long long k = w.next;
        for (int j = 1; j <= nn; ++j) {
          const NodeColumns& c = cols_[j];
          for (int d = 0; d < 2; ++d)
            if (c.u[d] != -1) row[k] = r1 + f, col[k++] = c.u[d];
          for (int d = 0; d < 2; ++d)
            if (c.tp[d] != -1) row[k] = r1 + f, col[k++] = c.tp[d];
          for (int d = 0; d < 2; ++d)
            if (c.ts[d] != -1 && c.ts[d] != c.tp[d]) row[k] = r1 + f, col[k++] = c.ts[d];
        }
        w.next = k;
      }
      ExtraRows(b, i, st, w);
    }
  }

  // Values and right-hand sides of node n's columns in every node row of the body.
  void ScatterNode(int n) {
    const int nn = store.NNOD(b_);
    const NodeColumns& c = cols_[n];
    const double* h[2] = {&bodyH(1, 2 * n - 1), &bodyH(1, 2 * n)};
    const double* gp[2] = {&bodyG(1, 4 * n - 3), &bodyG(1, 4 * n - 2)};
    const double* gs[2] = {&bodyG(1, 4 * n - 1), &bodyG(1, 4 * n)};
    double* value = w_.s.sysValue.data() - 1;
    double* rhsAll = w_.s.sysRhs.data() - 1;
    for (int rho = 1; rho <= 2 * nn; ++rho) {
      const int q = rho - 1;
      long long k = start_[rho] + offset_[n];
      double& rhs = rhsAll[row_[rho]];
      for (int d = 0; d < 2; ++d) {
        if (c.u[d] == -1) {
          rhs -= h[d][q] * c.U[d];
        } else {
          value[k++] = h[d][q];
        }
      }
      long long remembered[2] = {0, 0};
      for (int d = 0; d < 2; ++d) {
        if (c.tp[d] == -1) {
          rhs += c.sp[d] * gp[d][q] * c.Tp[d];
        } else {
          remembered[d] = k;
          value[k++] = -c.sp[d] * gp[d][q];
        }
      }
      for (int d = 0; d < 2; ++d) {
        if (c.ts[d] == -1) {
          rhs += c.ss[d] * gs[d][q] * c.Ts[d];
        } else if (c.ts[d] == c.tp[d]) {
          value[remembered[d]] -= c.ss[d] * gs[d][q];
        } else {
          value[k++] = -c.ss[d] * gs[d][q];
        }
      }
    }
  }

 private:
  int b_;
  std::vector<NodeColumns> cols_;
  WriteSink& w_;
  std::vector<long long> offset_;  // node j's first coefficient within a row
  std::vector<long long> start_;   // first coefficient of body row rho
  std::vector<int> row_;           // system row of body row rho
};

// Factors of the scaled columns (empty when no column is scaled).
std::vector<double> columnScale;

// Rows whose largest coefficients lie within this factor of each other are left as built
// (the rows of ordinary cells lie within a factor of about 20).
constexpr double kRowSpreadLeft = 1024.0;

}  // namespace

void ScaleShortElementColumns() {
  const ModelStore& m = store;
  FinalSystem& s = finalSystem;
  columnScale.clear();
  const double W = m.X(m.cornerLR.node, 1, m.cornerLR.body) - m.X(m.cornerLL.node, 1, m.cornerLL.body);
  const double H = m.X(m.cornerUR.node, 2, m.cornerUR.body) - m.X(m.cornerLR.node, 2, m.cornerLR.body);
  const double reference = 1e-3 * std::max(std::fabs(W), std::fabs(H));
  if (!(reference > 0.0)) return;
  const int n = m.nUnknowns;
  std::vector<double> scale(static_cast<std::size_t>(n) + 1, 1.0);
  bool any = false;
  for (int e = 1; e <= n; ++e) {
    const int kind = m.unknownTable(e, 1);
    if (kind < 2) continue;
    const int node = m.unknownTable(e, 3);
    const int b = m.unknownTable(e, 4);
    const double prec = ElemLengthOf(node == 1 ? m.NNOD(b) : node - 1, b);
    const double suc = ElemLengthOf(node, b);
    const double L = kind == 2 ? prec : kind == 3 ? suc : std::max(prec, suc);
    if (L > 0.0 && L < reference) {
      scale[static_cast<std::size_t>(e)] = reference / L;
      any = true;
    }
  }
  if (!any) return;
  for (long long k = 1; k <= s.nNonzeros; ++k) {
    const int col = s.sysCol(k);
    if (col >= 1 && col <= n) s.sysValue(k) *= scale[static_cast<std::size_t>(col)];
  }
  columnScale = std::move(scale);
}

bool EquilibrateRows() {
  FinalSystem& s = finalSystem;
  const int n = store.nUnknowns;
  std::vector<double> largest(static_cast<std::size_t>(n) + 1, 0.0);
  for (long long k = 1; k <= s.nNonzeros; ++k) {
    const int row = s.sysRow(k);
    if (row >= 1 && row <= n) largest[row] = std::max(largest[row], std::fabs(s.sysValue(k)));
  }
  // The power of two that brings the row's largest coefficient into [0.5, 1): exact, so
  // the scaled system holds the same digits as the one built.
  double lo = std::numeric_limits<double>::infinity(), hi = 0.0;
  std::vector<int> shift(static_cast<std::size_t>(n) + 1, 0);
  for (int r = 1; r <= n; ++r) {
    if (!(largest[r] > 0.0) || !std::isfinite(largest[r])) continue;
    lo = std::min(lo, largest[r]);
    hi = std::max(hi, largest[r]);
    std::frexp(largest[r], &shift[r]);
    shift[r] = -shift[r];
  }
  if (!(hi > kRowSpreadLeft * lo)) return false;
  for (long long k = 1; k <= s.nNonzeros; ++k) {
    const int row = s.sysRow(k);
    if (row >= 1 && row <= n) s.sysValue(k) = std::ldexp(s.sysValue(k), shift[row]);
  }
  for (int r = 1; r <= n; ++r) s.sysRhs(r) = std::ldexp(s.sysRhs(r), shift[r]);
  return true;
}

void UnscaleSolution() {
  FinalSystem& s = finalSystem;
  if (columnScale.empty()) return;
  const int n = store.nUnknowns;
  for (int e = 1; e <= n && e < static_cast<int>(columnScale.size()); ++e) s.sysSolution(e) *= columnScale[static_cast<std::size_t>(e)];
  columnScale.clear();
}

void CountNonzeros() {
  const ModelStore& m = store;
  AssemblyState st;
  CountSink count;
  long long nodes = 0;
  for (int b = 1; b <= m.NEL; ++b) {
    const long long perRow = NodeRowEntries(ColumnsOf(b));
    for (int i = 1; i <= m.NNOD(b); ++i) {
      ++st.q;
      count.entries += 2 * perRow;
      ExtraRows(b, i, st, count);
    }
    nodes += m.NNOD(b);
  }
  // The system must be square: one equation per unknown.
  if (2 * nodes + st.p != m.nUnknowns) {
    StopRun("The final system would have " + std::to_string(2 * nodes + st.p) + " equations for " +
            std::to_string(m.nUnknowns) + " unknowns");
  }
  if (count.entries > INT_MAX / kFillFactor)
    StopRun("The final system has too many coefficients: " + std::to_string(count.entries));
  finalSystem.nNonzeros = static_cast<int>(count.entries);
}

void BuildSystem(int cycle, float& elapsed) {
  const ModelStore& m = store;
  Say("Costruisco il sistema finale");
  AssemblyState st;
  WriteSink w;
  // The first load case integrates every column and keeps them for the next two when
  // they fit (see KeepNodeColumns); those take them instead of integrating again.
  bool keep = false;
  if (cycle == 1) {
    ReleaseKeptIntegrals();
    std::vector<int> nodes;
    for (int b = 1; b <= m.NEL; ++b) nodes.push_back(m.NNOD(b));
    keep = integralKeepDefault > 0 ? IntegralsFit(nodes, IntegralKeepLimit(integralKeepDefault)) : IntegralsFit(nodes);
  }
  for (int b = 1; b <= m.NEL; ++b) {
    AllocateBodyMatrices(b);
    SetUpMaterial(b);
    SetPerpendicularTractions();
    BodyRows rows(b, st, w);
    const bool reuse = cycle > 1 && HasKeptIntegrals(b);
    std::optional<SegmentSharedIntegrator> integrator;
    if (!reuse) integrator.emplace(b, cycle, keep);
    for (int i = 1; i <= m.NNOD(b); ++i) {
      Say("N. System = ", b);
      Say("N. Cycle = ", cycle);
      Say("node:", i);
      elapsed = ReadClock();
      Say("Elapsed Time:", elapsed);
      if (reuse) {
        RestoreNodeColumns(b, i);
        MaskInactiveColumns(b, i);
      } else {
        integrator->Node(i);
        if (keep) {
          KeepNodeColumns(b, i);
          MaskInactiveColumns(b, i);
        }
      }
      rows.ScatterNode(i);
    }
  }
  // The storage of one body's matrices is reused by the next body (allocation keeps
  // the capacity); it is released once the last body is assembled.
  ReleaseBodyMatrices();
  if (cycle >= kLoadCases) ReleaseKeptIntegrals();
}

}  // namespace bemhom
