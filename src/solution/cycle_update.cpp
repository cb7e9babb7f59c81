// Cycle update: writes the solved unknowns back into the boundary displacements U and
// tractions T (and into the contact partners that share them), clears the free traction
// component on the end segments of the cell sides, and forms the mean stress of the
// cell and the effective constants of the load case. Called by the driver after the
// solver report of every cycle.
#include "solution/cycle_update.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "common/fatal.hpp"
#include "common/gauss_legendre.hpp"
#include "material/current_material.hpp"
#include "model/element_geometry.hpp"
#include "model/interface_reader.hpp"
#include "model/model_store.hpp"
#include "solution/system_arrays.hpp"

namespace bemhom {

namespace {

// Columns of the tensor as the load cases give them (column j - 1 of load case j).
Tensor3 tensorColumns{};

// One traction entry (kind 2 = t_prec or 3 = t_suc, direction d) of node j of body b
// that holds a given unknown number.
struct TractionSlot {
  int body;
  int node;
  int kind;
  int dir;
};

// For every unknown number, the traction entries that hold it, in the search order of
// the contact copies: body by body, node by node, t_prec before t_suc, direction 1
// before 2. Built once per update so that the copies cost no search over the model.
class TractionIndex {
 public:
  explicit TractionIndex(int nUnknowns) : start_(static_cast<std::size_t>(nUnknowns) + 2, 0) {
    const ModelStore& m = store;
    // Counting pass, then filling pass (compressed rows).
    for (int pass = 0; pass < 2; ++pass) {
      std::vector<int> fill;
      if (pass == 1) {
        for (std::size_t k = 1; k < start_.size(); ++k) start_[k] += start_[k - 1];
        slots_.resize(static_cast<std::size_t>(start_.back()));
        fill.assign(start_.begin(), start_.end() - 1);
      }
      for (int b = 1; b <= m.NEL; ++b) {
        for (int j = 1; j <= m.NNOD(b); ++j) {
          for (int kind = 2; kind <= 3; ++kind) {
            for (int d = 1; d <= 2; ++d) {
              const int k = m.unknownNo(j, b, kind, d);
              if (k < 1 || k > nUnknowns) continue;
              if (pass == 0) {
                ++start_[static_cast<std::size_t>(k) + 1];
              } else {
                slots_[static_cast<std::size_t>(fill[static_cast<std::size_t>(k)]++)] = {b, j, kind, d};
              }
            }
          }
        }
      }
    }
  }

  const TractionSlot* begin(int k) const { return slots_.data() + start_[static_cast<std::size_t>(k)]; }
  const TractionSlot* end(int k) const { return slots_.data() + start_[static_cast<std::size_t>(k) + 1]; }

