// Numbering of the members of a contact group: the members share their displacement
// unknowns and, along each contact line, one side carries the negated copy of the
// other side's traction unknowns. Called by NumberUnknowns once per group and cycle.
#include "integration/contact_numbering.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/fatal.hpp"
#include "model/element_geometry.hpp"
#include "model/interface_reader.hpp"
#include "model/model_store.hpp"

namespace bemhom {

namespace {

constexpr double kSameCoordinate = 0.01;  // coordinates closer than this coincide

double Distance(int n1, int n2, int b) {
  const auto& x = store.X;
  return std::hypot(x(n1, 1, b) - x(n2, 1, b), x(n1, 2, b) - x(n2, 2, b));
}

// Whether node n1 of body b1 lies on node n2 of body b2: both coordinates closer than
// 0.01, and closer than half the shorter of the two segments that lead to these nodes
// (from m1 and m2). On elements shorter than 0.02 the fixed 0.01 alone would take the
// next node along a free side for the partner's next node across the corner, and an
// end of a contact line would seem glued on both sides.
// Under periodic conditions points a period apart are one point of the medium: a node
// next to the left side lies on the node next to the right side at the same x2.
bool SamePoint(int n1, int m1, int b1, int n2, int m2, int b2) {
  const ModelStore& m = store;
  const auto& x = m.X;
  const double tol =
      std::min(kSameCoordinate, 0.5 * std::min(Distance(n1, m1, b1), Distance(n2, m2, b2)));
  double d1 = x(n1, 1, b1) - x(n2, 1, b2);
  double d2 = x(n1, 2, b1) - x(n2, 2, b2);
  if (m.conditions == CellConditions::kPeriodic) {
    const double W = m.X(m.cornerLR.node, 1, m.cornerLR.body) - m.X(m.cornerLL.node, 1, m.cornerLL.body);
    const double H = m.X(m.cornerUR.node, 2, m.cornerUR.body) - m.X(m.cornerLR.node, 2, m.cornerLR.body);
    if (std::fabs(d1) > 0.5 * W) d1 -= std::copysign(W, d1);
    if (std::fabs(d2) > 0.5 * H) d2 -= std::copysign(H, d2);
    // The two segments must run the same way from their members: on a side of two
    // elements the far ends of the two halves are one point modulo the period too.
    const double v1 = (x(n1, 1, b1) - x(m1, 1, b1)) - (x(n2, 1, b2) - x(m2, 1, b2));
    const double v2 = (x(n1, 2, b1) - x(m1, 2, b1)) - (x(n2, 2, b2) - x(m2, 2, b2));
    if (!(std::fabs(v1) < tol && std::fabs(v2) < tol)) return false;
  }
  return std::fabs(d1) < tol && std::fabs(d2) < tol;
}

// Segment that ends at node v of body u (its preceding segment).
int PrecedingSegment(int v, int u) { return v == 1 ? store.NNOD(u) : v - 1; }

struct Member {
  int body = 0;
  int node = 0;
};

// Member index (0-based) of the partner recorded for the preceding side, or -1.
int PrecedingPartner(const SideRecord& r, const std::vector<Member>& members) {
  if (r[2] == 0) return -1;
  for (std::size_t j = 0; j < members.size(); ++j)
    if (members[j].body == r[2] && members[j].node == r[3]) return static_cast<int>(j);
  return -1;
}

// Member index (0-based) of the partner recorded for the succeeding side, or -1.
int SucceedingPartner(const SideRecord& r, const std::vector<Member>& members) {
  if (r[4] == 0) return -1;
  for (std::size_t j = 0; j < members.size(); ++j) {
    if (members[j].body == r[4] && PrecedingSegment(members[j].node, members[j].body) == r[5])
      return static_cast<int>(j);
  }
  return -1;
}

// Kinds of the two traction sides.
constexpr int kPrec = 2;
constexpr int kSuc = 3;

void SetPair(const Member& mb, int kind, int e1, int e2, bool negated) {
  ModelStore& m = store;
  m.unknownNo(mb.node, mb.body, kind, 1) = e1;
  m.unknownNo(mb.node, mb.body, kind, 2) = e2;
  m.unknownFlag(mb.node, mb.body, kind, 1) = negated ? 1 : 0;
  m.unknownFlag(mb.node, mb.body, kind, 2) = negated ? 1 : 0;
}

// The end of a contact line, after the members' displacements: one traction pair on the
// glued sides (member 2's the negated copy of member 1's), then on each member's free side
// the reaction of every direction its own load case holds. Returns the next free number.
int NumberEndPairAndReactions(const Member& first, const Member& second, int glued1, int glued2, int free1,
                              int free2, int next) {
  ModelStore& s = store;
  SetPair(first, glued1, next, next + 1, false);
  SetPair(second, glued2, next, next + 1, true);
  next += 2;
  for (int d = 1; d <= 2; ++d)
    if (s.KU(first.node, d, first.body) == 1) s.unknownNo(first.node, first.body, free1, d) = next++;
  for (int d = 1; d <= 2; ++d)
    if (s.KU(second.node, d, second.body) == 1) s.unknownNo(second.node, second.body, free2, d) = next++;
  return next;
}

// Negated copy of the pair of `from` (side kind fromKind) onto side kind of `to`.
void CopyNegated(const Member& from, int fromKind, const Member& to, int kind) {
  const ModelStore& m = store;
  SetPair(to, kind, m.unknownNo(from.node, from.body, fromKind, 1),
          m.unknownNo(from.node, from.body, fromKind, 2), true);
}

// An adjacency of two members of a group: the side `side` of member `owner` lies on a
// side of member `partner`; the owner is the member whose pair the numbering creates
// (the partner comes later in the group, or there is none: partner -1).
struct Adjacency {
  int owner, side, partner;
};

std::vector<Adjacency> Adjacencies(const std::vector<SideRecord>& sides, const std::vector<Member>& members) {
  std::vector<Adjacency> out;
  for (int k = 0; k < static_cast<int>(members.size()); ++k) {
    const int jp = PrecedingPartner(sides[k], members);
    if (!(jp >= 0 && jp < k)) out.push_back({k, kPrec, jp});
    const int js = SucceedingPartner(sides[k], members);
    if (!(js >= 0 && js < k)) out.push_back({k, kSuc, js});
  }
  return out;
}

// The spring interface between two members that coincide (partners a period apart under
// periodic conditions are one point of the medium, not a contact line), or nullptr.
const SpringInterface* SpringBetween(const Member& a, const Member& b) {
  if (a.body == b.body) return nullptr;
  const auto& x = store.X;
  if (!(std::fabs(x(a.node, 1, a.body) - x(b.node, 1, b.body)) < kSameCoordinate &&
        std::fabs(x(a.node, 2, a.body) - x(b.node, 2, b.body)) < kSameCoordinate))
    return nullptr;
  return InterfaceBetween(a.body, b.body);
}

std::vector<Member> MembersOf(int g, int m) {
  std::vector<Member> members(static_cast<std::size_t>(m));
  for (int k = 0; k < m; ++k) members[k] = {store.multiNode(2 * k + 1, g), store.multiNode(2 * k + 2, g)};
  return members;
}

// Traction pairs of a junction: each side gets its own pair unless an earlier member
// lies on it, whose opposite side it then negates. Returns the number of new pairs.
int NumberJunctionSides(const std::vector<Member>& members, const std::vector<SideRecord>& sides, int& next) {
  const int m = static_cast<int>(members.size());
  int newPairs = 0;
  for (int k = 0; k < m; ++k) {
    const int jp = PrecedingPartner(sides[k], members);
    if (jp >= 0 && jp < k) {
      CopyNegated(members[jp], kSuc, members[k], kPrec);
    } else {
      SetPair(members[k], kPrec, next, next + 1, false);
      next += 2;
      ++newPairs;
    }
    const int js = SucceedingPartner(sides[k], members);
    if (js >= 0 && js < k) {
      CopyNegated(members[js], kPrec, members[k], kSuc);
    } else {
      SetPair(members[k], kSuc, next, next + 1, false);
      next += 2;
      ++newPairs;
    }
  }
  return newPairs;
}

std::string MemberText(const Member& x) {
  return "node " + std::to_string(x.node) + " of body " + std::to_string(x.body);
}

// Numbering of a group that spring links cross (links not empty). The members joined by
// bonded contact lines (or a periodic pairing) share one displacement pair, a cluster;
// the members across a spring link keep their own. The traction pairs are those of the
// bonded group; every link adds its two spring rows.
void NumberSpringGroup(int g, int kind, const std::vector<Member>& members, const std::vector<SideRecord>& sides,
                       const std::vector<SpringLink>& links, int& counter) {
  ModelStore& s = store;
  const int m = static_cast<int>(members.size());
  const Member& first = members[0];
  int next = counter;
  if (kind == 3) {
    // End of a spring line: each member its own displacement in every direction its load
    // case leaves free; the glued pair; on each free side the reaction of every held
    // direction of its own member. 6 unknowns for the four node rows and the two spring
    // rows, whatever the conditions.
    const Member& second = members[1];
    const bool precGlued = sides[0][2] != 0;
    const int glued1 = precGlued ? kPrec : kSuc;
    const int free1 = precGlued ? kSuc : kPrec;
    const int glued2 = precGlued ? kSuc : kPrec;
    const int free2 = precGlued ? kPrec : kSuc;
    for (const Member* mb : {&first, &second})
      for (int d = 1; d <= 2; ++d)
        if (s.KU(mb->node, d, mb->body) != 1) s.unknownNo(mb->node, mb->body, 1, d) = next++;
    counter = NumberEndPairAndReactions(first, second, glued1, glued2, free1, free2, next);
    return;
  }
  if (m == 2 && !IsCornerAt(first.node, first.body)) {
    // Inside a straight spring line: own displacements, one continuous traction pair.
    SetPair(first, 1, next, next + 1, false);
    SetPair(members[1], 1, next + 2, next + 3, false);
    SetPair(first, kPrec, next + 4, next + 5, false);
    SetPair(first, kSuc, next + 4, next + 5, false);
    SetPair(members[1], kPrec, next + 4, next + 5, true);
    SetPair(members[1], kSuc, next + 4, next + 5, true);
    counter = next + 6;
    return;
  }
  // A junction: clusters of the members joined by bonded adjacencies.
  std::vector<int> cluster(static_cast<std::size_t>(m));
  for (int k = 0; k < m; ++k) cluster[k] = k;
  auto root = [&](int k) {
    while (cluster[k] != k) k = cluster[k];
    return k;
  };
  for (const Adjacency& a : Adjacencies(sides, members)) {
    if (a.partner < 0 || SpringBetween(members[a.owner], members[a.partner]) != nullptr) continue;
    cluster[root(a.owner)] = root(a.partner);
  }
  std::vector<int> numberOf(static_cast<std::size_t>(m), -1);
  int clusters = 0;
  for (int k = 0; k < m; ++k) {
    int& e = numberOf[root(k)];
    if (e < 0) {
      e = next;
      next += 2;
      ++clusters;
    }
    SetPair(members[k], 1, e, e + 1, false);
  }
  const int newPairs = NumberJunctionSides(members, sides, next);
  if (newPairs != m || clusters != static_cast<int>(links.size())) {
    StopRun("Contact group " + std::to_string(g) + " at " + MemberText(first) + ": " + std::to_string(links.size()) +
            " spring interface lines meet there with " + std::to_string(m) + " members in " + std::to_string(clusters) +
            " bonded parts; a meeting point of interfaces needs its members to close around the point");
  }
  counter = next;
}

}  // namespace

int GroupCount() {
  const ModelStore& m = store;
  if (m.multiNode.empty() || m.NMULTI <= 0) return 0;
  return m.NMULTI < m.multiNode.extent(1) ? m.NMULTI : m.multiNode.extent(1);
}

int GroupMembers(int g) {
  const ModelStore& m = store;
  const int rows = (m.multiNode.extent(0) - 1) / 2;
  const int limit = m.MAXMULTI < rows ? m.MAXMULTI : rows;
  int k = 0;
  while (k < limit && m.multiNode(2 * k + 1, g) != 0) ++k;
  return k;
}

void MatchGroupSides(int g, int m, std::vector<SideRecord>& records) {
  const ModelStore& s = store;
  records.assign(static_cast<std::size_t>(m > 0 ? m : 0), SideRecord{});
  for (int i = 0; i < m; ++i) {
    const int o = s.multiNode(2 * i + 1, g);
    const int p = s.multiNode(2 * i + 2, g);
    SideRecord& r = records[i];
    r = {o, p, 0, 0, 0, 0};
    for (int j = 0; j < m; ++j) {
      if (j == i) continue;
      const int u = s.multiNode(2 * j + 1, g);
      const int v = s.multiNode(2 * j + 2, g);
      if (SamePoint(p - 1, p, o, v + 1, v, u)) {
        r[2] = u;
        r[3] = v;
      }
      if (SamePoint(p + 1, p, o, v - 1, v, u)) {
        r[4] = u;
        r[5] = PrecedingSegment(v, u);
      }
      if (r[2] != 0 && r[4] != 0) break;
    }
  }
}

void NumberGroup(int g, int& counter) {
  ModelStore& s = store;
  const int code = s.multiNode(0, g);
  const int m = code / 100;
  const int kind = code % 100;
  if (kind == 3 && m > 2) StopRun("Caso 3 non implem");
  if (kind != 0 && kind != 3) return;  // the contact reader produces no other kind
  if (m < 2 || m > GroupMembers(g)) {
    StopRun("Contact group " + std::to_string(g) + " lists fewer members than its code " +
            std::to_string(code) + " says");
  }

  const std::vector<Member> members = MembersOf(g, m);
  std::vector<SideRecord> sides;
  MatchGroupSides(g, m, sides);

  // Every value of the members starts given; the steps below assign the unknowns.
  for (const Member& mb : members) {
    for (int k = 1; k <= 3; ++k) {
      for (int d = 1; d <= 2; ++d) {
        s.unknownNo(mb.node, mb.body, k, d) = -1;
        s.unknownFlag(mb.node, mb.body, k, d) = 0;
      }
    }
  }
  const std::vector<SpringLink> links = GroupSpringLinks(g);
  if (!links.empty()) {
    NumberSpringGroup(g, kind, members, sides, links, counter);
    return;
  }
  const int N = counter;
  const Member& first = members[0];

  if (kind == 0 && m == 2 && !IsCornerAt(first.node, first.body)) {
    // Inside a straight contact line: one continuous traction pair, negated across.
    for (const Member& mb : members) SetPair(mb, 1, N, N + 1, false);
    SetPair(first, kPrec, N + 2, N + 3, false);
    SetPair(first, kSuc, N + 2, N + 3, false);
    SetPair(members[1], kPrec, N + 2, N + 3, true);
    SetPair(members[1], kSuc, N + 2, N + 3, true);
    counter = N + 4;
    return;
  }

  if (kind == 0) {
    // Junction (or a two-member group at a corner): each side gets its own pair unless
    // an earlier member lies on it, whose opposite side it then negates.
    for (const Member& mb : members) SetPair(mb, 1, N, N + 1, false);
    int next = N + 2;
    const int newPairs = NumberJunctionSides(members, sides, next);
    // Closed junction: m contact lines, one new pair each. Anything else means that the
    // member nodes do not meet along common lines, and the numbering would outrun the
    // equations.
    if (newPairs != m) {
      StopRun("Contact group " + std::to_string(g) + ": the sides of its " + std::to_string(m) +
              " members do not pair up along common contact lines");
    }
    counter = next;
    return;
  }

  // End of a contact line, two members: member 1's glued side carries a pair that
  // member 2's side on it negates; each member also has a side off the contact line.
  const Member& second = members[1];
  const bool precGlued = sides[0][2] != 0;
  const bool sucGlued = sides[0][4] != 0;
  if (precGlued == sucGlued) {
    StopRun("Contact group " + std::to_string(g) + " (end of a contact line): node " +
            std::to_string(first.node) + " of body " + std::to_string(first.body) +
            (precGlued ? " lies on its partner on both sides" : " has no side on its partner"));
  }
  const int glued1 = precGlued ? kPrec : kSuc;
  const int free1 = precGlued ? kSuc : kPrec;
  const int glued2 = precGlued ? kSuc : kPrec;  // member 2's side on member 1's glued side
  const int free2 = precGlued ? kPrec : kSuc;

  if (EndGroupExtraRows(g) == 1) {
    // Both members on one held cell side with the same single prescribed direction: u_q
    // shared, one traction component (the reaction of the held side) on each free side,
    // and the symmetry of the stress at member 1 as the extra row.
    // The reaction is the traction component in the held direction of the member
    // itself. (Its neighbour along the free side holds the same direction, unless the
    // side is a single element whose far end is a cell corner held in both directions:
    // the neighbour would then pick the wrong component.)
    const int q = s.KU(first.node, 1, first.body) == 0 ? 1 : 2;
    const int x = 3 - q;
    s.unknownNo(first.node, first.body, 1, q) = N;
    s.unknownNo(second.node, second.body, 1, q) = N;
    SetPair(first, glued1, N + 1, N + 2, false);
    SetPair(second, glued2, N + 1, N + 2, true);
    s.unknownNo(first.node, first.body, free1, x) = N + 3;
    s.unknownNo(second.node, second.body, free2, x) = N + 4;
    counter = N + 5;
    return;
  }

  // The members' own conditions differ (a free side part of one body meets a held side
  // part of the other, as at the ends of the free parts of a unilateral cell), or
  // neither is held. The two are bonded: a direction prescribed on either member holds
  // for both, with the held member's value; the other directions are shared unknowns.
  // On each free side a traction component is unknown only where its own member is
  // held in that direction (the reaction); a free side part carries zero traction.
  int next = N;
  for (int d = 1; d <= 2; ++d) {
    const bool held1 = s.KU(first.node, d, first.body) == 1;
    const bool held2 = s.KU(second.node, d, second.body) == 1;
    if (!held1 && !held2) {
      s.unknownNo(first.node, first.body, 1, d) = next;
      s.unknownNo(second.node, second.body, 1, d) = next;
      ++next;
    } else if (held1 && !held2) {
      s.U(second.node, d, second.body) = s.U(first.node, d, first.body);
    } else if (held2 && !held1) {
      s.U(first.node, d, first.body) = s.U(second.node, d, second.body);
    }
  }
  counter = NumberEndPairAndReactions(first, second, glued1, glued2, free1, free2, next);
}

int EndGroupExtraRows(int g) {
  const ModelStore& s = store;
  const int b1 = s.multiNode(1, g), n1 = s.multiNode(2, g);
  const int b2 = s.multiNode(3, g), n2 = s.multiNode(4, g);
  const int ku1[2] = {s.KU(n1, 1, b1), s.KU(n1, 2, b1)};
  const int ku2[2] = {s.KU(n2, 1, b2), s.KU(n2, 2, b2)};
  // The same conditions at both members, neither entirely free nor entirely held: the
  // end of an interface on a held cell side (or the contact marks of the deck).
  const bool free = ku1[0] == 0 && ku1[1] == 0;
  const bool held = ku1[0] == 1 && ku1[1] == 1;
  if (ku1[0] == ku2[0] && ku1[1] == ku2[1] && !free && !held) return 1;
  // Unknowns of the bonded end: the free displacement directions, the glued pair and
  // the reactions of the held members; its equations: the four node rows.
  int held1 = 0, held2 = 0, either = 0;
  for (int d = 0; d < 2; ++d) {
    held1 += ku1[d] == 1;
    held2 += ku2[d] == 1;
    either += ku1[d] == 1 || ku2[d] == 1;
  }
  const int unknowns = (2 - either) + 2 + held1 + held2;
  // Uniform displacement on the whole cell boundary holds both members in both
  // directions: the glued pair and the two reactions on the free sides, six unknowns for
  // the four node rows; the symmetry of the stress at each member gives the other two.
  if (unknowns == 6 && held1 == 2 && held2 == 2 && s.conditions == CellConditions::kKinematic) return 2;
  if (unknowns != 4) {
    StopRun("Contact group " + std::to_string(g) + " (end of a contact line at node " + std::to_string(n1) +
            " of body " + std::to_string(b1) + " and node " + std::to_string(n2) + " of body " +
            std::to_string(b2) + "): the load case holds it in " + std::to_string(held1) + " and " +
            std::to_string(held2) + " directions, which a bonded end cannot take");
  }
  return 0;
}

}  // namespace bemhom

