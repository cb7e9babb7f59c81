// Decks for layered cells written without hand numbering: a rectangle of width W made of
// layers stacked along x2 (body 1 at the bottom), every body's node list starting at its
// lower-left corner and running counter-clockwise with its corners as the first four
// records, the contact nodes of neighbouring layers coincident, and contact lines that
// satisfy the sum rule. Also the exact plane-strain laminate constants of such a cell
// (uniform in-plane strain per layer, continuous normal and shear tractions across the
// interfaces), against which a run's constants can be judged.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace bemhom {

// Defaults of the singular grading of a unilateral cell: innermost element as a
// fraction of the smaller cell extent, and the growth ratio between neighbours.
constexpr double kDefaultSingularFraction = 1e-6;
constexpr double kDefaultSingularGrowth = 1.2;

struct Layer {
  double thickness = 1.0;
  double young = 1.0;
  double poisson = 0.3;
  int divisions = 4;  // divisions across the thickness (left and right sides)
};

// A column of a cell of blocks (or a row given by --rows): its extent and its divisions
// (0: from the cell's divisions per unit length).
struct BlockSpan {
  double size = 1.0;
  int divisions = 0;
};

struct BlockMaterial {
  double young = 1.0;
  double poisson = 0.3;
};

// The shorthand patterns of a cell of blocks (see block_cell_deck.hpp).
enum class BlockPattern { kNone, kCheckerboard, kInclusion, kBricks };

// A cell of rectangular blocks in rows and columns, each block of its own material, as
// given on the command line; resolved into its layout by BlockLayoutOf. Empty (no
// columns and no pattern): the cell is a stack of layers.
struct BlockGrid {
  std::vector<BlockSpan> columns;           // left first
  std::vector<BlockSpan> rows;              // bottom first; empty: the layers of the cell
  std::vector<std::vector<std::string>> names;  // material of each block, bottom row first
  std::vector<std::pair<std::string, BlockMaterial>> materials;  // by name
  BlockPattern pattern = BlockPattern::kNone;
  int count = 2;             // checkerboard: blocks along each side
  double fraction = 0.5;     // inclusion: side over cell side; bricks: joint over cell height
  double height = 1.0;       // height of a pattern's cell (its width is the cell width)
  double density = 8.0;      // divisions per unit length of spans without their own
  bool Empty() const { return columns.empty() && pattern == BlockPattern::kNone; }
};

// A spring interface between layer `below` and layer below + 1: t = K [u], normal
// stiffness kn and tangential stiffness kt (tractions per unit jump; 0 and 0: free
// faces). Written as a record of the deck's *INTERFACE section.
struct InterfaceStiffness {
  int below = 1;
  double kn = 0.0, kt = 0.0;
};

struct LayeredCell {
  double width = 1.0;
  int widthDivisions = 4;  // shared by all layers so the contact nodes coincide
  std::vector<Layer> layers;
  bool unilateral = false;
  int internalMode = 2;  // 0 none, 1 grid, 2 one central point
  // Geometric grading ratio (largest over smallest element) of the nodes of every side
  // towards both of its ends; 1 = uniform.
  double grade = 1.0;
  // Unilateral cells: the displacement behaves like r^lambda (lambda < 1/2) at the two
  // points where a free side part meets a held one, P = (W, h1) and Q = (0, h1 + h2).
  // The four sides that meet at each of them are graded geometrically towards it: the
  // innermost element is singularSize long (deck length units; 0 = no such grading) and
  // each element is singularGrowth times the one before it, until the base element size
  // of the side is reached. A negative singularSize stands for the default of the cell
  // (DefaultSingularSize).
  double singularSize = -1.0;
  double singularGrowth = kDefaultSingularGrowth;
  // The conditions on the cell boundary, written as the deck's keyword line: "" (no such
  // line: the mixed conditions), "mixed", "periodic", "kinematic" or "static".
  std::string conditions;
  // A cell of blocks instead of layers (its junction points graded like the singular
  // points of a unilateral cell, with singularSize and singularGrowth).
  BlockGrid blocks;
  // Spring interfaces (layered cells only); the others stay bonded.
  std::vector<InterfaceStiffness> interfaces;
};

// The innermost element of the default grading of `cell` (0 for a layered cell).
double DefaultSingularSize(const LayeredCell& cell);
// The innermost element the deck of `cell` uses: singularSize, or the default.
double EffectiveSingularSize(const LayeredCell& cell);

// The keyword line of the cell's boundary conditions ("*PERIODIC\n"), or "" for none.
std::string ConditionsLine(const LayeredCell& cell);

// Positions 0 = t_0 < t_1 < ... < t_n = 1 of n divisions, graded geometrically towards
// both ends so that the largest element is `grade` times the smallest.
std::vector<double> GradedDivisions(int n, double grade);

// Distances 0 = d_0 < d_1 < ... < d_m = length from the singular end of a side of
// `length` with `divisions` base elements: elements first, first * growth, ... while they
// are shorter than the base size length / divisions, then equal elements no longer than
// the base size.
std::vector<double> GradedDistances(double length, int divisions, double first, double growth);

// Boundary nodes of every body of the deck (NNOD), bottom layer first.
std::vector<int> NodesPerBody(const LayeredCell& cell);

// Checks the cell description; returns an empty string when valid, else a one-line reason.
std::string CheckLayeredCell(const LayeredCell& cell);
// The deck text (throws std::invalid_argument when CheckLayeredCell fails).
std::string LayeredCellDeck(const LayeredCell& cell);

struct EffectiveConstants {
  double A1111H = 0, A1122H = 0, A2211H = 0, A2222H = 0, A1212H = 0;
  double E11 = 0, E22 = 0, v12 = 0, G12 = 0;
};

// Exact plane-strain constants of the laminate (the same nine quantities as the
// homogenisation file). Spring interfaces add their jumps sigma22 / kn and
// sigma12 / kt to the mean strain across the layers.
EffectiveConstants ExactLaminateConstants(const LayeredCell& cell);

}  // namespace bemhom
