// The geometry file result/geom<suffix>: an echo of the model as the deck reader
// understood it (internal point definitions, nodes and segments with lengths and
// normals, boundary and contact codes, materials), written in four blocks while the
// deck is read.
#pragma once

#include <string>

namespace bemhom {

// File name from the 60-character deck name field.
std::string GeometryFileName(const std::string& deckName60);
void OpenGeometryFile();
void WriteGeometryInternalBlock();
void WriteGeometryNodeBlock();
void WriteGeometryBoundaryBlock();
void WriteGeometryMaterialBlock();

}  // namespace bemhom
