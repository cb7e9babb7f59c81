// Preparation of the loaded cell: segment normals, the four corner nodes, the node
// lists of the four cell sides and the cell area; the internal-result arrays; and the
// internal points of every body, regenerated in every cycle from its corner nodes.
#pragma once

namespace bemhom {

void ComputeSegmentNormals();
void PrepareCell();
void CreateInternalResultArrays();
void GenerateInternalPoints();

}  // namespace bemhom
