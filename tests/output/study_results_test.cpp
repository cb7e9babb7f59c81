// Results of a parameter study: the constants read back from a homogenisation file, the
// record of a finished cell, and the rows of results.csv.
#include "studies/common/study_results.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "studies/common/cell_options.hpp"
#include "support/update_fixtures.hpp"

namespace bemhom {
namespace {

TEST(StudyResults, ConstantsOfAHomogenisationFile) {
  const std::string text = fixtures::ReadFile(std::string(BEMHOM_SOURCE_DIR) + "/tests/fixtures/golden/homoglayers.txt");
  EffectiveConstants k;
  std::string why;
  ASSERT_TRUE(ParseHomogenisationText(text, &k, &why)) << why;
  // The values as the file prints them.
  EXPECT_DOUBLE_EQ(k.A1111H, 98.971);
  EXPECT_DOUBLE_EQ(k.A1122H, 6.3015);
  EXPECT_DOUBLE_EQ(k.A2222H, 15.533);
  EXPECT_DOUBLE_EQ(k.v12, 0.40568);
  EXPECT_DOUBLE_EQ(k.G12, 3.6560);
  EXPECT_DOUBLE_EQ(ConstantValue(k, 8), k.G12);
  EXPECT_DOUBLE_EQ(ConstantValue(k, 0), k.A1111H);
  // Words for values that are not finite, as the program writes them.
  std::string special = text;
  special.replace(special.find("0.96415E+02"), 11, "   Infinity");
  ASSERT_TRUE(ParseHomogenisationText(special, &k, &why)) << why;
  EXPECT_TRUE(std::isinf(k.E11));
  // A file cut short or a value too wide for its field.
  EXPECT_FALSE(ParseHomogenisationText(text.substr(0, text.find("G12")), &k, &why));
  EXPECT_EQ(why, "no G12 in the homogenisation file");
  std::string stars = text;
  stars.replace(stars.find("0.15533E+02"), 11, "***********");
  EXPECT_FALSE(ParseHomogenisationText(stars, &k, &why));
  EXPECT_EQ(why.rfind("A2222H is not a number", 0), 0u) << why;
  EXPECT_FALSE(ParseHomogenisationText("", &k, &why));
}

TEST(StudyResults, CellRecordReadBack) {
  CellRecord r{"deck refused (exit 1): line\nbreak", 1, 0.25};
  CellRecord back;
  ASSERT_TRUE(ParseCellRecord(CellRecordText(r), &back));
  EXPECT_EQ(back.status, "deck refused (exit 1): line break");
  EXPECT_EQ(back.exitStatus, 1);
  EXPECT_EQ(back.seconds, 0.25);
  for (const char* bad : {"", "status=ok\nexit=0\n", "status=ok\nexit=x\nseconds=1\n", "status=\nexit=0\nseconds=1\n"})
    EXPECT_FALSE(ParseCellRecord(bad, &back)) << bad;
}

TEST(StudyResults, ResultsTableRows) {
  StudyTable t;
  t.parameters = {"layer2.E"};
  t.cells.push_back({2, "a", {"1"}, DefaultLayeredCell()});
  t.cells.push_back({3, "b", {"2"}, DefaultLayeredCell()});
  t.cells.push_back({4, "c", {"3"}, DefaultLayeredCell()});
  std::vector<CellOutcome> o(3);
  o[0].finished = true;
  o[0].status = "ok";
  o[0].seconds = 1.5;
  o[0].haveConstants = true;
  o[0].warnings = 2;
  o[0].constants = ExactLaminateConstants(t.cells[0].cell);
  o[1].finished = true;
  o[1].status = "solver failure (exit 2): IFAIL = 3, row 7";
  o[1].seconds = 0.25;
  const std::string csv = ResultsCsv(t, o);
  std::string error;
  const auto recs = ParseCsv(csv, &error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(recs.size(), 4u);
  EXPECT_EQ(csv.substr(0, csv.find('\n')),
            "name,layer2.E,A1111H,A1122H,A2211H,A2222H,A1212H,E11,E22,v12,G12,status,warnings,seconds");
  // Uniform material E = 1, nu = 0.3: A1111H = E (1 - nu) / ((1 + nu)(1 - 2 nu)).
  EXPECT_NEAR(std::stod(recs[1].fields[2]), 0.7 / (1.3 * 0.4), 1e-9);
  EXPECT_EQ(recs[1].fields[11], "ok");
  EXPECT_EQ(recs[1].fields[12], "2");
  EXPECT_EQ(recs[1].fields[13], "1.500");
  EXPECT_EQ(recs[2].fields[2], "");
  EXPECT_EQ(recs[2].fields[11], "solver failure (exit 2): IFAIL = 3, row 7");
  EXPECT_EQ(recs[2].fields[12], "0");
  EXPECT_EQ(recs[3].fields[11], "not run");
  EXPECT_EQ(recs[3].fields[12], "");
  EXPECT_EQ(recs[3].fields[13], "");
}

}  // namespace
}  // namespace bemhom
