// Tests of the result files: names from the deck name, the header and cycle block of
// the displacement file byte for byte, the internal-point counts, asterisks for wide
// node numbers, the homogenisation file after the third cycle only (and emptied when
// the run starts), and the failures to open.
#include "output/result_files.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/fatal.hpp"
#include "model/model_store.hpp"
#include "output/deck_name.hpp"
#include "studies/common/result_reader.hpp"
#include "support/update_fixtures.hpp"

namespace bemhom {
namespace {

std::string Field60(const std::string& typed) {
  std::string s = typed.substr(0, 60);
  s.resize(60, ' ');
  return s;
}

TEST(ResultFileNames, FromTheDeckName) {
  struct Case {
    std::string deck;
    std::string spost;
  };
  const std::string x44(44, 'x'), x45(45, 'x'), x46(46, 'x'), x41(41, 'x');
  const Case cases[] = {
      {"dataplate.txt", "result/spostplate.txt"},
      {"datacell", "result/spostcell.txt"},
      {"data", "result/spost.txt"},
      {"abc", "result/spost.txt"},
      {"", "result/spost.txt"},
      {"dataplate.dat", "result/spostplate.dat.txt"},
      {"dataplate.TXT", "result/spostplate.TXT.txt"},  // the comparison is exact
      {"datafootxt", "result/spostfootxt"},            // ends in "txt": unchanged
      // The suffix goes at the first blank, over what follows it.
      {"datamy deck.txt", "result/spostmy.txtk.txt"},
      {"data my deck.txt", "result/spost.txtdeck.txt"},
      // 48 characters: the suffix just fits in the 60-character field.
      {"data" + x44, "result/spost" + x44 + ".txt"},
      // 49 and 50 characters: no room left in the field; the suffix is appended.
      {"data" + x45, "result/spost" + x45 + ".txt"},
      {"data" + x46, "result/spost" + x46 + ".txt"},
      // Characters beyond the 50th take no part in the name.
      {"data" + x46 + "0123456789", "result/spost" + x46 + ".txt"},
      // 49 characters ending in "txt".
      {"data" + x41 + ".txt", "result/spost" + x41 + ".txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DisplacementFileName(Field60(c.deck)), c.spost) << "deck '" << c.deck << "'";
    std::string homog = c.spost;
    homog.replace(7, 5, "homog");
    EXPECT_EQ(HomogenisationFileName(Field60(c.deck)), homog) << "deck '" << c.deck << "'";
  }
}

class ResultFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::make_unique<fixtures::ScratchDir>();
    ResetResultFiles();
    SetDeckName("dataplate.txt");
  }
  void TearDown() override {
    ResetResultFiles();
    dir_.reset();
  }
  static std::string Spost() { return fixtures::ReadFile("result/spostplate.txt"); }
  static std::string Homog() { return fixtures::ReadFile("result/homogplate.txt"); }

