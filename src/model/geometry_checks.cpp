// Checks of the cell geometry before any integration: rectangular bodies listed
// counter-clockwise from their lower-left corner, no zero-length segment, bodies that
// tile the cell rectangle, and every segment inside the cell bonded by a contact line.
// Called by the driver right after the deck has been read.
#include "model/geometry_checks.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/fatal.hpp"
#include "model/model_store.hpp"

namespace bemhom {

namespace {

std::string Str(long long v) { return std::to_string(v); }

// Enough digits to tell apart the nodes of a cell far from the origin.
std::string Num(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  return buf;
}

// The texts below are built by appending: g++ 12 at -O3 gives a false -Wrestrict warning
// on the inlined copies of a chain of operator+ that starts with a literal.
std::string Pt(double x, double y) {
  std::string text = "(";
  text.append(Num(x)).append(", ").append(Num(y)).append(")");
  return text;
}

double X(int i, int c, int b) { return store.X(i, c, b); }
std::string NodeAt(int i, int b) {
  std::string text = "node ";
  text.append(Str(i)).append(" at ").append(Pt(X(i, 1, b), X(i, 2, b)));
  return text;
}

// A body's rectangle [x0, x1] x [y0, y1].
struct Rect {
  double lo[3];  // lo[1] = x0, lo[2] = y0
  double hi[3];  // hi[1] = x1, hi[2] = y1
};

// The four sides of a body, counter-clockwise from its lower side: the coordinate that
// stays fixed, whether it is the lower or upper bound of the rectangle, and the sense in
// which the other coordinate runs.
struct SideShape {
  const char* name;
  int fixed;      // 2 for the lower and upper sides, 1 for the right and left sides
  bool atHigh;    // the fixed coordinate is the rectangle's upper bound
  int sense;      // +1 increasing, -1 decreasing
  const char* run;
};
constexpr SideShape kSides[4] = {
    {"lower", 2, false, +1, "left to right"},
    {"right", 1, true, +1, "upwards"},
    {"upper", 2, true, -1, "right to left"},
    {"left", 1, false, -1, "downwards"},
};

struct P2 {
  double x, y;
};

P2 NodePoint(int i, int b) { return {X(i, 1, b), X(i, 2, b)}; }

double Orient(P2 a, P2 b, P2 c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

bool Within(P2 a, P2 b, P2 c) {
  return std::min(a.x, b.x) <= c.x && c.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= c.y &&
         c.y <= std::max(a.y, b.y);
}

// Segments ab and cd cross or touch.
bool SegmentsMeet(P2 a, P2 b, P2 c, P2 d) {
  const double o1 = Orient(a, b, c), o2 = Orient(a, b, d), o3 = Orient(c, d, a), o4 = Orient(c, d, b);
  if (((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0))) return true;
  return (o1 == 0 && Within(a, b, c)) || (o2 == 0 && Within(a, b, d)) || (o3 == 0 && Within(c, d, a)) ||
         (o4 == 0 && Within(c, d, b));
}

// Bodies of up to this many nodes are searched for a crossing of their outline when
// they fail the rectangle test (every pair of segments), to name the fault exactly.
constexpr int kCrossingSearchLimit = 3000;

class GeometryChecker {
 public:
  GeometryChecker() {
    const ModelStore& m = store;
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    bool first = true;
    for (int b = 1; b <= m.NEL; ++b)
      for (int i = 1; i <= m.NNOD(b); ++i)
        for (int c = 1; c <= 2; ++c) {
          const double v = X(i, c, b);
          if (first || v < lo[c]) lo[c] = v;
          if (first || v > hi[c]) hi[c] = v;
          if (c == 2) first = false;
        }
    size_ = std::max(hi[1] - lo[1], hi[2] - lo[2]);
    tol_ = kGeometryTolerance * size_;
  }

  void Run() {
    const ModelStore& m = store;
    if (!std::isfinite(size_)) StopRun("The cell is too large: the extent of its nodes overflows");
    if (!(size_ > 0.0)) StopRun("The cell has no extent: all its nodes lie at one point");
    // Below the normal range of double precision the coordinates lose their digits (an
    // extent of 1e-310 keeps five), and the element lengths and the matching of contact
    // nodes with them.
    if (size_ < kSmallestCellExtent) {
      StopRun("The cell is too small: the extent of its nodes, " + Num(size_) + ", lies below " +
              Num(kSmallestCellExtent) + ", where the coordinates lose their digits; give the lengths in a "
              "larger unit");
    }
    rects_.resize(static_cast<std::size_t>(m.NEL) + 1);
    for (int b = 1; b <= m.NEL; ++b) CheckBody(b);
    for (int c = 1; c <= 2; ++c) {
      cell_.lo[c] = rects_[1].lo[c];
      cell_.hi[c] = rects_[1].hi[c];
      for (int b = 2; b <= m.NEL; ++b) {
        cell_.lo[c] = std::min(cell_.lo[c], rects_[b].lo[c]);
        cell_.hi[c] = std::max(cell_.hi[c], rects_[b].hi[c]);
      }
    }
    CheckOverlaps();
    CheckGaps(2);
    CheckGaps(1);
    CheckBonding();
  }

 private:
  // --------------------------------------------------------------- one body

  void CheckBody(int b) {
    const ModelStore& m = store;
    const int n = m.NNOD(b);
    const std::string body = "Body " + Str(b);
    int k[5];
    for (int c = 1; c <= 4; ++c) k[c] = m.keyNode(c, b);
    if (n < 4 || k[1] != 1 || !(k[1] < k[2] && k[2] < k[3] && k[3] < k[4] && k[4] <= n)) {
      StopRun(body + ": its first four node records are nodes " + Str(k[1]) + ", " + Str(k[2]) + ", " + Str(k[3]) +
              ", " + Str(k[4]) + "; a body must be a rectangle whose node list gives its four corners first, " +
              "nodes 1 < i < j < k <= " + Str(n) + " at its lower-left, lower-right, upper-right and upper-left " +
              "corners");
    }
    for (int i = 1; i <= n; ++i) {
      const double len = std::hypot(X(i + 1, 1, b) - X(i, 1, b), X(i + 1, 2, b) - X(i, 2, b));
      if (!(len > kZeroSegment * size_)) {
        StopRun(body + ": segment " + Str(i) + " from " + NodeAt(i, b) + " to " + NodeAt(i == n ? 1 : i + 1, b) +
                (len == 0.0 ? " has zero length" : " is shorter than " + Num(kZeroSegment) + " of the cell size"));
      }
    }
    const std::string fault = RectangleFault(b, k);
    if (fault.empty()) return;
    if (n <= kCrossingSearchLimit) {
      for (int i = 1; i <= n; ++i) {
        for (int j = i + 2; j <= n; ++j) {
          if (i == 1 && j == n) continue;  // neighbours through node 1
          if (SegmentsMeet(NodePoint(i, b), NodePoint(i + 1, b), NodePoint(j, b), NodePoint(j + 1, b))) {
            StopRun(body + ": its outline crosses or touches itself: segment " + Str(i) + " from " + NodeAt(i, b) +
                    " meets segment " + Str(j) + " from " + NodeAt(j, b));
          }
        }
      }
    }
    // Signed area, from node 1 to keep the products small.
    const P2 o = NodePoint(1, b);
    double twice = 0.0;
    for (int i = 1; i <= n; ++i) {
      const P2 p = NodePoint(i, b), q = NodePoint(i + 1, b);
      twice += (p.x - o.x) * (q.y - o.y) - (q.x - o.x) * (p.y - o.y);
    }
    if (twice < 0.0) {
      StopRun(body + ": its nodes run clockwise; list them counter-clockwise, from node 1 at the lower-left " +
              "corner to the lower-right, upper-right and upper-left corners");
    }
    StopRun(body + " is not a rectangle with sides parallel to the axes listed counter-clockwise from its " +
            "lower-left corner: " + fault);
  }

  // Empty when body b is such a rectangle with corners k[1..4]; otherwise what is wrong.
  // Sets the body's rectangle.
  std::string RectangleFault(int b, const int* k) {
    Rect& r = rects_[b];
    r.lo[1] = X(k[1], 1, b);
    r.lo[2] = X(k[1], 2, b);
    r.hi[1] = X(k[2], 1, b);
    r.hi[2] = X(k[3], 2, b);
    const bool aligned = std::fabs(X(k[2], 2, b) - r.lo[2]) <= tol_ && std::fabs(X(k[3], 1, b) - r.hi[1]) <= tol_ &&
                         std::fabs(X(k[4], 2, b) - r.hi[2]) <= tol_ && std::fabs(X(k[4], 1, b) - r.lo[1]) <= tol_;
    const std::string corners = "its corner records, " + NodeAt(k[1], b) + ", " + NodeAt(k[2], b) + ", " +
                                NodeAt(k[3], b) + " and " + NodeAt(k[4], b);
    if (aligned && std::fabs(r.hi[1] - r.lo[1]) <= tol_) {
      return corners + ", give it no width (its left and right sides are less than " + Num(kGeometryTolerance) +
             " of the cell size apart)";
    }
    if (aligned && std::fabs(r.hi[2] - r.lo[2]) <= tol_) {
      return corners + ", give it no height (its lower and upper sides are less than " + Num(kGeometryTolerance) +
             " of the cell size apart)";
    }
    if (!aligned || r.hi[1] < r.lo[1] || r.hi[2] < r.lo[2]) {
      return corners + ", are not the lower-left, lower-right, upper-right and upper-left corners of such a " +
             "rectangle";
    }
    const int n = store.NNOD(b);
    for (int s = 0; s < 4; ++s) {
      const SideShape& side = kSides[s];
      const int from = k[s + 1];
      const int to = s == 3 ? n + 1 : k[s + 2];
      const double fixedValue = side.atHigh ? r.hi[side.fixed] : r.lo[side.fixed];
      const int moving = 3 - side.fixed;
      const std::string where = "its " + std::string(side.name) + " side, " +
                                (side.fixed == 1 ? "x1 = " : "x2 = ") + Num(fixedValue) + " from node " + Str(from) +
                                " to node " + Str(to == n + 1 ? 1 : to);
      for (int i = from + 1; i <= to; ++i) {
        if (i < to && std::fabs(X(i, side.fixed, b) - fixedValue) > tol_) {
          return NodeAt(i, b) + " is not on " + where;
        }
        if (side.sense * (X(i, moving, b) - X(i - 1, moving, b)) <= 0.0) {
          return NodeAt(i == n + 1 ? 1 : i, b) + " does not follow " + NodeAt(i - 1, b) + " along " + where + " (" +
                 side.run + ")";
        }
      }
    }
    return "";
  }

  // --------------------------------------------------------------- the cell

  std::string Span(int b) const { return RectText(rects_[b]); }

  // "[x0, x1] x [y0, y1]", built by appending (see Pt).
  static std::string RectText(const Rect& r) {
    std::string text = "[";
    text.append(Num(r.lo[1])).append(", ").append(Num(r.hi[1])).append("] x [");
    text.append(Num(r.lo[2])).append(", ").append(Num(r.hi[2])).append("]");
    return text;
  }

  bool Overlap(int i, int j) const {
    for (int c = 1; c <= 2; ++c) {
      const double depth = std::min(rects_[i].hi[c], rects_[j].hi[c]) - std::max(rects_[i].lo[c], rects_[j].lo[c]);
      if (!(depth > tol_)) return false;
    }
    return true;
  }

  // Bodies sorted along the axis where fewer pairs have overlapping spans; every such
  // pair is tested.
  void CheckOverlaps() const {
    const int nel = store.NEL;
    std::vector<int> best;
    long long fewest = -1;
    int axis = 1;
    for (int c = 1; c <= 2; ++c) {
      std::vector<int> order(nel);
      for (int b = 1; b <= nel; ++b) order[b - 1] = b;
      std::sort(order.begin(), order.end(), [&](int a, int b) { return rects_[a].lo[c] < rects_[b].lo[c]; });
      std::vector<double> starts(nel);
      for (int t = 0; t < nel; ++t) starts[t] = rects_[order[t]].lo[c];
      long long pairs = 0;
      for (int t = 0; t < nel; ++t) {
        const auto end = std::lower_bound(starts.begin(), starts.end(), rects_[order[t]].hi[c] - tol_);
        pairs += std::max<long long>(0, (end - starts.begin()) - t - 1);
      }
      if (fewest < 0 || pairs < fewest) {
        fewest = pairs;
        best = order;
        axis = c;
      }
    }
    for (int t = 0; t < nel; ++t) {
      const int i = best[t];
      for (int u = t + 1; u < nel && rects_[best[u]].lo[axis] < rects_[i].hi[axis] - tol_; ++u) {
        const int j = best[u];
        if (Overlap(i, j)) {
          StopRun("Bodies " + Str(std::min(i, j)) + " and " + Str(std::max(i, j)) + " overlap: body " + Str(i) +
                  " spans " + Span(i) + ", body " + Str(j) + " spans " + Span(j));
        }
      }
    }
  }

  // The sides normal to coordinate `c` (c = 2: lower and upper sides) that do not lie on
  // the cell boundary must be covered by sides of other bodies facing them, else the
  // bodies leave a gap there or their union is not the cell rectangle.
  void CheckGaps(int c) const {
    struct Face {
      double at, from, to;
      int body;
      bool upper;  // upper (c = 2) or right (c = 1) side of its body
    };
    const int other = 3 - c;
    std::vector<Face> faces;
    for (int b = 1; b <= store.NEL; ++b) {
      const Rect& r = rects_[b];
      faces.push_back({r.lo[c], r.lo[other], r.hi[other], b, false});
      faces.push_back({r.hi[c], r.lo[other], r.hi[other], b, true});
    }
    std::sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) { return a.at < b.at; });
    std::size_t start = 0;
    while (start < faces.size()) {
      std::size_t end = start + 1;
      while (end < faces.size() && faces[end].at - faces[start].at <= tol_) ++end;
      const double at = faces[start].at;
      const bool onBoundary = std::fabs(at - cell_.lo[c]) <= tol_ || std::fabs(at - cell_.hi[c]) <= tol_;
      if (!onBoundary) {
        // Merged spans of the upper faces and of the lower faces on this line.
        for (int facing = 0; facing < 2; ++facing) {
          std::vector<std::pair<double, double>> cover;
          for (std::size_t t = start; t < end; ++t)
            if (faces[t].upper == (facing == 0)) cover.emplace_back(faces[t].from, faces[t].to);
          std::sort(cover.begin(), cover.end());
          std::vector<std::pair<double, double>> merged;
          for (const auto& s : cover) {
            if (!merged.empty() && s.first <= merged.back().second + tol_) {
              merged.back().second = std::max(merged.back().second, s.second);
            } else {
              merged.push_back(s);
            }
          }
          for (std::size_t t = start; t < end; ++t) {
            const Face& f = faces[t];
            if (f.upper == (facing == 0)) continue;
            // The part of f that no merged span covers, if any.
            double pos = f.from;
            for (const auto& s : merged) {
              if (s.second < pos + tol_) continue;
              if (s.first > pos + tol_) break;
              pos = std::max(pos, s.second);
            }
            if (pos < f.to - tol_) {
              double gapEnd = f.to;
              for (const auto& s : merged)
                if (s.first > pos + tol_) {
                  gapEnd = std::min(gapEnd, s.first);
                  break;
                }
              const char* sideName = c == 2 ? (f.upper ? "upper" : "lower") : (f.upper ? "right" : "left");
              const char* along = c == 2 ? "x1" : "x2";
              StopRun("The " + std::string(sideName) + " side of body " + Str(f.body) + " (" +
                      (c == 2 ? "x2 = " : "x1 = ") + Num(f.at) + ") borders no other body between " + along + " = " +
                      Num(pos) + " and " + Num(gapEnd) + ", inside the cell " + CellSpan() +
                      ": the bodies must fill the cell rectangle without gaps");
            }
          }
        }
      }
      start = end;
    }
  }

