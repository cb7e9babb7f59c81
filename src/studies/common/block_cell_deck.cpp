/*
 * Turns a grid of rectangular blocks into the text of a deck and finds the grid points where
 * materials meet in a singular way. ResolveBlockLayout is the base: it expands a pattern, or
 * explicit columns and rows, into bounds, divisions and one material per block, or gives a reason
 * why it cannot. From that layout SidesOf places the nodes of the shared sides, BlockSides strings
 * them into closed boundaries and BlockCellDeck writes them once CheckBlockCell has passed.
 * BlockJunctions takes the same layout another way, through a fan of wedges to an exponent.
 * Nothing is stored between calls, so the layout is resolved afresh by the functions that need it.
 */
#include "studies/common/block_cell_deck.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <sstream>
#include <stdexcept>

#include "model/corner_exponent.hpp"
#include "model/deck_reader.hpp"

namespace bemhom {

namespace {

constexpr double kPi = std::numbers::pi;
// Exponents this close to 1 are those of a regular point (the root scan's resolution).
constexpr double kRegularFrom = 0.999;

// Seventeen significant digits bring a double back bit for bit when the deck is read, so nodes
// that coincide here still coincide there; 0.1 is written as 0.10000000000000001.
std::string Real(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// Exact comparison on purpose of identity: two names given the same E and nu count as one
// material, and no grading or junction arises between them.
bool Same(const BlockMaterial& a, const BlockMaterial& b) { return a.young == b.young && a.poisson == b.poisson; }

// Zero divisions mean that none were given and the density decides. A span of 0.25 at density 10
// gives 2.5, which lround takes away from zero to 3; a very thin span still gets one division.
int DivisionsOf(const BlockSpan& span, double density) {
  if (span.divisions > 0) return span.divisions;
  return std::max(1, static_cast<int>(std::lround(density * span.size)));
}

// The spans and block names of a shorthand pattern over the cell W x H.
void PatternSpans(const LayeredCell& cell, std::vector<BlockSpan>* columns, std::vector<BlockSpan>* rows,
                  std::vector<std::vector<std::string>>* names) {
  const BlockGrid& g = cell.blocks;
  const double W = cell.width, H = g.height;
  columns->clear();
  rows->clear();
  names->clear();
  // The second number of the spans below is 0, which leaves the divisions to DivisionsOf. The
  // names are listed bottom row first.
  switch (g.pattern) {
    case BlockPattern::kCheckerboard: {
      const int n = g.count;
      for (int k = 0; k < n; ++k) columns->push_back({W / n, 0}), rows->push_back({H / n, 0});
      for (int j = 0; j < n; ++j) {
        names->emplace_back();
        // The lower-left block is A. For n = 2 the rows are A B and B A; for n = 3 a row starts
        // and ends alike, so that across the periodic sides blocks of one material are neighbours.
        for (int i = 0; i < n; ++i) names->back().push_back((i + j) % 2 == 0 ? "A" : "B");
      }
      break;
    }
    case BlockPattern::kInclusion: {
      // The fraction is a ratio of sides, not of areas: with f = 0.5 the spans are a quarter, a
      // half and a quarter of the cell, and B fills a quarter of its area.
      const double f = g.fraction;
      *columns = {{W * (1 - f) / 2, 0}, {W * f, 0}, {W * (1 - f) / 2, 0}};
      *rows = {{H * (1 - f) / 2, 0}, {H * f, 0}, {H * (1 - f) / 2, 0}};
      *names = {{"A", "A", "A"}, {"A", "B", "A"}, {"A", "A", "A"}};
      break;
    }
    // J is taken from the height for both directions, so bed and head joints are equally thick.
    // For a 1 x 1 cell and fraction 0.1 the columns are 0.05, 0.4, 0.1, 0.4, 0.05 and the rows
    // 0.4, 0.1, 0.4, 0.1. ResolveBlockLayout has made sure beforehand that W / 2 - J and H / 2 - J
    // are positive.
    case BlockPattern::kBricks: {
      // Two courses of bricks A, each over a bed joint of mortar B; the head joints of the
      // lower course lie on the cell sides (half on each), those of the upper course in
      // the middle: a running bond, periodic in both directions.
      const double J = g.fraction * H;
      *columns = {{J / 2, 0}, {W / 2 - J, 0}, {J, 0}, {W / 2 - J, 0}, {J / 2, 0}};
      *rows = {{H / 2 - J, 0}, {J, 0}, {H / 2 - J, 0}, {J, 0}};
      *names = {{"B", "A", "A", "A", "B"}, {"B", "B", "B", "B", "B"}, {"A", "A", "B", "A", "A"},
                {"B", "B", "B", "B", "B"}};
      break;
    }
    case BlockPattern::kNone: break;
  }
}

bool Periodic(const LayeredCell& cell) { return cell.conditions == "periodic"; }

// Positions from a to b (both included) of a side with n base divisions, graded towards
// each end where materials meet.
std::vector<double> SidePositions(double a, double b, int n, bool atStart, bool atEnd, const LayeredCell& cell) {
  // The singular size decides between two gradings: the fine one at ends where materials meet, or
  // the ordinary cell.grade over the whole side.
  const double s = EffectiveSingularSize(cell), q = cell.singularGrowth;
  std::vector<double> p;
  // Written as a negation so that a size that is not a number also falls back to the ordinary
  // grading.
  if (!(s > 0.0) || (!atStart && !atEnd)) {
    for (double t : GradedDivisions(n, cell.grade)) p.push_back(a + (b - a) * t);
    // a + (b - a) * t may miss b by a rounding error, while the sides that meet at this corner use
    // the bound itself.
    p.back() = b;
    return p;
  }
  const double L = b - a;
  if (atStart && atEnd) {
    // Each half graded towards its end; the middle node belongs to both.
    const int half = std::max(1, (n + 1) / 2);
    // An odd count is rounded up: n = 5 gives halves of 3 base divisions, hence 6 for the side
    // before the grading adds its own.
    const auto d = GradedDistances(L / 2, half, s, q);
    for (double x : d) p.push_back(a + x);
    // k is lowered before the body runs, so the walk starts at the last but one distance and the
    // middle node, already written from the a side, is not repeated. With three distances k takes
    // the values 1 and 0.
    for (std::size_t k = d.size() - 1; k-- > 0;) p.push_back(b - d[k]);
  } else if (atStart) {
    for (double x : GradedDistances(L, n, s, q)) p.push_back(a + x);
  } else {
    const auto d = GradedDistances(L, n, s, q);
    // The distances are measured from b, so they are walked from the largest down to keep the
    // positions ascending.
    for (std::size_t k = d.size(); k-- > 0;) p.push_back(b - d[k]);
  }
  // Both ends are set to the exact bounds, since corner nodes are shared with the perpendicular
  // sides.
  p.front() = a;
  p.back() = b;
  return p;
}

struct Point {
  double x, y;
};

// The positions along every column's horizontal sides at every row bound, and along every
// row's vertical sides at every column bound: [bound][span].
struct SideGrid {
  std::vector<std::vector<std::vector<double>>> horizontal;  // [j][i]: along x at y = ys[j]
  std::vector<std::vector<std::vector<double>>> vertical;    // [i][j]: along y at x = xs[i]
};

// A side between two blocks is computed once and read by both, which is what makes their nodes
// match exactly. Opposite cell sides match too: MaterialsMeetAt wraps around the cell, so bounds 0
// and nr (or 0 and nc) pass the same arguments to SidePositions.
SideGrid SidesOf(const LayeredCell& cell, const BlockLayout& l) {
  const std::size_t nc = l.Columns(), nr = l.Rows();
  SideGrid g;
  g.horizontal.assign(nr + 1, std::vector<std::vector<double>>(nc));
  g.vertical.assign(nc + 1, std::vector<std::vector<double>>(nr));
  for (std::size_t j = 0; j <= nr; ++j)
    for (std::size_t i = 0; i < nc; ++i)
      g.horizontal[j][i] =
          SidePositions(l.xs[i], l.xs[i + 1], l.nx[i], MaterialsMeetAt(l, i, j), MaterialsMeetAt(l, i + 1, j), cell);
  for (std::size_t i = 0; i <= nc; ++i)
    for (std::size_t j = 0; j < nr; ++j)
      g.vertical[i][j] =
          SidePositions(l.ys[j], l.ys[j + 1], l.ny[j], MaterialsMeetAt(l, i, j), MaterialsMeetAt(l, i, j + 1), cell);
  return g;
}

// The four sides of block (i, j), counter-clockwise from its lower-left corner, each
// from its start corner up to (not including) its end corner.
std::array<std::vector<Point>, 4> BlockSides(const BlockLayout& l, const SideGrid& g, std::size_t i, std::size_t j) {
  std::array<std::vector<Point>, 4> s;
  const auto& bottom = g.horizontal[j][i];
  const auto& top = g.horizontal[j + 1][i];
  const auto& right = g.vertical[i + 1][j];
  const auto& left = g.vertical[i][j];
  // The forward loops leave out the last position and the backward loops below leave out the
  // first, so a corner belongs to the side that starts there and occurs once. Four sides of 5
  // positions give 16 nodes, not 20.
  for (std::size_t k = 0; k + 1 < bottom.size(); ++k) s[0].push_back({bottom[k], l.ys[j]});
  for (std::size_t k = 0; k + 1 < right.size(); ++k) s[1].push_back({l.xs[i + 1], right[k]});
  // Top and left are stored in ascending order like the others, but a counter-clockwise walk
  // passes them from high to low.
  for (std::size_t k = top.size() - 1; k > 0; --k) s[2].push_back({top[k], l.ys[j + 1]});
  for (std::size_t k = left.size() - 1; k > 0; --k) s[3].push_back({l.xs[i], left[k]});
  return s;
}

// The fan of the blocks around grid point (i, j): the quarter planes counter-clockwise
// from the first one after the outside of the cell, neighbours of one material joined.
struct Fan {
  // In sweep order with growing angles in radians, where one wedge ends at the angle at which the
  // next begins.
  std::vector<Wedge> wedges;
  // True when the four quadrants are filled, so that the first and last wedges are neighbours and
  // no outer face remains.
  bool closed = false;
};

// Looks up the material in the four quadrants, picks the one to start from and sweeps
// counter-clockwise, widening the last wedge while the material stays the same.
Fan FanAt(const BlockLayout& l, std::size_t i, std::size_t j, bool periodic) {
  const long nc = static_cast<long>(l.Columns()), nr = static_cast<long>(l.Rows());
  // Upper-right, upper-left, lower-left, lower-right of the point.
  const std::array<std::array<long, 2>, 4> around = {{{static_cast<long>(i), static_cast<long>(j)},
                                                      {static_cast<long>(i) - 1, static_cast<long>(j)},
                                                      {static_cast<long>(i) - 1, static_cast<long>(j) - 1},
                                                      {static_cast<long>(i), static_cast<long>(j) - 1}}};
  std::array<bool, 4> inside{};
  std::array<BlockMaterial, 4> mat{};
  for (std::size_t q = 0; q < 4; ++q) {
    long c = around[q][0], r = around[q][1];
    // The remainder of a negative number is negative in C++, hence the added nc: with 3 columns,
    // -1 gives -1 + 3 = 2, the last column.
    if (periodic) c = (c % nc + nc) % nc, r = (r % nr + nr) % nr;
    inside[q] = c >= 0 && c < nc && r >= 0 && r < nr;
    if (inside[q]) mat[q] = l.material[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
  }
  Fan fan;
  std::size_t start = 0;
  fan.closed = inside[0] && inside[1] && inside[2] && inside[3];
  // An open fan starts at the quadrant whose clockwise neighbour lies outside. On the left cell
  // side quadrants 0 and 3 are inside, and quadrant 3 is chosen because quadrant 2 is outside;
  // starting at 0 would end the sweep after one quadrant.
  if (!fan.closed)
    for (std::size_t q = 0; q < 4; ++q)
      if (inside[q] && !inside[(q + 3) % 4]) start = q;
  for (std::size_t k = 0; k < 4; ++k) {
    const std::size_t q = (start + k) % 4;
    if (!inside[q]) break;
    // start + k is not reduced modulo 4, so the angles keep growing past a full turn: on the left
    // cell side they run from 3 pi / 2 to 5 pi / 2.
    const double from = kPi / 2 * static_cast<double>(start + k);
    const CornerMaterial m{mat[q].young, mat[q].poisson};
    if (!fan.wedges.empty() && fan.wedges.back().material.young == m.young &&
        fan.wedges.back().material.poisson == m.poisson)
      fan.wedges.back().to = from + kPi / 2;
    else
      fan.wedges.push_back({from, from + kPi / 2, m});
  }
  // A closed sweep is cut at angle 0, which may split a wedge in two. With A on the right half and
  // B on the left it yields A, B, A; the last A is joined to the first, which then runs from -pi /
  // 2 to pi / 2.
  if (fan.closed && fan.wedges.size() > 1 && fan.wedges.back().material.young == fan.wedges.front().material.young &&
      fan.wedges.back().material.poisson == fan.wedges.front().material.poisson) {
    fan.wedges.front().from = fan.wedges.back().from - 2 * kPi;
    fan.wedges.pop_back();
  }
  return fan;
}

// The exponent of a fan under the conditions of the cell (1: regular).
double FanExponent(const Fan& fan, const std::string& conditions) {
  const std::vector<Wedge>& w = fan.wedges;
  // One wedge has no interface. Points on the sides of a cell that is not periodic do get here
  // with one, since MaterialsMeetAt looks across the cell sides and the fan does not.
  if (w.size() < 2) return 1.0;
  // True for exactly two wedges of the given angle; the tolerance absorbs the rounding of sums of
  // multiples of pi / 2.
  auto spans = [&](double angle) {
    return w.size() == 2 && std::fabs(w[0].to - w[0].from - angle) < 1e-9 && std::fabs(w[1].to - w[1].from - angle) < 1e-9;
  };
  // Two half planes form a straight interface, which is regular, so the root search is spared.
  if (fan.closed) return spans(kPi) ? 1.0 : JunctionExponent(w, OuterFace::kBonded, OuterFace::kBonded);
  if (conditions == "kinematic") return JunctionExponent(w, OuterFace::kClamped, OuterFace::kClamped);
  if (conditions == "static") return JunctionExponent(w, OuterFace::kFree, OuterFace::kFree);
  // The mixed conditions hold each side one way per load case, which mirrors a straight
  // interface meeting the side into a whole one.
  if (spans(kPi / 2)) return 1.0;
  return std::min(JunctionExponent(w, OuterFace::kNormalDisplacement, OuterFace::kNormalDisplacement),
                  JunctionExponent(w, OuterFace::kTangentialDisplacement, OuterFace::kTangentialDisplacement));
}

}  // namespace

bool IsBlockCell(const LayeredCell& cell) { return !cell.blocks.Empty(); }

// Writes *layout on success alone; on failure the reason is returned and the caller's layout stays
// as it was. The order matters: the pattern is checked before it is expanded, the spans before the
// bounds are summed, and the materials last, when the grid is known.
std::string ResolveBlockLayout(const LayeredCell& cell, BlockLayout* layout) {
  const BlockGrid& g = cell.blocks;
  std::vector<BlockSpan> columns = g.columns, rows = g.rows;
  std::vector<std::vector<std::string>> names = g.names;
  if (g.pattern != BlockPattern::kNone) {
    if (!g.columns.empty() || !g.rows.empty() || !g.names.empty())
      return "a pattern (--checkerboard, --inclusion, --bricks) makes its own columns, rows and blocks: give no "
             "--columns, --rows or --blocks with it";
    // The negated comparison refuses a value that is not a number, which width <= 0 would let
    // through; the number reader of the options accepts nan and inf.
    if (!(cell.width > 0.0) || !std::isfinite(cell.width)) return "the cell width must be positive";
    if (!(g.height > 0.0) || !std::isfinite(g.height)) return "the cell height must be positive";
    if (g.pattern == BlockPattern::kCheckerboard && (g.count < 1 || g.count > 1000))
      return "--checkerboard takes a number of blocks along each side from 1 to 1000";
    if (g.pattern == BlockPattern::kInclusion && !(g.fraction > 0.0 && g.fraction < 1.0))
      return "--inclusion takes the side of the inclusion over the cell side, between 0 and 1";
    // Keeps the brick spans W / 2 - J and H / 2 - J positive. With width 0.5 and height 2, a
    // fraction of 0.1 gives J = 0.2, below 0.25, and passes; 0.15 gives 0.3 and is refused.
    if (g.pattern == BlockPattern::kBricks &&
        !(g.fraction > 0.0 && g.fraction * g.height < std::min(cell.width, g.height) / 2))
      return "--bricks takes the joint thickness over the cell height, above 0 and below half the smaller of "
             "the cell's width and height over its height";
    PatternSpans(cell, &columns, &rows, &names);
  }
  if (columns.empty()) return "a cell of blocks needs its columns (--columns)";
  // Must be read before the loop fills the rows: it later tells rows made from the layers, the
  // first layer at the bottom, from rows given as such.
  const bool fromLayers = rows.empty();
  if (fromLayers)
    for (const Layer& layer : cell.layers) rows.push_back({layer.thickness, layer.divisions});
  if (rows.empty()) return "a cell of blocks needs its rows (--rows)";
  if (!(g.density > 0.0) || !std::isfinite(g.density) || g.density > 1e6)
    return "--density takes a positive number of divisions per unit length (at most 1e6)";
  BlockLayout l;
  // The bounds are running sums: columns 0.5 and 0.25 give 0, 0.5, 0.75. The extents used from
  // here on are the last bounds, not cell.width or the block height, which serve the patterns.
  l.xs = {0.0};
  l.ys = {0.0};
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (!(columns[i].size > 0.0) || !std::isfinite(columns[i].size))
      return "column " + std::to_string(i + 1) + ": the width must be positive";
    if (columns[i].divisions < 0) return "column " + std::to_string(i + 1) + ": the divisions must be at least 1";
    l.xs.push_back(l.xs.back() + columns[i].size);
    l.nx.push_back(DivisionsOf(columns[i], g.density));
  }
  for (std::size_t j = 0; j < rows.size(); ++j) {
    if (!(rows[j].size > 0.0) || !std::isfinite(rows[j].size))
      return "row " + std::to_string(j + 1) + ": the height must be positive";
    // For rows of their own 0 divisions mean that the density decides; a layer has to bring its
    // own count.
    if (rows[j].divisions < 0 || (fromLayers && rows[j].divisions < 1))
      return "row " + std::to_string(j + 1) + ": the divisions must be at least 1";
    l.ys.push_back(l.ys.back() + rows[j].size);
    l.ny.push_back(DivisionsOf(rows[j], g.density));
  }
  // Missing names are allowed only for rows made from layers, where a layer's material fills its
  // whole row. Patterns have filled in the names by now.
  if (names.empty()) {
    if (!fromLayers) return "a cell of blocks with --rows needs the material of every block (--blocks)";
    // Each block the material of its layer.
    for (const Layer& layer : cell.layers)
      l.material.emplace_back(columns.size(), BlockMaterial{layer.young, layer.poisson});
  } else {
    if (names.size() != rows.size())
      return "--blocks gives " + std::to_string(names.size()) + " rows of blocks for a cell of " +
             std::to_string(rows.size()) + " rows";
    for (std::size_t j = 0; j < names.size(); ++j) {
      if (names[j].size() != columns.size())
        return "--blocks: row " + std::to_string(j + 1) + " has " + std::to_string(names[j].size()) +
               " blocks for a cell of " + std::to_string(columns.size()) + " columns";
      l.material.emplace_back();
      for (const std::string& name : names[j]) {
        const BlockMaterial* found = nullptr;
        for (const auto& [n, m] : g.materials)
          if (n == name) found = &m;
        if (found == nullptr) return "no material " + name + " for the blocks: give it with --material " + name + " E,nu";
        l.material.back().push_back(*found);
      }
    }
  }
  // Checked block by block after the names are replaced, so that the message can say where the
  // material is used. A Poisson ratio of 0.5 passes here; CheckBlockCell asks for at least one
  // block below it.
  for (std::size_t j = 0; j < l.material.size(); ++j)
    for (std::size_t i = 0; i < l.material[j].size(); ++i) {
      const BlockMaterial& m = l.material[j][i];
      const std::string which = "block in row " + std::to_string(j + 1) + ", column " + std::to_string(i + 1) + ": ";
      if (!(m.young > 0.0) || !std::isfinite(m.young)) return which + "the Young modulus must be positive";
      if (!(m.poisson > -1.0 && m.poisson <= 0.5)) return which + "the Poisson ratio must lie in (-1, 0.5]";
    }
  *layout = std::move(l);
  return "";
}

// Compares the four blocks around the point with one of them. Adding nc - 1 instead of subtracting
// 1 keeps the unsigned index from wrapping: with 2 columns, i = 0 looks at columns 1 and 0, and i
// = 2 at 3 % 2 = 1 and 0, the same pair.
bool MaterialsMeetAt(const BlockLayout& l, std::size_t i, std::size_t j) {
  const std::size_t nc = l.Columns(), nr = l.Rows();
  const BlockMaterial& first = l.material[j % nr][i % nc];
  for (std::size_t c : {i + nc - 1, i})
    for (std::size_t r : {j + nr - 1, j})
      if (!Same(l.material[r % nr][c % nc], first)) return true;
  return false;
}

double DefaultBlockSingularSize(const LayeredCell& cell) {
  BlockLayout l;
  if (!ResolveBlockLayout(cell, &l).empty()) return 0.0;
  return kDefaultSingularFraction * std::min(l.xs.back(), l.ys.back());
}

// The height may come from a pattern, from rows or from layers, so the layout is resolved to find
// it; 0 when there is none.
double BlockCellHeight(const LayeredCell& cell) {
  BlockLayout l;
  return ResolveBlockLayout(cell, &l).empty() ? l.ys.back() : 0.0;
}

// Counts real node positions, so the nodes added by the grading are included. The order is row by
// row from the bottom, that of the body numbers; the result is empty for a cell without a layout.
std::vector<int> BlockNodesPerBody(const LayeredCell& cell) {
  BlockLayout l;
  if (!ResolveBlockLayout(cell, &l).empty()) return {};
  const SideGrid g = SidesOf(cell, l);
  std::vector<int> n;
  for (std::size_t j = 0; j < l.Rows(); ++j)
    for (std::size_t i = 0; i < l.Columns(); ++i) {
      const auto s = BlockSides(l, g, i, j);
      n.push_back(static_cast<int>(s[0].size() + s[1].size() + s[2].size() + s[3].size()));
    }
  return n;
}

std::string CheckBlockCell(const LayeredCell& cell) {
  if (cell.unilateral) return "the unilateral interface is for a stack of three layers, not for a cell of blocks";
  BlockLayout l;
  const std::string why = ResolveBlockLayout(cell, &l);
  if (!why.empty()) return why;
  bool compressible = false;
  for (const auto& row : l.material)
    for (const BlockMaterial& m : row) compressible = compressible || m.poisson < 0.5;
  if (!compressible)
    return "every block is incompressible (Poisson ratio 0.5): give at least one block a Poisson ratio below 0.5";
  if (cell.internalMode < 0 || cell.internalMode > 2) return "the internal point mode must be 0, 1 or 2";
  if (!(cell.grade >= 1.0) || !std::isfinite(cell.grade)) return "the grading ratio must be at least 1";
  // A negative size is let through, as it stands for the default innermost element; the lower
  // limit below applies to positive sizes.
  if (!std::isfinite(cell.singularSize))
    return "the innermost element at the junction points must be 0 (none) or positive";
  // Positions near a far end are formed as b - d, and doubles just below 1 lie about 1e-16 apart,
  // so much smaller elements would be lost in rounding.
  if (cell.singularSize > 0.0 && cell.singularSize < 1e-13 * std::max(l.xs.back(), l.ys.back()))
    return "the innermost element at the junction points must be at least 1e-13 of the cell size";
  if (!(cell.singularGrowth > 1.0 && cell.singularGrowth <= 4.0))
    return "the growth ratio of the junction grading must lie in (1, 4]";
  // A deck the program would refuse for its size is not written (counted before the
  // grading, which adds about log(base / innermost) / log(growth) per graded end).
  long long most = 0;
  // A block of 16 by 8 base divisions has 2 * (16 + 8) = 48 boundary nodes.
  for (int a : l.nx)
    for (int b : l.ny) most = std::max(most, 2LL * (a + b));
  const long long bodies = static_cast<long long>(l.Columns() * l.Rows());
  // The first two tests bound both factors before they are multiplied in the third.
  if (bodies > 1000000 || most > deckLimits.maxNodesPerBody || bodies * (most + 2) > deckLimits.maxNodeRows)
    return "the cell would have " + std::to_string(bodies) + " bodies of at least " + std::to_string(most) +
           " nodes, more than bemhom reads";
  long long largest = 0;
  // The exact count builds the nodes of the whole cell, which is why the cheap estimate above has
  // to pass first.
  for (int n : BlockNodesPerBody(cell)) largest = std::max<long long>(largest, n);
  if (largest > deckLimits.maxNodesPerBody || bodies * (largest + 2) > deckLimits.maxNodeRows)
    return "the cell would have " + std::to_string(bodies) + " bodies of up to " + std::to_string(largest) +
           " nodes, more than bemhom reads (at most " + std::to_string(deckLimits.maxNodesPerBody) +
           " nodes in a body, and bodies times their largest node count plus 2 at most " +
           std::to_string(deckLimits.maxNodeRows) + ")";
  return "";
}

std::string BlockCellDeck(const LayeredCell& cell) {
  const std::string problem = CheckBlockCell(cell);
  if (!problem.empty()) throw std::invalid_argument(problem);
  BlockLayout l;
  ResolveBlockLayout(cell, &l);
  const SideGrid g = SidesOf(cell, l);
  const std::size_t nc = l.Columns(), nr = l.Rows();
  const int nel = static_cast<int>(nc * nr);
  std::vector<std::array<std::vector<Point>, 4>> bodies;
  for (std::size_t j = 0; j < nr; ++j)
    for (std::size_t i = 0; i < nc; ++i) bodies.push_back(BlockSides(l, g, i, j));
  // Nodes of side k of body b with its start corner but not its end corner, which is also its
  // number of elements.
  auto count = [&](std::size_t b, int k) { return static_cast<int>(bodies[b][static_cast<std::size_t>(k)].size()); };
  auto total = [&](std::size_t b) { return count(b, 0) + count(b, 1) + count(b, 2) + count(b, 3); };
  std::ostringstream d;
  d << "Cell of blocks: width " << Real(l.xs.back()) << ", height " << Real(l.ys.back()) << ", " << nc
    << " columns, " << nr << " rows\n";
  d << "*NEL\n" << nel << "\n*NNOD\n";
  for (std::size_t b = 0; b < bodies.size(); ++b) d << b + 1 << " " << total(b) << "\n";
  d << "*DIM\n2\n";
  for (std::size_t b = 0; b < bodies.size(); ++b) {
    std::vector<Point> p;
    for (const auto& side : bodies[b]) p.insert(p.end(), side.begin(), side.end());
    // Node numbers of the corners, from 1. With four elements on each side they are 1, 5, 9, 13
    // and 17, the last being the first corner again under the number total + 1.
    int corner[5] = {1, 0, 0, 0, 0};
    for (int k = 1; k <= 4; ++k) corner[k] = corner[k - 1] + count(b, k - 1);
    auto record = [&](int node) {
      // The remainder takes node total + 1 back to the coordinates of node 1, which closes the
      // boundary.
      const Point& q = p[static_cast<std::size_t>(node - 1) % p.size()];
      d << node << " " << Real(q.x) << " " << Real(q.y) << "\n";
    };
    // The four corners first, then every other node given explicitly (graded nodes).
    d << "*NODE\n" << b + 1 << "\n";
    record(corner[0]);
    for (int k = 1; k <= 4; ++k) {
      d << count(b, k - 1) << "\n";
      record(corner[k]);
    }
    for (int node = 2; node < corner[4]; ++node) {
      d << "1\n";
      record(node);
    }
    d << "0\n";
  }
  d << "*NINTERNAL\n1 " << nel << " " << cell.internalMode << "\n0 0 0\n";
  d << "*LAYERED\n";
  d << ConditionsLine(cell);
  for (std::size_t j = 0; j < nr; ++j)
    for (std::size_t i = 0; i < nc; ++i) {
      // b counts from 0 and the deck from 1. A shared side is written once, by its left or lower
      // block, and the outer sides of the cell get no contact.
      const std::size_t b = j * nc + i;
      if (i + 1 < nc) {
        // The right side of block b (lower-right to upper-right) on the left side of its
        // right neighbour (its lower-left, as node NNOD + 1, back to its upper-left).
        const std::size_t n = b + 1;
        // With four elements on each side, nodes 5 to 9 of block b lie on nodes 17 to 13 of its
        // neighbour: both boundaries run counter-clockwise, so the shared side is passed in
        // opposite directions.
        d << "*CONTACT\n" << b + 1 << " " << n + 1 << "\n"
          << count(b, 0) + 1 << " " << count(b, 0) + count(b, 1) + 1 << " " << total(n) + 1 << " "
          << count(n, 0) + count(n, 1) + count(n, 2) + 1 << "\n0 0 0 0\n";
      }
      if (j + 1 < nr) {
        // The top side of block b (upper-right to upper-left) on the bottom side of the
        // block above (lower-right back to lower-left).
        const std::size_t n = b + nc;
        // In the same example nodes 9 to 13 of block b lie on nodes 5 to 1 of the block above.
        d << "*CONTACT\n" << b + 1 << " " << n + 1 << "\n"
          << count(b, 0) + count(b, 1) + 1 << " " << count(b, 0) + count(b, 1) + count(b, 2) + 1 << " "
          << count(n, 0) + 1 << " 1\n0 0 0 0\n";
      }
    }
  d << "*MATERIAL\n";
  // The deck has the Poisson ratio before the Young modulus, the reverse of E,nu on the command
  // line.
  for (std::size_t j = 0; j < nr; ++j)
    for (std::size_t i = 0; i < nc; ++i)
      d << j * nc + i + 1 << " " << Real(l.material[j][i].poisson) << " " << Real(l.material[j][i].young) << "\n";
  return d.str();
}

std::vector<BlockJunction> BlockJunctions(const LayeredCell& cell) {
  BlockLayout l;
  if (!ResolveBlockLayout(cell, &l).empty()) return {};
  const bool periodic = Periodic(cell);
  const std::size_t nc = l.Columns(), nr = l.Rows();
  // Periodic: the points on the right and top sides are those on the left and bottom.
  const std::size_t ic = periodic ? nc - 1 : nc, jc = periodic ? nr - 1 : nr;
  // Exponents already computed, by fan: a regular pattern repeats a few fans at many points. Exact
  // comparison of the angles works because equal fans come from the same arithmetic.
  std::vector<std::pair<Fan, double>> known;
  std::vector<BlockJunction> out;
  for (std::size_t j = 0; j <= jc; ++j)
    for (std::size_t i = 0; i <= ic; ++i) {
      if (!MaterialsMeetAt(l, i, j)) continue;
      const Fan fan = FanAt(l, i, j, periodic);
      double lambda = -1.0;
      for (const auto& [f, value] : known) {
        bool same = f.closed == fan.closed && f.wedges.size() == fan.wedges.size();
        for (std::size_t w = 0; same && w < f.wedges.size(); ++w)
          same = f.wedges[w].from == fan.wedges[w].from && f.wedges[w].to == fan.wedges[w].to &&
                 f.wedges[w].material.young == fan.wedges[w].material.young &&
                 f.wedges[w].material.poisson == fan.wedges[w].material.poisson;
        if (same) lambda = value;
      }
      if (lambda < 0.0) {
        // Conditions left empty count as mixed.
        lambda = FanExponent(fan, cell.conditions.empty() ? "mixed" : cell.conditions);
        known.emplace_back(fan, lambda);
      }
      if (lambda < kRegularFrom) out.push_back({l.xs[i], l.ys[j], lambda});
    }
  return out;
}

}  // namespace bemhom
