// The deck writer of cells of blocks: opposite cell sides with matching nodes, grading
// towards every point where blocks of different materials meet (across the periodic
// sides too), the materials of the blocks, the keyword of the boundary conditions, the
// refusals; and the junction fans with their exponents under each kind of conditions.
#include "studies/common/block_cell_deck.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "studies/common/cell_options.hpp"
#include "studies/converge/refinement_study.hpp"

namespace bemhom {
namespace {

struct DeckNode {
  int body;
  double x, y;
};

// The nodes of every body of a deck written by the block writer (every node given on a
// record of its own) and the materials (body, nu, E) of its *MATERIAL section.
struct ReadDeck {
  std::vector<DeckNode> nodes;
  std::vector<std::array<double, 3>> materials;
  std::vector<std::string> keywords;
};

ReadDeck Read(const std::string& deck) {
  ReadDeck r;
  std::istringstream in(deck);
  std::string line;
  int body = 0;
  enum { kNone, kNode, kMaterial } section = kNone;
  bool wantBody = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '*') {
      r.keywords.push_back(line);
      section = line == "*NODE" ? kNode : line == "*MATERIAL" ? kMaterial : kNone;
      wantBody = section == kNode;
      continue;
    }
    std::istringstream f(line);
    std::vector<double> v;
    for (double x; f >> x;) v.push_back(x);
    if (section == kNode) {
      if (wantBody) {
        body = static_cast<int>(v.at(0));
        wantBody = false;
      } else if (v.size() == 3) {
        r.nodes.push_back({body, v[1], v[2]});
      }
    } else if (section == kMaterial && v.size() == 3) {
      r.materials.push_back({v[0], v[1], v[2]});
    }
  }
  return r;
}

LayeredCell Cell(const std::vector<std::string>& args) {
  LayeredCell c = DefaultLayeredCell();
  ApplyCellArguments(c, args);
  return c;
}

LayeredCell Checkerboard(const std::string& bc) {
  return Cell({"--material", "A", "10,0.3", "--material", "B", "1,0.3", "--checkerboard", "2", "--density", "6",
               "--singular-size", "1e-3", "--singular-growth", "1.5", "--bc", bc});
}

// The coordinates along one cell side of the nodes on it (x = 0 is the left side, ...).
std::set<double> Along(const ReadDeck& d, bool vertical, double at) {
  std::set<double> s;
  for (const DeckNode& n : d.nodes)
    if ((vertical ? n.x : n.y) == at) s.insert(vertical ? n.y : n.x);
  return s;
}

bool HasNode(const ReadDeck& d, double x, double y) {
  for (const DeckNode& n : d.nodes)
    if (std::fabs(n.x - x) < 1e-12 && std::fabs(n.y - y) < 1e-12) return true;
  return false;
}

TEST(BlockCellDeck, OppositeSidesOfEveryPatternHaveMatchingNodes) {
  const std::vector<std::vector<std::string>> cells = {
      {"--material", "A", "10,0.3", "--material", "B", "1,0.3", "--checkerboard", "3", "--density", "5"},
      {"--material", "A", "10,0.3", "--material", "B", "1,0.3", "--inclusion", "0.4", "--width", "2", "--height",
       "1.5"},
      {"--material", "A", "10,0.2", "--material", "B", "1,0.35", "--bricks", "0.1", "--width", "2"},
      {"--material", "S", "50,0.25", "--material", "M", "2,0.4", "--columns", "0.3:3,0.7", "--rows", "0.2,0.5:4,0.3",
       "--blocks", "S,M/M,M/M,S", "--grade", "1.5"},
  };
  for (const auto& args : cells) {
    const LayeredCell cell = Cell(args);
    ASSERT_EQ(CheckLayeredCell(cell), "") << args[6];
    BlockLayout l;
    ASSERT_EQ(ResolveBlockLayout(cell, &l), "");
    const ReadDeck d = Read(LayeredCellDeck(cell));
    const double W = l.xs.back(), H = l.ys.back();
    const auto left = Along(d, true, 0.0), right = Along(d, true, W);
    const auto bottom = Along(d, false, 0.0), top = Along(d, false, H);
    EXPECT_EQ(left, right) << args[6];
    EXPECT_EQ(bottom, top) << args[6];
    EXPECT_GT(left.size(), l.Rows()) << args[6];
    // Every body's node count as NNOD says.
    const std::vector<int> nnod = NodesPerBody(cell);
    ASSERT_EQ(nnod.size(), l.Rows() * l.Columns());
    for (std::size_t b = 0; b < nnod.size(); ++b) {
      // (The corners are given twice: first, then again among the other nodes.)
      std::set<std::pair<double, double>> distinct;
      for (const DeckNode& node : d.nodes)
        if (node.body == static_cast<int>(b) + 1) distinct.insert({node.x, node.y});
      EXPECT_EQ(distinct.size(), static_cast<std::size_t>(nnod[b])) << args[6] << " body " << b + 1;
    }
  }
}

