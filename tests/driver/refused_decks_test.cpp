// Decks the program must refuse rather than answer with wrong constants, run through the
// driver as a run of the program: records the reader cannot read, geometry the method
// cannot model. Each ends with status 1 and one message naming the deck line, body,
// node or value, and leaves no constants (the homogenisation file of an earlier run is
// emptied). Also the decks that must run: valid decks read as before, internal points
// only inside their body, a cell far from the origin, a deck with a byte-order mark.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "common/fatal.hpp"
#include "driver/analysis_driver.hpp"
#include "model/deck_test_util.hpp"
#include "studies/common/layered_cell_deck.hpp"
#include "model/model_store.hpp"
#include "support/deck_run.hpp"
#include "support/temp_dir.hpp"

namespace bemhom {
namespace {

using testing::DeckHeader;
using testing::Num;
using testing::PlainMaterials;
using testing::ReadFile;
using testing::RectangleNodes;
using testing::SourcePath;
using testing::TempWorkDir;
using testing::WriteFile;

std::string Example(const std::string& name) { return ReadFile(SourcePath("examples/" + name)); }

using Outcome = testing::DeckOutcome;

// Runs the deck as datacase.txt in the current directory, with constants of an earlier
// run left under its name.
Outcome RunCase(const std::string& deck) {
  WriteFile("result/homogcase.txt", "A1111H = 0.12345E+01\nconstants of an earlier run\n");
  return testing::RunDeckInProcess(deck);
}

std::string Replaced(std::string text, const std::string& find, const std::string& replace) {
  const auto at = text.find(find);
  EXPECT_NE(at, std::string::npos) << find;
  if (at != std::string::npos) text.replace(at, find.size(), replace);
  return text;
}

// One body with the given node count and node list (unit moduli, no internal points).
std::string OneBody(int nnod, const std::string& nodeList) {
  return DeckHeader({nnod}) + "*NODE\n1\n" + nodeList + "0\n*NINTERNAL\n1 1 0\n0 0 0\n*LAYERED\n" + PlainMaterials(1);
}

// Two rectangles [x0, x1] x [y0, y1] with four divisions per side, no contact line.
std::string TwoBodies(const double a[4], const double b[4], const std::string& contacts = "") {
  return DeckHeader({16, 16}) + RectangleNodes(1, a[0], a[1], a[2], a[3], 4, 4) +
         RectangleNodes(2, b[0], b[1], b[2], b[3], 4, 4) + "*NINTERNAL\n1 2 0\n0 0 0\n*LAYERED\n" + contacts +
         PlainMaterials(2);
}

struct BadDeck {
  const char* what;
  std::string deck;
  std::vector<std::string> words;  // every one must appear in the message
};

void ExpectRefused(const std::vector<BadDeck>& cases) {
  for (const BadDeck& c : cases) {
    TempWorkDir dir;
    const Outcome o = RunCase(c.deck);
    EXPECT_EQ(o.status, 1) << c.what << ": " << o.message;
    for (const std::string& w : c.words) EXPECT_NE(o.message.find(w), std::string::npos) << c.what << ": " << o.message;
    EXPECT_EQ(o.message.find('\n'), std::string::npos) << c.what << ": one line";
    // No constants under the deck's name: the earlier run's are gone, none are written.
    EXPECT_EQ(ReadFile("result/homogcase.txt"), "") << c.what;
  }
}

// ---------------------------------------------------------------- records

TEST(RefusedDecks, RecordsTheReaderCannotRead) {
  const std::string layers = Example("datalayers.txt");
  const std::vector<BadDeck> cases = {
      {"contact node as a real", Replaced(layers, "1 2\n9 13 5 1\n", "1 2\n9 13 5 1.\n"),
       {"Deck line 61:", "*CONTACT", "'1.' is not an integer"}},
      {"contact node as a letter", Replaced(layers, "1 2\n9 13 5 1\n", "1 2\n9 13 5 l\n"),
       {"Deck line 61:", "'l' is not an integer"}},
      {"negative contact node", Replaced(layers, "1 2\n9 13 5 1\n", "1 2\n-9 13 5 1\n"),
       {"*CONTACT, deck line 61", "node number -9 of body 1"}},
      {"contact line without its closing line", Replaced(layers, "9 13 5 1\n0 0 0 0\n", "9 13 5 1\n"),
       {"Deck line 63:", "found the keyword line *CONTACT"}},
      {"decimal comma", Replaced(layers, "2 0.35 3.5\n", "2 0,35 3.5\n"),
       {"Deck line 71:", "*MATERIAL", "extra value '3.5'", "decimals with a point"}},
      {"material record with an extra value", Replaced(layers, "1 0.30 70.0\n", "1 0.30 70.0 2\n"),
       {"Deck line 70:", "extra value '2'"}},
      {"material of no body", Replaced(layers, "3 0.20 200.0\n", "9 0.20 200.0\n"),
       {"*MATERIAL, deck line 72", "body number 9 outside 1..3"}},
      {"count on the line of a node record", Replaced(layers, "5 1.5 0.0\n4\n", "5 1.5 0.0 4\n"),
       {"Deck line 18:", "*NODE", "extra value '4'"}},
      {"node record cut short by a comment", Replaced(layers, "13 0.0 0.5\n", "13 0.0\n# left side\n0.5\n"),
       {"Deck line 23:", "cut short by the text '#'"}},
      {"real number of bodies", Replaced(layers, "*NEL\n3\n", "*NEL\n3.\n"),
       {"Deck line 6:", "*NEL", "'3.' is not an integer"}},
      {"two node counts on one line", Replaced(layers, "1 16\n2 16\n", "1 16 16\n2 16\n"),
       {"Deck line 8:", "*NNOD", "extra value '16'"}},
      {"internal point mode 5", Replaced(layers, "1 3 2\n0 0 0\n", "1 3 5\n0 0 0\n"),
       {"*NINTERNAL, deck line 54", "internal point mode 5"}},
      {"every body incompressible",
       Replaced(Replaced(Replaced(layers, "1 0.30 70.0\n", "1 0.5 70.0\n"), "2 0.35 3.5\n", "2 0.5 3.5\n"),
                "3 0.20 200.0\n", "3 0.5 200.0\n"),
       {"*MATERIAL", "every body is incompressible", "A1111H", "below 0.5"}},
      {"two node lists of one body", Replaced(layers, "*NODE\n2\n", "*NODE\n1\n"),
       {"*NODE, deck line 28", "a second node list of body 1", "deck line 15"}},
  };
  ExpectRefused(cases);
}

// ---------------------------------------------------------------- geometry

TEST(RefusedDecks, GeometryTheMethodCannotModel) {
  const double low[4] = {0, 0, 1, 0.5};
  const double lowered[4] = {0, 0.4, 1, 1}, raised[4] = {0, 0.6, 1, 1}, narrow[4] = {0, 0.5, 0.5, 1};
  const std::string two = Example("datatwo.txt");
  const std::vector<BadDeck> cases = {
      {"clockwise node list", OneBody(16, "1 0 0\n4\n5 0 1\n4\n9 1 1\n4\n13 1 0\n4\n17 0 0\n"),
       {"Body 1", "clockwise"}},
      {"zero-length segment", OneBody(17, "1 0 0\n4\n5 1 0\n4\n9 1 1\n4\n13 0 1\n4\n17 0 0\n1\n18 0 0\n"),
       {"Body 1", "segment 17", "node 17 at (0, 0)", "zero length"}},
      {"self-crossing outline", OneBody(4, "1 0 0\n1\n2 1 0\n1\n3 0 1\n1\n4 1 1\n1\n5 0 0\n"),
       {"Body 1", "crosses or touches itself", "segment 2", "segment 4"}},
      {"list starting at the lower-right corner", OneBody(16, "1 1 0\n4\n5 1 1\n4\n9 0 1\n4\n13 0 0\n4\n17 1 0\n"),
       {"Body 1", "not a rectangle", "node 1 at (1, 0)", "lower-left"}},
      {"a side midpoint among the first four records",
       OneBody(16, "1 0 0\n2\n3 0.5 0\n2\n5 1 0\n4\n9 1 1\n8\n17 0 0\n"),
       {"Body 1", "node 3 at (0.5, 0)", "corners"}},
      {"triangle", OneBody(12, "1 0 0\n4\n5 1 0\n4\n9 0 1\n4\n13 0 0\n"),
       {"Body 1", "nodes 1, 5, 9, 13", "rectangle"}},
      {"trapezoid", OneBody(4, "1 0 0\n1\n2 2 0\n1\n3 1.5 1\n1\n4 0.5 1\n1\n5 0 0\n"),
       {"Body 1", "not a rectangle"}},
      {"overlapping bodies", TwoBodies(low, lowered), {"Bodies 1 and 2 overlap", "[0, 1] x [0.4, 1]"}},
      {"gap between the bodies", TwoBodies(low, raised),
       {"upper side of body 1", "x2 = 0.5", "borders no other body", "between x1 = 0 and 1"}},
      {"union not a rectangle", TwoBodies(low, narrow),
       {"upper side of body 1", "between x1 = 0.5 and 1", "inside the cell [0, 1] x [0, 1]"}},
      {"floating body", ReadFile(SourcePath("tests/fixtures/runs/datafloat.txt")),
       {"upper side of body 1", "x2 = 1", "borders no other body"}},
      {"unbonded interface", Replaced(two, "*CONTACT\n1 2\n9 13 5 1\n0 0 0 0\n", ""),
       {"Body 1", "segment 9 from node 9 at (1, 0.5)", "on no contact line"}},
      {"interface bonded in part", Replaced(two, "9 13 5 1\n", "9 11 5 3\n"),
       {"Body 1", "segment 11 from node 11 at (0.5, 0.5)", "on no contact line"}},
      {"cell beyond the range of the arithmetic",
       OneBody(4, "1 -1e308 0\n1\n2 1e308 0\n1\n3 1e308 1\n1\n4 -1e308 1\n1\n5 -1e308 0\n"),
       {"The cell is too large"}},
      {"cell below the normal range of the arithmetic",
       OneBody(4, "1 0 0\n1\n2 1e-310 0\n1\n3 1e-310 1e-310\n1\n4 0 1e-310\n1\n5 0 0\n"),
       {"The cell is too small", "larger unit"}},
      {"node list defining 16 of 600000 nodes", Replaced(Example("dataone.txt"), "1 16\n", "1 600000\n"),
       {"*NODE, deck line 10", "nodes 18 to 600000 of body 1", "every node"}},
  };
  ExpectRefused(cases);
}

// Moduli 5e11 apart: the factors, poor from the entries the elimination drops, make
// iterative refinement converge so slowly (its error falling by about 0.98 a step) that
// its allotted steps leave the solution some 7e-5 off, and no constant of the run can be
// trusted. The run stops with the numerical status, writing no constants.
TEST(RefusedDecks, SystemBeyondDoublePrecision) {
  LayeredCell cell;
  cell.width = 1.0933;
  cell.widthDivisions = 6;
  cell.internalMode = 0;
  cell.layers = {{0.0453, 1.0, 0.3, 2}, {0.067, 1.0, 0.3, 4},  {29.5, 0.0062, 0.3, 1},
                 {0.0398, 0.002, 0.45, 1}, {4.13, 1e9, 0.3, 4}, {3.68, 0.0069, 0.3, 1}};
  TempWorkDir dir;
  const Outcome o = RunCase(LayeredCellDeck(cell));
  EXPECT_EQ(o.status, 2) << o.message;
  for (const char* w : {"too ill-conditioned to be solved reliably", "steps of iterative refinement", "load case",
                        "not be reliable"})
    EXPECT_NE(o.message.find(w), std::string::npos) << o.message;
  EXPECT_EQ(o.message.find('\n'), std::string::npos);
  EXPECT_EQ(ReadFile("result/homogcase.txt"), "");
}

// ---------------------------------------------------------------- decks that run

// "LABEL = value" lines of a homogenisation file.
std::vector<double> Constants(const std::string& text) {
  std::vector<double> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const auto eq = line.find(" =");
    if (eq != std::string::npos) out.push_back(std::stod(line.substr(eq + 2)));
  }
  return out;
}

// Every coordinate of the example deck moved by (dx, dy).
std::string Shifted(const std::string& deck, double dx, double dy) {
  std::istringstream in(deck);
  std::string out, line;
  bool nodes = false;
  while (std::getline(in, line)) {
    if (line.rfind("*", 0) == 0) nodes = line.rfind("*NODE", 0) == 0;
    std::istringstream fields(line);
    int node;
    double x, y;
    if (nodes && (fields >> node >> x >> y)) line = std::to_string(node) + " " + Num(x + dx) + " " + Num(y + dy);
    out += line + "\n";
  }
  return out;
}

TEST(ValidDecks, ShiftedCellGivesTheConstantsOfTheCellAtTheOrigin) {
  TempWorkDir dir;
  const std::string layers = Example("datalayers.txt");
  Outcome o = RunCase(layers);
  ASSERT_EQ(o.status, 0) << o.message;
  const std::string atOrigin = ReadFile("result/homogcase.txt");
  const std::string spostAtOrigin = ReadFile("result/spostcase.txt");
  ASSERT_EQ(Constants(atOrigin).size(), 9u);
  // Shifts whose coordinates stay exact in binary: the same internal numbers, the same
  // file of constants byte for byte. A shift by 0.3 + 1e9 rounds the coordinates to
  // about 1e-7: the constants agree to that.
  for (const double shift : {1e9, 1e12, -1e9 + 0.3}) {
    o = RunCase(Shifted(layers, shift, 2.0 * shift));
    ASSERT_EQ(o.status, 0) << shift << ": " << o.message;
    const std::string homog = ReadFile("result/homogcase.txt");
    if (shift != -1e9 + 0.3) {
      EXPECT_EQ(homog, atOrigin) << shift;
    }
    const std::vector<double> a = Constants(atOrigin), b = Constants(homog);
    ASSERT_EQ(b.size(), 9u);
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(b[k], a[k], 1e-5 * std::fabs(a[k])) << shift << " constant " << k;
    // The central internal point of body 1, (0.75, 0.25), is written where it is in the
    // deck.
    const std::string spost = ReadFile("result/spostcase.txt");
    const auto row = spost.find("\n      x1          x2          u1         u2\n");
    ASSERT_NE(row, std::string::npos);
    std::istringstream point(spost.substr(row + 46));
    double x = 0, y = 0;
    point >> x >> y;
    EXPECT_NEAR(x, 0.75 + shift, 1e-3 * std::fabs(shift)) << shift;
    EXPECT_NEAR(y, 0.25 + 2.0 * shift, 1e-3 * std::fabs(shift)) << shift;
    EXPECT_NE(spost, spostAtOrigin);
  }
}

TEST(ValidDecks, InternalPointsOnlyInsideTheirBody) {
  TempWorkDir dir;
  // Mode 4 asks for a million points without coordinates: the run neither hangs nor
  // writes fields at (0, 0); the console says the points are left out.
  std::string one = Replaced(Example("dataone.txt"), "1 1 1\n0 0 0\n", "1 1 4\n0 0 0\n*INTERNAL MESH\n1\n1000000\n");
  Outcome o = RunCase(one);
  ASSERT_EQ(o.status, 0) << o.message;
  EXPECT_NE(o.console.find(" Internal points of body 1: the 1000000 points of mode 4 have no coordinates in the "
                           "deck and are left out\n"),
            std::string::npos);
  EXPECT_EQ(store.internalCount(1), 0);
  EXPECT_EQ(ReadFile("result/spostcase.txt").find("\n   0.000E+00   0.000E+00"), std::string::npos);
  // Mode 1 on three divisions per side of the square [0, 3]^2: one point, at (1, 1).
  const std::string three = DeckHeader({12}) + RectangleNodes(1, 0, 0, 3, 3, 3, 3) +
                            "*NINTERNAL\n1 1 1\n0 0 0\n*LAYERED\n" + PlainMaterials(1);
  o = RunCase(three);
  ASSERT_EQ(o.status, 0) << o.message;
  const std::string spost = ReadFile("result/spostcase.txt");
  std::size_t rows = 0;
  for (auto p = spost.find("\n   0.100E+01   0.100E+01"); p != std::string::npos;
       p = spost.find("\n   0.100E+01   0.100E+01", p + 1))
    ++rows;
  EXPECT_EQ(rows, 3u * 3u);  // one row under each of the three headers, in three cycles
  EXPECT_EQ(spost.find("\n   0.000E+00   0.000E+00"), std::string::npos);
}

TEST(ValidDecks, ByteOrderMarkAndExampleDecksRun) {
  TempWorkDir dir;
  const std::string layers = Example("datalayers.txt");
  Outcome o = RunCase(layers);
  ASSERT_EQ(o.status, 0) << o.message;
  const std::string plain = ReadFile("result/homogcase.txt");
  o = RunCase("\xEF\xBB\xBF" + layers);
  ASSERT_EQ(o.status, 0) << o.message;
  EXPECT_EQ(ReadFile("result/homogcase.txt"), plain);
  for (const char* name : {"dataone.txt", "datatwo.txt"}) {
    o = RunCase(Example(name));
    EXPECT_EQ(o.status, 0) << name << ": " << o.message;
    EXPECT_EQ(Constants(ReadFile("result/homogcase.txt")).size(), 9u) << name;
  }
}

}  // namespace
}  // namespace bemhom
