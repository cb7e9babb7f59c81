// Numbering of the members of a contact group: the members share their displacement
// unknowns and, along each contact line, one side carries the negated copy of the
// other side's traction unknowns. Called by NumberUnknowns once per group and cycle.
#include "integration/contact_numbering.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "common/fatal.hpp"
#include "model/element_geometry.hpp"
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

// Negated copy of the pair of `from` (side kind fromKind) onto side kind of `to`.
void CopyNegated(const Member& from, int fromKind, const Member& to, int kind) {
  const ModelStore& m = store;
  SetPair(to, kind, m.unknownNo(from.node, from.body, fromKind, 1),
          m.unknownNo(from.node, from.body, fromKind, 2), true);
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

  std::vector<Member> members(static_cast<std::size_t>(m));
  for (int k = 0; k < m; ++k) members[k] = {s.multiNode(2 * k + 1, g), s.multiNode(2 * k + 2, g)};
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
  SetPair(first, glued1, next, next + 1, false);
  SetPair(second, glued2, next, next + 1, true);
  next += 2;
  for (int d = 1; d <= 2; ++d)
    if (s.KU(first.node, d, first.body) == 1) s.unknownNo(first.node, first.body, free1, d) = next++;
  for (int d = 1; d <= 2; ++d)
    if (s.KU(second.node, d, second.body) == 1) s.unknownNo(second.node, second.body, free2, d) = next++;
  counter = next;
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
