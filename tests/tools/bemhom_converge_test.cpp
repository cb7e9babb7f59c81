// bemhom-converge as a user runs it: a layered cell end to end against its exact
// constants, the unilateral cell P1 at a loose tolerance against the finite element
// reference, the node limit, the kept folders, and the refusal of bad options with
// nothing run.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <nlohmann/json.hpp>
#include <string>

#include "common/command_line.hpp"
#include "studies/common/layered_cell_deck.hpp"
#include "support/temp_dir.hpp"
#include "support/xml_check.hpp"

namespace bemhom {
namespace {

using testing::ReadFile;
using testing::TempWorkDir;
namespace fs = std::filesystem;

int Shell(const std::string& command) {
  const int rc = std::system(command.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string Converge() { return std::string("'") + BEMHOM_TOOL_DIR + "/bemhom-converge'"; }

const char* kNames[] = {"A1111H", "A1122H", "A2211H", "A2222H", "A1212H", "E11", "E22", "v12", "G12"};

int Lines(const std::string& text, const std::string& prefix) {
  int n = 0;
  for (std::size_t at = 0; (at = text.find(prefix, at)) != std::string::npos; at += prefix.size())
    if (at == 0 || text[at - 1] == '\n') ++n;
  return n;
}

// A layered cell is exact on any mesh up to the printing: the study stops at its second
// mesh, and its limits lie within their (small) errors of the exact laminate constants.
TEST(BemhomConverge, LayeredCellStopsAtTheSecondMeshOnItsExactConstants) {
  TempWorkDir dir;
  const std::string cellOptions =
      " --width 2 --nx 6 --layer 1 0.4,50,0.25,3 --layer 2 0.3,2,0.45,2 --layer 3 0.5,20,0.3,3";
  ASSERT_EQ(Shell(Converge() + cellOptions + " --json study.json > out.txt 2> err.txt"), 0) << ReadFile("err.txt");
  EXPECT_EQ(ReadFile("err.txt"), "");
  const std::string out = ReadFile("out.txt");
  EXPECT_EQ(Lines(out, "level "), 2) << out;
  EXPECT_NE(out.find("converged"), std::string::npos);

  LayeredCell cell;
  cell.width = 2;
  cell.layers = {{0.4, 50, 0.25, 3}, {0.3, 2, 0.45, 2}, {0.5, 20, 0.3, 3}};
  const EffectiveConstants k = ExactLaminateConstants(cell);
  const std::map<std::string, double> exact = {{"A1111H", k.A1111H}, {"A1122H", k.A1122H}, {"A2211H", k.A2211H},
                                               {"A2222H", k.A2222H}, {"A1212H", k.A1212H}, {"E11", k.E11},
                                               {"E22", k.E22},       {"v12", k.v12},       {"G12", k.G12}};
  const auto json = nlohmann::json::parse(ReadFile("study.json"));
  EXPECT_EQ(json["converged"], true);
  ASSERT_EQ(json["levels"].size(), 2u);
  EXPECT_EQ(json["levels"][0]["nodes_per_body"], nlohmann::json({18, 16, 18}));
  EXPECT_EQ(json["levels"][1]["nodes_per_body"], nlohmann::json({36, 32, 36}));
  for (const char* name : kNames) {
    const double value = json["final"][name]["value"];
    const double rel = json["final"][name]["rel_error"];
    EXPECT_LE(rel, 1e-4) << name;
    // The laminate formulas are the exact answer; the error estimate must cover it, and
    // without excess (the constants are read with all their digits).
    EXPECT_LE(std::fabs(value - exact.at(name)), rel * std::fabs(value) + 1e-12) << name;
    EXPECT_LE(rel * std::fabs(value), 10.0 * std::fabs(value - exact.at(name))) << name;
    EXPECT_TRUE(json["levels"][1]["constants"].contains(name)) << name;
  }
  // Nothing is left behind without --keep.
  EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 4);  // result/, out, err, json
}

// The reference cell P1 of the finite element solution (a stiff layer with a free side
// over a soft one, lambda = 0.085) at a loose tolerance: the study converges, every
// constant lies within its estimated error of the reference and within the tolerance.
TEST(BemhomConverge, UnilateralCellP1AgainstTheReference) {
  TempWorkDir dir;
  const std::map<std::string, double> reference = {
      {"A1111H", 8.709977693662157}, {"A1122H", 0.6898816603869521}, {"A2211H", 0.6898816602733923},
      {"A2222H", 3.943829729385234}, {"A1212H", 1.0883053377680185}, {"E11", 8.58929887687854},
      {"E22", 3.8891870285566688},   {"v12", 0.17492683704032302},   {"G12", 1.0883053377680185}};
  const std::string options =
      " --width 1 --nx 6 --layer 1 0.3333333333333333,100,0.3,2 --layer 2 0.3333333333333333,1,0.3,2"
      " --layer 3 0.3333333333333334,100,0.3,2 --interface unilateral --internal none --tol 0.05";
  ASSERT_EQ(Shell(Converge() + options + " --json study.json --keep levels > out.txt 2> err.txt"), 0)
      << ReadFile("err.txt");
  const std::string out = ReadFile("out.txt");
  EXPECT_NE(out.find("lambda = 0.0851"), std::string::npos) << out;
  const auto json = nlohmann::json::parse(ReadFile("study.json"));
  EXPECT_EQ(json["converged"], true);
  EXPECT_NEAR(json["singular_points"][0]["lambda"].get<double>(), 0.085195, 1e-6);
  for (const char* name : kNames) {
    const double value = json["final"][name]["value"];
    const double rel = json["final"][name]["rel_error"];
    const double trueRel = std::fabs(value - reference.at(name)) / reference.at(name);
    EXPECT_LE(rel, 0.05) << name;
    EXPECT_LE(trueRel, rel) << name << ": " << value << " against " << reference.at(name);
  }
  // Every level is kept in its folder with its deck and result files.
  const std::size_t levels = json["levels"].size();
  EXPECT_EQ(Lines(out, "level "), static_cast<int>(levels));
  for (std::size_t l = 1; l <= levels; ++l) {
    char name[16];
    std::snprintf(name, sizeof name, "level%02zu", l);
    EXPECT_TRUE(fs::exists(fs::path("levels") / name / "datacell.txt")) << name;
    EXPECT_TRUE(fs::exists(fs::path("levels") / name / "result" / "homogcell.txt")) << name;
    // The constants with all their digits, which the study read.
    EXPECT_TRUE(fs::exists(fs::path("levels") / name / "result" / "homogcell.txt.full")) << name;
    EXPECT_EQ(json["levels"][l - 1]["full_digits"], true) << name;
    EXPECT_EQ(json["levels"][l - 1]["folder"], name);
  }
  // A mesh run ahead on the other core that the study did not ask for leaves no folder.
  int folders = 0;
  for (const auto& entry : fs::directory_iterator("levels")) folders += entry.is_directory();
  EXPECT_EQ(folders, static_cast<int>(levels));
}

// The node limit stops the study first: its own exit status, and the JSON says so.
TEST(BemhomConverge, NodeLimitStopsWithItsOwnStatus) {
  TempWorkDir dir;
  const int status = Shell(Converge() + " --nx 8 --layer 1 1,1,0.3,4 --layer 2 1,3,0.3,4 --layer 3 1,1,0.3,4" +
                           " --max-nodes 40 --json study.json > out.txt 2> err.txt");
  EXPECT_EQ(status, 2) << ReadFile("err.txt");
  const std::string out = ReadFile("out.txt");
  EXPECT_EQ(Lines(out, "level "), 1) << out;
  EXPECT_NE(out.find("--max-nodes 40"), std::string::npos) << out;
  const auto json = nlohmann::json::parse(ReadFile("study.json"));
  EXPECT_EQ(json["converged"], false);
  EXPECT_EQ(json["levels"].size(), 1u);
}

// A first mesh beyond the node limit: nothing is computed, and the table and the JSON say
// that nothing is known (never a value or an error of 0, which would read as exact).
TEST(BemhomConverge, NothingComputedReportsNoValue) {
  TempWorkDir dir;
  const int status = Shell(Converge() + " --nx 8 --layer 1 1,1,0.3,4 --layer 2 1,3,0.3,4 --layer 3 1,1,0.3,4" +
                           " --max-nodes 10 --json study.json > out.txt 2> err.txt");
  EXPECT_EQ(status, 2) << ReadFile("err.txt");
  const std::string out = ReadFile("out.txt");
  EXPECT_EQ(Lines(out, "level "), 0) << out;
  for (const char* name : kNames) EXPECT_EQ(Lines(out, std::string(name) + " "), 1) << out;
  EXPECT_EQ(out.find(" 0 "), std::string::npos) << out;
  for (const char* name : kNames) {
    const std::size_t at = out.find(std::string("\n") + name + " ");
    ASSERT_NE(at, std::string::npos) << out;
    std::istringstream row(out.substr(at + 1, out.find('\n', at + 1) - at - 1));
    std::string label, value, error, more;
    row >> label >> value >> error;
    EXPECT_EQ(value, "-") << name;
    EXPECT_EQ(error, "-") << name;
    EXPECT_FALSE(row >> more) << name;
  }
  const auto json = nlohmann::json::parse(ReadFile("study.json"));
  EXPECT_EQ(json["converged"], false);
  EXPECT_TRUE(json["levels"].empty());
  for (const char* name : kNames) {
    EXPECT_TRUE(json["final"][name]["value"].is_null()) << name;
    EXPECT_TRUE(json["final"][name]["rel_error"].is_null()) << name;
  }
}

// A first mesh that bemhom stops (a middle layer 1e16 times stiffer than the faces: its
// system cannot be solved reliably): the study stops with status 3, and its message
// carries bemhom's own reason, not only its exit status.
TEST(BemhomConverge, AFailedMeshSaysWhy) {
  TempWorkDir dir;
  const int status = Shell(Converge() + " --width 1 --nx 6 --layer 1 0.3,1e-3,0.3,2 --layer 2 0.4,1e13,0.3,2" +
                           " --layer 3 0.3,1e-3,0.3,2 --interface unilateral --keep kept > out.txt 2> err.txt");
  EXPECT_EQ(status, 3);
  const std::string err = ReadFile("err.txt");
  EXPECT_NE(err.find("level 1: bemhom stopped with exit status 2: The final system of load case"), std::string::npos)
      << err;
  EXPECT_NE(err.find("too ill-conditioned to be solved reliably"), std::string::npos) << err;
}

// A level of the study that bemhom alone would refuse as unresolved (the coarse inner
// level of a cell whose A1122H and A2211H lie 15 % of its stiffness apart there) is
// written with a warning: the study extrapolates it and judges its error itself.
TEST(BemhomConverge, CoarseLevelsAreWrittenForTheStudy) {
  TempWorkDir dir;
  const int status = Shell(Converge() + " --width 1.2497 --nx 8 --layer 1 0.36711,0.72457,0.45,2" +
                           " --layer 2 1.08515,0.049906,0.3,7 --layer 3 0.47593,15.48,0.3,3 --interface unilateral" +
                           " --max-nodes 200 --keep kept --json study.json > out.txt 2> err.txt");
  EXPECT_TRUE(status == 0 || status == 2) << ReadFile("err.txt");
  bool warned = false;
  for (const auto& entry : fs::directory_iterator("kept"))
    if (ReadFile((entry.path() / "console.txt").string()).find("Warning (a level of a refinement study") !=
        std::string::npos)
      warned = true;
  EXPECT_TRUE(warned);
  const auto json = nlohmann::json::parse(ReadFile("study.json"));
  EXPECT_GE(json["levels"].size(), 4u);
}

// A unilateral study whose errors are within the tolerance after the cross level still
// computes the third outer mesh one inner level coarser that checks the outer
// extrapolation; when that mesh alone would exceed the node limit, the study ends as
// converged without it (exit 0), not as stopped by the limit.
TEST(BemhomConverge, CheckMeshBeyondTheNodeLimitLeavesAConvergedStudy) {
  TempWorkDir dir;
  const std::string options =
      " --width 1 --nx 6 --layer 1 0.3333333333333333,100,0.3,2 --layer 2 0.3333333333333333,1,0.3,2"
      " --layer 3 0.3333333333333334,100,0.3,2 --interface unilateral --internal none --tol 0.2";
  ASSERT_EQ(Shell(Converge() + options + " --json full.json > full.txt 2> err.txt"), 0) << ReadFile("err.txt");
  const auto full = nlohmann::json::parse(ReadFile("full.json"));
  // The given mesh, the refined outer mesh, its two coarser inner levels, the cross
  // level, and the check: outer level 2 at inner level 1.
  ASSERT_EQ(full["levels"].size(), 6u) << ReadFile("full.txt");
  const auto& check = full["levels"][5];
  EXPECT_EQ(check["outer_level"], 2);
  EXPECT_EQ(check["inner_level"], 1);
  int most = 0, before = 0;
  for (int n : check["nodes_per_body"]) most = std::max(most, n);
  for (std::size_t l = 0; l < 5; ++l)
    for (int n : full["levels"][l]["nodes_per_body"]) before = std::max(before, n);
  ASSERT_LT(before, most);
  const std::string limit = " --max-nodes " + std::to_string(before);
  ASSERT_EQ(Shell(Converge() + options + limit + " --json study.json > out.txt 2> err.txt"), 0) << ReadFile("out.txt");
  const auto json = nlohmann::json::parse(ReadFile("study.json"));
  EXPECT_EQ(json["converged"], true);
  EXPECT_EQ(json["levels"].size(), 5u);
  EXPECT_NE(ReadFile("out.txt").find("converged"), std::string::npos);
}

// The level lines come in mesh order, each with its part in the study; the JSON report
// records the cell and the singular points as coordinates; --picture draws the study.
TEST(BemhomConverge, LevelsInMeshOrderTheCellInTheReportAndThePicture) {
  TempWorkDir dir;
  const std::string options =
      " --width 1 --nx 6 --layer 1 0.3333333333333333,100,0.3,2 --layer 2 0.3333333333333333,1,0.3,2"
      " --layer 3 0.3333333333333334,100,0.3,2 --interface unilateral --internal none --tol 0.2";
  ASSERT_EQ(Shell(Converge() + options + " --json study.json --out kept --picture study.svg > out.txt 2> err.txt"), 0)
      << ReadFile("err.txt");
  const std::string out = ReadFile("out.txt");
  const auto json = nlohmann::json::parse(ReadFile("study.json"));
  const auto& levels = json["levels"];
  ASSERT_GE(levels.size(), 4u);
  // The lines "level N (role; outer level o, inner level j)", N = 1, 2, ...
  std::istringstream lines(out);
  std::vector<std::pair<int, int>> meshes;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("level ", 0) != 0) continue;
    int n = 0, o = 0, j = 0;
    char role[16] = {};
    ASSERT_EQ(std::sscanf(line.c_str(), "level %d (%15[a-z]; outer level %d, inner level %d)", &n, role, &o, &j), 4)
        << line;
    EXPECT_EQ(n, static_cast<int>(meshes.size()) + 1) << line;
    // The role by its definition: the given innermost element (outer), another one on
    // the inner outer mesh 1 (inner), another one on another outer mesh (cross).
    EXPECT_STREQ(role, j == 0 ? "outer" : o == 1 ? "inner" : "cross") << line;
    if (!meshes.empty()) {
      const auto [po, pj] = meshes.back();
      EXPECT_TRUE(po < o || (po == o && pj > j)) << "not in mesh order: " << line;
    }
    meshes.emplace_back(o, j);
  }
  ASSERT_EQ(meshes.size(), levels.size()) << out;
  std::vector<int> runs;
  for (std::size_t l = 0; l < levels.size(); ++l) {
    EXPECT_EQ(levels[l]["level"], static_cast<int>(l) + 1);
    EXPECT_EQ(levels[l]["outer_level"], meshes[l].first);
    EXPECT_EQ(levels[l]["inner_level"], meshes[l].second);
    char name[32];
    std::snprintf(name, sizeof name, "level%02zu", l + 1);
    EXPECT_EQ(levels[l]["folder"], name);
    runs.push_back(levels[l]["run"]);
    // The folder holds the mesh of its line: run 1 is the cell as given.
    if (levels[l]["run"] == 1) {
      EXPECT_EQ(meshes[l], std::make_pair(0, 0));
      ASSERT_EQ(Shell(std::string("'") + BEMHOM_TOOL_DIR + "/bemhom-cell'" + options.substr(0, options.find(" --tol")) +
                      " --singular-size 1e-5 --singular-growth 2 --out given.txt"),
                0);
      EXPECT_EQ(ReadFile(fs::path("kept") / name / "datacell.txt"), ReadFile("given.txt"));
    }
  }
  std::sort(runs.begin(), runs.end());
  for (std::size_t r = 0; r < runs.size(); ++r) EXPECT_EQ(runs[r], static_cast<int>(r) + 1);
  // The cell as given (with the study's start grading: 1e-5 of the smaller extent, 1
  // here, and growth 2).
  const auto& cell = json["cell"];
  EXPECT_EQ(cell["width"], 1.0);
  EXPECT_EQ(cell["interface"], "unilateral");
  ASSERT_EQ(cell["layers"].size(), 3u);
  EXPECT_EQ(cell["layers"][0]["E"], 100.0);
  EXPECT_EQ(cell["layers"][1]["nu"], 0.3);
  EXPECT_EQ(cell["layers"][2]["h"], 0.3333333333333334);
  EXPECT_EQ(cell["layers"][2]["n"], 2);
  EXPECT_EQ(cell["mesh"]["nx"], 6);
  EXPECT_EQ(cell["mesh"]["internal"], "none");
  EXPECT_DOUBLE_EQ(cell["mesh"]["singular_size"].get<double>(), 1e-5);
  EXPECT_EQ(cell["mesh"]["singular_growth"], 2.0);
  // P = (W, h1) and Q = (0, h1 + h2).
  const auto& points = json["singular_points"];
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0]["point"], "P");
  EXPECT_DOUBLE_EQ(points[0]["x"].get<double>(), 1.0);
  EXPECT_DOUBLE_EQ(points[0]["y"].get<double>(), 0.3333333333333333);
  EXPECT_EQ(points[1]["point"], "Q");
  EXPECT_DOUBLE_EQ(points[1]["x"].get<double>(), 0.0);
  EXPECT_DOUBLE_EQ(points[1]["y"].get<double>(), 0.3333333333333333 + 0.3333333333333333);
  // The picture: well-formed, one panel per constant, each with every mesh's value, and
  // the same picture in the --out folder.
  const std::string svg = ReadFile("study.svg");
  std::string error;
  ASSERT_NE(testing::ParseXml(svg, &error), nullptr) << error;
  std::size_t panels = 0, values = 0;
  for (std::size_t at = svg.find("class=\"panel\""); at != std::string::npos; at = svg.find("class=\"panel\"", at + 1))
    ++panels;
  for (std::size_t at = svg.find("class=\"mesh\""); at != std::string::npos; at = svg.find("class=\"mesh\"", at + 1))
    ++values;
  EXPECT_EQ(panels, 9u);
  EXPECT_EQ(values, 9 * levels.size());
  EXPECT_EQ(ReadFile("kept/convergence.svg"), svg);
}

