// Decks for cells of rectangular blocks in rows and columns: checkerboards, square
// inclusions, brick patterns, or any grid of blocks each of its own material. Block
// (i, j) (column i from the left, row j from the bottom) is body j * columns + i + 1; its
// node list starts at its lower-left corner and runs counter-clockwise with its corners
// as the first four records; neighbours are bonded by *CONTACT lines.
//
// Every side of a block is divided the same way in both blocks that share it, and the
// cell's opposite sides the same way as each other: every node on the left side has a
// partner on the right side at the same x2, every node on the bottom one on the top at
// the same x1. The sides are graded geometrically towards every grid point where blocks
// of different materials meet, the blocks taken periodically across the cell sides (so
// that in a 2 x 2 checkerboard the cell corners and the midpoints of its sides are such
// points too): innermost element singularSize, growth singularGrowth, as at the singular
// points of a unilateral cell.
#pragma once

#include <string>
#include <vector>

#include "studies/common/layered_cell_deck.hpp"

namespace bemhom {

// A cell of blocks resolved: the grid bounds, the divisions of every column and row and
// the material of every block.
struct BlockLayout {
  std::vector<double> xs, ys;  // bounds, 0 first
  std::vector<int> nx, ny;     // divisions of each column and each row
  std::vector<std::vector<BlockMaterial>> material;  // [row][column]
  std::size_t Columns() const { return nx.size(); }
  std::size_t Rows() const { return ny.size(); }
};

bool IsBlockCell(const LayeredCell& cell);

// The layout of a cell of blocks, or the one-line reason it has none.
std::string ResolveBlockLayout(const LayeredCell& cell, BlockLayout* layout);

// Whether blocks of different materials meet at grid point (i, j) (0 <= i <= columns,
// 0 <= j <= rows), the blocks taken periodically across the cell sides.
bool MaterialsMeetAt(const BlockLayout& layout, std::size_t i, std::size_t j);

// Checks a cell of blocks; "" when it can be written.
std::string CheckBlockCell(const LayeredCell& cell);
// Boundary nodes of every body (NNOD).
std::vector<int> BlockNodesPerBody(const LayeredCell& cell);
// The deck (throws std::invalid_argument when CheckBlockCell fails).
std::string BlockCellDeck(const LayeredCell& cell);
// The default innermost element at the grid points where materials meet: a fraction
// kDefaultSingularFraction of the smaller cell extent.
double DefaultBlockSingularSize(const LayeredCell& cell);
// The cell's width and height.
double BlockCellHeight(const LayeredCell& cell);

// A point of the cell where the field of the boundary conditions written in the deck
// goes like r^lambda with lambda < 1: a fan of wedges of different materials around a
// grid point, held at the cell sides as the conditions hold them, or closed across the
// periodic sides (a point on the left side is then the same point as its partner on the
// right, with the wedges of both sides around it).
struct BlockJunction {
  double x = 0.0, y = 0.0;
  double lambda = 1.0;
};
std::vector<BlockJunction> BlockJunctions(const LayeredCell& cell);

}  // namespace bemhom