  std::unique_ptr<fixtures::ScratchDir> dir_;
};

// A triangle with one internal point (mode 2) and values chosen to exercise the E10.3
// field: signs, rounding with carry (0.999949 -> 0.100E+01), a three-digit exponent
// (1e100 -> 0.100+101), small and large exponents.
void TinyModel() {
  fixtures::BuildBodies({{{{0, 0}, {2, 0}, {0, 1}}}});
  fixtures::AllocateInternalArrays(1);
  ModelStore& m = store;
  m.internalMode(1) = 2;
  m.internalCount(1) = 1;
  m.U(1, 1, 1) = 0.5;
  m.U(1, 2, 1) = -0.25;
  m.U(2, 1, 1) = 1.5e-3;
  m.U(2, 2, 1) = 0.0;
  m.U(3, 1, 1) = -12345.0;
  m.U(3, 2, 1) = 0.0625;
  m.T(0, 1, 2, 1) = 2.0;  // t_prec of node 1: the cyclic copy of segment 3
  m.T(0, 2, 2, 1) = -1.0;
  m.T(1, 1, 1, 1) = 0.125;
  m.T(1, 2, 1, 1) = 0.0;
  m.T(1, 1, 2, 1) = 3.0;
  m.T(1, 2, 2, 1) = 4.0;
  m.T(2, 1, 1, 1) = -7.5;
  m.T(2, 2, 1, 1) = 1e-5;
  m.T(2, 1, 2, 1) = 0.999949;
  m.T(2, 2, 2, 1) = 1e100;
  m.T(3, 1, 1, 1) = 42.0;
  m.T(3, 2, 1, 1) = 6.02e23;
  m.XINT(1, 1, 1) = 0.5;
  m.XINT(1, 2, 1) = 0.25;
  m.UINT(1, 1, 1) = 1e-3;
  m.UINT(1, 2, 1) = -2e-3;
  m.GRADINT(1, 1, 1, 1) = 0.1;   // u1,1
  m.GRADINT(1, 1, 2, 1) = 0.2;   // u1,2
  m.GRADINT(1, 2, 1, 1) = 0.3;   // u2,1
  m.GRADINT(1, 2, 2, 1) = -0.4;  // u2,2
  m.SINT(1, 1, 1, 1) = 11.0;
  m.SINT(1, 1, 2, 1) = 12.0;
  m.SINT(1, 2, 1, 1) = 21.0;
  m.SINT(1, 2, 2, 1) = 22.0;
  m.PINT(1, 1) = -5.0;
}

// The expected file, written by hand. Node lines: 5 blanks, the node number in columns
// 6-8, 5 blanks, then six fields of 2 blanks and a 10-character value, so that the
// values sit in columns 16-25, 28-37, 40-49, 52-61, 64-73, 76-85, each a sign position,
// "0." and three digits, then the exponent; the test below also checks that the decimal
// point of every value falls on columns 18, 30, 42, 54, 66 and 78. The headers were
// assembled from their pieces (3 blanks, "  node ", 10 blanks, "u1", ...) and counted
// to 84 characters. Internal rows: fields of 2 blanks and 10 characters from column 1.
const char* const kGolden[] = {
    "",
    "Numero punti di Gauss Green:  12",
    "Numero punti di Gauss BEM:  18",
    "",
    "",
    "Ciclo nr. =   1",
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

TEST_F(ResultFilesTest, GoldenDisplacementFileOfATinyModel) {
  TinyModel();
  OpenDisplacementFile();
  OpenHomogenisationFile();
  WriteCycleResults(1);  // commits: the content is on disk while the file stays open

  std::string expected;
  for (const char* line : kGolden) expected += std::string(line) + "\n";
  EXPECT_EQ(Spost(), expected);

  const auto lines = fixtures::SplitLines(Spost());
  ASSERT_GE(lines.size(), 16u);
  EXPECT_EQ(lines[12].size(), 84u);
  for (int k = 13; k <= 15; ++k) {
    EXPECT_EQ(lines[static_cast<std::size_t>(k)].size(), 85u);
    for (int f = 0; f < 6; ++f) EXPECT_EQ(lines[static_cast<std::size_t>(k)][static_cast<std::size_t>(17 + 12 * f)], '.');
  }
  EXPECT_EQ(Homog(), "");
}

// result/spost<suffix>.full holds the blocks of the displacement file line for line,
// every number with 17 significant digits: read back, it gives the stored doubles
// exactly (those that the E10.3 field rounds, carries or writes with a three-digit
// exponent included), and the result file's values are its values at three digits.
TEST_F(ResultFilesTest, FullDigitFieldsHoldTheBlocksWithEveryDigit) {
  TinyModel();
  store.T(1, 1, 1, 1) = 1.0 / 3.0;
  OpenDisplacementFile();
  OpenHomogenisationFile();
  for (int cycle = 1; cycle <= 3; ++cycle) WriteCycleResults(cycle);
  EXPECT_EQ(FullFieldFileName(deckName), "result/spostplate.txt.full");
  const std::string full = fixtures::ReadFile("result/spostplate.txt.full");
  const auto fullLines = fixtures::SplitLines(full);
  const auto shortLines = fixtures::SplitLines(Spost());
  ASSERT_EQ(fullLines.size(), shortLines.size());
  auto words = [](const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string t; in >> t;) w.push_back(t);
    return w;
  };
  // Header and label lines are the same; a number line differs in its numbers only.
  for (std::size_t i = 0; i < fullLines.size(); ++i) {
    const std::vector<std::string> a = words(fullLines[i]), b = words(shortLines[i]);
    ASSERT_EQ(a.size(), b.size()) << "line " << i + 1;
    for (std::size_t j = 0; j < a.size(); ++j) {
      double x = 0.0, y = 0.0;
      std::string why;
      EXPECT_TRUE(a[j] == b[j] || (ParseResultNumber(a[j], &x, &why) && ParseResultNumber(b[j], &y, &why)))
          << "line " << i + 1 << ": " << a[j] << " against " << b[j];
    }
  }
  const ResultLayout layout{{3}, {{1}, {1}, {1}}};
  const std::vector<CycleResult> exact = ParseResultText(full, "full", layout);
  const std::vector<CycleResult> shown = ParseResultText(Spost(), "spost", layout);
  const ModelStore& m = store;
  for (int k = 0; k < 3; ++k) {
    const BodyResult& b = exact[static_cast<std::size_t>(k)].bodies[0];
    for (int n = 1; n <= 3; ++n) {
      const NodeResult& r = b.nodes[static_cast<std::size_t>(n - 1)];
      for (int d = 1; d <= 2; ++d) {
        EXPECT_EQ(r.u[static_cast<std::size_t>(d - 1)], m.U(n, d, 1));
        EXPECT_EQ(r.tPrec[static_cast<std::size_t>(d - 1)], m.T(n - 1, d, 2, 1));
        EXPECT_EQ(r.tSuc[static_cast<std::size_t>(d - 1)], m.T(n, d, 1, 1));
      }
    }
    const InternalResult& q = b.internal[0];
    EXPECT_EQ(q.grad[1][0], m.GRADINT(1, 2, 1, 1));
    EXPECT_EQ(q.stress[0][1], m.SINT(1, 1, 2, 1));
    EXPECT_EQ(q.pressure, m.PINT(1, 1));
  }
  EXPECT_EQ(exact[0].bodies[0].nodes[0].tSuc[0], 1.0 / 3.0);
  EXPECT_EQ(shown[0].bodies[0].nodes[0].tSuc[0], 0.333);
  EXPECT_EQ(exact[2].bodies[0].nodes[2].tPrec[1], 1e100);
  EXPECT_EQ(shown[2].bodies[0].nodes[2].tPrec[1], 1e100);
  EXPECT_EQ(exact[1].bodies[0].nodes[2].tPrec[0], 0.999949);
  EXPECT_EQ(shown[1].bodies[0].nodes[2].tPrec[0], 1.0);
}

TEST_F(ResultFilesTest, NodeNumbersOfFourDigitsPrintAsAsterisks) {
  std::vector<std::array<double, 2>> ring;
  for (int i = 0; i < 1001; ++i) {
    const double a = 2 * 3.141592653589793 * i / 1001;
    ring.push_back({std::cos(a), std::sin(a)});
  }
  fixtures::BuildBodies({{ring}});
  fixtures::AllocateInternalArrays(1);
  OpenDisplacementFile();
  WriteCycleResults(1);
  const auto lines = fixtures::SplitLines(Spost());
  // Header 3 lines, cycle 3 lines, body 5 lines, boundary header: node 1 is line 13.
  ASSERT_GE(lines.size(), 13u + 1001u);
  EXPECT_EQ(lines[12 + 999].substr(0, 13), "     999     ");
  EXPECT_EQ(lines[12 + 1000].substr(0, 13), "     ***     ");
  EXPECT_EQ(lines[12 + 1001].substr(0, 13), "     ***     ");
}

// Rows under the first internal header, per body, for a sequence of cycles.
std::vector<int> RowsPerBody(const std::string& text) {
  std::vector<int> rows;
  const auto lines = fixtures::SplitLines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != "Nodi interni") continue;
    int c = 0;
    std::size_t j = i + 3;  // blank, header, rows
    while (j < lines.size() && !lines[j].empty()) {
      ++c;
      ++j;
    }
    rows.push_back(c);
  }
  return rows;
}

