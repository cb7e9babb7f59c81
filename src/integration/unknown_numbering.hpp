// Classification of the boundary nodes and numbering of the unknowns of a cycle: which
// of the six boundary values of every node (u1, u2, t_prec1, t_prec2, t_suc1, t_suc2)
// are unknowns of the final system, the extra unknowns of corners and contact groups,
// nUnknowns and unknownTable.
#pragma once

namespace bemhom {

void NumberUnknowns();

}  // namespace bemhom
