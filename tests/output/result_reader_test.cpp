// Tests of the reader of the displacement file: a hand-written three-cycle file read
// value by value, a round trip through the program's own result writer (internal-point
// counts carried between bodies, four-digit node numbers), the number notation, and
// every kind of incomplete or damaged file stopping with the file and line named.
#include "studies/common/result_reader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/fatal.hpp"
#include "model/model_store.hpp"
#include "output/deck_name.hpp"
#include "output/result_files.hpp"
#include "support/update_fixtures.hpp"

namespace bemhom {
namespace {

// One cycle block of a body with three nodes and one internal point, written by hand
// in the writer's columns (node number in columns 6-8, values of 2 blanks and 10
// characters). "#" stands for the cycle number.
const char* const kBlock[] = {
    "",
    "",
    "Ciclo nr. =   #",
    "",
    "",
    "Element nr. =    1",
    "",
    "Nodi esterni",
    "",
    "     node           u1          u2       t1_prec     t2_prec      t1_suc      t2_suc",
    "       1        0.500E+00  -0.250E+00   0.200E+01  -0.100E+01   0.125E+00   0.000E+00",
    "       2        0.150E-02   0.000E+00   0.300E+01   0.400E+01  -0.750E+01   0.100E-04",
    "       3       -0.123E+05   0.625E-01   0.100E+01   0.100+101   0.420E+02   0.602E+24",
    "",
    "Nodi interni",
    "",
    "      x1          x2          u1         u2",
    "   0.500E+00   0.250E+00   0.100E-02  -0.200E-02",
    "",
    "      x1          x2          u1,1        u1,2       u2,1       u2,2",
    "   0.500E+00   0.250E+00   0.100E+00   0.200E+00   0.300E+00  -0.400E+00",
    "",
    "      x1          x2          S11         S12         S21         S22        Press",
    "   0.500E+00   0.250E+00   0.110E+02   0.120E+02   0.210E+02   0.220E+02  -0.500E+01",
};
// Must equal the number of strings in kBlock, since LineOf steps from cycle to cycle with it and
// the "two cycles" case cuts off exactly one block with it. A line added to kBlock changes this
// value and the offsets below the new line.
constexpr int kBlockLines = 24;
// Counts the strings that start HandWrittenLines: one empty line and the two lines on Gauss
// points.
constexpr int kHeaderLines = 3;
// Offsets (1-based) inside a block.
constexpr int kNode1 = 11;
// The stress row closes the block, so this offset equals kBlockLines; the first line after the
// file's last block is therefore LineOf(3, kBlockLines) + 1.
constexpr int kStressRow = 24;

// File line (1-based) of line `offset` of the block of cycle k: three header lines, then
// per cycle two timing lines and the block.
int LineOf(int cycle, int offset) { return kHeaderLines + (cycle - 1) * (2 + kBlockLines) + 2 + offset; }

// Builds a new vector on every call, so a test may damage its copy without touching the next one.
// The result has 3 + 3 x (2 + 24) = 81 lines, numbered as LineOf expects.
std::vector<std::string> HandWrittenLines() {
  std::vector<std::string> lines = {"", "Numero punti di Gauss Green:  12", "Numero punti di Gauss BEM:  18"};
  for (int k = 1; k <= 3; ++k) {
    lines.push_back("Elapsed Time:        0.012");
    lines.push_back("Elapsed Time:        0.034");
    for (const char* l : kBlock) {
      std::string s = l;
      // Only the cycle line holds a '#'. The cycle numbers 1 to 3 have one digit, so the
      // replacement keeps the width of the line.
      const auto hash = s.find('#');
      if (hash != std::string::npos) s.replace(hash, 1, std::to_string(k));
      lines.push_back(s);
    }
  }
  return lines;
}

// Ends every line with a newline, the last one too; an empty vector gives an empty text, which the
// "empty file" case uses.
std::string Join(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

// One body of three nodes, then the internal point counts indexed by cycle and body: one point in
// each of the three cycles.
const ResultLayout kTinyLayout{{3}, {{1}, {1}, {1}}};
const std::string kLabel = "result/sposttiny.txt";

// Runs f and returns the text of the FatalError it throws. Other exception types pass through and
// fail the test by themselves.
std::string StopMessage(const std::function<void()>& f) {
  try {
    f();
  } catch (const FatalError& e) {
    return e.what();
  }
  // This text does not start with a file name, so a call that should have stopped but returned
  // fails the prefix checks of the callers.
  return "(no stop)";
}

TEST(ResultReader, HandWrittenFileValueByValue) {
  ASSERT_EQ(LineOf(1, 1), 6);  // after the header and the two timing lines of cycle 1
  const std::vector<CycleResult> cycles = ParseResultText(Join(HandWrittenLines()), kLabel, kTinyLayout);
  ASSERT_EQ(cycles.size(), 3u);
  for (int k = 1; k <= 3; ++k) {
    // Cycles, bodies and nodes count from 1 in the file and from 0 in the vectors: cycle 3 is
    // cycles[2], node 3 is nodes[2].
    const CycleResult& c = cycles[static_cast<std::size_t>(k - 1)];
    EXPECT_EQ(c.cycle, k);
    ASSERT_EQ(c.bodies.size(), 1u);
    const BodyResult& b = c.bodies[0];
    ASSERT_EQ(b.nodes.size(), 3u);
    EXPECT_DOUBLE_EQ(b.nodes[0].u[0], 0.5);
    EXPECT_DOUBLE_EQ(b.nodes[0].u[1], -0.25);
    EXPECT_DOUBLE_EQ(b.nodes[0].tPrec[0], 2.0);
    EXPECT_DOUBLE_EQ(b.nodes[0].tPrec[1], -1.0);
    EXPECT_DOUBLE_EQ(b.nodes[0].tSuc[0], 0.125);
    EXPECT_DOUBLE_EQ(b.nodes[1].u[0], 1.5e-3);
    EXPECT_DOUBLE_EQ(b.nodes[1].tSuc[1], 1e-5);
    // The mantissa stands after the decimal point: -0.123E+05 is -0.123 x 100000 = -12300.
    EXPECT_DOUBLE_EQ(b.nodes[2].u[0], -12300.0);
    EXPECT_DOUBLE_EQ(b.nodes[2].tPrec[1], 1e100);  // three-digit exponent form
    EXPECT_DOUBLE_EQ(b.nodes[2].tSuc[1], 6.02e23);
    ASSERT_EQ(b.internal.size(), 1u);
    const InternalResult& q = b.internal[0];
    EXPECT_DOUBLE_EQ(q.x[0], 0.5);
    EXPECT_DOUBLE_EQ(q.x[1], 0.25);
    EXPECT_DOUBLE_EQ(q.u[1], -2e-3);
    EXPECT_DOUBLE_EQ(q.grad[0][1], 0.2);  // u1,2
    EXPECT_DOUBLE_EQ(q.grad[1][0], 0.3);  // u2,1
    EXPECT_DOUBLE_EQ(q.stress[0][1], 12.0);
    // S12 and S21 hold different numbers (12 and 21) in the hand-written row, so a reader that
    // swapped the two indices would fail here.
    EXPECT_DOUBLE_EQ(q.stress[1][0], 21.0);
    EXPECT_DOUBLE_EQ(q.pressure, -5.0);
  }
  // Without known internal counts the rows found are taken.
  const std::vector<CycleResult> open = ParseResultText(Join(HandWrittenLines()), kLabel, ResultLayout{{3}, {}});
  // The layout passed for this read has an empty list of internal counts, so the count of 1 can
  // only come from the rows in the text.
  EXPECT_EQ(open[2].bodies[0].internal.size(), 1u);
  // Windows line ends read the same.
  std::string crlf;
  for (const std::string& l : HandWrittenLines()) crlf += l + "\r\n";
  EXPECT_EQ(ParseResultText(crlf, kLabel, kTinyLayout).size(), 3u);
}

TEST(ResultReader, DamagedFilesStopNamingFileAndLine) {
  // One kind of damage: the function changes a fresh copy of the good lines in place, and the
  // other members say what the message must then contain.
  struct Case {
    const char* what;
    std::function<void(std::vector<std::string>&)> damage;
    int line;              // expected line in the message, 0 for none
    const char* fragment;  // expected in the message
  };
  // Gives a function that overwrites one whole line, numbered from 1. The captures are copies
  // because the function is called later, after these arguments are gone.
  auto set = [](int line, const std::string& text) {
    return [line, text](std::vector<std::string>& l) { l[static_cast<std::size_t>(line - 1)] = text; };
  };
  // Like set, but changes only the first occurrence of a piece of the line. The replacements in
  // the table are as long as the text they replace, so the columns after them stay in place and
  // just the intended field is bad.
  auto replaceIn = [](int line, const std::string& from, const std::string& to) {
    return [line, from, to](std::vector<std::string>& l) {
      std::string& s = l[static_cast<std::size_t>(line - 1)];
      // The text to replace must occur in the line: otherwise find gives npos and replace throws
      // std::out_of_range, outside StopMessage.
      s.replace(s.find(from), from.size(), to);
    };
  };
  const int node2c1 = LineOf(1, kNode1 + 1);
  const Case cases[] = {
      {"empty file", [](std::vector<std::string>& l) { l.clear(); }, 0, "no cycle block"},
      {"header only", [](std::vector<std::string>& l) { l.resize(kHeaderLines + 2); }, 0, "no cycle block"},
      {"two cycles", [](std::vector<std::string>& l) { l.resize(l.size() - 2 - kBlockLines); }, 0,
       "only 2 of the 3 cycle blocks"},
      {"cut inside a node line at the end",
       [](std::vector<std::string>& l) {
         l.resize(static_cast<std::size_t>(LineOf(3, kNode1 + 1)));
         l.back().resize(40);
       },
       LineOf(3, kNode1 + 1), "cut short"},
      {"cut after a node line", [](std::vector<std::string>& l) { l.resize(static_cast<std::size_t>(LineOf(3, kNode1))); },
       0, "node 2 of 3"},
      {"node line missing",
       [](std::vector<std::string>& l) { l.erase(l.begin() + (LineOf(2, kNode1 + 2) - 1)); },
       LineOf(2, kNode1 + 2), "node 3 of 3 expected"},
      {"asterisks", replaceIn(node2c1, " 0.300E+01", "**********"), node2c1, "too wide"},
      {"NaN", replaceIn(LineOf(3, kStressRow), " 0.220E+02", "       NaN"), LineOf(3, kStressRow), "not a finite"},
      {"Infinity", replaceIn(node2c1, " 0.150E-02", " -Infinity"), node2c1, "not a finite"},
      {"unreadable", replaceIn(node2c1, " 0.150E-02", " 0.1x0E-02"), node2c1, "not a number"},
      {"wrong node number", replaceIn(node2c1, "       2", "       5"), node2c1, "node 2 of 3 expected"},
      {"cycles out of order", set(LineOf(2, 3), "Ciclo nr. =   3"), LineOf(2, 3), "'Ciclo nr. = 2' expected"},
      {"wrong body", set(LineOf(1, 6), "Element nr. =    2"), LineOf(1, 6), "'Element nr. = 1' expected"},
      {"missing label", set(LineOf(1, 8), "Nodi"), LineOf(1, 8), "'Nodi esterni' expected"},
      {"internal row missing", [](std::vector<std::string>& l) { l.erase(l.begin() + (LineOf(1, kStressRow) - 1)); },
       LineOf(1, kStressRow), "internal stress row 1 of 1"},
      {"text after cycle 3", [](std::vector<std::string>& l) { l.push_back("Ciclo nr. =   4"); },
       LineOf(3, kBlockLines) + 1, "after the block of cycle 3"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = HandWrittenLines();
    c.damage(lines);
    // The parsed value is dropped, as only the message of the stop matters. The same label and
    // layout as in the undamaged read are used, so the damage is the only difference.
    const std::string msg = StopMessage([&] { ParseResultText(Join(lines), kLabel, kTinyLayout); });
    // rfind with start position 0 can match only at the beginning, so this asks that the message
    // starts with the label.
    EXPECT_EQ(msg.rfind(kLabel, 0), 0u) << c.what << ": " << msg;
    EXPECT_NE(msg.find(c.fragment), std::string::npos) << c.what << ": " << msg;
    if (c.line > 0) {
      EXPECT_NE(msg.find(", line " + std::to_string(c.line) + ":"), std::string::npos) << c.what << ": " << msg;
    }
    EXPECT_EQ(msg.find('\n'), std::string::npos) << c.what;
  }
}

// The folder does not exist, so the read must stop at opening the file, with the path at the start
// of the message.
TEST(ResultReader, MissingFileIsNamed) {
  const std::string path = "/nonexistent-folder-of-a-run/result/spostgone.txt";
  const std::string msg = StopMessage([&] { ReadResultFile(path, kTinyLayout); });
  EXPECT_EQ(msg.rfind(path, 0), 0u) << msg;
}

TEST(ResultReader, NumberNotation) {
  // A text, whether it must be accepted, and its value. The value counts only for accepted texts.
  // In the form without an E the second sign starts the exponent: -0.100-100 is -0.1 x 10^-100 =
  // -1e-101.
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  const Case cases[] = {
      {"0.123E+01", true, 1.23},   {"-0.456E-02", true, -4.56e-3}, {"0.100+101", true, 1e100},
      {"-0.100-100", true, -1e-101}, {"0.000E+00", true, 0.0},     {"1.5", true, 1.5},
      {"2e3", true, 2000.0},        {"**********", false, 0},      {"***", false, 0},
      {"NaN", false, 0},            {"Infinity", false, 0},        {"-Inf", false, 0},
      {"0.1E", false, 0},           {"abc", false, 0},             {"0.5E+1x", false, 0},
      {"1e999", false, 0},          {"", false, 0},                {".", false, 0},
  };
  for (const Case& c : cases) {
    // No row of the table expects -7, so a parser that reports success without storing a value is
    // caught.
    double v = -7.0;
    std::string why;
    EXPECT_EQ(ParseResultNumber(c.text, &v, &why), c.ok) << c.text;
    if (c.ok) EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    else EXPECT_FALSE(why.empty()) << c.text;
  }
}

// Round trip through the program's own writer: three bodies with internal point modes
// 0, 2 and 0; only the square body 2 has a point (its centre), in every cycle.
TEST(ResultReader, RoundTripThroughTheResultWriter) {
  fixtures::ScratchDir dir;
  ResetResultFiles();
  fixtures::BuildBodies({{{{0, 0}, {1, 0}, {0, 1}}}, {{{0, 1}, {1, 1}, {1, 2}, {0, 2}}}, {{{0, 2}, {1, 2}, {0.5, 3}}}});
  // Room for two points per body, as the loop over p below fills points 1 and 2 of each body
  // although only one point of body 2 is counted.
  fixtures::AllocateInternalArrays(2);
  ModelStore& m = store;
  m.internalMode(1) = 0;
  m.internalMode(2) = 2;
  m.internalMode(3) = 0;
  // Names the four corners of the square, its nodes 1 to 4, as its key nodes.
  for (int c = 1; c <= 4; ++c) m.keyNode(c, 2) = c;
  m.internalCount(2) = 1;
  SetDeckName("dataround.txt");
  OpenDisplacementFile();
  OpenHomogenisationFile();
  // Test value for cycle k, body b, node i and column j. The sign alternates with node and column
  // and each column is ten times larger than the one before, so swapped columns or neighbouring
  // nodes show up. For k = b = i = j = 1 it is 1.381 x 0.01 = 0.01381.
  auto value = [](int k, int b, int i, int j) { return std::pow(-1.0, i + j) * (k + 0.37 * b + 0.011 * i) * std::pow(10.0, j - 3); };
  std::vector<std::vector<std::vector<double>>> written(3);
  for (int k = 1; k <= 3; ++k) {
    for (int b = 1; b <= m.NEL; ++b) {
      for (int i = 1; i <= m.NNOD(b); ++i) {
        for (int d = 1; d <= 2; ++d) {
          // Columns j = 1, 2 go to the displacements, 3, 4 to the tractions with third index 1 and
          // 5, 6 to those with third index 2.
          m.U(i, d, b) = value(k, b, i, d);
          m.T(i, d, 1, b) = value(k, b, i, d + 2);
          m.T(i, d, 2, b) = value(k, b, i, d + 4);
        }
      }
      // Row 0 repeats the last row, closing the ring: the preceding traction of node 1 is taken
      // from row i - 1 = 0. Without this copy node 1 would not get the traction of the last row.
      for (int d = 1; d <= 2; ++d)
        for (int e = 1; e <= 2; ++e) m.T(0, d, e, b) = m.T(m.NNOD(b), d, e, b);
      for (int p = 1; p <= 2; ++p) {
        m.XINT(p, 1, b) = 0.1 * p + b;
        m.XINT(p, 2, b) = 0.2 * p + k;
        // The points and pressures change with the cycle as well, so reading a block of the wrong
        // cycle would not go unnoticed.
        m.PINT(p, b) = -value(k, b, p, 1);
      }
    }
    // Two timing lines come before each block, as in the hand-written file.
    DisplacementFile().Line("Elapsed Time:        0.001");
    DisplacementFile().Line("Elapsed Time:        0.002");
    WriteCycleResults(k);
    // What the file must hold, kept before the next cycle overwrites the store.
    std::vector<std::vector<double>> perBody;
    for (int b = 1; b <= m.NEL; ++b) {
      // Six values per node in the order of the file: u, then the preceding traction from row i -
      // 1 with third index 2, then the following one from row i with third index 1. The array got
      // below uses the same order.
      std::vector<double> v;
      for (int i = 1; i <= m.NNOD(b); ++i)
        for (double x : {m.U(i, 1, b), m.U(i, 2, b), m.T(i - 1, 1, 2, b), m.T(i - 1, 2, 2, b), m.T(i, 1, 1, b),
                         m.T(i, 2, 1, b)})
          v.push_back(x);
      perBody.push_back(v);
    }
    written[static_cast<std::size_t>(k - 1)] = perBody;
  }
  // Stands after the last write and before the file is read back. The model store is still needed
  // after it, as the layout is taken from there.
  ResetResultFiles();

  const ResultLayout layout = LayoutOfStoredModel();
  const std::vector<std::vector<int>> counts = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
  EXPECT_EQ(layout.internal, counts);
  const std::vector<CycleResult> cycles = ReadResultFile("result/spostround.txt", layout);
  ASSERT_EQ(cycles.size(), 3u);
  for (int k = 1; k <= 3; ++k) {
    for (int b = 1; b <= 3; ++b) {
      const BodyResult& r = cycles[static_cast<std::size_t>(k - 1)].bodies[static_cast<std::size_t>(b - 1)];
      const std::vector<double>& w = written[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(b - 1)];
      // Checked before the loop, because w is indexed by the number of nodes that were read.
      ASSERT_EQ(r.nodes.size() * 6, w.size());
      for (std::size_t i = 0; i < r.nodes.size(); ++i) {
        const double got[6] = {r.nodes[i].u[0],     r.nodes[i].u[1],    r.nodes[i].tPrec[0],
                               r.nodes[i].tPrec[1], r.nodes[i].tSuc[0], r.nodes[i].tSuc[1]};
        for (int f = 0; f < 6; ++f) {
          const double want = w[i * 6 + static_cast<std::size_t>(f)];
          // Three significant digits: the mantissa is rounded by at most 0.0005 >= 0.1.
          EXPECT_NEAR(got[f], want, 5e-3 * std::fabs(want)) << "cycle " << k << " body " << b << " node " << i + 1;
        }
      }
      EXPECT_EQ(static_cast<int>(r.internal.size()), counts[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(b - 1)]);
    }
  }
  // Body 2 (one central point) in cycle 3: x = (0.1 + 2, 0.2 + 3).
  EXPECT_NEAR(cycles[2].bodies[1].internal[0].x[0], 2.1, 1e-12);
  // 2.1 and 3.2 need only two digits, so the three-digit notation loses nothing and the tolerance
  // can be far tighter than for the node values.
  EXPECT_NEAR(cycles[2].bodies[1].internal[0].x[1], 3.2, 1e-12);
}

// The node number has three columns, so nodes 1000 and 1001 do not fit. The reader must accept
// their rows and still give each node its place.
TEST(ResultReader, FourDigitNodeNumbersShowAsAsterisks) {
  fixtures::ScratchDir dir;
  ResetResultFiles();
  std::vector<std::array<double, 2>> ring;
  // 1001 points on the unit circle, counter-clockwise. The last angle is one step short of a full
  // turn, so the first point is not repeated.
  for (int i = 0; i < 1001; ++i) {
    const double a = 2 * 3.141592653589793 * i / 1001;
    ring.push_back({std::cos(a), std::sin(a)});
  }
  fixtures::BuildBodies({{ring}});
  fixtures::AllocateInternalArrays(1);
  // Node 1001 of the store is nodes[1000] of the result. 0.75 is exact both in three digits and in
  // binary, so the final check can ask for equality.
  store.U(1001, 1, 1) = 0.75;
  SetDeckName("dataring.txt");
  OpenDisplacementFile();
  OpenHomogenisationFile();
  // Unlike the round trip, this test puts no timing lines before the blocks, and the file must
  // still be read.
  for (int k = 1; k <= 3; ++k) {
    WriteCycleResults(k);
  }
  ResetResultFiles();
  const std::vector<CycleResult> cycles = ReadResultFile("result/spostring.txt", LayoutOfStoredModel());
  ASSERT_EQ(cycles[2].bodies[0].nodes.size(), 1001u);
  EXPECT_DOUBLE_EQ(cycles[2].bodies[0].nodes[1000].u[0], 0.75);
}

TEST(ResultReader, LayoutCountsTheGeneratedPointsInsideEveryBody) {
  // Four rectangles [0, 2] x [0, 3], corners first.
  const fixtures::Body box{{{0, 0}, {2, 0}, {2, 3}, {0, 3}}};
  fixtures::BuildBodies({box, box, box, box});
  ModelStore& m = store;
  for (int b = 1; b <= 4; ++b)
    for (int c = 1; c <= 4; ++c) m.keyNode(c, b) = c;
  // Mode 1 with divisions 4 x 6: 3 rows of 2 points.
  m.internalMode(1) = 1;
  // The expected 6 points are 4 / 2 = 2 per row times 6 / 2 = 3 rows. Body 4 shows that each
  // division is halved and rounded down before multiplying: 1 x 1.
  m.keyDivisions(1, 1) = 4;
  m.keyDivisions(2, 1) = 6;
  // Mode 3: 80 points on rings around the cell, all outside body 2 (and placed only
  // for body 1 anyway).
  m.internalMode(2) = 3;
  // Mode 4: no coordinates for the 5 points.
  m.internalMode(3) = 4;
  // The expected count for this body is 0 and not 5, so the stored number alone must not be taken
  // as the number of points.
  m.internalMeshCount(3) = 5;
  // Mode 1 with divisions 3 x 3: one row of one point (not (3 x 3) / 4 = 2).
  m.internalMode(4) = 1;
  m.keyDivisions(1, 4) = 3;
  m.keyDivisions(2, 4) = 3;
  const ResultLayout layout = LayoutOfStoredModel();
  EXPECT_EQ(layout.nodes, (std::vector<int>{4, 4, 4, 4}));
  ASSERT_EQ(layout.internal.size(), 3u);
  // One entry per cycle, each listing bodies 1 to 4; the counts must be the same in all three
  // cycles.
  for (const auto& c : layout.internal) EXPECT_EQ(c, (std::vector<int>{6, 0, 0, 1}));
}

}  // namespace
}  // namespace bemhom