 private:
  std::vector<int> start_;  // start_[k] .. start_[k+1]-1: slots of unknown k
  std::vector<TractionSlot> slots_;
};

// The value of a traction entry that holds unknown value x: negated when the entry is
// flagged as the opposite of the unknown.
double Signed(double x, int node, int body, int kind, int dir) {
  return store.unknownFlag(node, body, kind, dir) != 0 ? -x : x;
}

// Writes x into the displacement of every other member of the contact groups that
// hold (body b, node n) and share its unknown (the members across a spring interface
// keep their own).
void CopyGroupDisplacement(int b, int n, int d, double x) {
  ModelStore& m = store;
  if (m.multiNode.empty()) return;
  // Members the group columns can hold, and columns that exist.
  const int room = std::min(m.MAXMULTI, m.multiNode.hi(0) / 2);
  const int groups = std::min(m.NMULTI, m.multiNode.hi(1));
  const int members = std::min(m.nodeClass(n, b) / 100, room);
  for (int g = 1; g <= groups; ++g) {
    for (int mm = 1; mm <= room; ++mm) {
      if (m.multiNode(2 * mm - 1, g) != b || m.multiNode(2 * mm, g) != n) continue;
      for (int j = 1; j <= members; ++j) {
        if (j == mm) continue;
        const int ob = m.multiNode(2 * j - 1, g);
        const int on = m.multiNode(2 * j, g);
        if (ob < 1 || ob > m.NEL || on < 1 || on > m.NNOD(ob)) continue;
        if (m.unknownNo(on, ob, 1, d) != m.unknownNo(n, b, 1, d)) continue;
        m.U(on, d, ob) = x;
      }
    }
  }
}

[[noreturn]] void BadTableRow(int k, int kind, int d, int n, int b) {
  StopRun("Unknown " + std::to_string(k) + " names a boundary value outside the model (kind " +
          std::to_string(kind) + ", direction " + std::to_string(d) + ", node " + std::to_string(n) +
          ", body " + std::to_string(b) + ")");
}

// Merges the two copies of one traction value: when exactly one is zero it takes the
// other.
void Merge(double& a, double& b) {
  if (a == 0.0 && b != 0.0) {
    a = b;
  } else if (b == 0.0 && a != 0.0) {
    b = a;
  }
}

// Clears segment s of body b in direction d (both ends).
// Nodes this close to a line of the cell boundary lie on it (the tolerance with which
// the cell preparation collects the side nodes).
constexpr double kCellSideTolerance = 1e-6;

void ClearSegment(int b, int s, int d) {
  ModelStore& m = store;
  if (s < 0 || s > m.NNOD(b) + 1) {
    StopRun("Corner nodes of body " + std::to_string(b) + " name the end segment " + std::to_string(s) +
            ", outside 0.." + std::to_string(m.NNOD(b) + 1));
  }
  m.T(s, d, 1, b) = 0.0;
  m.T(s, d, 2, b) = 0.0;
}

}  // namespace

namespace {

// Periodic, kinematic and static conditions: every boundary value that holds an unknown
// number takes the solution directly (negated where flagged), which also serves partners
// of one body (a node of the left side and its partner on the right). A displacement
// unknown is added to U, which holds its offset E x on the sides of a periodic cell
// (u = w + E x) and 0 elsewhere.
void UpdateBoundaryDirectly() {
  ModelStore& m = store;
  const FinalSystem& sys = finalSystem;
  const int n = std::min<int>(m.nUnknowns, static_cast<int>(sys.sysSolution.size()));
  auto value = [&](int e) {
    if (e < 1 || e > n) StopRun("A boundary value holds the unknown number " + std::to_string(e) + " outside 1.." +
                                std::to_string(n));
    return sys.sysSolution(e);
  };
  for (int b = 1; b <= m.NEL; ++b) {
    const int nn = m.NNOD(b);
    for (int j = 1; j <= nn; ++j) {
      const int before = j == 1 ? nn : j - 1;
      for (int d = 1; d <= 2; ++d) {
        const int eu = m.unknownNo(j, b, 1, d);
        if (eu != -1) m.U(j, d, b) += value(eu);
        const int ep = m.unknownNo(j, b, 2, d);
        if (ep != -1) m.T(before, d, 2, b) = Signed(value(ep), j, b, 2, d);
        const int es = m.unknownNo(j, b, 3, d);
        if (es != -1) m.T(j, d, 1, b) = Signed(value(es), j, b, 3, d);
      }
    }
    for (int d = 1; d <= 2; ++d) {
      m.U(0, d, b) = m.U(nn, d, b);
      m.U(nn + 1, d, b) = m.U(1, d, b);
      for (int e = 1; e <= 2; ++e) {
        m.T(0, d, e, b) = m.T(nn, d, e, b);
        m.T(nn + 1, d, e, b) = m.T(1, d, e, b);
      }
    }
  }
}

}  // namespace

void UpdateBoundary() {
  ModelStore& m = store;
  if (m.conditions != CellConditions::kMixed) {
    UpdateBoundaryDirectly();
    return;
  }
  const FinalSystem& sys = finalSystem;
  // The table, the solution and the count must agree; never read past either array.
  const long long count = std::min<long long>({static_cast<long long>(m.nUnknowns),
                                                static_cast<long long>(m.unknownTable.extent(0)),
                                                sys.sysSolution.size()});
  const int n = count > 0 ? static_cast<int>(count) : 0;
  const TractionIndex index(n);

  for (int k = 1; k <= n; ++k) {
    const double x = sys.sysSolution(k);
    const int flag = m.unknownTable(k, 0);
    const int kind = m.unknownTable(k, 1);
    const int d = m.unknownTable(k, 2);
    const int nd = m.unknownTable(k, 3);
    const int b = m.unknownTable(k, 4);
    if (kind == 0) continue;  // a number no boundary value received
    if (kind < 1 || kind > 4 || d < 1 || d > 2 || b < 1 || b > m.NEL || nd < 1 || nd > m.NNOD(b)) {
      BadTableRow(k, kind, d, nd, b);
    }
    switch (kind) {
      case 1:
        m.U(nd, d, b) = x;
        if (m.nodeClass(nd, b) > 100) CopyGroupDisplacement(b, nd, d, x);
        break;
      case 2:
        m.T(nd - 1, d, 2, b) = Signed(x, nd, b, 2, d);
        if (flag == 1) {
          for (const TractionSlot* s = index.begin(k); s != index.end(k); ++s) {
            if (s->body == b || s->kind != 3 || s->dir != d) continue;
            m.T(s->node, d, 1, s->body) = Signed(x, s->node, s->body, 3, d);
            break;
          }
        }
        break;
      case 3:
        m.T(nd, d, 1, b) = Signed(x, nd, b, 3, d);
        if (flag == 1) {
          for (const TractionSlot* s = index.begin(k); s != index.end(k); ++s) {
            if (s->body == b || s->kind != 2 || s->dir != d) continue;
            m.T(s->node - 1, d, 2, s->body) = Signed(x, s->node, s->body, 2, d);
            break;
          }
        }
        break;
      case 4: {
        const double sx = Signed(x, nd, b, 3, d);
        m.T(nd - 1, d, 2, b) = sx;
        m.T(nd, d, 1, b) = sx;
        if (flag == 1) {
          // Every t_prec of another body holding k takes the value; the first t_suc
          // holding k takes it too and ends the copies (both sides of a continuous
          // traction shared across a contact line).
          for (const TractionSlot* s = index.begin(k); s != index.end(k); ++s) {
            if (s->body == b || s->dir != d) continue;
            if (s->kind == 2) {
              m.T(s->node - 1, d, 2, s->body) = Signed(x, s->node, s->body, 2, d);
            } else {
              m.T(s->node, d, 1, s->body) = Signed(x, s->node, s->body, 3, d);
              break;
            }
          }
        }
        break;
      }
      default:
        break;
    }
  }

  // Cyclic rows, then the two copies of the tractions at node 1 (end of the closing
  // segment and start of segment 1) are merged.
  for (int b = 1; b <= m.NEL; ++b) {
    const int nn = m.NNOD(b);
    for (int d = 1; d <= 2; ++d) {
      m.U(0, d, b) = m.U(nn, d, b);
      m.U(nn + 1, d, b) = m.U(1, d, b);
      m.T(0, d, 1, b) = m.T(nn, d, 1, b);
      m.T(nn + 1, d, 2, b) = m.T(1, d, 2, b);
    }
    for (int d = 1; d <= 2; ++d) {
      Merge(m.T(0, d, 2, b), m.T(nn, d, 2, b));
      Merge(m.T(1, d, 1, b), m.T(nn + 1, d, 1, b));
    }
  }
}

void ClearEndSegments(int cycle) {
  ModelStore& m = store;
  // Only the mixed load cases leave a traction component free on the cell sides.
  if (m.conditions != CellConditions::kMixed) return;
  // Side k of body b runs from key node K(k) to key node K(k + 1) (K(5) is node 1 again);
  // its end segments are K(k) and K(k + 1) - 1, and for side 4 K(4) and NNOD, with
  // segment 0 (the cyclic copy of segment NNOD) cleared with it. Every body side that
  // lies on a side of the cell is cleared in the direction the load case leaves free
  // there: direction 1 on the lower and upper cell sides and direction 2 on the left and
  // right ones in cycles 1 and 2, the other way round in cycle 3. For three stacked
  // layers these are the lower, right and left sides of the bottom layer, the right and
  // left sides of the middle one and the right, upper and left sides of the top one; a
  // stack of any number of layers, a single body, or bodies side by side are treated
  // alike. The free side parts of a unilateral cell lie on the cell sides too; their
  // tractions are zero already.
  const double xL = m.X(m.cornerLL.node, 1, m.cornerLL.body);
  const double xR = m.X(m.cornerLR.node, 1, m.cornerLR.body);
  const double yB = m.X(m.cornerLL.node, 2, m.cornerLL.body);
  const double yT = m.X(m.cornerUR.node, 2, m.cornerUR.body);
  // Cell side (1 bottom, 2 right, 3 top, 4 left) on which both nodes lie, or 0.
  auto cellSide = [&](int b, int i, int j) {
    auto on = [&](int n, int c, double line) { return std::fabs(m.X(n, c, b) - line) <= kCellSideTolerance; };
    if (on(i, 2, yB) && on(j, 2, yB)) return 1;
    if (on(i, 1, xR) && on(j, 1, xR)) return 2;
    if (on(i, 2, yT) && on(j, 2, yT)) return 3;
    if (on(i, 1, xL) && on(j, 1, xL)) return 4;
    return 0;
  };
  for (int b = 1; b <= m.NEL; ++b) {
    const int nn = m.NNOD(b);
    for (int k = 1; k <= 4; ++k) {
      const int from = m.keyNode(k, b);
      const int to = k < 4 ? m.keyNode(k + 1, b) : nn + 1;
      if (from < 1 || from > nn || to < 1 || to > nn + 1) {
        StopRun("Corner nodes of body " + std::to_string(b) + " name the node " + std::to_string(from) +
                " or " + std::to_string(to) + ", outside 1.." + std::to_string(nn));
      }
      const int side = cellSide(b, from, to);
      if (side == 0) continue;
      const int freeDir = side % 2 == 1 ? 1 : 2;  // in cycles 1 and 2
      const int d = cycle == 3 ? 3 - freeDir : freeDir;
      ClearSegment(b, from, d);
      ClearSegment(b, to - 1, d);
      if (k == 4) ClearSegment(b, 0, d);
    }
    // Rows 0 and NNOD + 1 are the cyclic copies of segments NNOD and 1; keep them equal
    // after the clearing.
    for (int d = 1; d <= 2; ++d)
      for (int e = 1; e <= 2; ++e) {
        m.T(0, d, e, b) = m.T(nn, d, e, b);
        m.T(nn + 1, d, e, b) = m.T(1, d, e, b);
      }
  }
}

void BodyStressIntegral(int b, double out[4], double* moment) {
  const ModelStore& m = store;
  out[0] = out[1] = out[2] = out[3] = 0.0;
  double turning = 0.0;
  const int nn = m.NNOD(b);
  for (int k = 1; k <= nn; ++k) {
    const int next = k == nn ? 1 : k + 1;
    const double x1 = m.X(k, 1, b);
    const double x2 = m.X(k, 2, b);
    const double L = ElemLengthOf(k, b);
    const double a = PolarAngle(m.X(next, 2, b) - x2, m.X(next, 1, b) - x1);
    const double ca = std::cos(a);
    const double sa = std::sin(a);
    const double t1a = m.T(k, 1, 1, b), t1b = m.T(k, 1, 2, b);
    const double t2a = m.T(k, 2, 1, b), t2b = m.T(k, 2, 2, b);
    for (int g = 0; g < kGaussBemPoints; ++g) {
      const double s = (GaussBemAbscissae[g] + 1.0) / 2.0;
      const double w = GaussBemWeights[g] * L / 2.0;
      const double y1 = x1 + s * L * ca;
      const double y2 = x2 + s * L * sa;
      const double t1 = (1.0 - s) * t1a + s * t1b;
      const double t2 = (1.0 - s) * t2a + s * t2b;
      out[0] += w * t1 * y1;
      out[1] += w * (t1 * y2 + t2 * y1) / 2.0;
      out[2] = out[1];
      out[3] += w * t2 * y2;
      turning += w * (t1 * y2 - t2 * y1);
    }
  }
  if (moment != nullptr) *moment = turning;
}

void CellAverageAndConstants(int cycle) {
  ModelStore& m = store;
  std::array<double, 5>& S = m.cellStress;
  S.fill(0.0);
  double moment = 0.0;
  for (int b = 1; b <= m.NEL; ++b) {
    double out[4], turning = 0.0;
    BodyStressIntegral(b, out, &turning);
    for (int c = 0; c < 4; ++c) S[static_cast<std::size_t>(c) + 1] += out[c];
    moment += turning;
  }
  for (int c = 1; c <= 4; ++c) S[static_cast<std::size_t>(c)] /= m.cellArea;
  if (cycle == 3) m.shearMoment = moment / m.cellArea;

  switch (cycle) {
    case 1:
      m.A1111H = S[1];
      m.A2211H = S[4];
      break;
    case 2:
      m.A1122H = S[1];
      m.A2222H = S[4];
      break;
    case 3: {
      m.A1212H = S[3];
      const double D = m.A1111H * m.A2222H - m.A1122H * m.A1122H;
      m.E11 = D / m.A2222H;
      m.E22 = D / m.A1111H;
      m.v12 = m.A1122H / m.A2222H;
      m.G12 = S[3];
      break;
    }
    default:
      break;
  }
  // Column `cycle` of the tensor: the mean stress (11, 22, 12) of the load case, or under
  // static conditions the mean strain (11, 22, engineering 12) of the unit stress.
  if (cycle >= 1 && cycle <= 3) {
    std::array<double, 3> column = {S[1], S[4], S[2]};
    if (m.conditions == CellConditions::kStatic) column = CellMeanStrain();
    for (int i = 0; i < 3; ++i) tensorColumns[static_cast<std::size_t>(cycle - 1)][static_cast<std::size_t>(i)] = column[static_cast<std::size_t>(i)];
  }
  if (cycle == 3) {
    FinishTensor();
    CheckEffectiveConstants();
  }
}

double Determinant(const Tensor3& a) {
  return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
         a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

Tensor3 Inverse(const Tensor3& a) {
  const double det = Determinant(a);
  Tensor3 r{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // Cofactor of (j, i) over the determinant.
      const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
      r[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = (a[r0][c0] * a[r1][c1] - a[r0][c1] * a[r1][c0]) / det;
    }
  }
  return r;
}

namespace {

// The segments of the bodies that lie on a spring interface (by body, segment): a
// contact segment whose two end nodes both belong to contact groups holding a member of
// a body that *INTERFACE pairs with its own. Empty without spring interfaces.
std::vector<std::vector<char>> SpringFaces() {
  const ModelStore& m = store;
  std::vector<std::vector<char>> faces;
  if (m.interfaces.empty() || m.multiNode.empty()) return faces;
  // The bodies of the groups of every node.
  std::vector<std::vector<std::vector<int>>> partners(static_cast<std::size_t>(m.NEL) + 1);
  for (int b = 1; b <= m.NEL; ++b) partners[b].resize(static_cast<std::size_t>(m.NNOD(b)) + 1);
  const int groups = std::min(m.NMULTI, m.multiNode.hi(1));
  const int rows = m.multiNode.hi(0) / 2;
  for (int g = 1; g <= groups; ++g) {
    for (int i = 1; i <= rows; ++i) {
      const int b = m.multiNode(2 * i - 1, g), n = m.multiNode(2 * i, g);
      if (b < 1 || b > m.NEL || n < 1 || n > m.NNOD(b)) break;
      for (int j = 1; j <= rows; ++j) {
        const int c = m.multiNode(2 * j - 1, g);
        if (c == 0) break;
        if (c != b) partners[b][static_cast<std::size_t>(n)].push_back(c);
      }
    }
  }
  faces.resize(static_cast<std::size_t>(m.NEL) + 1);
  for (int b = 1; b <= m.NEL; ++b) {
    const int nn = m.NNOD(b);
    faces[b].assign(static_cast<std::size_t>(nn) + 1, 0);
    for (int k = 1; k <= nn; ++k) {
      if (m.KT(k, 1, b) != 2) continue;
      const auto& here = partners[b][static_cast<std::size_t>(k)];
      const auto& there = partners[b][static_cast<std::size_t>(k == nn ? 1 : k + 1)];
      for (int c : here)
        if (std::find(there.begin(), there.end(), c) != there.end() && InterfaceBetween(b, c) != nullptr)
          faces[b][static_cast<std::size_t>(k)] = 1;
    }
  }
  return faces;
}

}  // namespace

std::array<double, 3> CellMeanStrain() {
  // (1/A) of the closed integral of sym(u (x) n) over the boundaries of all bodies, with
  // u linear along each segment and n its outward normal: the bonded interfaces cancel,
  // since the displacements agree and the normals are opposite. The faces of a spring
  // interface are left out: their two terms add up to -[u] (x) n, which is just the jump
  // the mean strain of the cell contains besides the strain of the bodies.
  const ModelStore& m = store;
  const std::vector<std::vector<char>> springFaces = SpringFaces();
  double e11 = 0.0, e22 = 0.0, e12 = 0.0;
  for (int b = 1; b <= m.NEL; ++b) {
    const int nn = m.NNOD(b);
    for (int k = 1; k <= nn; ++k) {
      if (!springFaces.empty() && springFaces[b][static_cast<std::size_t>(k)]) continue;
      const int next = k == nn ? 1 : k + 1;
      const double L = ElemLengthOf(k, b);
      const double n1 = m.elemNormal(k, 1, b), n2 = m.elemNormal(k, 2, b);
      const double u1 = 0.5 * (m.U(k, 1, b) + m.U(next, 1, b)) * L;
      const double u2 = 0.5 * (m.U(k, 2, b) + m.U(next, 2, b)) * L;
      e11 += u1 * n1;
      e22 += u2 * n2;
      e12 += u1 * n2 + u2 * n1;  // engineering shear: twice sym(u (x) n)12
    }
  }
  return {e11 / m.cellArea, e22 / m.cellArea, e12 / m.cellArea};
}

void FinishTensor() {
  ModelStore& m = store;
  Tensor3 columns{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) columns[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = tensorColumns[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)];
  if (m.conditions == CellConditions::kStatic) {
    m.compliance = columns;
    m.stiffness = Inverse(columns);
  } else {
    m.stiffness = columns;
    m.compliance = Inverse(columns);
  }
  if (m.conditions == CellConditions::kMixed) return;  // the nine constants stay as they were formed
  const Tensor3& c = m.stiffness;
  const Tensor3& f = m.compliance;
  m.A1111H = c[0][0];
  m.A1122H = c[0][1];
  m.A2211H = c[1][0];
  m.A2222H = c[1][1];
  m.A1212H = c[2][2];
  m.E11 = 1.0 / f[0][0];
  m.E22 = 1.0 / f[1][1];
  m.v12 = -f[1][0] / f[0][0];
  m.G12 = 1.0 / f[2][2];
}

}  // namespace bemhom
