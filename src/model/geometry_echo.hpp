// The echo of the model as the deck-body reader understood it, handed out in four
// blocks as the reading reaches them: Open and the internal-point definitions and the
// nodes and segments once the node lists and internal modes are read, the boundary and
// contact codes after the contact lines, the materials after the material section. The
// output layer writes it as the geometry file (output/geometry_file.hpp); whoever runs
// the reader chooses the echo.
#pragma once

namespace bemhom {

class GeometryEcho {
 public:
  virtual void Open() = 0;
  virtual void InternalBlock() = 0;
  virtual void NodeBlock() = 0;
  virtual void BoundaryBlock() = 0;
  virtual void MaterialBlock() = 0;

 protected:
  ~GeometryEcho() = default;
};

}  // namespace bemhom
