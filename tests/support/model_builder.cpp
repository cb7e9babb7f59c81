// Model stores built in code for tests and benchmarks (see model_builder.hpp).
#include "model_builder.hpp"

#include <algorithm>
#include <cmath>

#include "driver/analysis_driver.hpp"
#include "model/element_geometry.hpp"
#include "model/model_store.hpp"

namespace bemhom::testing {

namespace {

// Nodes within kCoincident in both coordinates count as one point; kSide is the wider tolerance
// for lying on a side of the cell.
constexpr double kCoincident = 1e-9;
constexpr double kSide = 1e-6;

// Body comes first here, while NodeRef is filled node first.
struct Ref {
  int body;
  int node;
};

// Collects the points shared by two or more bodies. Only later bodies are searched, and their
// matches are marked as taken, so a point shared by three bodies gives one group of three, in
// ascending body order, and not a second group of two.
void FindGroups(const std::vector<BodySpec>& bodies, std::vector<std::vector<Ref>>& groups) {
  ModelStore& m = store;
  OffsetArray<int, 2> taken({{{1, m.NMAX}, {1, m.NEL}}});
  for (int b = 1; b <= m.NEL; ++b) {
    for (int n = 1; n <= m.NNOD(b); ++n) {
      if (taken(n, b)) continue;
      std::vector<Ref> members{{b, n}};
      for (int c = b + 1; c <= m.NEL; ++c) {
        for (int k = 1; k <= m.NNOD(c); ++k) {
          const Point& p = bodies[b - 1].nodes[n - 1];
          const Point& q = bodies[c - 1].nodes[k - 1];
          if (std::fabs(p[0] - q[0]) < kCoincident && std::fabs(p[1] - q[1]) < kCoincident) {
            members.push_back({c, k});
            taken(k, c) = 1;
            break;  // one node per body at a point
          }
        }
      }
      if (members.size() >= 2) groups.push_back(members);
    }
  }
}

}  // namespace

// Each side leaves out its end corner because the next side starts with it, giving 2 (nx + ny)
// nodes. Rectangle(0, 0, 2, 1, 2, 1) returns (0, 0), (1, 0), (2, 0), (2, 1), (1, 1), (0, 1).
std::vector<Point> Rectangle(double x0, double y0, double x1, double y1, int nx, int ny) {
  std::vector<Point> p;
  const double dx = (x1 - x0) / nx, dy = (y1 - y0) / ny;
  for (int i = 0; i < nx; ++i) p.push_back({x0 + i * dx, y0});
  for (int i = 0; i < ny; ++i) p.push_back({x1, y0 + i * dy});
  for (int i = 0; i < nx; ++i) p.push_back({x1 - i * dx, y1});
  for (int i = 0; i < ny; ++i) p.push_back({x0, y1 - i * dy});
  return p;
}

// Replaces whatever the global store held. The steps depend on each other: counts come before the
// arrays, geometry before the normals, and contact codes before the group headers and segment
// codes that are derived from them.
void BuildModel(const std::vector<BodySpec>& bodies) {
  ResetStore();
  ModelStore& m = store;
  m.NEL = static_cast<int>(bodies.size());
  m.DIM = 2;
  AllocateBodyCounts();
  m.NMAX = 0;
  m.NTOTAL = 0;
  for (int b = 1; b <= m.NEL; ++b) {
    m.NNOD(b) = static_cast<int>(bodies[b - 1].nodes.size());
    m.NMAX = std::max(m.NMAX, m.NNOD(b));
    m.NTOTAL += m.NNOD(b);
  }
  AllocateModel();
  for (int b = 1; b <= m.NEL; ++b) {
    const int nn = m.NNOD(b);
    for (int i = 1; i <= nn; ++i) {
      for (int c = 1; c <= 2; ++c) m.X(i, c, b) = bodies[b - 1].nodes[i - 1][c - 1];
    }
    for (int i = 1; i <= nn; ++i) {
      // The last segment runs back to node 1 and closes the outline.
      const int next = i == nn ? 1 : i + 1;
      for (int c = 1; c <= 2; ++c) {
        m.elemEnds(i, 1, c, b) = m.X(i, c, b);
        m.elemEnds(i, 2, c, b) = m.X(next, c, b);
      }
    }
    for (int i = 1; i <= nn; ++i) {
      m.elemNormal(i, 1, b) = ElemNormal1Of(i, b);
      m.elemNormal(i, 2, b) = ElemNormal2Of(i, b);
    }
    const BodySpec& s = bodies[b - 1];
    m.young(b) = s.young;
    m.poisson(b) = s.poisson;
    m.shear(b) = s.young / (2.0 * (1.0 + s.poisson));
    // The Lame constant has no finite value at a Poisson ratio of 0.5, so 0 is stored there. For
    // example, young = 2.6 and poisson = 0.3 give a shear modulus of 1 and a Lame constant of 0.6
    // / 0.4 = 1.5.
    m.lame(b) = s.poisson == 0.5 ? 0.0 : 2.0 * s.poisson * m.shear(b) / (1.0 - 2.0 * s.poisson);
    m.mu(b) = m.shear(b);
    m.muStar(b) = m.shear(b);
    m.stressRatio(b) = 0.0;
  }
  CloseCyclic(m.X);
  CloseCyclic(m.elemNormal);

  // Contact groups.
  std::vector<std::vector<Ref>> groups;
  FindGroups(bodies, groups);
  m.NMULTI = static_cast<int>(groups.size());
  m.MAXMULTI = 0;
  for (const auto& g : groups) {
    m.MAXMULTI = std::max<int>(m.MAXMULTI, static_cast<int>(g.size()));
    for (const Ref& r : g) m.KU(r.node, 1, r.body) = m.KU(r.node, 2, r.body) = 2;
  }
  // The loops below read KU at node - 1 and node + 1, which for the first and last node are the
  // cyclic rows.
  CloseCyclic(m.KU);
  if (!groups.empty()) {
    // Column g holds a header in row 0, then a body and node pair for each member.
    m.multiNode.allocate({{{0, 2 * m.MAXMULTI}, {1, m.NMULTI}}});
    for (int g = 1; g <= m.NMULTI; ++g) {
      const auto& members = groups[g - 1];
      bool end = false;
      for (std::size_t k = 0; k < members.size(); ++k) {
        const Ref& r = members[k];
        m.multiNode(2 * static_cast<int>(k) + 1, g) = r.body;
        m.multiNode(2 * static_cast<int>(k) + 2, g) = r.node;
        end = end || m.KU(r.node - 1, 1, r.body) != 2 || m.KU(r.node + 1, 1, r.body) != 2;
      }
      // The header is 100 times the member count, plus 3 if some member has a neighbouring node
      // outside contact. A two-body contact line gives 200 at its inner nodes and 203 where it
      // ends at a free side; the centre of a T junction gives 300.
      m.multiNode(0, g) = 100 * static_cast<int>(members.size()) + (end ? 3 : 0);
    }
    for (int b = 1; b <= m.NEL; ++b) {
      for (int i = 1; i <= m.NNOD(b); ++i) {
        // A segment counts as contact when both its end nodes do.
        if (m.KU(i, 1, b) == 2 && m.KU(i + 1, 1, b) == 2) m.KT(i, 1, b) = m.KT(i, 2, b) = 2;
      }
    }
    CloseCyclic(m.KT);
  }

  // Cell corners (a later node that ties wins) and the four side lists.
  NodeRef ll{1, 1}, lr{1, 1}, ur{1, 1}, ul{1, 1};
  auto x = [&](const NodeRef& r) { return m.X(r.node, 1, r.body); };
  auto y = [&](const NodeRef& r) { return m.X(r.node, 2, r.body); };
  for (int b = 1; b <= m.NEL; ++b) {
    for (int i = 1; i <= m.NNOD(b); ++i) {
      const NodeRef r{i, b};
      if (x(r) <= x(ll) && y(r) <= y(ll)) ll = r;
      if (x(r) >= x(lr) && y(r) <= y(lr)) lr = r;
      if (x(r) >= x(ur) && y(r) >= y(ur)) ur = r;
      if (x(r) <= x(ul) && y(r) >= y(ul)) ul = r;
    }
  }
  m.cornerLL = ll;
  m.cornerLR = lr;
  m.cornerUR = ur;
  m.cornerUL = ul;
  // Lists 1 to 4 are the lower, right, upper and left side; index 0 is unused. A corner node
  // enters the lists of both sides that meet there.
  std::vector<NodeRef> sides[5];
  for (int b = 1; b <= m.NEL; ++b) {
    for (int i = 1; i <= m.NNOD(b); ++i) {
      const NodeRef r{i, b};
      if (std::fabs(y(r) - y(ll)) <= kSide) sides[1].push_back(r);
      if (std::fabs(x(r) - x(lr)) <= kSide) sides[2].push_back(r);
      if (std::fabs(y(r) - y(ur)) <= kSide) sides[3].push_back(r);
      if (std::fabs(x(r) - x(ll)) <= kSide) sides[4].push_back(r);
    }
  }
  // Starting from 1 keeps the first dimension of sideNodes from being empty.
  std::size_t most = 1;
  for (int s = 1; s <= 4; ++s) most = std::max(most, sides[s].size());
  m.sideNodes.allocate({{{1, static_cast<int>(most)}, {1, 2}, {1, 4}}});
  for (int s = 1; s <= 4; ++s) {
    m.sideCount[s] = static_cast<int>(sides[s].size());
    for (int j = 1; j <= m.sideCount[s]; ++j) {
      m.sideNodes(j, 1, s) = sides[s][j - 1].node;
      m.sideNodes(j, 2, s) = sides[s][j - 1].body;
    }
  }
  m.cellArea = (y(ur) - y(lr)) * (x(lr) - x(ll));
}

// Changes the node codes only; the segment codes in KT stay as they were. The cyclic rows are
// renewed because node 1 and the last node have copies there.
void SetKU(int n, int b, int k1, int k2) {
  store.KU(n, 1, b) = k1;
  store.KU(n, 2, b) = k2;
  CloseCyclic(store.KU);
}

void CloseCyclicRows() {
  ModelStore& m = store;
  CloseCyclic(m.KU);
  CloseCyclic(m.U);
  for (int b = 1; b <= m.NEL; ++b) {
    const int nn = m.NNOD(b);
    for (int d = 1; d <= 2; ++d) {
      for (int e = 1; e <= 2; ++e) {
        // Row 0 repeats the last segment and row nn + 1 the first, at both ends and in both
        // directions.
        m.T(0, d, e, b) = m.T(nn, d, e, b);
        m.T(nn + 1, d, e, b) = m.T(1, d, e, b);
      }
    }
  }
}

// The cyclic copies are renewed after the load case is prescribed, so they match the values it
// leaves in the store.
void ApplyLoadCase(int cycle) {
  PrescribeLoadCase(cycle);
  CloseCyclicRows();
}

}  // namespace bemhom::testing
