// The plots of a parameter study: a blank value of a --table row is the base value and
// joins the curve of the rows that give that value; the points of runs that warned are
// ringed and the legend says what the ring means.
#include "studies/sweep/study_plots.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "studies/common/cell_options.hpp"
#include "studies/common/layered_cell_deck.hpp"
#include "studies/common/study_table.hpp"

namespace bemhom {
namespace {

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Rows a and b leave nx blank on a base of nx = 4: two curves, nx = 4 (a, b, c, d) and
// nx = 6 (e, f), and no family of their own.
TEST(StudyPlots, BlankValuesArePlottedWithTheBaseValue) {
  LayeredCell base = DefaultLayeredCell();
  ASSERT_EQ(SetCellOption(base, "nx", "4"), "");
  const std::string text =
      "name,layer2.E,nx\n"
      "a,1,\n"
      "b,2,\n"
      "c,3,4\n"
      "d,5,4\n"
      "e,1,6\n"
      "f,2,6\n";
  std::vector<std::string> problems;
  const StudyTable t = ReadStudyTable(text, base, &problems);
  ASSERT_TRUE(problems.empty()) << problems.front();
  EXPECT_EQ(t.cells[0].values, (std::vector<std::string>{"1", "4"}));
  EXPECT_EQ(t.cells[0].cell.widthDivisions, 4);
  // Written out (cells.csv), the blank is the value it stood for.
  EXPECT_NE(StudyTableCsv(t).find("\na,1,4\n"), std::string::npos) << StudyTableCsv(t);
  // The exact laminate constants stand for the computed ones.
  std::vector<CellOutcome> outcomes(t.cells.size());
  for (std::size_t c = 0; c < t.cells.size(); ++c) {
    outcomes[c].finished = true;
    outcomes[c].status = "ok";
    outcomes[c].haveConstants = true;
    outcomes[c].constants = ExactLaminateConstants(t.cells[c].cell);
  }
  outcomes[1].warnings = 1;  // b
  const std::vector<StudyPlot> plots = StudyPlots(t, outcomes);
  const auto e22 = std::find_if(plots.begin(), plots.end(), [](const StudyPlot& p) { return p.file == "E22-vs-layer2.E.svg"; });
  ASSERT_NE(e22, plots.end());
  EXPECT_NE(e22->svg.find("2 curves"), std::string::npos);
  EXPECT_NE(e22->svg.find(">nx = 4<"), std::string::npos);
  EXPECT_NE(e22->svg.find(">nx = 6<"), std::string::npos);
  EXPECT_EQ(e22->svg.find("base"), std::string::npos);
  // Row b warned: one ring on the plot, one in the legend.
  EXPECT_EQ(Count(e22->svg, "class=\"warned\""), 1u);
  EXPECT_NE(e22->svg.find("1 from runs that warned (ringed)"), std::string::npos);
  EXPECT_NE(e22->svg.find("the run warned (see results.csv)"), std::string::npos);
  // Without warnings, no ring and no key for it.
  outcomes[1].warnings = 0;
  for (const StudyPlot& p : StudyPlots(t, outcomes)) {
    EXPECT_EQ(p.svg.find("warned"), std::string::npos) << p.file;
  }
}

}  // namespace
}  // namespace bemhom
