// The final sparse system of a cycle. CountNonzeros sizes the triplet arrays before
// anything is computed; BuildSystem integrates each body (material set-up, element
// integration with the kernels evaluated once per segment and collocation node) and
// writes its node rows followed by the corner and contact rows of each node. Both are
// called by the analysis driver once per cycle.
#include "solution/final_system.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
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

// The tractions at corner node i of body b whose two faces have their displacements
// held (U at the node and its two neighbours): the gradient from the differences along
// the two segments, the plane-strain stress of the body's material, t = sigma n on the
// preceding and the succeeding face.
struct CornerStress {
  double prec[2], suc[2];
};

CornerStress HeldCornerStress(int b, int i) {
  const ModelStore& m = store;
  const int before = i - 1, after = i + 1;  // rows 0 and NNOD + 1 are the cyclic copies
  // Columns: the segment vectors a (from node i - 1 to i) and c (from i to i + 1), and
  // the displacement differences along them: grad u [a c] = [du_a du_c].
  const double a1 = m.X(i, 1, b) - m.X(before, 1, b), a2 = m.X(i, 2, b) - m.X(before, 2, b);
  const double c1 = m.X(after, 1, b) - m.X(i, 1, b), c2 = m.X(after, 2, b) - m.X(i, 2, b);
  const double det = a1 * c2 - c1 * a2;
  if (!(std::fabs(det) > 0.0)) StopRun("Corner node " + std::to_string(i) + " of body " + std::to_string(b) + " has two parallel faces");
  double g[2][2];
  for (int d = 1; d <= 2; ++d) {
    const double da = m.U(i, d, b) - m.U(before, d, b), dc = m.U(after, d, b) - m.U(i, d, b);
    // Row d of [da dc] [a c]^-1.
    g[d - 1][0] = (da * c2 - dc * a2) / det;
    g[d - 1][1] = (-da * c1 + dc * a1) / det;
  }
  if (m.poisson(b) == 0.5) {
    StopRun("Corner node " + std::to_string(i) + " of body " + std::to_string(b) +
            " has its displacement held on both faces, and the body is incompressible (nu = 0.5): its pressure "
            "there is not given by the strain; uniform displacement conditions need a compressible body at the "
            "cell corners");
  }
  const double G = m.shear(b), lambda = m.lame(b);
  const double e11 = g[0][0], e22 = g[1][1], e12 = 0.5 * (g[0][1] + g[1][0]);
  const double s11 = lambda * (e11 + e22) + 2.0 * G * e11;
  const double s22 = lambda * (e11 + e22) + 2.0 * G * e22;
  const double s12 = 2.0 * G * e12;
  const double nP1 = m.elemNormal(i - 1, 1, b), nP2 = m.elemNormal(i - 1, 2, b);
  const double nS1 = m.elemNormal(i, 1, b), nS2 = m.elemNormal(i, 2, b);
  return {{s11 * nP1 + s12 * nP2, s12 * nP1 + s22 * nP2}, {s11 * nS1 + s12 * nS2, s12 * nS1 + s22 * nS2}};
}

// The displacements held to remove the rigid motions of the cell (SetPinnedDisplacements),
// with the system row each replaces once the assembly has numbered it.
struct Pin {
  int node, body, dir;
  int row = 0;
  int column = 0;      // 0: the node's displacement unknown in direction dir
  double value = 0.0;  // the value the row gives the unknown
};
std::vector<Pin> pins;

// The node rows of the corners of class 20 under uniform displacement conditions, which
// give t_suc of the corner (HeldCornerStress); rebuilt with every count.
void AddCornerTractionRows() {
  const ModelStore& m = store;
  pins.erase(std::remove_if(pins.begin(), pins.end(), [](const Pin& p) { return p.column != 0; }), pins.end());
  if (m.conditions == CellConditions::kMixed) return;
  for (int b = 1; b <= m.NEL; ++b) {
    for (int i = 1; i <= m.NNOD(b); ++i) {
      if (m.nodeClass(i, b) != 20) continue;
      const CornerStress cs = HeldCornerStress(b, i);
      for (int d = 1; d <= 2; ++d) pins.push_back({i, b, d, 0, m.unknownNo(i, b, 3, d), cs.suc[d - 1]});
    }
  }
}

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
  bool shifted = false;  // U is the offset of an unknown displacement (periodic conditions)
};