TEST_F(ResultFilesTest, InternalPointCountsAreThoseOfTheGenerator) {
  // Every body writes the points its mode placed inside it (internalCount, set by the
  // generator), whatever its mode; no count carries from a body or a cycle to the next.
  std::vector<fixtures::Body> bodies(7, {{{0, 0}, {1, 0}, {1, 1}}});
  fixtures::BuildBodies(bodies);
  fixtures::AllocateInternalArrays(80);
  ModelStore& m = store;
  const int modes[7] = {0, 1, 0, 2, 0, 4, 3};
  const int counts[7] = {0, 3, 0, 1, 0, 0, 0};
  for (int b = 1; b <= 7; ++b) {
    m.internalMode(b) = modes[b - 1];
    m.internalCount(b) = counts[b - 1];
  }
  m.internalMeshCount(6) = 5;
  OpenDisplacementFile();
  WriteCycleResults(1);
  EXPECT_EQ(RowsPerBody(Spost()), (std::vector<int>{0, 3, 0, 1, 0, 0, 0}));
  // Every body has its three internal headers, also without rows.
  const std::string text = Spost();
  std::size_t headers = 0;
  for (std::size_t p = text.find("Press"); p != std::string::npos; p = text.find("Press", p + 1)) ++headers;
  EXPECT_EQ(headers, 7u);
  WriteCycleResults(2);
  const auto rows = RowsPerBody(Spost());
  ASSERT_EQ(rows.size(), 14u);
  EXPECT_EQ(std::vector<int>(rows.begin() + 7, rows.end()), (std::vector<int>{0, 3, 0, 1, 0, 0, 0}));
}