// A 2 x 2 checkerboard: the four blocks meet at the centre; across the periodic sides
// the cell corners and the midpoints of its sides are such points too. Each side that
// ends at one of them begins with the innermost element there.
TEST(BlockCellDeck, CheckerboardIsGradedTowardsEveryPointWhereBlocksMeetAcrossThePeriodicSides) {
  const LayeredCell cell = Checkerboard("periodic");
  const ReadDeck d = Read(LayeredCellDeck(cell));
  const double s = 1e-3;
  for (double x : {0.0, 0.5, 1.0})
    for (double y : {0.0, 0.5, 1.0}) {
      // Along each grid line through the point, inside the cell.
      for (const auto& [dx, dy] : std::vector<std::pair<double, double>>{{s, 0}, {-s, 0}, {0, s}, {0, -s}}) {
        const double px = x + dx, py = y + dy;
        if (px < 0 || px > 1 || py < 0 || py > 1) continue;
        EXPECT_TRUE(HasNode(d, px, py)) << "towards (" << x << ", " << y << ") from (" << px << ", " << py << ")";
      }
    }
  // Materials body by body, row by row from the lower left: A B / B A.
  ASSERT_EQ(d.materials.size(), 4u);
  const double young[] = {10, 1, 1, 10};
  for (std::size_t b = 0; b < 4; ++b) {
    EXPECT_EQ(d.materials[b][0], b + 1.0);
    EXPECT_EQ(d.materials[b][1], 0.3);
    EXPECT_EQ(d.materials[b][2], young[b]);
  }
}

// A centred inclusion: the four corners of the inclusion are graded, the cell corners
// (A all round, also across the periodic sides) are not.
TEST(BlockCellDeck, InclusionIsGradedAtItsCornersOnly) {
  const LayeredCell cell = Cell({"--material", "A", "1,0.3", "--material", "B", "20,0.2", "--inclusion", "0.5",
                                 "--density", "8", "--singular-size", "1e-3"});
  const ReadDeck d = Read(LayeredCellDeck(cell));
  EXPECT_TRUE(HasNode(d, 0.25 + 1e-3, 0.25));
  EXPECT_TRUE(HasNode(d, 0.75, 0.75 - 1e-3));
  EXPECT_FALSE(HasNode(d, 1e-3, 0.0));
  EXPECT_FALSE(HasNode(d, 0.0, 0.25 - 1e-3));
  // The blocks: A all round, B in the middle (body 5).
  for (const auto& m : d.materials) EXPECT_EQ(m[2], m[0] == 5 ? 20.0 : 1.0);
}

TEST(BlockCellDeck, ConditionsKeywordIsWrittenAndTodaysDecksStayAsTheyAre) {
  for (const std::string bc : {"mixed", "periodic", "kinematic", "static"}) {
    std::string keyword = "*" + bc;
    for (char& c : keyword) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A layered cell: the keyword after the interface kind, the rest as without --bc.
    LayeredCell plain = DefaultLayeredCell();
    LayeredCell with = plain;
    ASSERT_EQ(SetCellOption(with, "bc", bc), "");
    std::string deck = LayeredCellDeck(with);
    const std::size_t at = deck.find("*LAYERED\n" + keyword + "\n");
    ASSERT_NE(at, std::string::npos) << bc;
    deck.erase(at + 9, keyword.size() + 1);
    EXPECT_EQ(deck, LayeredCellDeck(plain)) << bc;
    // A cell of blocks likewise.
    const ReadDeck d = Read(LayeredCellDeck(Checkerboard(bc)));
    EXPECT_EQ(std::count(d.keywords.begin(), d.keywords.end(), keyword), 1) << bc;
  }
  LayeredCell cell = DefaultLayeredCell();
  EXPECT_NE(SetCellOption(cell, "bc", "periodc"), "");
  ASSERT_EQ(SetCellOption(cell, "bc", "periodic"), "");
  ASSERT_EQ(SetCellOption(cell, "interface", "unilateral"), "");
  EXPECT_NE(CheckLayeredCell(cell).find("mixed conditions only"), std::string::npos);
}