std::vector<NodeColumns> ColumnsOf(int b) {
  const ModelStore& m = store;
  std::vector<NodeColumns> cols(static_cast<std::size_t>(m.NNOD(b)) + 1);
  for (int j = 1; j <= m.NNOD(b); ++j) {
    NodeColumns& c = cols[j];
    c.shifted = m.conditions == CellConditions::kPeriodic;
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

// The columns of one node row of body b (the same for every row of the body): node by
// node u1, u2, t_prec1, t_prec2, t_suc1, t_suc2, each unknown once. A traction continuous
// at a node (t_suc holding the number of t_prec) adds into the t_prec coefficient; under
// periodic conditions two nodes of one body can share an unknown (a node of the left
// side and its partner on the right), whose coefficients then add into the place of the
// first one.
struct RowPattern {
  std::vector<int> columns;              // the row's columns, in order
  std::vector<std::array<int, 6>> slot;  // per node: place of each value in the row, -1 given
  bool shared = false;                   // two nodes share a column
};

RowPattern PatternOf(const std::vector<NodeColumns>& cols) {
  RowPattern p;
  p.slot.assign(cols.size(), {-1, -1, -1, -1, -1, -1});
  std::vector<int> place;  // by unknown number: its place + 1, 0 when not yet in the row
  for (std::size_t j = 1; j < cols.size(); ++j) {
    const NodeColumns& c = cols[j];
    const int values[6] = {c.u[0], c.u[1], c.tp[0], c.tp[1], c.ts[0], c.ts[1]};
    for (int v = 0; v < 6; ++v) {
      const int e = values[v];
      if (e == -1) continue;
      if (e < 1) StopRun("A boundary value of the final system holds the unknown number " + std::to_string(e));
      if (static_cast<std::size_t>(e) >= place.size()) place.resize(static_cast<std::size_t>(e) + 1, 0);
      int& at = place[static_cast<std::size_t>(e)];
      if (at != 0) {
        // The continuous traction of one node is expected; any other repetition is a
        // column shared between nodes.
        const bool sameNode = v >= 4 && values[v - 2] == e;
        if (!sameNode) p.shared = true;
      } else {
        p.columns.push_back(e);
        at = static_cast<int>(p.columns.size());
      }
      p.slot[j][static_cast<std::size_t>(v)] = at - 1;
    }
  }
  return p;
}

long long NodeRowEntries(const std::vector<NodeColumns>& cols) {
  return static_cast<long long>(PatternOf(cols).columns.size());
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
  // Class 20: the symmetry of the stress, and the normal stresses of the two faces. Under
  // the mixed conditions they are set equal; where the displacement is prescribed on
  // both faces of a right-angled corner (uniform displacement on the cell boundary)
  // Hooke's law gives their difference from the tangential strains of the two faces:
  // sigma_PP - sigma_SS = 2 G (eps_S - eps_P), eps_P along the preceding face (the normal
  // direction of the succeeding one) and eps_S along the succeeding face, exact for a
  // uniform field.
  if (m.conditions != CellConditions::kMixed) {
    // The displacement held on both faces gives the whole displacement gradient at the
    // corner (the derivatives along two directions), hence the strain and, by Hooke's
    // law, the stress and both tractions; a clamped right-angled corner has no singular
    // term, so this is the limit of the field there, and exact for a uniform one. The
    // two corner rows give t_prec, the node rows of the corner are replaced by t_suc
    // (CornerTractionRows): the system is then free of the corner modes that t_prec and
    // t_suc of a corner held on both faces leave to the node rows alone.
    const CornerStress cs = HeldCornerStress(b, i);
    sink.Entry(R, tp(1), 1.0);
    sink.Rhs(R, cs.prec[0]);
    sink.Entry(R + 1, tp(2), 1.0);
    sink.Rhs(R + 1, cs.prec[1]);
    return 2;
  }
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
// The two rows of a spring link: t_owner - K (u_partner - u_owner) = 0, with
// K = kn n n^T + kt s s^T in the frame of the owner's segment on the linked side. Given
// displacements go to the right-hand side; under periodic conditions the unknown is the
// periodic part of u = w + E x and U holds E x, which goes there too. Members of one
// bonded part share their displacement columns: their coefficients add into one entry.
template <class Sink>
void SpringRows(const SpringLink& l, int R, Sink& sink) {
  const ModelStore& m = store;
  const int segment = l.side == 2 ? l.ownerNode - 1 : l.ownerNode;
  const double n1 = m.elemNormal(segment, 1, l.ownerBody), n2 = m.elemNormal(segment, 2, l.ownerBody);
  const double nrm[2] = {n1, n2}, tan[2] = {-n2, n1};
  const bool shifted = m.conditions == CellConditions::kPeriodic;
  for (int d = 1; d <= 2; ++d) {
    const int row = R + d - 1;
    std::vector<std::pair<int, double>> terms = {{m.unknownNo(l.ownerNode, l.ownerBody, l.side, d), 1.0}};
    if (terms[0].first == -1) StopRun("The traction of a spring interface is no unknown of the system");
    const int bodies[2] = {l.ownerBody, l.partnerBody}, nodes[2] = {l.ownerNode, l.partnerNode};
    for (int side = 0; side < 2; ++side) {
      const double sign = side == 0 ? 1.0 : -1.0;
      for (int e = 1; e <= 2; ++e) {
        const double k = sign * (l.kn * nrm[d - 1] * nrm[e - 1] + l.kt * tan[d - 1] * tan[e - 1]);
        const int col = m.unknownNo(nodes[side], bodies[side], 1, e);
        if (col == -1 || shifted) sink.Rhs(row, -k * m.U(nodes[side], e, bodies[side]));
        if (col == -1) continue;
        auto at = std::find_if(terms.begin(), terms.end(), [col](const auto& t) { return t.first == col; });
        if (at == terms.end()) {
          terms.emplace_back(col, k);
        } else {
          at->second += k;
        }
      }
    }
    for (const auto& [col, value] : terms) sink.Entry(row, col, value);
  }
}

template <class Sink>
int GroupRows(int g, int b, int i, int R, Sink& sink) {
  const ModelStore& m = store;
  const int cls = m.nodeClass(i, b);
  const std::vector<SpringLink> links = GroupSpringLinks(g);
  if (!links.empty()) {
    int rows = 0;
    for (const SpringLink& l : links) {
      SpringRows(l, R + rows, sink);
      rows += 2;
    }
    return rows;
  }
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
    const int rows = EndGroupExtraRows(g);
    if (rows == 0) return 0;
    memberRow(1, R, true);
    if (rows == 1) return 1;
    memberRow(2, R + 1, true);
    return 2;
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
  const int g = st.groupOf(i, b);
  if (g == 0 || st.doneGroups[g]) return;
  if (cls == 200 && !IsCornerAt(i, b) && GroupSpringLinks(g).empty()) return;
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
  BodyRows(int b, AssemblyState& st, WriteSink& w)
      : b_(b), cols_(ColumnsOf(b)), pattern_(PatternOf(cols_)), w_(w) {
    const int nn = store.NNOD(b);
    const long long entries = static_cast<long long>(pattern_.columns.size());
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
        for (int e : pattern_.columns) row[k] = r1 + f, col[k++] = e;
        w.next = k;
      }
      for (Pin& pin : pins)
        if (pin.body == b && pin.node == i) pin.row = r1 + pin.dir - 1;
      ExtraRows(b, i, st, w);
    }
  }

  // Values and right-hand sides of node n's columns in every node row of the body.
  void ScatterNode(int n) {
    const int nn = store.NNOD(b_);
    const NodeColumns& c = cols_[n];
    const std::array<int, 6>& slot = pattern_.slot[static_cast<std::size_t>(n)];
    const double* h[2] = {&bodyH(1, 2 * n - 1), &bodyH(1, 2 * n)};
    const double* gp[2] = {&bodyG(1, 4 * n - 3), &bodyG(1, 4 * n - 2)};
    const double* gs[2] = {&bodyG(1, 4 * n - 1), &bodyG(1, 4 * n)};
    double* value = w_.s.sysValue.data() - 1;
    double* rhsAll = w_.s.sysRhs.data() - 1;
    // A place a node is the first to reach is set, one reached before adds to it (the
    // first setting keeps the coefficients of unshared rows exactly as a sum in node
    // order would give them).
    const bool add = pattern_.shared;
    for (int rho = 1; rho <= 2 * nn; ++rho) {
      const int q = rho - 1;
      const long long base = start_[rho];
      double& rhs = rhsAll[row_[rho]];
      for (int d = 0; d < 2; ++d) {
        if (c.u[d] == -1) {
          rhs -= h[d][q] * c.U[d];
        } else {
          // Periodic conditions: the unknown is the periodic part w of u = w + E x on the
          // cell sides, and U holds E x there (0 elsewhere).
          if (c.shifted && c.U[d] != 0.0) rhs -= h[d][q] * c.U[d];
          double& v = value[base + slot[static_cast<std::size_t>(d)]];
          v = add ? v + h[d][q] : h[d][q];
        }
      }
      for (int d = 0; d < 2; ++d) {
        if (c.tp[d] == -1) {
          rhs += c.sp[d] * gp[d][q] * c.Tp[d];
        } else {
          double& v = value[base + slot[static_cast<std::size_t>(2 + d)]];
          v = add ? v - c.sp[d] * gp[d][q] : -c.sp[d] * gp[d][q];
        }
      }
      for (int d = 0; d < 2; ++d) {
        if (c.ts[d] == -1) {
          rhs += c.ss[d] * gs[d][q] * c.Ts[d];
        } else {
          double& v = value[base + slot[static_cast<std::size_t>(4 + d)]];
          v = (add || c.ts[d] == c.tp[d]) ? v - c.ss[d] * gs[d][q] : -c.ss[d] * gs[d][q];
        }
      }
    }
  }

 private:
  int b_;
  std::vector<NodeColumns> cols_;
  RowPattern pattern_;
  WriteSink& w_;
  std::vector<long long> start_;   // first coefficient of body row rho
  std::vector<int> row_;           // system row of body row rho
};

// Replaces the node row of every pin by u_d = U (the unknown's value 0: w = 0 under
// periodic conditions, u = 0 under static ones): every coefficient of the row becomes 0
// but the first one of the pinned unknown, which becomes 1, and its right-hand side 0.
// The node rows of the held displacements as assembled, for their residuals.
struct HeldRow {
  int row = 0;
  std::vector<std::pair<int, double>> terms;
  double rhs = 0.0;
};
std::vector<HeldRow> heldRows;

void ApplyPins() {
  FinalSystem& s = finalSystem;
  const ModelStore& m = store;
  heldRows.clear();
  for (const Pin& pin : pins) {
    if (pin.column != 0 || pin.row < 1) continue;
    HeldRow h;
    h.row = pin.row;
    h.rhs = s.sysRhs(pin.row);
    for (long long k = 1; k <= s.nNonzeros; ++k)
      if (s.sysRow(k) == pin.row) h.terms.emplace_back(s.sysCol(k), s.sysValue(k));
    heldRows.push_back(std::move(h));
  }
  for (const Pin& pin : pins) {
    const int col = pin.column != 0 ? pin.column : m.unknownNo(pin.node, pin.body, 1, pin.dir);
    if (pin.row < 1 || col < 1) {
      StopRun("The displacement " + std::to_string(pin.dir) + " of node " + std::to_string(pin.node) + " of body " +
              std::to_string(pin.body) + ", held to remove a rigid motion, is no unknown of the system");
    }
    bool set = false;
    for (long long k = 1; k <= s.nNonzeros; ++k) {
      if (s.sysRow(k) != pin.row) continue;
      const bool here = !set && s.sysCol(k) == col;
      s.sysValue(k) = here ? 1.0 : 0.0;
      set = set || here;
    }
    if (!set) StopRun("The row of a held displacement has no coefficient of its unknown");
    s.sysRhs(pin.row) = pin.value;
  }
  if (pins.empty()) return;
  // The zeros left in the replaced rows go, so that the solver sees rows of one entry.
  std::vector<char> replaced(static_cast<std::size_t>(m.nUnknowns) + 1, 0);
  for (const Pin& pin : pins) replaced[static_cast<std::size_t>(pin.row)] = 1;
  long long kept = 0;
  for (long long k = 1; k <= s.nNonzeros; ++k) {
    if (replaced[static_cast<std::size_t>(s.sysRow(k))] && s.sysValue(k) == 0.0) continue;
    ++kept;
    s.sysValue(kept) = s.sysValue(k);
    s.sysRow(kept) = s.sysRow(k);
    s.sysCol(kept) = s.sysCol(k);
  }
  s.nNonzeros = static_cast<int>(kept);
}

double heldResidualOfRun = 0.0;

}  // namespace