TEST_F(ResultFilesTest, CountBeyondTheInternalArraysStopsBeforeWriting) {
  fixtures::BuildBodies({{{{0, 0}, {1, 0}, {1, 1}}}, {{{0, 0}, {1, 0}, {1, 1}}}});
  fixtures::AllocateInternalArrays(4);
  store.internalMode(1) = 2;
  store.internalCount(1) = 1;
  store.internalMode(2) = 1;
  store.internalCount(2) = 5;
  OpenDisplacementFile();
  const std::string before = Spost();
  try {
    WriteCycleResults(1);
    ADD_FAILURE() << "no stop";
  } catch (const FatalError& e) {
    EXPECT_NE(std::string(e.what()).find("body 2"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Spost(), before);
}

TEST_F(ResultFilesTest, HomogenisationFileOnlyAfterTheThirdCycle) {
  TinyModel();
  OpenDisplacementFile();
  OpenHomogenisationFile();
  ModelStore& m = store;
  m.A1111H = 1.5;
  m.A1122H = -0.25;
  m.A2211H = 123456.0;
  m.A2222H = 2e-7;
  m.A1212H = 0.0;
  m.E11 = std::numeric_limits<double>::infinity();
  m.E22 = -std::numeric_limits<double>::infinity();
  m.v12 = std::numeric_limits<double>::quiet_NaN();
  m.G12 = 3.14159265;
  for (int cycle = 1; cycle <= 2; ++cycle) {
    WriteCycleResults(cycle);
    EXPECT_EQ(Homog(), "") << "cycle " << cycle;
  }
  WriteCycleResults(3);
  // E12.5 fields: sign position, "0.", five digits, exponent; non-finite values as
  // words right-aligned in the 12 characters.
  EXPECT_EQ(Homog(),
            "A1111H = 0.15000E+01\n"
            "A1122H =-0.25000E+00\n"
            "A2211H = 0.12346E+06\n"
            "A2222H = 0.20000E-06\n"
            "A1212H = 0.00000E+00\n"
            "\n"
            "E11 =    Infinity\n"
            "E22 =   -Infinity\n"
            "v12 =         NaN\n"
            "G12 = 0.31416E+01\n");
  // Three cycle blocks in the displacement file.
  std::size_t blocks = 0;
  const std::string text = Spost();
  for (std::size_t p = text.find("Ciclo nr. ="); p != std::string::npos; p = text.find("Ciclo nr. =", p + 1)) ++blocks;
  EXPECT_EQ(blocks, 3u);
}

TEST_F(ResultFilesTest, OldContentReplacedWhenTheRunStarts) {
  fixtures::WriteFile("result/homogplate.txt", "A1111H = 0.99999E+00\nold run\n");
  fixtures::WriteFile("result/spostplate.txt", std::string(5000, 'o') + "\n");
  TinyModel();
  OpenDisplacementFile();
  // The displacement file got its header, which replaced all of the old content.
  EXPECT_EQ(Spost(), "\nNumero punti di Gauss Green:  12\nNumero punti di Gauss BEM:  18\n");
  // The constants of an earlier run are cleared as the homogenisation file opens, so a
  // run stopped before cycle 3 leaves no constants of another model under its name.
  OpenHomogenisationFile();
  EXPECT_EQ(Homog(), "");
  for (int cycle = 1; cycle <= 2; ++cycle) {
    WriteCycleResults(cycle);
  }
  EXPECT_EQ(Homog(), "");
}

// With BEMHOM_FULL_DIGITS set, the constants also go with seventeen digits to
// result/homog<suffix>.full after the third cycle, giving back the very doubles; a
// stale file of an earlier run goes at start-up. Without it nothing else is written.
TEST_F(ResultFilesTest, FullDigitsFileOnlyWhenAskedFor) {
  const std::string fullName = "result/homogplate.txt.full";
  for (const char* wanted : {"", "0", "1"}) {
    SCOPED_TRACE(std::string("BEMHOM_FULL_DIGITS='") + wanted + "'");
    setenv("BEMHOM_FULL_DIGITS", wanted, 1);
    fixtures::WriteFile(fullName, "A1111H = 0.99999E+00\n");
    ResetResultFiles();
    TinyModel();
    OpenDisplacementFile();
    OpenHomogenisationFile();
    const bool asked = std::string(wanted) == "1";
    EXPECT_EQ(std::filesystem::exists(fullName), !asked);
    ModelStore& m = store;
    m.A1111H = 1.0 / 3.0;
    m.A1122H = -0.1;
    m.A2211H = 123456.789012345678;
    m.A2222H = 2e-7;
    m.A1212H = 0.0;
    m.E11 = std::nextafter(1.0, 2.0);
    m.E22 = 9.87654321e12;
    m.v12 = 0.3;
    m.G12 = std::sqrt(2.0);
    for (int cycle = 1; cycle <= 3; ++cycle) {
      WriteCycleResults(cycle);
      if (cycle < 3 && asked) {
        EXPECT_FALSE(std::filesystem::exists(fullName)) << "cycle " << cycle;
      }
    }
    if (!asked) {
      EXPECT_EQ(fixtures::ReadFile(fullName), "A1111H = 0.99999E+00\n");
      continue;
    }
    const std::string text = fixtures::ReadFile(fullName);
    const double want[] = {m.A1111H, m.A1122H, m.A2211H, m.A2222H, m.A1212H, m.E11, m.E22, m.v12, m.G12};
    const char* labels[] = {"A1111H", "A1122H", "A2211H", "A2222H", "A1212H", "E11", "E22", "v12", "G12"};
    std::size_t at = 0;
    for (int k = 0; k < 9; ++k) {
      const std::string head = std::string(labels[k]) + " =";
      ASSERT_EQ(text.compare(at, head.size(), head), 0) << text;
      const std::size_t end = text.find('\n', at);
      ASSERT_NE(end, std::string::npos);
      EXPECT_EQ(end - at, head.size() + 25) << labels[k];
      EXPECT_EQ(std::stod(text.substr(at + head.size(), end - at - head.size())), want[k]) << labels[k];
      at = end + 1;
    }
    EXPECT_EQ(at, text.size());
  }
  unsetenv("BEMHOM_FULL_DIGITS");
}

TEST(ResultFilesOpen, MissingResultDirectoryStopsNamingTheFile) {
  fixtures::ScratchDir dir(/*withResultDir=*/false);
  ResetResultFiles();
  SetDeckName("dataplate.txt");
  try {
    OpenDisplacementFile();
    ADD_FAILURE() << "no stop";
  } catch (const FatalError& e) {
    EXPECT_NE(std::string(e.what()).find("result/spostplate.txt"), std::string::npos) << e.what();
  }
  try {
    OpenHomogenisationFile();
    ADD_FAILURE() << "no stop";
  } catch (const FatalError& e) {
    EXPECT_NE(std::string(e.what()).find("result/homogplate.txt"), std::string::npos) << e.what();
  }
  ResetResultFiles();
}

}  // namespace
}  // namespace bemhom