  std::string CellSpan() const { return RectText(cell_); }

  // Every segment of a body side inside the cell must be bonded: its two end nodes
  // belong to contact groups holding the two ends of one segment of another body.
  void CheckBonding() const {
    const ModelStore& m = store;
    if (m.NEL < 2) return;
    // Contact group of every (body, node), 0 when none.
    std::vector<std::vector<int>> group(static_cast<std::size_t>(m.NEL) + 1);
    for (int b = 1; b <= m.NEL; ++b) group[b].assign(static_cast<std::size_t>(m.NNOD(b)) + 2, 0);
    const int members = m.MAXMULTI;
    for (int g = 1; g <= m.NMULTI; ++g) {
      for (int r = 1; r + 1 <= 2 * members; r += 2) {
        const int b = m.multiNode(r, g), i = m.multiNode(r + 1, g);
        if (b >= 1 && b <= m.NEL && i >= 1 && i <= m.NNOD(b)) group[b][i] = g;
      }
    }
    auto bonded = [&](int b, int i, int next) {
      const int g1 = group[b][i], g2 = group[b][next];
      if (g1 == 0 || g2 == 0) return false;
      for (int r = 1; r + 1 <= 2 * members; r += 2) {
        const int c = m.multiNode(r, g1), j = m.multiNode(r + 1, g1);
        if (c < 1 || c == b) continue;
        const int before = j == 1 ? m.NNOD(c) : j - 1;  // body c runs the other way
        for (int t = 1; t + 1 <= 2 * members; t += 2)
          if (m.multiNode(t, g2) == c && m.multiNode(t + 1, g2) == before) return true;
      }
      return false;
    };
    for (int b = 1; b <= m.NEL; ++b) {
      const int n = m.NNOD(b);
      for (int s = 0; s < 4; ++s) {
        const SideShape& side = kSides[s];
        const double at = side.atHigh ? rects_[b].hi[side.fixed] : rects_[b].lo[side.fixed];
        const double edge = side.atHigh ? cell_.hi[side.fixed] : cell_.lo[side.fixed];
        if (std::fabs(at - edge) <= tol_) continue;  // on the cell boundary
        const int from = m.keyNode(s + 1, b);
        const int to = s == 3 ? n + 1 : m.keyNode(s + 2, b);
        for (int i = from; i < to; ++i) {
          const int next = i == n ? 1 : i + 1;
          if (!bonded(b, i, next)) {
            StopRun("Body " + Str(b) + ": segment " + Str(i) + " from " + NodeAt(i, b) + " to " + NodeAt(next, b) +
                    " lies inside the cell on its " + side.name + " side but on no contact line: bond it to the " +
                    "body beside it with a *CONTACT line (the nodes of both bodies must coincide there)");
          }
        }
      }
    }
  }

  double size_ = 0.0;
  double tol_ = 0.0;
  std::vector<Rect> rects_;
  Rect cell_{};
};

}  // namespace

void CheckCellGeometry() { GeometryChecker().Run(); }

}  // namespace bemhom
