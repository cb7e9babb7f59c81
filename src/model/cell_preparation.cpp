// Preparation of the loaded cell: segment normals (after the node lists), the four
// extreme corner nodes, the node lists of the four cell sides with the cell area (once,
// by the driver), the internal-result arrays, and the internal points of every body,
// rebuilt in every cycle from its corner nodes and internal point mode; only the points
// that lie inside their body are kept.
#include "model/cell_preparation.hpp"

#include <algorithm>
#include <map>
#include <numeric>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "common/fatal.hpp"
#include "model/element_geometry.hpp"
#include "model/geometry_checks.hpp"
#include "model/model_store.hpp"
#include "model/unit_scaling.hpp"

namespace bemhom {

namespace {

constexpr double kSideTolerance = 1e-6;

double Xc(const NodeRef& r, int c) { return store.X(r.node, c, r.body); }

// How far node i of body b may lie from a side line and still count as on it: 1e-6,
// but no more than a quarter of the shorter of its two segments, so that on a mesh
// graded towards a corner the nodes just off the side (a distance of the order of
// their segments away) are not taken for nodes of the side.
double SideTolerance(int i, int b) {
  const auto& x = store.X;
  const double prev = std::hypot(x(i, 1, b) - x(i - 1, 1, b), x(i, 2, b) - x(i - 1, 2, b));
  const double next = std::hypot(x(i + 1, 1, b) - x(i, 1, b), x(i + 1, 2, b) - x(i, 2, b));
  return std::min(kSideTolerance, 0.25 * std::min(prev, next));
}

// Sides 1 bottom, 2 right, 3 top, 4 left.
bool OnSide(int s, int i, int b) {
  const ModelStore& m = store;
  const double x = m.X(i, 1, b);
  const double y = m.X(i, 2, b);
  const double tol = SideTolerance(i, b);
  switch (s) {
    case 1: return std::fabs(y - Xc(m.cornerLL, 2)) <= tol;
    case 2: return !(m.unilateral && b == 1) && std::fabs(x - Xc(m.cornerLR, 1)) <= tol;
    case 3: return std::fabs(y - Xc(m.cornerUR, 2)) <= tol;
    default: return !(m.unilateral && b == 3) && std::fabs(x - Xc(m.cornerLL, 1)) <= tol;
  }
}

// Corner node c (1..4) of body b as the deck reader validated it.
int KeyNode(int c, int b) {
  const int node = store.keyNode(c, b);
  if (node < 0 || node > store.NNOD(b) + 1) {
    StopRun("Internal points of body " + std::to_string(b) + ": corner node " + std::to_string(node) +
            " outside the node list");
  }
  return node;
}

// Mode 1: rows of points between the sides K1-K4 and K2-K3, one division in from
// every side of the quadrilateral.
void GridPoints(int b, std::vector<InternalPoint>& out) {
  const ModelStore& m = store;
  const int d1 = m.keyDivisions(1, b);
  const int d2 = m.keyDivisions(2, b);
  if (d1 < 1 || d2 < 2) return;  // no rows (or a count the deck reader rejects)
  double k[5][3];
  for (int c = 1; c <= 4; ++c)
    for (int a = 1; a <= 2; ++a) k[c][a] = m.X(KeyNode(c, b), a, b);
  const int perRow = d1 / 2;
  for (int r = 1; r <= d2 / 2; ++r) {
    const double t = static_cast<double>(2 * r - 1) / d2;
    double left[3], right[3];
    for (int a = 1; a <= 2; ++a) {
      const double p1 = k[1][a] + (k[2][a] - k[1][a]) / d1;
      const double p2 = k[2][a] - (k[2][a] - k[1][a]) / d1;
      const double q1 = k[4][a] + (k[3][a] - k[4][a]) / d1;
      const double q2 = k[3][a] - (k[3][a] - k[4][a]) / d1;
      left[a] = p1 + t * (q1 - p1);
      right[a] = p2 + t * (q2 - p2);
    }
    if (perRow >= 2) {
      for (int j = 0; j < perRow; ++j) {
        out.push_back({left[1] + j * (right[1] - left[1]) / (perRow - 1),
                       left[2] + j * (right[2] - left[2]) / (perRow - 1)});
      }
    } else {
      out.push_back({left[1], left[2]});
    }
  }
}

// Mode 3: five rectangular rings of 16 points around the box of the corner nodes of
// every body of mode 3 (a box that always holds the origin), counter-clockwise from the
// lower-left corner; only body 1 receives them.
void RingPoints(std::vector<InternalPoint>& out) {
  const ModelStore& m = store;
  double xmin = 0.0, xmax = 0.0, ymin = 0.0, ymax = 0.0;
  for (int b = 1; b <= m.NEL; ++b) {
    if (m.internalMode(b) != 3) continue;
    for (int k = 1; k <= 4; ++k) {
      const int node = KeyNode(k, b);
      xmin = std::min(xmin, m.X(node, 1, b));
      xmax = std::max(xmax, m.X(node, 1, b));
      ymin = std::min(ymin, m.X(node, 2, b));
      ymax = std::max(ymax, m.X(node, 2, b));
    }
  }
  for (int ring = 1; ring <= 5; ++ring) {
    const double o = 3.0 * ring;
    const double a = xmin - o, bx = xmax + o, c = ymin - o, d = ymax + o;
    const double hx = (bx - a) / 4.0, hy = (d - c) / 4.0;
    for (int j = 0; j <= 4; ++j) out.push_back({a + j * hx, c});
    for (int j = 1; j <= 3; ++j) out.push_back({bx, c + j * hy});
    for (int j = 0; j <= 4; ++j) out.push_back({bx - j * hx, d});
    for (int j = 1; j <= 3; ++j) out.push_back({a, d - j * hy});
  }
}

// The points of body b that lie inside it, in order; `placed` receives how many its
// mode placed.
std::vector<InternalPoint> KeptInternalPoints(int b, int* placed) {
  std::vector<InternalPoint> all = PlacedInternalPoints(b);
  if (placed != nullptr) *placed = static_cast<int>(all.size());
  std::vector<InternalPoint> kept;
  for (const InternalPoint& p : all)
    if (InsideBody(b, p.x, p.y)) kept.push_back(p);
  return kept;
}

}  // namespace

void ComputeSegmentNormals() {
  ModelStore& m = store;
  for (int b = 1; b <= m.NEL; ++b) {
    const int n = m.NNOD(b);
    for (int i = 1; i <= n; ++i) {
      m.elemNormal(i, 1, b) = ElemNormal1Of(i, b);
      m.elemNormal(i, 2, b) = ElemNormal2Of(i, b);
    }
  }
  CloseCyclic(m.elemNormal);
}

void PrepareCell() {
  ModelStore& m = store;
  // The free side parts of a unilateral cell are body 1's right side and body 3's left
  // side: the interface kind is made for three stacked layers.
  if (m.unilateral && m.NEL != 3) {
    StopRun("*UNILATERAL needs three stacked layers (bodies 1, 2 and 3); this deck has " + std::to_string(m.NEL) +
            (m.NEL == 1 ? " body" : " bodies"));
  }
  m.cornerLL = m.cornerLR = m.cornerUR = m.cornerUL = NodeRef{1, 1};
  for (int b = 1; b <= m.NEL; ++b) {
    for (int i = 1; i <= m.NNOD(b); ++i) {
      const double x = m.X(i, 1, b);
      const double y = m.X(i, 2, b);
      const NodeRef here{i, b};
      if (x <= Xc(m.cornerLL, 1) && y <= Xc(m.cornerLL, 2)) m.cornerLL = here;
      if (x >= Xc(m.cornerLR, 1) && y <= Xc(m.cornerLR, 2)) m.cornerLR = here;
      if (x >= Xc(m.cornerUR, 1) && y >= Xc(m.cornerUR, 2)) m.cornerUR = here;
      if (x <= Xc(m.cornerUL, 1) && y >= Xc(m.cornerUL, 2)) m.cornerUL = here;
    }
  }
  int largest = 0;
  for (int s = 1; s <= 4; ++s) {
    int count = 0;
    for (int b = 1; b <= m.NEL; ++b)
      for (int i = 1; i <= m.NNOD(b); ++i)
        if (OnSide(s, i, b)) ++count;
    m.sideCount[s] = count;
    largest = std::max(largest, count);
  }
  m.sideNodes.allocate({{{1, largest}, {1, 2}, {1, 4}}});
  for (int s = 1; s <= 4; ++s) {
    int j = 0;
    for (int b = 1; b <= m.NEL; ++b) {
      for (int i = 1; i <= m.NNOD(b); ++i) {
        if (!OnSide(s, i, b)) continue;
        ++j;
        m.sideNodes(j, 1, s) = i;
        m.sideNodes(j, 2, s) = b;
      }
    }
  }
  m.cellArea = (Xc(m.cornerUR, 2) - Xc(m.cornerLR, 2)) * (Xc(m.cornerLR, 1) - Xc(m.cornerLL, 1));
}

namespace {

// A boundary node on a cell side, with its coordinate along the side.
struct SideNode {
  int node, body;
  double along;
};

std::string DeckPoint(int n, int b) {
  const ModelStore& m = store;
  char buf[96];
  std::snprintf(buf, sizeof buf, "(%.9g, %.9g)", ToDeckCoordinate(m.X(n, 1, b), m.lengthScale, m.origin[1]),
                ToDeckCoordinate(m.X(n, 2, b), m.lengthScale, m.origin[2]));
  return buf;
}

const char* SideName(int s) {
  switch (s) {
    case 1: return "bottom";
    case 2: return "right";
    case 3: return "top";
    default: return "left";
  }
}

// The points of a side: its nodes grouped by their coordinate along it (nodes of two
// bodies at the end of an interface share a point), in increasing order.
std::vector<std::vector<SideNode>> SidePoints(int s, double same) {
  const ModelStore& m = store;
  std::vector<SideNode> nodes;
  const int c = s % 2 == 1 ? 1 : 2;  // bottom and top: along x1; left and right: along x2
  for (int j = 1; j <= m.sideCount[s]; ++j) {
    const int n = m.sideNodes(j, 1, s), b = m.sideNodes(j, 2, s);
    nodes.push_back({n, b, m.X(n, c, b)});
  }
  std::stable_sort(nodes.begin(), nodes.end(), [](const SideNode& a, const SideNode& b) { return a.along < b.along; });
  std::vector<std::vector<SideNode>> points;
  for (const SideNode& n : nodes) {
    if (points.empty() || n.along > points.back().front().along + same) points.emplace_back();
    points.back().push_back(n);
  }
  return points;
}

}  // namespace

void BuildPeriodicGroups() {
  ModelStore& m = store;
  const double W = Xc(m.cornerLR, 1) - Xc(m.cornerLL, 1);
  const double H = Xc(m.cornerUR, 2) - Xc(m.cornerLR, 2);
  const double extent = std::max(W, H);
  const double same = kGeometryTolerance * extent;  // one point
  const double partner = 1e-6 * extent;             // a periodic partner
  // Side nodes (node, body) as indices of a union-find.
  std::map<std::pair<int, int>, int> index;
  std::vector<int> parent;
  auto id = [&](int n, int b) {
    const auto [it, added] = index.emplace(std::make_pair(b, n), static_cast<int>(parent.size()));
    if (added) parent.push_back(it->second);
    return it->second;
  };
  auto find = [&](int a) {
    while (parent[static_cast<std::size_t>(a)] != a) a = parent[static_cast<std::size_t>(a)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(a)])];
    return a;
  };
  auto unite = [&](int a, int b) { parent[static_cast<std::size_t>(find(a))] = find(b); };
  std::vector<std::vector<SideNode>> sides[5];
  for (int s = 1; s <= 4; ++s) {
    sides[s] = SidePoints(s, same);
    for (const auto& point : sides[s])
      for (const SideNode& n : point) unite(id(n.node, n.body), id(point.front().node, point.front().body));
  }
  // Left with right, bottom with top: every point of one side needs the point of the
  // opposite side at the same coordinate along it.
  const int opposite[5] = {0, 3, 4, 1, 2};
  for (int s = 1; s <= 4; ++s) {
    const int o = opposite[s];
    const char* along = s % 2 == 1 ? "x1" : "x2";
    for (const auto& point : sides[s]) {
      const SideNode& here = point.front();
      const std::vector<SideNode>* best = nullptr;
      for (const auto& there : sides[o])
        if (best == nullptr || std::fabs(there.front().along - here.along) < std::fabs(best->front().along - here.along))
          best = &there;
      if (best == nullptr || !(std::fabs(best->front().along - here.along) <= partner)) {
        std::string nearest;
        if (best != nullptr) {
          const SideNode& b = best->front();
          nearest = "; the nearest node there is node " + std::to_string(b.node) + " of body " + std::to_string(b.body) +
                    " at " + DeckPoint(b.node, b.body);
        }
        StopRun("*PERIODIC: node " + std::to_string(here.node) + " of body " + std::to_string(here.body) + " at " +
                DeckPoint(here.node, here.body) + " on the " + SideName(s) + " side of the cell has no partner on the " +
                SideName(o) + " side at the same " + along + nearest +
                "; periodic conditions need the nodes of opposite sides to match");
      }
      unite(id(here.node, here.body), id(best->front().node, best->front().body));
    }
  }
  // The classes of side nodes become the periodic groups; the contact groups at the ends
  // of interfaces on the cell sides are taken into them.
  std::map<int, std::vector<std::pair<int, int>>> classes;  // root -> (body, node), sorted
  for (const auto& [key, i] : index) classes[find(i)].push_back(key);
  std::vector<std::vector<int>> columns;  // each: code, then body, node, ...
  const int oldGroups = (!m.multiNode.empty() && m.NMULTI > 0) ? std::min(m.NMULTI, m.multiNode.extent(1)) : 0;
  for (int g = 1; g <= oldGroups; ++g) {
    std::vector<int> col = {m.multiNode(0, g)};
    bool onSide = false;
    for (int r = 1; r <= m.multiNode.hi(0) - 1; r += 2) {
      const int b = m.multiNode(r, g), n = m.multiNode(r + 1, g);
      if (b == 0) break;
      col.push_back(b);
      col.push_back(n);
      onSide = onSide || index.count({b, n}) != 0;
    }
    if (!onSide) columns.push_back(col);
  }
  int largest = std::max(2, m.MAXMULTI);
  for (const auto& [root, members] : classes) {
    const int count = static_cast<int>(members.size());
    std::vector<int> col = {100 * count};
    for (const auto& [b, n] : members) {
      col.push_back(b);
      col.push_back(n);
    }
    columns.push_back(col);
    largest = std::max(largest, count);
  }
  m.MAXMULTI = largest;
  m.NMULTI = static_cast<int>(columns.size());
  m.multiNode.allocate({{{0, 2 * largest}, {1, m.NMULTI}}});
  for (int g = 1; g <= m.NMULTI; ++g) {
    const std::vector<int>& col = columns[static_cast<std::size_t>(g - 1)];
    for (std::size_t r = 0; r < col.size(); ++r) m.multiNode(static_cast<int>(r), g) = col[r];
  }
}