namespace bemhom {

std::vector<SpringLink> GroupSpringLinks(int g) {
  const ModelStore& s = store;
  std::vector<SpringLink> links;
  if (s.interfaces.empty()) return links;
  const int code = s.multiNode(0, g);
  const int m = code / 100;
  const int kind = code % 100;
  if ((kind != 0 && kind != 3) || m < 2 || m > GroupMembers(g) || (kind == 3 && m != 2)) return links;
  const std::vector<Member> members = MembersOf(g, m);
  std::vector<SideRecord> sides;
  MatchGroupSides(g, m, sides);
  auto add = [&](int owner, int side, int partner) {
    const SpringInterface* spring = SpringBetween(members[owner], members[partner]);
    if (spring == nullptr) return;
    const Member& o = members[owner];
    const Member& p = members[partner];
    links.push_back({o.body, o.node, side, p.body, p.node, spring->kn, spring->kt});
  };
  if (kind == 3) {
    const bool precGlued = sides[0][2] != 0;
    const bool sucGlued = sides[0][4] != 0;
    if (precGlued != sucGlued) add(0, precGlued ? kPrec : kSuc, 1);
    return links;
  }
  for (const Adjacency& a : Adjacencies(sides, members))
    if (a.partner >= 0) add(a.owner, a.side, a.partner);
  // Inside a straight line the two sides are one traction pair: one link.
  if (m == 2 && !links.empty() && !IsCornerAt(members[0].node, members[0].body)) links.resize(1);
  return links;
}

}  // namespace bemhom

