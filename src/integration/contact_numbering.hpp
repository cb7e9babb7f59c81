// Numbering of the members of one contact group: shared displacement unknowns and
// opposite tractions along the common lines (negated copies marked in unknownFlag).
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

}  // namespace bemhom