void CreateInternalResultArrays() {
  ModelStore& m = store;
  m.UINT.allocate({{{1, m.maxInternal}, {1, m.DIM}, {1, m.NEL}}});
  m.PINT.allocate({{{1, m.maxInternal}, {1, m.NEL}}});
  m.GRADINT.allocate({{{1, m.maxInternal}, {1, m.DIM}, {1, m.DIM}, {1, m.NEL}}});
  m.SINT.allocate({{{1, m.maxInternal}, {1, m.DIM}, {1, m.DIM}, {1, m.NEL}}});
}

std::vector<InternalPoint> PlacedInternalPoints(int b) {
  const ModelStore& m = store;
  std::vector<InternalPoint> out;
  switch (m.internalMode(b)) {
    case 1: GridPoints(b, out); break;
    case 2: {
      double c[3] = {0.0, 0.0, 0.0};
      for (int a = 1; a <= 2; ++a)
        c[a] = (m.X(KeyNode(1, b), a, b) + m.X(KeyNode(2, b), a, b) + m.X(KeyNode(3, b), a, b) +
                m.X(KeyNode(4, b), a, b)) *
               0.25;
      out.push_back({c[1], c[2]});
      break;
    }
    case 3:
      if (b == 1) RingPoints(out);
      break;
    default: break;  // mode 4: the deck gives no coordinates
  }
  return out;
}

