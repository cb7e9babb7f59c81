// Node classification and unknown numbering of a cycle. The analysis driver calls
// NumberUnknowns after prescribing the load case; the system count and construction,
// the element integration and the cycle update read what it writes.
#include "integration/unknown_numbering.hpp"

#include <string>
#include <vector>

#include "common/fatal.hpp"
#include "integration/contact_numbering.hpp"
#include "model/element_geometry.hpp"
#include "model/model_store.hpp"

namespace bemhom {

namespace {

using Codes = std::array<int, 2>;

bool Is(const Codes& c, int c1, int c2) { return c[0] == c1 && c[1] == c2; }
// One component equals 1 and the other does not (a contact code 2 counts as "not 1").
bool ExactlyOneFixed(const Codes& c) { return (c[0] == 1) != (c[1] == 1); }
bool AnyFixed(const Codes& c) { return c[0] == 1 || c[1] == 1; }
bool OneOrOther(const Codes& c) { return Is(c, 1, 0) || Is(c, 0, 1); }

Codes KuAt(int n, int b) { return {store.KU(n, 1, b), store.KU(n, 2, b)}; }

std::string CodesText(const Codes& c) {
  // Appended piece by piece: g++ 12 at -O3 warns falsely (-Wrestrict) about a literal
  // joined to a temporary string with operator+.
  std::string text = "(";
  text += std::to_string(c[0]);
  text += ", ";
  text += std::to_string(c[1]);
  text += ")";
  return text;
}

// Members of the contact groups must name existing nodes, each node belonging to one
// group at most, and the group code must agree with the member rows: m members and a
// kind D that the numbering knows (0 inside contact lines, 3 at the end of a line).
void CheckContactGroups() {
  ModelStore& m = store;
  const int groups = GroupCount();
  if (groups == 0) return;
  OffsetArray<int, 2> owner({{{1, m.NMAX}, {1, m.NEL}}});
  for (int g = 1; g <= groups; ++g) {
    const std::string name = "Contact group " + std::to_string(g);
    const int code = m.multiNode(0, g);
    const int members = GroupMembers(g);
    if (members < 2) StopRun(name + " has fewer than two members");
    if (code / 100 != members || (code % 100 != 0 && code % 100 != 3)) {
      StopRun(name + " has the code " + std::to_string(code) + " for " + std::to_string(members) +
              " members");
    }
    for (int k = 1; k <= members; ++k) {
      const int b = m.multiNode(2 * k - 1, g);
      const int n = m.multiNode(2 * k, g);
      if (b < 1 || b > m.NEL || n < 1 || n > m.NNOD(b)) {
        StopRun(name + ": member " + std::to_string(k) + " (body " + std::to_string(b) +
                ", node " + std::to_string(n) + ") is not a boundary node");
      }
      if (owner(n, b) != 0) {
        StopRun("Node " + std::to_string(n) + " of body " + std::to_string(b) +
                " belongs to contact groups " + std::to_string(owner(n, b)) + " and " +
                std::to_string(g));
      }
      owner(n, b) = g;
    }
    // A two-member group inside a contact line gets its extra rows at the first member
    // that is a corner, and its extra unknowns only when member 1 is one.
    if (code == 200 && !IsCornerAt(m.multiNode(2, g), m.multiNode(1, g)) &&
        IsCornerAt(m.multiNode(4, g), m.multiNode(3, g))) {
      StopRun(name + ": node " + std::to_string(m.multiNode(4, g)) + " of body " +
              std::to_string(m.multiNode(3, g)) + " is a corner, node " +
              std::to_string(m.multiNode(2, g)) + " of body " + std::to_string(m.multiNode(1, g)) +
              " is not");
    }
  }
}

// The first node left without a class stops the run: its six boundary values would
// have no unknown and no given value.
void RejectUnclassified() {
  ModelStore& m = store;
  for (int b = 1; b <= m.NEL; ++b) {
    for (int n = 1; n <= m.NNOD(b); ++n) {
      if (m.nodeClass(n, b) != 0) continue;
      StopRun("Boundary node " + std::to_string(n) + " of body " + std::to_string(b) +
              " cannot be classified: KU " + CodesText(KuAt(n, b)) + ", preceding node " +
              CodesText(KuAt(n - 1, b)) + ", succeeding node " + CodesText(KuAt(n + 1, b)));
    }
  }
}

// The six entries of an ordinary node by the pattern of its class.
void NumberNode(int n, int b, int cls, int& counter) {
  ModelStore& m = store;
  auto set = [&](int kind, int d, int e) { m.unknownNo(n, b, kind, d) = e; };
  for (int kind = 1; kind <= 3; ++kind)
    for (int d = 1; d <= 2; ++d) set(kind, d, -1);
  const int a = counter;
  const int q = m.KU(n, 1, b) == 0 ? 1 : 2;  // free direction of a one-direction node
  const int r = 3 - q;                        // prescribed direction
  int used = 2;
  switch (cls) {
    case 1:
      set(1, 1, a);
      set(1, 2, a + 1);
      break;
    case 2:
    case 10:
    case 22:
      set(2, 1, a);
      set(3, 1, a);
      set(2, 2, a + 1);
      set(3, 2, a + 1);
      break;
    case 20:
      set(2, 1, a);
      set(2, 2, a + 1);
      set(3, 1, a + 2);
      set(3, 2, a + 3);
      used = 4;
      break;
    case 4:
      set(2, 1, a);
      set(2, 2, a + 1);
      break;
    case 5:
      set(3, 1, a);
      set(3, 2, a + 1);
      break;
    case 8:
      set(2, m.KU(n - 1, 1, b) != 0 ? 1 : 2, a);
      set(3, 1, a + 1);
      set(3, 2, a + 2);
      used = 3;
      break;
    case 9:
      set(2, 1, a);
      set(2, 2, a + 1);
      set(3, m.KU(n + 1, 1, b) != 0 ? 1 : 2, a + 2);
      used = 3;
      break;
    case 12:
      if (!IsCornerAt(n, b)) {
        set(2, 1, a);
        set(3, 1, a);
        set(2, 2, a + 1);
        set(3, 2, a + 1);
      } else {
        set(2, m.KU(n - 1, 1, b) == 1 ? 1 : 2, a);
        set(3, m.KU(n + 1, 1, b) == 1 ? 1 : 2, a + 1);
      }
      break;
    case 3:
    case 11:
    case 23:
    case 24:
      set(1, q, a);
      set(2, r, a + 1);
      set(3, r, a + 1);
      break;
    case 6:
      set(1, q, a);
      set(2, r, a + 1);
      break;
    case 7:
      set(1, q, a);
      set(3, r, a + 1);
      break;
    case 21: {
      const int x = m.KU(n - 1, 1, b) == 1 ? 1 : 2;
      set(2, x, a);
      set(3, 3 - x, a + 1);
      break;
    }
    default:
      return;  // classes without a pattern keep their zeros
  }
  counter += used;
}

bool SharedTractionClass(int cls) {
  switch (cls) {
    case 1: case 2: case 3: case 10: case 11: case 12: case 22: case 23: case 24:
      return true;
    default:
      return false;
  }
}

}  // namespace

int ClassifyNode(const Codes& a, const Codes& p, const Codes& s, bool corner) {
  if (corner) {
    if (Is(a, 1, 1)) {
      if (Is(p, 1, 1) && Is(s, 1, 1)) return 20;
      if (Is(p, 0, 0) && Is(s, 0, 0)) return 22;
    } else if (Is(a, 0, 1) || Is(a, 1, 0)) {
      if (Is(p, 0, 0) && Is(s, 0, 0)) return Is(a, 0, 1) ? 23 : 24;
      if (OneOrOther(p) && OneOrOther(s)) return 21;
    }
  }
  if (Is(a, 0, 0)) return 1;
  if (Is(a, 1, 1)) {
    if (Is(p, 0, 0) && Is(s, 0, 0)) return 10;
    if (Is(s, 1, 1)) {
      if (Is(p, 1, 1)) return 2;
      return ExactlyOneFixed(p) ? 8 : 5;
    }
    if (Is(p, 1, 1)) return AnyFixed(s) ? 9 : 4;
    return 12;
  }
  if (ExactlyOneFixed(s)) return AnyFixed(p) ? 3 : 7;
  if (ExactlyOneFixed(p)) return Is(s, 1, 1) ? 3 : 6;
  if (!AnyFixed(p) && !AnyFixed(s)) return 11;
  // A node held in one direction beside a neighbour held in both (a side of two elements
  // between two fixed corners, or the first node off such a corner): the neighbour holds
  // the node's own direction too, so the traction in that direction is unknown on the
  // segment towards it, as beside a neighbour held in that direction alone. Between two
  // such neighbours the traction is continuous (class 3), except at a corner, where the
  // two sides' tractions differ and no class serves.
  const bool heldBefore = Is(p, 1, 1);
  const bool heldAfter = Is(s, 1, 1);
  if (heldBefore && heldAfter) return corner ? 0 : 3;
  if (heldAfter && !AnyFixed(p)) return 7;
  if (heldBefore && !AnyFixed(s)) return 6;
  return 0;
}

void NumberUnknowns() {
  ModelStore& m = store;
  const int groups = GroupCount();
  CheckContactGroups();

  // Classes: contact group codes first, then the ordinary nodes.
  m.nodeClass.fill(0);
  for (int g = 1; g <= groups; ++g) {
    for (int k = 1; k <= GroupMembers(g); ++k)
      m.nodeClass(m.multiNode(2 * k, g), m.multiNode(2 * k - 1, g)) = m.multiNode(0, g);
  }
  for (int b = 1; b <= m.NEL; ++b) {
    for (int n = 1; n <= m.NNOD(b); ++n) {
      if (m.nodeClass(n, b) != 0) continue;
      const bool corner = IsCornerAt(n, b);
      m.nodeClass(n, b) = ClassifyNode(KuAt(n, b), KuAt(n - 1, b), KuAt(n + 1, b), corner);
    }
  }
  RejectUnclassified();
  CheckInterfaceSupport();

  // Extra unknowns of the contact groups (credited to the lowest member body) and of
  // the corner classes.
  m.bodyUnknowns.fill(0);
  for (int g = 1; g <= groups; ++g) {
    const int code = m.multiNode(0, g);
    const int members = code / 100;
    const int kind = code % 100;
    int b0 = 0;
    for (int k = 1; k <= GroupMembers(g); ++k) {
      const int b = m.multiNode(2 * k - 1, g);
      if (b != 0 && (b0 == 0 || b < b0)) b0 = b;
    }
    // A group that spring lines cross: two rows per link (their own displacements).
    const std::size_t links = GroupSpringLinks(g).size();
    if (links != 0) {
      m.bodyUnknowns(b0, 2) += 2 * static_cast<int>(links);
      continue;
    }
    const bool corner = IsCornerAt(m.multiNode(2, g), m.multiNode(1, g));
    if (kind == 0 && members == 2 && !corner) continue;
    if (kind == 0) m.bodyUnknowns(b0, 2) += 2;
    if (kind == 3 && members == 2) m.bodyUnknowns(b0, 2) += EndGroupExtraRows(g);
  }
  for (int b = 1; b <= m.NEL; ++b) {
    for (int n = 1; n <= m.NNOD(b); ++n) {
      const int cls = m.nodeClass(n, b);
      if (cls == 8 || cls == 9) m.bodyUnknowns(b, 1) += 1;
      if (cls == 20) m.bodyUnknowns(b, 1) += 2;
    }
  }

  // Numbering: per body its ordinary nodes, then the groups first met in it.
  m.unknownNo.fill(0);
  m.unknownFlag.fill(0);
  int counter = 1;
  std::vector<char> numbered(static_cast<std::size_t>(groups) + 1, 0);
  for (int b = 1; b <= m.NEL; ++b) {
    for (int n = 1; n <= m.NNOD(b); ++n) {
      const int cls = m.nodeClass(n, b);
      if ((cls >= 1 && cls <= 12) || (cls >= 20 && cls <= 24)) NumberNode(n, b, cls, counter);
    }
    for (int g = 1; g <= groups; ++g) {
      if (numbered[g]) continue;
      bool inBody = false;
      for (int k = 1; k <= GroupMembers(g); ++k) inBody = inBody || m.multiNode(2 * k - 1, g) == b;
      if (!inBody) continue;
      NumberGroup(g, counter);
      numbered[g] = 1;
    }
  }

  // Cyclic rows.
  for (int b = 1; b <= m.NEL; ++b) {
    const int nn = m.NNOD(b);
    for (int kind = 1; kind <= 3; ++kind) {
      for (int d = 1; d <= 2; ++d) {
        m.unknownNo(0, b, kind, d) = m.unknownNo(nn, b, kind, d);
        m.unknownNo(nn + 1, b, kind, d) = m.unknownNo(1, b, kind, d);
      }
    }
  }

  m.nUnknowns = 0;
  for (int b = 1; b <= m.NEL; ++b)
    m.nUnknowns += 2 * m.NNOD(b) + m.bodyUnknowns(b, 1) + m.bodyUnknowns(b, 2);

  // Every value is now either given (-1) or one of the numbers 1..nUnknowns, each used.
  if (counter - 1 != m.nUnknowns) {
    StopRun("The numbering gave " + std::to_string(counter - 1) + " unknowns where the equations number " +
            std::to_string(m.nUnknowns));
  }
  for (int b = 1; b <= m.NEL; ++b) {
    for (int n = 1; n <= m.NNOD(b); ++n) {
      for (int kind = 1; kind <= 3; ++kind) {
        for (int d = 1; d <= 2; ++d) {
          const int e = m.unknownNo(n, b, kind, d);
          if (e == -1 || (e >= 1 && e <= m.nUnknowns)) continue;
          StopRun("Boundary node " + std::to_string(n) + " of body " + std::to_string(b) +
                  " (class " + std::to_string(m.nodeClass(n, b)) + ") has no number for kind " +
                  std::to_string(kind) + ", direction " + std::to_string(d));
        }
      }
    }
  }

  // unknownTable: one row per unknown (contact flag, kind, direction, node, body).
  m.unknownTable.allocate({{{1, m.nUnknowns > 0 ? m.nUnknowns : 0}, {0, 4}}});
  for (int b = 1; b <= m.NEL; ++b) {
    for (int n = 1; n <= m.NNOD(b); ++n) {
      const int cls = m.nodeClass(n, b);
      for (int kind = 1; kind <= 3; ++kind) {
        for (int d = 1; d <= 2; ++d) {
          const int e = m.unknownNo(n, b, kind, d);
          if (e == -1) continue;
          if (kind > 1 && m.unknownFlag(n, b, kind, d) != 0) continue;
          int tableKind = kind;
          if (kind > 1 && (SharedTractionClass(cls) || (cls == 200 && !IsCornerAt(n, b))))
            tableKind = 4;
          m.unknownTable(e, 0) = cls >= 101 ? 1 : 0;
          m.unknownTable(e, 1) = tableKind;
          m.unknownTable(e, 2) = d;
          m.unknownTable(e, 3) = n;
          m.unknownTable(e, 4) = b;
        }
      }
    }
  }
}

}  // namespace bemhom
