// Numbering of the members of one contact group: shared displacement unknowns and
// opposite tractions along the common lines (negated copies marked in unknownFlag).
// Called by the unknown numbering for each group, at the first body that has a member.
#pragma once

#include <array>
#include <vector>

namespace bemhom {

// Side record of one member: body, node; partner (body, node) whose succeeding segment
// lies on this member's preceding segment; partner body and segment lying on this
// member's succeeding segment. Zeros where there is none.
using SideRecord = std::array<int, 6>;

void MatchGroupSides(int g, int m, std::vector<SideRecord>& records);
// Numbers the members of group g, continuing `counter` (the next free number).
void NumberGroup(int g, int& counter);

// Extra rows of the end group g (two members, the end of a contact line) in the
// current load case: 1 when both members lie on one held cell side (the symmetry of the
// stress at member 1), 0 when their conditions differ or neither is held. Stops the run
// for conditions a bonded end cannot take.
int EndGroupExtraRows(int g);

// A spring link of a contact group: a contact line of a spring interface (*INTERFACE)
// passes through the group between two members. The traction pair on side `side`
// (2 t_prec, 3 t_suc) of the owner member holds new unknowns, the partner member's side
// on it the negated copy, and the group adds the two rows t = K (u_partner - u_owner)
// in the frame of the owner's segment on that side. The members on the two sides of a
// spring link keep their own displacements.
struct SpringLink {
  int ownerBody = 0, ownerNode = 0, side = 0;
  int partnerBody = 0, partnerNode = 0;
  double kn = 0.0, kt = 0.0;
};
// The spring links of group g in the order its rows are written; empty for a bonded
// group (every group when the deck has no *INTERFACE section). A two-member group
// inside a straight spring line has one link (its traction is continuous at the node).
std::vector<SpringLink> GroupSpringLinks(int g);

// Stops the run when a body is held in a direction neither by the load case nor
// through bonded contact lines and stiff spring interfaces (free faces around it).
void CheckInterfaceSupport();

// Number of contact groups held in multiNode (0 when the model has none).
int GroupCount();
// Members of group g: the (body, node) rows before the first body number 0.
int GroupMembers(int g);

}  // namespace bemhom
