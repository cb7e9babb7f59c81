// The companion commands on cells of blocks under the four kinds of boundary conditions,
// end to end at a loose tolerance: bemhom-cell writing them, bemhom-converge reaching the
// finite element reference of the checkerboard G1 with honest error bars, the bracket of
// Hill's hierarchy, and bemhom-sweep varying the conditions.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/command_line.hpp"
#include "studies/common/study_table.hpp"
#include "support/shell.hpp"
#include "support/temp_dir.hpp"

namespace bemhom {
namespace {

using testing::ReadFile;
using testing::Shell;
using testing::TempWorkDir;

std::string Tool(const char* name) { return std::string("'") + BEMHOM_TOOL_DIR + "/" + name + "'"; }

// G1 of the reference: a 2 x 2 checkerboard of E = 10 and E = 1, nu = 0.3, W = H = 1, on
// a coarse first mesh (two divisions per unit length, innermost element 1e-4).
const std::string kG1 =
    " --material A 10,0.3 --material B 1,0.3 --checkerboard 2 --density 2 --singular-size 1e-4";

// The reference tensors (tests/fixtures/reference/README.md says where they come from).
nlohmann::json Reference(const std::string& conditions) {
  const auto doc =
      nlohmann::json::parse(ReadFile(std::string(BEMHOM_SOURCE_DIR) + "/tests/fixtures/reference/periodic_fe.json"));
  return doc["cells"]["G1"]["conditions"][conditions]["stiffness"];
}

TEST(StudiesBc, CellWritesBlocksAndTheConditionsKeyword) {
  TempWorkDir dir;
  ASSERT_EQ(Shell(Tool("bemhom-cell") + kG1 + " --bc static --out deck.txt 2> err.txt"), 0) << ReadFile("err.txt");
  const std::string deck = ReadFile("deck.txt");
  EXPECT_EQ(deck.rfind("Cell of blocks: width 1, height 1, 2 columns, 2 rows\n*NEL\n4\n", 0), 0u) << deck;
  EXPECT_NE(deck.find("*LAYERED\n*STATIC\n"), std::string::npos);
  ASSERT_EQ(Shell(Tool("bemhom-cell") + " --checkerboard 2 --exact --material A 1,0.3 --material B 2,0.3 > x 2> err.txt"),
            kExitUsage);
  EXPECT_NE(ReadFile("err.txt").find("--exact is for a cell of layers"), std::string::npos);
  ASSERT_EQ(Shell(Tool("bemhom-cell") + " --bc periodc > x 2> err.txt"), kExitUsage);
  EXPECT_NE(ReadFile("err.txt").find("--bc takes mixed, periodic, kinematic or static"), std::string::npos);
  ASSERT_EQ(Shell(Tool("bemhom-cell") + " --checkerboard 2 > x 2> err.txt"), kExitUsage);
  EXPECT_NE(ReadFile("err.txt").find("no material A"), std::string::npos);
}

// Every entry of the converged tensor within its error bar of the reference, and within
// the tolerance of the largest entry, under each of the four conditions.
TEST(StudiesBc, ConvergeReachesTheCheckerboardReferenceUnderEveryCondition) {
  TempWorkDir dir;
  const double tol = 3e-2;
  for (const std::string bc : {"mixed", "periodic", "kinematic", "static"}) {
    ASSERT_EQ(Shell(Tool("bemhom-converge") + kG1 + " --bc " + bc + " --tol 3e-2 --json " + bc +
                    ".json > out.txt 2> err.txt"),
              0)
        << bc << ReadFile("out.txt") << ReadFile("err.txt");
    const auto doc = nlohmann::json::parse(ReadFile(bc + ".json"));
    const auto& t = doc["tensor"];
    EXPECT_EQ(t["boundary_conditions"], bc);
    const auto ref = Reference(bc);
    double largest = 0.0;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) largest = std::max(largest, std::fabs(ref[i][j].get<double>()));
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        const double value = t["stiffness"][i][j], error = t["abs_error"][i][j], exact = ref[i][j];
        EXPECT_LE(std::fabs(value - exact), error) << bc << " C" << i + 1 << j + 1;
        EXPECT_LE(error, tol * largest) << bc << " C" << i + 1 << j + 1;
      }
    // Periodic: the four fans of the checkerboard across the periodic sides.
    const std::string out = ReadFile("out.txt");
    if (bc == "periodic") {
      for (const char* p : {"(0, 0)", "(0.5, 0)", "(0, 0.5)", "(0.5, 0.5)"})
        EXPECT_NE(out.find(std::string(" = ") + p + ": lambda = 0.396"), std::string::npos) << p << "\n" << out;
    }
    EXPECT_NE(out.find("\nC31 "), std::string::npos) << out;
  }
}

