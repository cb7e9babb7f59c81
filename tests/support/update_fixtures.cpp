// Model builders and file helpers shared by the tests of the cycle update, the internal
// fields and the result files.
#include "support/update_fixtures.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/gauss_legendre.hpp"
#include "model/model_store.hpp"
#include "solution/system_arrays.hpp"

namespace bemhom::fixtures {

// Rebuilds the store from nothing, so whatever AllocateInternalArrays, AllocateUnknowns or
// SetSingleGroup put there must be set up again after this call. Bodies and nodes count from 1 in
// the store but from 0 in the vectors, hence the b - 1 and i - 1.
void BuildBodies(const std::vector<Body>& bodies) {
  ResetStore();
  finalSystem.sysSolution.release();
  ModelStore& m = store;
  m.NEL = static_cast<int>(bodies.size());
  m.DIM = 2;
  AllocateBodyCounts();
  m.NMAX = 0;
  m.NTOTAL = 0;
  // The counts are complete before AllocateModel runs: bodies of 4 and 6 nodes give NMAX = 6 and
  // NTOTAL = 10.
  for (int b = 1; b <= m.NEL; ++b) {
    const int n = static_cast<int>(bodies[static_cast<std::size_t>(b - 1)].nodes.size());
    m.NNOD(b) = n;
    m.NMAX = std::max(m.NMAX, n);
    m.NTOTAL += n;
  }
  AllocateModel();
  for (int b = 1; b <= m.NEL; ++b) {
    const Body& body = bodies[static_cast<std::size_t>(b - 1)];
    const int n = m.NNOD(b);
    for (int i = 1; i <= n; ++i)
      for (int c = 1; c <= 2; ++c) m.X(i, c, b) = body.nodes[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(c - 1)];
    // Closes the polygon: row 0 repeats node n and row n + 1 repeats node 1. The segment loop
    // below needs this, because segment n takes its second end from row n + 1.
    for (int c = 1; c <= 2; ++c) {
      m.X(0, c, b) = m.X(n, c, b);
      m.X(n + 1, c, b) = m.X(1, c, b);
    }
    for (int i = 1; i <= n; ++i)
      for (int c = 1; c <= 2; ++c) {
        m.elemEnds(i, 1, c, b) = m.X(i, c, b);
        m.elemEnds(i, 2, c, b) = m.X(i + 1, c, b);
      }
    for (int i = 1; i <= n; ++i) {
      // OutwardNormal reads NNOD and X back from the store, so both must already be filled for
      // this body.
      const auto nrm = OutwardNormal(i, b);
      m.elemNormal(i, 1, b) = nrm[0];
      m.elemNormal(i, 2, b) = nrm[1];
    }
    for (int c = 1; c <= 2; ++c) {
      m.elemNormal(0, c, b) = m.elemNormal(n, c, b);
      m.elemNormal(n + 1, c, b) = m.elemNormal(1, c, b);
    }
    const double E = body.young, nu = body.poisson;
    const double G = E / (2.0 * (1.0 + nu));
    m.young(b) = E;
    m.poisson(b) = nu;
    m.shear(b) = G;
    // The formula divides by 1 - 2 nu, which is zero at nu = 0.5, so that exact value stores 0
    // instead. With E = 1 and nu = 0.3, G is about 0.385 and lambda about 0.577.
    m.lame(b) = nu == 0.5 ? 0.0 : 2.0 * nu * G / (1.0 - 2.0 * nu);
    m.mu(b) = G;
    m.muStar(b) = G;
    m.stressRatio(b) = 0.0;
  }
}

void FillGaussBemRule() {
  const int n = kGaussBemPoints;
  const double pi = 3.141592653589793;
  for (int i = 0; i < n; ++i) {
    // Root i (ascending) of P_n, from the Chebyshev-like first guess.
    double x = -std::cos(pi * (i + 0.75) / (n + 0.5));
    double dp = 1.0;
    // Newton steps end once the correction falls below 1e-16, or after 100 rounds if rounding
    // keeps it larger.
    for (int it = 0; it < 100; ++it) {
      double p0 = 1.0, p1 = x;
      // The three-term recurrence leaves P_n(x) in p1 and P_(n-1)(x) in p0; the derivative below
      // needs both.
      for (int k = 2; k <= n; ++k) {
        const double p2 = ((2.0 * k - 1.0) * x * p1 - (k - 1.0) * p0) / k;
        p0 = p1;
        p1 = p2;
      }
      dp = n * (x * p1 - p0) / (x * x - 1.0);
      const double dx = p1 / dp;
      x -= dx;
      if (std::fabs(dx) < 1e-16) break;
    }
    GaussBemAbscissae[static_cast<std::size_t>(i)] = x;
    // The weight is 2 / ((1 - x^2) P_n'(x)^2). For a two-point rule x^2 = 1/3 and P_2'(x)^2 = 3,
    // which gives the weight 1.
    GaussBemWeights[static_cast<std::size_t>(i)] = 2.0 / ((1.0 - x * x) * dp * dp);
  }
}

// The last extent of each array is NEL, so the bodies must be built first.
void AllocateInternalArrays(int capacity) {
  ModelStore& m = store;
  m.maxInternal = capacity;
  m.XINT.allocate({{{1, capacity}, {1, 2}, {1, m.NEL}}});
  m.UINT.allocate({{{1, capacity}, {1, 2}, {1, m.NEL}}});
  m.GRADINT.allocate({{{1, capacity}, {1, 2}, {1, 2}, {1, m.NEL}}});
  m.SINT.allocate({{{1, capacity}, {1, 2}, {1, 2}, {1, m.NEL}}});
  m.PINT.allocate({{{1, capacity}, {1, m.NEL}}});
}

void AllocateUnknowns(int n) {
  store.nUnknowns = n;
  store.unknownTable.allocate({{{1, n}, {0, 4}}});
  finalSystem.sysSolution.allocate(n);
}

void SetUnknown(int k, int flag, int kind, int dir, int node, int body, double value) {
  store.unknownTable(k, 0) = flag;
  store.unknownTable(k, 1) = kind;
  store.unknownTable(k, 2) = dir;
  store.unknownTable(k, 3) = node;
  store.unknownTable(k, 4) = body;
  finalSystem.sysSolution(k) = value;
}

// Members are flattened into column 1 below the code in row 0: code 7 with members (1, 3) and (2,
// 5) gives 7, 1, 3, 2, 5. nodeClass takes the node first and the body second, the reverse of the
// member pair.
void SetSingleGroup(int code, const std::vector<std::array<int, 2>>& members) {
  ModelStore& m = store;
  m.NMULTI = 1;
  m.MAXMULTI = static_cast<int>(members.size());
  m.multiNode.allocate({{{0, 2 * m.MAXMULTI}, {1, 1}}});
  m.multiNode(0, 1) = code;
  for (std::size_t j = 0; j < members.size(); ++j) {
    m.multiNode(static_cast<int>(2 * j + 1), 1) = members[j][0];
    m.multiNode(static_cast<int>(2 * j + 2), 1) = members[j][1];
    m.nodeClass(members[j][1], members[j][0]) = code;
  }
}

// Turns the edge vector (dx, dy) clockwise by a right angle, which points outwards only for
// counter-clockwise nodes: the edge (0, 0) to (1, 0) gives (0, -1). Consecutive nodes must differ,
// since the length is a divisor.
std::array<double, 2> OutwardNormal(int i, int b) {
  const int n = store.NNOD(b);
  const int j = i == n ? 1 : i + 1;
  const double dx = store.X(j, 1, b) - store.X(i, 1, b);
  const double dy = store.X(j, 2, b) - store.X(i, 2, b);
  const double L = std::hypot(dx, dy);
  return {dy / L, -dx / L};
}

// The sum is signed: a counter-clockwise unit square gives 1, the same square taken clockwise
// gives -1.
double PolygonArea(int b) {
  const int n = store.NNOD(b);
  double a = 0.0;
  for (int i = 1; i <= n; ++i) {
    const int j = i == n ? 1 : i + 1;
    a += store.X(i, 1, b) * store.X(j, 2, b) - store.X(j, 1, b) * store.X(i, 2, b);
  }
  return 0.5 * a;
}

ScratchDir::ScratchDir(bool withResultDir) {
  previous_ = std::filesystem::current_path().string();
  std::string tmpl = (std::filesystem::temp_directory_path() / "bemhom-update-XXXXXX").string();
  // mkdtemp overwrites the six X characters in place, so it needs a writable string, and tmpl
  // holds the real name afterwards.
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
  if (withResultDir) std::filesystem::create_directory(std::filesystem::path(path_) / "result");
  std::filesystem::current_path(path_);
}

// Leaves the directory before removing it; the error codes keep a failure from throwing out of the
// destructor.
ScratchDir::~ScratchDir() {
  std::error_code ec;
  std::filesystem::current_path(previous_, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string();
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

// A final newline adds no empty line, but blank lines inside are kept: "a\n\nb\n" gives "a", ""
// and "b". A carriage return stays part of its line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string cur;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) lines.push_back(cur);
  return lines;
}

}  // namespace bemhom::fixtures
