/*
 * Checks that a list of command-line options, fed one by one through Apply, ends up in the
 * LayeredCell that Build fills. Apply answers for the form of a single option, Build for the cell
 * as a whole, and both report a refusal as text, with "" for success. DefaultGrading is called
 * between the two.
 */
#include "model/cell_arguments.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bemhom {
namespace {

// Applies every option of `args`; returns the first refusal ("" when all were taken).
std::string ApplyAll(CellArguments& a, const std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Apply gets the address of i because an option may use several entries: it must leave i on
    // the last value it used, so that ++i lands on the next option.
    const std::string why = a.Apply(args, &i);
    if (!why.empty()) return why;
  }
  return "";
}

TEST(CellArguments, OptionsMakeTheCell) {
  CellArguments a;
  ASSERT_EQ(ApplyAll(a, {"--width", "2", "--nx", "6", "--layer", "2", "0.3,10,0.35,4", "--interface", "unilateral",
                         "--internal", "none", "--singular-growth", "1.3"}),
            "");
  LayeredCell c;
  ASSERT_EQ(a.Build(&c), "");
  EXPECT_EQ(c.width, 2.0);
  EXPECT_EQ(c.widthDivisions, 6);
  // Only layer 2 was named, so the count stays at three.
  ASSERT_EQ(c.layers.size(), 3u);
  EXPECT_EQ(c.layers[0].young, 1.0);  // the default layer
  EXPECT_EQ(c.layers[1].thickness, 0.3);
  EXPECT_EQ(c.layers[1].young, 10.0);
  EXPECT_EQ(c.layers[1].poisson, 0.35);
  EXPECT_EQ(c.layers[1].divisions, 4);
  EXPECT_TRUE(c.unilateral);
  EXPECT_EQ(c.internalMode, 0);
  EXPECT_EQ(c.singularGrowth, 1.3);
  EXPECT_EQ(c.singularSize, DefaultSingularSize(c));  // 1e-6 of the smaller extent
}

// The refinement study's own starting grading applies only where no option gives one.
TEST(CellArguments, DefaultGradingYieldsToTheOptions) {
  CellArguments a;
  ASSERT_EQ(ApplyAll(a, {"--interface", "unilateral", "--width", "0.5"}), "");
  a.DefaultGrading(1e-3, 1.5);
  LayeredCell c;
  ASSERT_EQ(a.Build(&c), "");
  // The size is relative to the cell: 1e-3 times the width 0.5, its smaller extent.
  EXPECT_DOUBLE_EQ(c.singularSize, 0.5e-3);
  EXPECT_EQ(c.singularGrowth, 1.5);
  CellArguments b;
  ASSERT_EQ(ApplyAll(b, {"--interface", "unilateral", "--singular-size", "1e-7", "--singular-growth", "1.2"}), "");
  b.DefaultGrading(1e-3, 1.5);
  // Build writes into the c filled above, so the old grading must be replaced.
  ASSERT_EQ(b.Build(&c), "");
  EXPECT_EQ(c.singularSize, 1e-7);
  EXPECT_EQ(c.singularGrowth, 1.2);
}

TEST(CellArguments, RefusalsAndOtherOptions) {
  struct Case {
    std::vector<std::string> args;
    const char* reason;
  };
  const Case cases[] = {
      {{"--width", "x"}, "not a number for --width: 'x'"},
      {{"--nx", "2.5"}, "not a whole number for --nx: '2.5'"},
      {{"--layers", "0"}, "--layers takes a number from 1 to 10000, not 0"},
      {{"--layer", "2", "1,2,3"}, "--layer 2 needs h,E,nu,n, not '1,2,3'"},
      {{"--layer", "2"}, "option --layer needs a value"},
      {{"--layer", "1", "1,a,0.3,4"}, "not a number for the Young modulus of layer 1: 'a'"},
      {{"--interface", "glued"}, "--interface takes layered or unilateral, not 'glued'"},
      {{"--internal", "all"}, "--internal takes none, central or grid, not 'all'"},
      {{"--singular-size", "-1"}, "--singular-size must be 0 or positive"},
      {{"--width"}, "option --width needs a value"},
      {{"--output", "x"}, "?"},
  };
  for (const Case& c : cases) {
    // A fresh object for each case keeps earlier options out of the result.
    CellArguments a;
    EXPECT_EQ(ApplyAll(a, c.args), c.reason) << c.args[0];
  }
  // The cell as a whole is judged when it is built.
  CellArguments a;
  // Each option is well formed alone, so Apply takes both; Build then compares layer 3 with the
  // count 2.
  ASSERT_EQ(ApplyAll(a, {"--layers", "2", "--layer", "3", "1,1,0.3,4"}), "");
  LayeredCell c;
  EXPECT_EQ(a.Build(&c), "--layer 3 names a layer beyond --layers 2");
  CellArguments b;
  ASSERT_EQ(ApplyAll(b, {"--interface", "unilateral", "--layers", "2"}), "");
  // An accepted cell fails here too, since "" does not contain the phrase.
  EXPECT_NE(b.Build(&c).find("three layers"), std::string::npos);
}

}  // namespace
}  // namespace bemhom