namespace bemhom {

void CheckInterfaceSupport() {
  const ModelStore& s = store;
  if (s.interfaces.empty()) return;
  // One union-find of the bodies per direction: a body joins another in direction d
  // through a bonded contact line (or a periodic pairing), or through a spring link that
  // is stiff in d (kn along its normal, kt along its tangent; a link with one zero
  // stiffness counts only along the axis it is aligned with).
  std::vector<int> parent[2];
  for (auto& p : parent) {
    p.resize(static_cast<std::size_t>(s.NEL) + 1);
    for (int b = 0; b <= s.NEL; ++b) p[static_cast<std::size_t>(b)] = b;
  }
  auto root = [&](int d, int b) {
    while (parent[d][static_cast<std::size_t>(b)] != b) b = parent[d][static_cast<std::size_t>(b)];
    return b;
  };
  auto unite = [&](int d, int a, int b) { parent[d][static_cast<std::size_t>(root(d, a))] = root(d, b); };
  auto link = [&](const Member& owner, int side, const Member& partner) {
    const SpringInterface* spring = SpringBetween(owner, partner);
    if (spring == nullptr) {
      for (int d = 0; d < 2; ++d) unite(d, owner.body, partner.body);
      return;
    }
    const int segment = side == kPrec ? owner.node - 1 : owner.node;
    const double n[2] = {s.elemNormal(segment, 1, owner.body), s.elemNormal(segment, 2, owner.body)};
    const double t[2] = {-n[1], n[0]};
    for (int d = 0; d < 2; ++d) {
      const double stiffness = spring->kn * n[d] * n[d] + spring->kt * t[d] * t[d];
      const bool aligned = std::fabs(n[d]) < 1e-9 || std::fabs(t[d]) < 1e-9;
      if (stiffness > 0.0 && ((spring->kn > 0.0 && spring->kt > 0.0) || aligned)) unite(d, owner.body, partner.body);
    }
  };
  for (int g = 1; g <= GroupCount(); ++g) {
    const int code = s.multiNode(0, g);
    const int m = std::min(code / 100, GroupMembers(g));
    if (m < 2) continue;
    const std::vector<Member> members = MembersOf(g, m);
    std::vector<SideRecord> sides;
    MatchGroupSides(g, m, sides);
    if (code % 100 == 3) {
      for (int k = 1; k < m; ++k) link(members[0], sides[0][2] != 0 ? kPrec : kSuc, members[k]);
      continue;
    }
    for (const Adjacency& a : Adjacencies(sides, members))
      if (a.partner >= 0) link(members[a.owner], a.side, members[a.partner]);
  }
  // Held in d: a displacement of the body prescribed in d, or the rigid motion held at
  // the cell's lower-left corner (periodic and static conditions).
  std::vector<char> held[2] = {std::vector<char>(static_cast<std::size_t>(s.NEL) + 1, 0),
                               std::vector<char>(static_cast<std::size_t>(s.NEL) + 1, 0)};
  for (int b = 1; b <= s.NEL; ++b)
    for (int n = 1; n <= s.NNOD(b); ++n)
      for (int d = 0; d < 2; ++d)
        if (s.KU(n, d + 1, b) == 1) held[d][static_cast<std::size_t>(root(d, b))] = 1;
  if (s.conditions == CellConditions::kPeriodic || s.conditions == CellConditions::kStatic)
    for (int d = 0; d < 2; ++d) held[d][static_cast<std::size_t>(root(d, s.cornerLL.body))] = 1;
  for (int b = 1; b <= s.NEL; ++b) {
    for (int d = 0; d < 2; ++d) {
      if (held[d][static_cast<std::size_t>(root(d, b))]) continue;
      StopRun("Body " + std::to_string(b) + " is held in direction x" + std::to_string(d + 1) +
              " neither by the cell boundary nor through its contact lines: the *INTERFACE records with a zero "
              "stiffness leave it free to move as a rigid body (no support, no effective constants); give them a "
              "stiffness above 0");
    }
  }
}

}  // namespace bemhom
