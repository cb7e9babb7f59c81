// The table of cells of a parameter study: CSV records, the --vary lists and their
// product, and the checks that name every bad row by its line before anything runs.
#include "studies/common/study_table.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "studies/common/cell_options.hpp"

namespace bemhom {
namespace {

TEST(StudyCsv, QuotedFieldsAndLineNumbers) {
  std::string error;
  const auto recs = ParseCsv("a, b ,c\n\n\"x,1\",\"say \"\"hi\"\"\",\"two\nlines\"\r\nlast,,\n", &error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(recs[0].line, 1);
  EXPECT_EQ(recs[0].fields, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(recs[1].line, 3);
  EXPECT_EQ(recs[1].fields, (std::vector<std::string>{"x,1", "say \"hi\"", "two\nlines"}));
  EXPECT_EQ(recs[2].line, 5);
  EXPECT_EQ(recs[2].fields, (std::vector<std::string>{"last", "", ""}));
  ParseCsv("a,b\n1,\"open\n", &error);
  EXPECT_EQ(error, "line 2: a quote is opened and never closed");
}

TEST(StudyCsv, FieldsWrittenAreReadBack) {
  // Each field after the first tests one reason to quote: a comma, quotes to be doubled, a leading
  // blank that reading would otherwise trim, a line break. The last is an empty field at the end
  // of the row.
  const std::vector<std::string> fields = {"plain", "a,b", "quote \"q\"", " lead", "two\nlines", ""};
  std::string error;
  const auto recs = ParseCsv(CsvLine(fields) + CsvLine({"x"}), &error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].fields, fields);
  EXPECT_EQ(recs[1].line, 3);
}

// A range a..b:n gives n values with both ends included: 1..2:5 steps by (2-1)/(5-1) = 0.25, and
// 1..1000:4log multiplies by 1000^(1/3) = 10. Values stay text, so the expected strings also fix
// how computed numbers are written.
TEST(StudyVary, ListsAndRanges) {
  struct Case {
    const char* text;
    std::vector<std::string> values;
  } cases[] = {
      {"layer2.E=1,2,5,10", {"1", "2", "5", "10"}},
      {"layer2.h = 0.2, 0.5", {"0.2", "0.5"}},
      {"width=1..2:5", {"1", "1.25", "1.5", "1.75", "2"}},
      {"layer2.E=1..1000:4log", {"1", "10", "100", "1000"}},
      {"interface=layered,unilateral", {"layered", "unilateral"}},
  };
  for (const Case& c : cases) {
    VaryList l;
    EXPECT_EQ(ParseVaryList(c.text, &l), "") << c.text;
    EXPECT_EQ(l.values, c.values) << c.text;
  }
  // In order: no equals sign, an empty item, a repeated value, an option the cell does not have, a
  // range of one point, a log range starting at zero, an end that is no number.
  for (const char* bad : {"layer2.E", "layer2.E=1,,2", "layer2.E=1,2,1", "depth=1,2", "width=1..2:1",
                          "width=0..2:3log", "width=a..2:3"}) {
    VaryList l;
    EXPECT_NE(ParseVaryList(bad, &l), "") << bad;
  }
}

// Three moduli times two thicknesses give six cells. Cell i takes modulus i / 2 and thickness i %
// 2, so cell 5 has the last value of both lists.
TEST(StudyVary, ProductOfTheListsOnTopOfTheBase) {
  LayeredCell base = DefaultLayeredCell();
  ASSERT_EQ(SetCellOption(base, "width", "2"), "");
  VaryList e, h;
  ASSERT_EQ(ParseVaryList("layer2.E=1,2,5", &e), "");
  ASSERT_EQ(ParseVaryList("layer2.h=0.2,0.5", &h), "");
  std::vector<std::string> problems;
  const StudyTable t = VaryTable({e, h}, base, &problems);
  // The streamed problems[0] is evaluated only when the assertion fails, so an empty list is not
  // indexed.
  ASSERT_TRUE(problems.empty()) << problems[0];
  EXPECT_EQ(t.parameters, (std::vector<std::string>{"layer2.E", "layer2.h"}));
  ASSERT_EQ(t.cells.size(), 6u);
  // The last list varies fastest.
  EXPECT_EQ(t.cells[0].name, "layer2.E=1_layer2.h=0.2");
  EXPECT_EQ(t.cells[1].name, "layer2.E=1_layer2.h=0.5");
  EXPECT_EQ(t.cells[5].name, "layer2.E=5_layer2.h=0.5");
  EXPECT_EQ(t.cells[5].values, (std::vector<std::string>{"5", "0.5"}));
  // Layers are numbered from 1 in option names and from 0 in the vector: layer2 is layers[1].
  EXPECT_EQ(t.cells[5].cell.layers[1].young, 5.0);
  EXPECT_EQ(t.cells[5].cell.layers[1].thickness, 0.5);
  EXPECT_EQ(t.cells[5].cell.width, 2.0);  // from the base
  // The table written and read back gives the same cells.
  const StudyTable again = ReadStudyTable(StudyTableCsv(t), base, &problems);
  ASSERT_TRUE(problems.empty());
  ASSERT_EQ(again.cells.size(), t.cells.size());
  for (std::size_t i = 0; i < t.cells.size(); ++i) {
    EXPECT_EQ(again.cells[i].name, t.cells[i].name);
    // Comparing the deck texts covers every option that reaches the deck, including the width,
    // which is no column of the table and comes from the base passed again.
    EXPECT_EQ(LayeredCellDeck(again.cells[i].cell), LayeredCellDeck(t.cells[i].cell));
  }
}

TEST(StudyVary, BadCellOfAListIsNamed) {
  VaryList nu;
  // The list itself parses: 0.7 is a valid number, and its range is checked only once a cell is
  // built from it.
  ASSERT_EQ(ParseVaryList("layer2.nu=0.3,0.7", &nu), "");
  std::vector<std::string> problems;
  VaryTable({nu}, DefaultLayeredCell(), &problems);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0], "line 3 (layer2.nu=0.7): layer 2: the Poisson ratio must lie in (-1, 0.5]");
  VaryTable({nu, nu}, DefaultLayeredCell(), &problems);
  EXPECT_FALSE(problems.empty());
}

TEST(StudyTableCheck, EveryBadRowIsNamedByItsLine) {
  const std::string text =
      "name,layer2.E,layer2.nu,nx\n"
      "good,10,0.3,4\n"        // line 2
      "soft,-1,0.3,4\n"        // line 3: negative modulus
      "good,20,0.3,4\n"        // line 4: name twice
      "odd,abc,0.3,4\n"        // line 5: not a number
      "\n"
      "short,1,0.3\n"          // line 7: a value missing
      "bad/name,1,0.3,4\n"     // line 8: not a folder name
      "fine,,0.45,\n"          // line 9: blanks keep the base
      "coarse,1,0.3,2.5\n";    // line 10: not whole
  std::vector<std::string> problems;
  const StudyTable t = ReadStudyTable(text, DefaultLayeredCell(), &problems);
  ASSERT_EQ(problems.size(), 6u);
  EXPECT_EQ(problems[0], "line 3 (soft): layer 2: the Young modulus must be positive");
  EXPECT_EQ(problems[1], "line 4 (good): the name good is given twice");
  // rfind(text, 0) == 0 tests for a prefix, leaving the rest of the message free.
  EXPECT_EQ(problems[2].rfind("line 5 (odd): layer2.E: not a number", 0), 0u) << problems[2];
  EXPECT_EQ(problems[3], "line 7: 3 values for 4 columns");
  EXPECT_EQ(problems[4].rfind("line 8 (bad/name): the name", 0), 0u) << problems[4];
  EXPECT_EQ(problems[5].rfind("line 10 (coarse): nx: not a whole number", 0), 0u) << problems[5];
  // The good rows are read all the same (the caller runs nothing while problems remain).
  ASSERT_EQ(t.cells.size(), 2u);
  EXPECT_EQ(t.cells[1].name, "fine");
  EXPECT_EQ(t.cells[1].cell.layers[1].young, 1.0);
  EXPECT_EQ(t.cells[1].cell.layers[1].poisson, 0.45);
}

TEST(StudyTableCheck, BadHeaders) {
  struct Case {
    const char* text;
    const char* problem;
  } cases[] = {
      {"", "the table is empty: it needs a header row with a name column"},
      {"layer2.E\n1\n", "line 1: the table has no name column"},
      {"name,depth\na,1\n", "line 1: the column 'depth' is no option of the cell"},
      {"name,width,width\na,1,2\n", "line 1: the column width is given twice"},
      {"name,width\n", "the table has no cells"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> problems;
    ReadStudyTable(c.text, DefaultLayeredCell(), &problems);
    // Guards the problems[0] below; a failure here ends the whole test, not just this case.
    ASSERT_FALSE(problems.empty()) << c.text;
    EXPECT_EQ(problems[0], c.problem) << c.text;
  }
}

}  // namespace
}  // namespace bemhom