TEST(BlockCellDeck, RefusesCellsItCannotBuild) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--checkerboard", "2"}, "no material A"},
      {{"--material", "A", "1,0.3", "--columns", "0.5,0.5", "--rows", "1", "--blocks", "A"}, "has 1 blocks"},
      {{"--material", "A", "1,0.3", "--columns", "0.5,0.5", "--rows", "1,1", "--blocks", "A,A"}, "gives 1 rows"},
      {{"--material", "A", "1,0.3", "--columns", "0.5,-1", "--blocks", "A,A/A,A/A,A"}, "column 2"},
      {{"--material", "A", "1,0.3", "--columns", "1", "--rows", "1"}, "needs the material of every block"},
      {{"--material", "A", "1,0.6", "--checkerboard", "2", "--material", "B", "1,0.3"}, "Poisson ratio"},
      {{"--material", "A", "1,0.3", "--material", "B", "1,0.3", "--inclusion", "1.2"}, "--inclusion"},
      {{"--material", "A", "1,0.3", "--material", "B", "1,0.3", "--bricks", "0.5"}, "--bricks"},
      {{"--material", "A", "1,0.3", "--material", "B", "1,0.3", "--checkerboard", "2", "--columns", "1"},
       "makes its own"},
      {{"--material", "A", "1,0.3", "--material", "B", "1,0.3", "--checkerboard", "2", "--interface", "unilateral"},
       "unilateral"},
  };
  for (const auto& [args, part] : cases) {
    const LayeredCell cell = Cell(args);
    const std::string why = CheckLayeredCell(cell);
    EXPECT_NE(why.find(part), std::string::npos) << why << " / " << part;
    EXPECT_THROW(LayeredCellDeck(cell), std::invalid_argument);
  }
  LayeredCell cell = DefaultLayeredCell();
  EXPECT_NE(SetMaterialValues(cell, "A.B", "1,0.3"), "");
  EXPECT_NE(SetMaterialValues(cell, "A", "1"), "");
  EXPECT_NE(SetCellOption(cell, "columns", "0.5:x"), "");
  EXPECT_NE(SetCellOption(cell, "blocks", "A,,B"), "");
}

// The exponent of four bonded quarter planes of a checkerboard of contrast 10 (nu = 0.3):
// 2 lambda = 0.792, from the corner equation of the four wedges (the finite element
// reference states it). Periodic conditions make the cell corners and side midpoints
// such fans too; the other conditions hold the sides instead.
TEST(BlockCellDeck, JunctionFansUnderEachKindOfConditions) {
  const std::vector<BlockJunction> periodic = BlockJunctions(Checkerboard("periodic"));
  ASSERT_EQ(periodic.size(), 4u);
  for (const BlockJunction& j : periodic) EXPECT_NEAR(2 * j.lambda, 0.792, 1e-3) << j.x << " " << j.y;
  std::set<std::pair<double, double>> at;
  for (const BlockJunction& j : periodic) at.insert({j.x, j.y});
  EXPECT_EQ(at, (std::set<std::pair<double, double>>{{0, 0}, {0.5, 0}, {0, 0.5}, {0.5, 0.5}}));
  for (const std::string bc : {"mixed", "kinematic", "static"}) {
    const std::vector<BlockJunction> held = BlockJunctions(Checkerboard(bc));
    bool centre = false;
    for (const BlockJunction& j : held) {
      EXPECT_GT(j.lambda, 0.0);
      EXPECT_LT(j.lambda, 1.0);
      // No cell corner: one block there, a right angle.
      EXPECT_FALSE((j.x == 0 || j.x == 1) && (j.y == 0 || j.y == 1)) << bc;
      if (j.x == 0.5 && j.y == 0.5) {
        centre = true;
        EXPECT_NEAR(2 * j.lambda, 0.792, 1e-3);
      }
    }
    EXPECT_TRUE(centre) << bc;
  }
  // The study takes them as its singular points, and refines the blocks' divisions.
  const LayeredCell cell = StudyStartCell(Checkerboard("periodic"), true);
  const RefinementStudy study(cell, 1e-3);
  EXPECT_TRUE(study.Singular());
  EXPECT_EQ(study.Points().size(), 4u);
  EXPECT_NEAR(study.Order(), 0.792, 1e-3);
  const std::vector<int> coarse = NodesPerBody(study.CellOf({0, 0})), fine = NodesPerBody(study.CellOf({1, 0}));
  EXPECT_GT(fine[0], coarse[0] + 20);
  EXPECT_NEAR(study.BaseSizeOf({0, 0}) / study.BaseSizeOf({1, 0}), 2.0, 1e-12);
}

// Kinematic and static conditions hold the ends of a laminate's interfaces on the cell
// sides: the study takes the stack as a cell of blocks of one column with those two points
// singular (a mixed or periodic laminate has none).
TEST(BlockCellDeck, StackOfLayersUnderUniformConditionsIsStudiedAtItsInterfaceEnds) {
  for (const std::string bc : {"mixed", "periodic", "kinematic", "static"}) {
    LayeredCell cell = DefaultLayeredCell();
    ApplyCellArguments(cell, {"--layers", "2", "--layer", "1", "0.5,10,0.3,4", "--layer", "2", "0.5,1,0.3,4", "--bc", bc});
    const RefinementStudy study(StudyStartCell(cell, false), 1e-3);
    const bool uniform = bc == "kinematic" || bc == "static";
    EXPECT_EQ(study.Singular(), uniform) << bc;
    if (!uniform) continue;
    ASSERT_EQ(study.Points().size(), 2u) << bc;
    // The ends of the interface on the left and right sides, (0, 0.5) and (1, 0.5).
    EXPECT_EQ(study.Points()[0].x, 0.0);
    EXPECT_EQ(study.Points()[0].y, 0.5);
    EXPECT_EQ(study.Points()[1].x, 1.0);
    EXPECT_EQ(study.Points()[1].y, 0.5);
    EXPECT_LT(study.Points()[0].lambda, 1.0);
  }
}

}  // namespace
}  // namespace bemhom