// Hill's hierarchy holds for every cell: the bracket must find it within the errors.
TEST(StudiesBc, BracketHoldsOnTheCheckerboard) {
  TempWorkDir dir;
  ASSERT_EQ(Shell(Tool("bemhom-converge") + kG1 + " --tol 3e-2 --bracket --out studies --json bracket.json > out.txt 2> err.txt"),
            0)
      << ReadFile("out.txt") << ReadFile("err.txt");
  const std::string out = ReadFile("out.txt");
  EXPECT_NE(out.find("the bracket holds within the estimated errors"), std::string::npos) << out;
  EXPECT_NE(out.find("C_kinematic - C_periodic: eigenvalues"), std::string::npos);
  const auto doc = nlohmann::json::parse(ReadFile("bracket.json"));
  EXPECT_TRUE(doc["holds"].get<bool>());
  EXPECT_GE(doc["kinematic_minus_periodic"]["eigenvalues"][0].get<double>(), 0.0);
  EXPECT_GE(doc["periodic_minus_static"]["eigenvalues"][0].get<double>(), 0.0);
  for (const char* mode : {"kinematic", "periodic", "static"}) {
    EXPECT_TRUE(std::filesystem::is_directory(std::string("studies/") + mode + "/level01")) << mode;
    // Each tensor near its reference (the study's own errors are checked above).
    const auto ref = Reference(mode);
    EXPECT_NEAR(doc[mode]["stiffness"][0][0].get<double>(), ref[0][0].get<double>(), 3e-2 * 4.5) << mode;
  }
  // --bc with --bracket is refused, nothing run.
  EXPECT_EQ(Shell(Tool("bemhom-converge") + kG1 + " --bracket --bc periodic > out.txt 2> err.txt"), kExitUsage);
  EXPECT_NE(ReadFile("err.txt").find("give no --bc with it"), std::string::npos);
}

// The conditions as a parameter of a sweep: results.csv gains the coupling entries; the
// diagonal entries follow the hierarchy, and the periodic checkerboard has none (the
// shift symmetry of the periodic medium), while the held sides break it.
TEST(StudiesBc, SweepVariesTheConditionsAndWritesTheCouplingEntries) {
  TempWorkDir dir;
  ASSERT_EQ(Shell(Tool("bemhom-sweep") + " --out study --vary bc=kinematic,periodic,static" + kG1 +
                  " --density 4 --singular-size 1e-3 > out.txt 2> err.txt"),
            0)
      << ReadFile("out.txt") << ReadFile("err.txt");
  std::string error;
  const auto recs = ParseCsv(ReadFile("study/results.csv"), &error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(recs.size(), 4u);
  std::map<std::string, std::map<std::string, double>> by;
  for (std::size_t r = 1; r < recs.size(); ++r)
    for (std::size_t c = 2; c < recs[0].fields.size(); ++c)
      if (recs[0].fields[c] != "status") by[recs[r].fields[1]][recs[0].fields[c]] = std::stod(recs[r].fields[c]);
  for (const char* c : {"C13", "C23", "C31", "C32"}) {
    ASSERT_EQ(by["periodic"].count(c), 1u) << c;
    EXPECT_LT(std::fabs(by["periodic"][c]), 1e-6) << c;
    EXPECT_GT(std::fabs(by["kinematic"][c]), 0.1) << c;
    EXPECT_GT(std::fabs(by["static"][c]), 0.05) << c;
  }
  for (const char* c : {"A1111H", "A2222H", "A1212H"}) {
    EXPECT_GT(by["kinematic"][c], by["periodic"][c]) << c;
    EXPECT_GT(by["periodic"][c], by["static"][c]) << c;
  }
}

}  // namespace
}  // namespace bemhom
