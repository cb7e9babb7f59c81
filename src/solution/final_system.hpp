// The final sparse system of a cycle: count of the coefficients, then construction body
// by body (material set-up, element integration, assembly of the node, corner and
// contact rows) into the triplet arrays of the driver.
#pragma once

namespace bemhom {

void CountNonzeros();
void BuildSystem(float& elapsed);

}  // namespace bemhom
