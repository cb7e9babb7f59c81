// Small models built in code for the tests of the cycle update, the internal fields
// and the result files: bodies given as counter-clockwise polygons with an isotropic
// material, the 18-point rule computed here, the internal-point arrays, the unknown
// table and solution of a cycle, and a scratch working directory holding result/.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace bemhom::fixtures {

struct Body {
  std::vector<std::array<double, 2>> nodes;  // counter-clockwise
  double young = 1.0;
  double poisson = 0.3;
};

// Empties the store and the driver state and loads the bodies: NEL, NNOD, NMAX, DIM = 2,
// X with its cyclic rows, elemEnds, elemNormal, and the materials (G, lambda, mu = mu* =
// G, k = 0). Every other model array is allocated and zero.
void BuildBodies(const std::vector<Body>& bodies);

// Fills the module 18-point Gauss-Legendre rule (computed here by Newton iteration on
// the Legendre polynomial, independently of the program's own rule builder).
void FillGaussBemRule();

// Creates XINT, UINT, GRADINT, SINT and PINT with room for `capacity` points per body.
void AllocateInternalArrays(int capacity);

// Sets nUnknowns, creates unknownTable (n rows, columns 0..4) and the solution buffer.
void AllocateUnknowns(int n);
// Row k of unknownTable and its solution value.
void SetUnknown(int k, int flag, int kind, int dir, int node, int body, double value);

// A single contact group column: code and members (body, node).
void SetSingleGroup(int code, const std::vector<std::array<int, 2>>& members);

// Outward unit normal of segment i (node i to node i+1) of body b, from the coordinates.
std::array<double, 2> OutwardNormal(int i, int b);
// Shoelace area of body b.
double PolygonArea(int b);

// Creates a fresh temporary directory with a result/ folder, makes it the working
// directory, and restores the previous working directory when destroyed.
class ScratchDir {
 public:
  explicit ScratchDir(bool withResultDir = true);
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
};

// Whole content of a file ("" when it cannot be read).
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace bemhom::fixtures
