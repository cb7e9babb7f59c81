// Contact lines and contact groups: the "*CONTACT" sections become node pairs of two
// bodies, the paired nodes become contact nodes (KU = 2) and the segments the contact
// lines run along contact segments (KT = 2), and the pairs are gathered into contact
// groups, one column of multiNode per point where nodes of two or more bodies coincide.
// Called by the deck-body reader when the cell has more than one body.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/fatal.hpp"
#include "common/fixed_format.hpp"
#include "model/deck_file.hpp"
#include "model/deck_reader.hpp"
#include "model/deck_sections.hpp"
#include "model/free_format.hpp"
#include "model/model_store.hpp"

namespace bemhom {

namespace {

std::string Str(long long v) { return std::to_string(v); }

struct Member {
  int body = 0;
  int node = 0;
  bool operator==(const Member&) const = default;
};

// A node pair: the member of the lower-numbered body first.
struct Pair {
  Member low, high;
};

bool Contains(const std::vector<Member>& list, const Member& x) {
  return std::find(list.begin(), list.end(), x) != list.end();
}

// Wraps a node number onto the contour 1..n (0 is node n, n + 1 is node 1).
int WrapNode(long long node, int n) {
  long long k = (node - 1) % n;
  if (k < 0) k += n;
  return static_cast<int>(k + 1);
}

// Length of the shorter of the two boundary elements that meet at node i of body b.
double ShorterAdjacentElement(int i, int b) {
  const auto& x = store.X;
  const int n = store.NNOD(b);
  const int prev = i == 1 ? n : i - 1;
  const int next = i == n ? 1 : i + 1;
  const double lp = std::hypot(x(i, 1, b) - x(prev, 1, b), x(i, 2, b) - x(prev, 2, b));
  const double ln = std::hypot(x(next, 1, b) - x(i, 1, b), x(next, 2, b) - x(i, 2, b));
  return std::min(lp, ln);
}

// The two nodes of a contact pair must be one point: a contact line whose ranges do not
// match the node lists (a wrong p q r s that still satisfies the sum rule) would bond
// the bodies at the wrong places. A pair is refused when its nodes lie more than half
// the shortest adjacent element apart, which no rounding of coordinates reaches.
void CheckCoincident(const std::string& where, int i1, int b1, int i2, int b2) {
  const auto& x = store.X;
  const double d = std::hypot(x(i1, 1, b1) - x(i2, 1, b2), x(i1, 2, b1) - x(i2, 2, b2));
  const double tol = 0.5 * std::min(ShorterAdjacentElement(i1, b1), ShorterAdjacentElement(i2, b2));
  if (!(d <= tol)) {
    auto point = [&](int i, int b) {
      char buf[96];
      std::snprintf(buf, sizeof buf, "(%.6g, %.6g)", x(i, 1, b), x(i, 2, b));
      return std::string(buf);
    };
    StopRun(where + "node " + Str(i1) + " of body " + Str(b1) + " at " + point(i1, b1) +
            " does not lie on node " + Str(i2) + " of body " + Str(b2) + " at " + point(i2, b2));
  }
}

// The segments of every body that a contact line runs along, by body and segment
// number (segment i joins node i to node i + 1, segment NNOD to node 1).
using ContactSegments = std::vector<std::vector<char>>;

// The number of the segment joining two neighbouring nodes a and b of a contour of n
// nodes.
int SegmentBetween(int a, int b, int n) {
  if (b == a + 1 || (a == n && b == 1)) return a;
  return b;
}

// Reads the sections into the pair list, and marks the segments the lines run along.
std::vector<Pair> ReadPairs(ContactSegments& segments) {
  ModelStore& m = store;
  DeckFile& deck = Deck();
  const long long capacity = m.NMULTI;
  std::vector<Pair> pairs;
  deck.Rewind();
  const int nsec = deck.CountKeywordLines("*CONTACT");
  deck.Rewind();
  for (int k = 1; k <= nsec; ++k) {
    switch (deck.SearchFromHere("*CONTACT", m.deckLines)) {
      case DeckFile::Search::Found: break;
      case DeckFile::Search::NotFound: StopRun(" I can\"t find the " + FormatI(k, 2) + "the CONTACT section");
      case DeckFile::Search::EndOfDeck:
        // An earlier section without its closing line has taken this keyword line as data.
        StopEndOfDeck(deck, "a line beginning *CONTACT (contact section " + Str(k) + ")");
    }
    int b1 = 0, b2 = 0;
    ReadRetried(deck, FreeRecord().Int(&b1).Int(&b2), "two integers (body numbers) under *CONTACT",
                AtEnd::Error);
    const int bodyLine = deck.NextLineNumber() - 1;
    for (int b : {b1, b2}) {
      if (b < 1 || b > m.NEL) {
        StopRun("*CONTACT, deck line " + Str(bodyLine) + ": body number " + Str(b) + " outside 1.." +
                Str(m.NEL));
      }
    }
    if (b1 == b2) {
      StopRun("*CONTACT, deck line " + Str(bodyLine) + ": a contact line joins two different bodies, not body " +
              Str(b1) + " with itself");
    }
    const bool swapped = b2 < b1;
    const int n1 = m.NNOD(b1);
    const int n2 = m.NNOD(b2);
    for (;;) {
      int p = 0, q = 0, r = 0, s = 0;
      ReadRetried(deck, FreeRecord().Int(&p).Int(&q).Int(&r).Int(&s),
                  "four integers (nodes p q of the first body, r s of the second) under *CONTACT", AtEnd::Error);
      // A line beginning with 0 ("0 0 0 0") closes the section; any other first node is
      // checked below like the rest, so that a mistyped line is refused rather than
      // taken for the end of the contact line.
      if (p == 0) break;
      const int line = deck.NextLineNumber() - 1;
      const std::string where = "*CONTACT, deck line " + Str(line) + ": ";
      const int nodes[4] = {p, q, r, s};
      for (int t = 0; t < 4; ++t) {
        const int b = t < 2 ? b1 : b2;
        const int n = t < 2 ? n1 : n2;
        if (nodes[t] < 1 || nodes[t] > n + 1) {
          StopRun(where + "node number " + Str(nodes[t]) + " of body " + Str(b) + " outside 1.." + Str(n + 1));
        }
      }
      // The two contours run counter-clockwise, so the common line is traversed in
      // opposite senses: q - p = r - s, or the same around the end of body b2's contour.
      const long long left = static_cast<long long>(p) + r;
      const long long right = static_cast<long long>(q) + s;
      if (left != right - n2 && left != right && left != right + n2) {
        StopRun(" Error at element numbers " + Str(b1) + " - " + Str(b2) + " of the *CONTACT section");
      }
      if (p == q || r == s) {
        StopRun(where + "the contact line " + Str(p) + " " + Str(q) + " " + Str(r) + " " + Str(s) +
                " needs two different end nodes on each body");
      }
      const int sp = q > p ? 1 : -1;
      const long long steps = std::abs(static_cast<long long>(q) - p);
      if (static_cast<long long>(pairs.size()) + steps + 1 > capacity) {
        StopRun(where + "more node pairs than the pair list holds (" + Str(capacity) + ")");
      }
      for (long long t = 0; t <= steps; ++t) {
        // Body b1 steps from p towards q; body b2 steps from r the other way round its
        // contour, passing from node NNOD(b2) to node 1 (or back) when the line does.
        int node1 = static_cast<int>(p + t * sp);
        if (node1 == n1 + 1) node1 = 1;
        const int node2 = WrapNode(r - t * sp, n2);
        CheckCoincident(where, node1, b1, node2, b2);
        const Member first{b1, node1}, second{b2, node2};
        if (t > 0) {
          const Pair& before = pairs.back();
          const Member& previous1 = swapped ? before.high : before.low;
          const Member& previous2 = swapped ? before.low : before.high;
          segments[b1][SegmentBetween(previous1.node, node1, n1)] = 1;
          segments[b2][SegmentBetween(previous2.node, node2, n2)] = 1;
        }
        pairs.push_back(swapped ? Pair{second, first} : Pair{first, second});
      }
    }
  }
  return pairs;
}

// The counting pass: the largest member count of a group.
int CountLargestGroup(const std::vector<Pair>& pairs) {
  const std::size_t np = pairs.size();
  std::vector<char> used(np, 0);
  int largest = 2;
  for (std::size_t c = 0; c < np; ++c) {
    if (used[c]) continue;
    const Pair& pc = pairs[c];
    int members = 2;
    std::vector<Member> added;
    for (std::size_t e = c + 1; e < np; ++e) {
      if (used[e]) continue;
      const Pair& pe = pairs[e];
      const bool lowMatches = pe.low == pc.low || pe.low == pc.high;
      const bool highMatches = pe.high == pc.low || pe.high == pc.high;
      if (lowMatches || highMatches) {
        used[e] = 1;
        const Member other = lowMatches ? pe.high : pe.low;
        if (!Contains(added, other)) {
          added.push_back(other);
          ++members;
        }
      } else if (Contains(added, pe.low) || Contains(added, pe.high)) {
        used[e] = 1;
        const Member other = Contains(added, pe.low) ? pe.high : pe.low;
        if (!Contains(added, other)) {
          added.push_back(other);
          ++members;
        }
      }
    }
    largest = std::max(largest, members);
  }
  return largest;
}

// The filling pass: the members of every group, the first pair's two members first.
std::vector<std::vector<Member>> FillGroups(const std::vector<Pair>& pairs, bool absorb) {
  const std::size_t np = pairs.size();
  std::vector<char> used(np, 0);
  std::vector<std::vector<Member>> groups;
  for (std::size_t c = 0; c < np; ++c) {
    if (used[c]) continue;
    const Pair& pc = pairs[c];
    std::vector<Member> column{pc.low, pc.high};
    if (absorb) {
      for (std::size_t e = c + 1; e < np; ++e) {
        const Pair& pe = pairs[e];
        const bool lowMatches = pe.low == pc.low || pe.low == pc.high;
        const bool highMatches = pe.high == pc.low || pe.high == pc.high;
        if (!lowMatches && !highMatches) continue;
        used[e] = 1;
        const Member other = lowMatches ? pe.high : pe.low;
        if (!Contains(column, other)) column.push_back(other);
      }
      if (column.size() >= 4) {
        // Pairs that join a further member to a third body are part of this point too.
        const std::vector<Member> further(column.begin() + 2, column.end());
        for (std::size_t e = c + 1; e < np; ++e) {
          const Pair& pe = pairs[e];
          if (Contains(further, pe.low) && !(pe.high == pc.low) && !(pe.high == pc.high)) used[e] = 1;
        }
      }
    }
    groups.push_back(std::move(column));
  }
  return groups;
}

}  // namespace

void ReadContactSections() {
  ModelStore& m = store;
  ContactSegments segments(static_cast<std::size_t>(m.NEL) + 1);
  for (int b = 1; b <= m.NEL; ++b) segments[b].assign(static_cast<std::size_t>(m.NNOD(b)) + 1, 0);
  std::vector<Pair> pairs = ReadPairs(segments);

  // Contact nodes, with the cyclic rows refreshed for the neighbour tests below.
  for (const Pair& pr : pairs) {
    for (const Member& x : {pr.low, pr.high}) {
      if (m.KU(x.node, 1, x.body) == 0 && m.KU(x.node, 2, x.body) == 0) {
        m.KU(x.node, 1, x.body) = 2;
        m.KU(x.node, 2, x.body) = 2;
      }
    }
  }
  CloseCyclic(m.KU);

  // Groups: a point where more members than there are bodies meet is an input error.
  int maxMulti = CountLargestGroup(pairs);
  if (maxMulti > m.NEL) StopRun("ERROR IN MULTICONTACT NODES");
  std::vector<std::vector<Member>> groups = FillGroups(pairs, maxMulti != 2);
  for (const auto& g : groups) {
    const int size = static_cast<int>(g.size());
    if (size > m.NEL) StopRun("ERROR IN MULTICONTACT NODES");
    maxMulti = std::max(maxMulti, size);
  }
  const long long entries = (2LL * maxMulti + 1) * static_cast<long long>(groups.size());
  if (entries > deckLimits.maxContactEntries) {
    StopRun("*CONTACT: " + Str(groups.size()) + " contact groups of up to " + Str(maxMulti) +
            " members exceed the limit of " + Str(deckLimits.maxContactEntries) + " entries");
  }
  m.MAXMULTI = maxMulti;
  m.NMULTI = static_cast<int>(groups.size());
  m.multiNode.allocate({{{0, 2 * m.MAXMULTI}, {1, m.NMULTI}}});
  for (int col = 1; col <= m.NMULTI; ++col) {
    const auto& g = groups[col - 1];
    int row = 1;
    bool endOfLine = false;
    for (const Member& x : g) {
      m.multiNode(row, col) = x.body;
      m.multiNode(row + 1, col) = x.node;
      row += 2;
      // An end member has a segment on its contour that no contact line runs along. (Its
      // neighbour there may still be a contact node: a side of one element between two
      // contact lines, as on the cell side of a layer of one division.)
      const int n = m.NNOD(x.body);
      const int preceding = x.node == 1 ? n : x.node - 1;
      if (!segments[x.body][preceding] || !segments[x.body][x.node]) endOfLine = true;
    }
    m.multiNode(0, col) = 100 * static_cast<int>(g.size()) + (endOfLine ? 3 : 0);
  }

  // Contact segments: those the contact lines run along.
  for (int b = 1; b <= m.NEL; ++b) {
    for (int i = 1; i <= m.NNOD(b); ++i) {
      if (segments[b][i]) {
        m.KT(i, 1, b) = 2;
        m.KT(i, 2, b) = 2;
      }
    }
  }
}

}  // namespace bemhom
