// Decks of cells that are not stacks of layers, written for the tests: rectangular
// bodies in a grid, and a T junction.
#pragma once

#include <string>
#include <vector>

namespace bemhom::testing {

struct BodyMaterial {
  double young = 1.0, poisson = 0.3;
};

// A grid of bodies between the column bounds xs and the row bounds ys, body (i, j) of
// material mats[j][i], numbered row by row from the lower-left; n divisions on every side
// of every body, so that the nodes of neighbours coincide. No internal points.
std::string GridDeck(const std::vector<double>& xs, const std::vector<double>& ys,
                     const std::vector<std::vector<BodyMaterial>>& mats, int n);

// A T junction: body 1 = [0, 2] x [0, 1] under body 2 = [0, 1] x [1, 2] and body 3 =
// [1, 2] x [1, 2] side by side, n divisions per unit length. The node (1, 1) belongs to
// all three bodies and to three contact lines. No internal points.
std::string TeeDeck(const BodyMaterial& lower, const BodyMaterial& left, const BodyMaterial& right, int n);

}  // namespace bemhom::testing
