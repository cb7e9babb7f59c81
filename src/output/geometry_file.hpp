// The geometry file result/geom<suffix>: an echo of the model as the deck reader
// understood it (internal point definitions, nodes and segments with lengths and
// normals, boundary and contact codes, materials), written in four blocks while the
// deck is read.
#pragma once

#include <string>

#include "common/run_file.hpp"
#include "model/geometry_echo.hpp"

namespace bemhom {

// File name from the 60-character deck name field.
std::string GeometryFileName(const std::string& deckName60);
// Opens the file named after deckName (creating it when absent) and writes the
// header; stops the run naming the file when it cannot be opened.
void OpenGeometryFile();
void WriteGeometryInternalBlock();
void WriteGeometryNodeBlock();
void WriteGeometryBoundaryBlock();
void WriteGeometryMaterialBlock();
RunFile& GeometryFile();
// The echo that writes these blocks, for the deck-body reader.
GeometryEcho& GeometryFileEcho();

}  // namespace bemhom