double HeldRowResidualOfRun() { return heldResidualOfRun; }

double HeldRowResidual() {
  const FinalSystem& s = finalSystem;
  double worst = 0.0;
  for (const HeldRow& h : heldRows) {
    long double sum = -static_cast<long double>(h.rhs);
    double size = std::fabs(h.rhs);
    for (const auto& [col, v] : h.terms) {
      if (col < 1 || col > s.sysSolution.size()) continue;
      sum += static_cast<long double>(v) * s.sysSolution(col);
      size += std::fabs(v * s.sysSolution(col));
    }
    if (size > 0.0) worst = std::max(worst, std::fabs(static_cast<double>(sum)) / size);
  }
  heldResidualOfRun = std::max(heldResidualOfRun, worst);
  return worst;
}

void SetPinnedDisplacements(const std::vector<std::array<int, 3>>& held) {
  pins.clear();
  heldRows.clear();
  heldResidualOfRun = 0.0;
  for (const auto& h : held) pins.push_back({h[0], h[1], h[2]});
}

void CountNonzeros() {
  const ModelStore& m = store;
  AddCornerTractionRows();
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
  ApplyPins();
  // The storage of one body's matrices is reused by the next body (allocation keeps
  // the capacity); it is released once the last body is assembled.
  ReleaseBodyMatrices();
  if (cycle >= kLoadCases) ReleaseKeptIntegrals();
}

}  // namespace bemhom
