// Model stores built in code for tests and benchmarks: bodies given as counter-clockwise
// polygons of boundary nodes with their isotropic materials; nodes of different bodies
// at the same point become contact groups, as the contact reader forms them (contact
// nodes KU = 2, contact segments KT = 2, codes 100 m or 100 m + 3 at the end of a
// contact line); the cell corners and side lists follow the cell preparation rules.
#pragma once

#include <array>
#include <vector>

namespace bemhom::testing {

using Point = std::array<double, 2>;

struct BodySpec {
  std::vector<Point> nodes;  // counter-clockwise
  double young = 1.0;
  double poisson = 0.3;
};

// Rectangle [x0, x1] x [y0, y1] from its lower-left corner, counter-clockwise, with nx
// equal divisions along x1 and ny along x2 (2 nx + 2 ny nodes).
std::vector<Point> Rectangle(double x0, double y0, double x1, double y1, int nx, int ny);

// Rebuilds the store from the bodies: counts, coordinates with cyclic rows, segment
// ends and normals, materials (k = 0, mu = mu* = G), contact groups ordered by their
// lowest member (body, node) with the members in body order, cell corners and sides.
// U, T and KU are zero apart from the contact codes.
void BuildModel(const std::vector<BodySpec>& bodies);

// KU of node n of body b; the cyclic rows follow.
void SetKU(int n, int b, int k1, int k2);
// Refreshes the cyclic rows of KU, U and T of every body.
void CloseCyclicRows();
// The driver's load case of `cycle` on the cell sides, with the cyclic rows.
void ApplyLoadCase(int cycle);

}  // namespace bemhom::testing