TEST(BemhomConverge, BadOptionsRunNothing) {
  TempWorkDir dir;
  ASSERT_EQ(Shell("mkfifo pipe"), 0);
  // Names the system cannot look up (longer than a file name may be) are bad options
  // too, not a crash.
  const std::string tooLong(5000, 'a');
  const std::string cases[] = {
      "--json " + tooLong,
      "--json " + tooLong + "/study.json",
      "--keep " + tooLong,
      "--keep " + tooLong + "/kept",
      "--tol 0",
      "--tol 1",
      "--tol -0.1",
      "--tol abc",
      "--max-nodes 3",
      "--max-nodes 1.5",
      "--width 0",
      "--layer 2 0.3,-1,0.3,2",
      "--interface glued",
      "--interface unilateral --layers 2",
      "--interface unilateral --singular-size 0",
      "--singular-growth 5",
      "--frobnicate",
      "--tol",
      "--json result",
      "--json nofolder/study.json",
      "--json ''",
      "--json pipe",
  };
  for (const std::string& c : cases) {
    const int status = Shell(Converge() + " --json study.json --keep kept " + c + " > out.txt 2> err.txt");
    EXPECT_EQ(status, kExitUsage) << c;
    const std::string err = ReadFile("err.txt");
    EXPECT_EQ(err.rfind("bemhom-converge: ", 0), 0u) << c << ": " << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c << ": " << err;
    EXPECT_EQ(ReadFile("out.txt"), "") << c;
    EXPECT_FALSE(fs::exists("study.json")) << c;
    EXPECT_FALSE(fs::exists("kept")) << c;
  }
}