bool InsideBody(int b, double x, double y) {
  const ModelStore& m = store;
  double lo[3], hi[3];
  for (int a = 1; a <= 2; ++a) {
    lo[a] = hi[a] = m.X(KeyNode(1, b), a, b);
    for (int c = 2; c <= 4; ++c) {
      lo[a] = std::min(lo[a], m.X(KeyNode(c, b), a, b));
      hi[a] = std::max(hi[a], m.X(KeyNode(c, b), a, b));
    }
  }
  // Strictly inside: a point on the boundary (or within rounding of it) is not.
  const double tol = kGeometryTolerance * std::max(hi[1] - lo[1], hi[2] - lo[2]);
  return x > lo[1] + tol && x < hi[1] - tol && y > lo[2] + tol && y < hi[2] - tol;
}

int InternalPointCount(int b) { return static_cast<int>(KeptInternalPoints(b, nullptr).size()); }

void GenerateInternalPoints() {
  ModelStore& m = store;
  m.XINT.fill(0.0);
  if (m.internalCount.extent(0) != m.NEL) m.internalCount.allocate({{{1, std::max(m.NEL, 0)}}});
  for (int b = 1; b <= m.NEL; ++b) {
    const std::vector<InternalPoint> kept = KeptInternalPoints(b, nullptr);
    const int count = static_cast<int>(kept.size());
    if (count > m.maxInternal) {
      StopRun("Internal points of body " + std::to_string(b) + ": more than the " +
              std::to_string(m.maxInternal) + " points the arrays hold");
    }
    for (int p = 1; p <= count; ++p) {
      m.XINT(p, 1, b) = kept[p - 1].x;
      m.XINT(p, 2, b) = kept[p - 1].y;
    }
    m.internalCount(b) = count;
  }
}

void ReportInternalPoints() {
  const ModelStore& m = store;
  for (int b = 1; b <= m.NEL; ++b) {
    const int mode = m.internalMode(b);
    int placed = 0;
    const int kept = static_cast<int>(KeptInternalPoints(b, &placed).size());
    const std::string body = " Internal points of body " + std::to_string(b) + ": ";
    if (mode == 4 && m.internalMeshCount(b) > 0) {
      Say(body + "the " + std::to_string(m.internalMeshCount(b)) +
          " points of mode 4 have no coordinates in the deck and are left out");
    } else if (mode == 1 && placed == 0) {
      Say(body + "the grid of mode 1 has no rows (it needs at least 2 divisions on the second side of the body)");
    } else if (kept < placed) {
      Say(body + std::to_string(placed - kept) + " of the " + std::to_string(placed) + " points of mode " +
          std::to_string(mode) + " lie on or outside the boundary of the body and are left out");
    }
  }
}

}  // namespace bemhom
