// Classification of the boundary nodes and numbering of the unknowns of a cycle: which
// of the six boundary values of every node (u1, u2, t_prec1, t_prec2, t_suc1, t_suc2)
// are unknowns of the final system, the extra unknowns of corners and contact groups,
// nUnknowns and unknownTable. Called by the analysis driver once per cycle, after the
// load case has been prescribed and before the system is counted and built.
#pragma once

#include <array>

namespace bemhom {

// Classifies the boundary nodes, numbers the unknowns (contact groups through
// NumberGroup), sets nUnknowns and builds unknownTable. Stops the run for boundary data
// the numbering cannot serve: an unclassified node, a contact group whose members are
// out of range, shared with another group or not numbered in full.
void NumberUnknowns();

// Class of an ordinary (non-contact) node from its displacement codes a = KU(n, ., b),
// those of its preceding node p and of its succeeding node s, and the corner test at
// the node: 1 to 12 or 20 to 24, or 0 when the combination has no class.
int ClassifyNode(const std::array<int, 2>& a, const std::array<int, 2>& p,
                 const std::array<int, 2>& s, bool corner);

}  // namespace bemhom