// The study replaces the folders level01, ahead01, run-level01, ... of its --keep folder.
// A file or a folder of the user's under such a name is not a mesh of an earlier study:
// the study refuses to start and leaves it as it was. The levels of an earlier run of
// the same study are taken over; those of another study are refused unless --force.
TEST(BemhomConverge, KeepFolderRefusesToReplaceWhatIsNotAMesh) {
  TempWorkDir dir;
  const std::string cell = " --width 1 --nx 4 --layer 1 0.3,10,0.3,2 --layer 2 0.4,1,0.3,2 --layer 3 0.3,10,0.3,2";
  const std::string occupants[] = {"kept/level01/notes.txt", "kept/level02/notes.txt", "kept/ahead01/notes.txt",
                                   "kept/run-level01/notes.txt", "kept/level01"};
  for (const std::string& occupant : occupants) {
    fs::remove_all("kept");
    fs::create_directories(fs::path(occupant).parent_path());
    testing::WriteFile(occupant, "mine\n");
    const int status = Shell(Converge() + cell + " --keep kept > out.txt 2> err.txt");
    EXPECT_EQ(status, kExitUsage) << occupant;
    const std::string err = ReadFile("err.txt");
    EXPECT_EQ(err.rfind("bemhom-converge: --keep kept: ", 0), 0u) << occupant << ": " << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << occupant << ": " << err;
    EXPECT_EQ(ReadFile("out.txt"), "") << occupant;
    EXPECT_EQ(ReadFile(occupant), "mine\n") << occupant;
    std::size_t entries = 0;
    for (auto it = fs::recursive_directory_iterator("kept"); it != fs::recursive_directory_iterator(); ++it)
      if (!it->is_directory()) ++entries;
    EXPECT_EQ(entries, 1u) << occupant;
  }
  // The same study twice in one folder: the second replaces the levels of the first, and
  // a file of the user's beside them stays.
  fs::remove_all("kept");
  fs::create_directories("kept");
  testing::WriteFile("kept/notes.txt", "mine\n");
  ASSERT_EQ(Shell(Converge() + cell + " --keep kept --json first.json > out.txt 2> err.txt"), 0) << ReadFile("err.txt");
  ASSERT_TRUE(fs::is_regular_file("kept/level01/datacell.txt"));
  testing::WriteFile("kept/level01/stale.txt", "old\n");
  // The same study again (its options spelt otherwise): resumed, every mesh taken over
  // from the folder, none run again, the same estimates.
  const std::string same = " --layer 3 0.3,10,0.3,2 --layer 2 0.4,1,0.3,2 --layer 1 0.3,10,0.3,2 --nx=4 --width=1";
  ASSERT_EQ(Shell(Converge() + same + " --out kept --json again.json > again.txt 2> err.txt"), 0) << ReadFile("err.txt");
  EXPECT_EQ(Lines(ReadFile("again.txt"), "took over mesh "), 2) << ReadFile("again.txt");
  EXPECT_EQ(Lines(ReadFile("again.txt"), "ran mesh "), 0) << ReadFile("again.txt");
  EXPECT_EQ(nlohmann::json::parse(ReadFile("again.json"))["final"], nlohmann::json::parse(ReadFile("first.json"))["final"]);
  EXPECT_TRUE(fs::exists("kept/level01/stale.txt"));
  // Another study in the same folder: refused, nothing changed; with --force its levels
  // replace the earlier ones.
  const std::string other = " --width 1 --nx 6 --layer 1 0.3,10,0.3,2 --layer 2 0.4,1,0.3,2 --layer 3 0.3,10,0.3,2";
  EXPECT_EQ(Shell(Converge() + other + " --keep kept > out.txt 2> err.txt"), kExitUsage);
  EXPECT_EQ(ReadFile("err.txt"),
            "bemhom-converge: --keep kept holds the levels of another study (2 mesh folders); give another --keep, or "
            "add --force to replace them\n");
  EXPECT_EQ(ReadFile("out.txt"), "");
  EXPECT_TRUE(fs::exists("kept/level01/stale.txt"));
  ASSERT_EQ(Shell(Converge() + other + " --keep kept --force > out.txt 2> err.txt"), 0) << ReadFile("err.txt");
  EXPECT_NE(ReadFile("out.txt").find("removed the 2 mesh folders of another study in kept (--force)"), std::string::npos);
  EXPECT_FALSE(fs::exists("kept/level01/stale.txt"));
  EXPECT_TRUE(fs::is_regular_file("kept/level01/result/homogcell.txt"));
  ASSERT_EQ(Shell(std::string("'") + BEMHOM_TOOL_DIR + "/bemhom-cell'" + other + " --out other.txt"), 0);
  EXPECT_EQ(ReadFile("kept/level01/datacell.txt"), ReadFile("other.txt"));
  EXPECT_EQ(ReadFile("kept/notes.txt"), "mine\n");
}

// A temporary folder that cannot be made (TMPDIR names no folder) is a failure of the
// study, said in one line, not a crash.
TEST(BemhomConverge, NoTemporaryFolderIsAFailure) {
  TempWorkDir dir;
  const int status = Shell("TMPDIR=\"$PWD/missing\" " + Converge() + " --nx 4 > out.txt 2> err.txt");
  EXPECT_EQ(status, 3);
  const std::string err = ReadFile("err.txt");
  EXPECT_EQ(err, "bemhom-converge: cannot make a temporary folder\n");
  EXPECT_FALSE(fs::exists("missing"));
}

TEST(BemhomConverge, HelpDocumentsOptionsAndExitStatus) {
  TempWorkDir dir;
  ASSERT_EQ(Shell(Converge() + " --help > out.txt"), 0);
  const std::string help = ReadFile("out.txt");
  for (const char* s : {"--tol", "--max-nodes", "--json", "--keep", "--interface", "--singular-size", "Exit status"})
    EXPECT_NE(help.find(s), std::string::npos) << s;
}

}  // namespace
}  // namespace bemhom
