// Tests of the picture command on a simulated run of the two-body example deck (the deck
// read by the program's reader, the displacement file written by the program's result
// writer): the four pictures with the deck's counts, no file of the run touched and no
// reader console lines, the options, and incomplete or missing inputs refused with one
// line and no picture written.
#include "studies/plot/plot_command.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/command_line.hpp"
#include "common/console.hpp"
#include "model/cell_preparation.hpp"
#include "model/deck_reader.hpp"
#include "model/model_store.hpp"
#include "output/deck_name.hpp"
#include "output/geometry_file.hpp"
#include "output/result_files.hpp"
#include "support/update_fixtures.hpp"
#include "support/xml_check.hpp"

namespace bemhom {
namespace {

namespace fs = std::filesystem;

std::string SourceFile(const std::string& relative) {
  return fixtures::ReadFile(std::string(BEMHOM_SOURCE_DIR) + "/" + relative);
}

// Reads the deck as bemhom does in the working directory `folder` (which writes
// result/geom<name> there) and writes a displacement file of three cycles whose boundary
// values are all nonzero, with the program's own writer.
void SimulateRun(const std::string& folder, const std::string& deckName, const std::string& deckText) {
  const fs::path previous = fs::current_path();
  fs::current_path(folder);
  fixtures::WriteFile(deckName, deckText);
  ResetStore();
  ResetResultFiles();
  SetDeckName(deckName);
  ConsoleCaptureBegin();
  OpenDisplacementFile();
  OpenHomogenisationFile();
  OpenDeckFromText(deckText);
  SizingStepA();
  AllocateBodyCounts();
  store.NTOTAL = SizingStepB();
  AllocateModel();
  ReadDeckBody(GeometryFileEcho());
  GeometryFile().Close();
  PrepareCell();
  CreateInternalResultArrays();
  ModelStore& m = store;
  for (int k = 1; k <= 3; ++k) {
    GenerateInternalPoints();
    for (int b = 1; b <= m.NEL; ++b) {
      for (int i = 0; i <= m.NNOD(b) + 1; ++i) {
        for (int d = 1; d <= 2; ++d) {
          m.U(i, d, b) = 0.01 * k * (d == 1 ? m.X(i, 1, b) : m.X(i, 2, b) + 0.5);
          m.T(i, d, 1, b) = k + 0.1 * i + d;
          m.T(i, d, 2, b) = -(k + 0.1 * i + d);
        }
      }
    }
    DisplacementFile().Line("Elapsed Time:        0.010");
    DisplacementFile().Line("Elapsed Time:        0.020");
    WriteCycleResults(k);
  }
  ResetResultFiles();
  ConsoleCaptureEnd();
  fs::current_path(previous);
}

struct Outcome {
  int status = -1;
  std::string out, err, console;
};

Outcome Plot(const std::vector<std::string>& args) {
  Outcome o;
  std::ostringstream out, err;
  std::fflush(stdout);
  ::testing::internal::CaptureStdout();
  o.status = PlotCommand(args, out, err);
  ConsoleFlush();
  std::fflush(stdout);
  o.console = ::testing::internal::GetCapturedStdout();
  o.out = out.str();
  o.err = err.str();
  return o;
}

// Every file below `dir` with its content.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = fixtures::ReadFile(e.path().string());
  return files;
}

// Names of the files added, removed or changed between two snapshots ("" for none).
std::string Changes(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after) {
  std::string names;
  for (const auto& [name, content] : after) {
    const auto it = before.find(name);
    if (it == before.end()) names += " added " + name;
    else if (it->second != content) names += " changed " + name;
  }
  for (const auto& [name, content] : before)
    if (after.count(name) == 0) names += " removed " + name;
  return names;
}

std::unique_ptr<testing::XmlElement> ParseFile(const std::string& path) {
  std::string error;
  auto root = testing::ParseXml(fixtures::ReadFile(path), &error);
  EXPECT_NE(root, nullptr) << path << ": " << error;
  return root;
}

class PlotCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::make_unique<fixtures::ScratchDir>();
    SimulateRun(".", "datatwo.txt", SourceFile("examples/datatwo.txt"));
  }
  void TearDown() override { dir_.reset(); }
  std::unique_ptr<fixtures::ScratchDir> dir_;
};

TEST_F(PlotCommandTest, FourPicturesAndTheRunUntouched) {
  const auto before = Snapshot(".");
  ASSERT_EQ(before.count("result/geomtwo.txt"), 1u);
  ASSERT_EQ(before.count("result/sposttwo.txt"), 1u);
  const auto geomTime = fs::last_write_time("result/geomtwo.txt");
  const fs::path cwd = fs::current_path();

  const Outcome o = Plot({"datatwo.txt"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(o.console, "");  // no console line of the deck reader
  EXPECT_EQ(fs::current_path(), cwd);

  // The run's files are as they were; the only new files are the four pictures.
  auto after = Snapshot(".");
  EXPECT_EQ(fs::last_write_time("result/geomtwo.txt"), geomTime);
  const std::vector<std::string> pictures = {"result/two-geometry.svg", "result/two-cycle1.svg",
                                             "result/two-cycle2.svg", "result/two-cycle3.svg"};
  for (const std::string& p : pictures) {
    EXPECT_EQ(after.count(p), 1u) << p;
    EXPECT_NE(o.out.find("Wrote " + p), std::string::npos) << o.out;
    after.erase(p);
  }
  EXPECT_EQ(Changes(before, after), "");

  // The geometry of the example deck: two bodies of 16 nodes, the contact line over
  // nodes 9..13 of body 1 and 5..1 of body 2 (four segments on each side), one central
  // internal point per body.
  auto geometry = ParseFile("result/two-geometry.svg");
  ASSERT_NE(geometry, nullptr);
  EXPECT_EQ(geometry->Find("polygon", "body").size(), 2u);
  EXPECT_EQ(geometry->Find("circle", "node").size(), 32u);
  EXPECT_EQ(geometry->Find("line", "contact").size(), 8u);
  EXPECT_EQ(geometry->Find("rect", "internal").size(), 2u);
  // Every boundary traction of the simulated run is nonzero: two arrows per node.
  for (int k = 1; k <= 3; ++k) {
    auto cycle = ParseFile(pictures[static_cast<std::size_t>(k)]);
    ASSERT_NE(cycle, nullptr);
    EXPECT_EQ(cycle->Find("path", "arrow-prec").size(), 32u);
    EXPECT_EQ(cycle->Find("path", "arrow-suc").size(), 32u);
    EXPECT_EQ(cycle->Find("polygon", "deformed").size(), 2u);
  }
  // Running again gives the same bytes.
  const std::string first = fixtures::ReadFile("result/two-cycle3.svg");
  EXPECT_EQ(Plot({"datatwo.txt"}).status, 0);
  EXPECT_EQ(fixtures::ReadFile("result/two-cycle3.svg"), first);
}

TEST_F(PlotCommandTest, DeckInAnotherFolderAndOptions) {
  fs::create_directories("runs/a/result");
  SimulateRun("runs/a", "datacell.txt", SourceFile("examples/datatwo.txt"));
  const Outcome o = Plot({"runs/a/datacell.txt", "--out", "pictures/new", "--scale", "2.5"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(fs::exists("pictures/new/cell-geometry.svg"));
  EXPECT_TRUE(fs::exists("pictures/new/cell-cycle3.svg"));
  EXPECT_FALSE(fs::exists("runs/a/result/cell-geometry.svg"));
  EXPECT_NE(fixtures::ReadFile("pictures/new/cell-cycle1.svg").find("displacements x 2.5"), std::string::npos);
  // Without --out the pictures go to the result folder next to the deck.
  EXPECT_EQ(Plot({"runs/a/datacell.txt"}).status, 0);
  EXPECT_TRUE(fs::exists("runs/a/result/cell-cycle2.svg"));
  // A traction scale of the user's is the one drawn and stated.
  EXPECT_EQ(Plot({"runs/a/datacell.txt", "--traction-scale=0.125", "--out", "pictures/t"}).status, 0);
  EXPECT_NE(fixtures::ReadFile("pictures/t/cell-cycle1.svg").find("scale given with --traction-scale 0.125"),
            std::string::npos);
}

TEST_F(PlotCommandTest, IncompleteInputsWriteNothing) {
  const std::string full = fixtures::ReadFile("result/sposttwo.txt");
  const std::vector<std::string> lines = fixtures::SplitLines(full);
  auto firstLine = [&](const std::string& prefix, int nth) {
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].rfind(prefix, 0) == 0 && --nth == 0) return i;
    return lines.size();
  };
  auto join = [&](std::size_t count) {
    std::string s;
    for (std::size_t i = 0; i < count && i < lines.size(); ++i) s += lines[i] + "\n";
    return s;
  };
  struct Case {
    const char* what;
    std::string spost;  // content of result/sposttwo.txt; "-" for no file, "|" for a pipe
    const char* fragment;
  };
  std::string asterisks = full;
  asterisks.replace(asterisks.find("0.100E-01"), 9, "*********");
  const Case cases[] = {
      {"missing result file", "-", "cannot open"},
      {"empty result file", "", "no cycle block"},
      {"two cycles", join(firstLine("Elapsed Time:", 5)), "only 2 of the 3 cycle blocks"},
      {"cut inside body 2 of cycle 3", join(firstLine("Element nr. =    2", 3) + 8), "the file ends"},
      {"cut in the middle of a line", full.substr(0, full.size() / 2), "line"},
      {"asterisks", asterisks, "too wide"},
      // A pipe that nobody writes to had the reading wait for ever.
      {"a pipe in place of the result file", "|", "not a regular file"},
  };
  for (const Case& c : cases) {
    fs::remove("result/sposttwo.txt");
    if (c.spost == "|") ASSERT_EQ(::mkfifo("result/sposttwo.txt", 0600), 0);
    else if (c.spost != "-") fixtures::WriteFile("result/sposttwo.txt", c.spost);
    const auto before = Snapshot(".");
    const Outcome o = Plot({"datatwo.txt"});
    EXPECT_EQ(o.status, 1) << c.what;
    EXPECT_EQ(o.err.rfind("bemhom-plot: result/sposttwo.txt", 0), 0u) << c.what << ": " << o.err;
    EXPECT_NE(o.err.find(c.fragment), std::string::npos) << c.what << ": " << o.err;
    EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << c.what;
    EXPECT_EQ(o.out, "") << c.what;
    EXPECT_EQ(Changes(before, Snapshot(".")), "") << c.what;
  }
}

TEST_F(PlotCommandTest, BadDecksAndUsage) {
  const fs::path cwd = fs::current_path();
  // A deck that does not exist is not created.
  Outcome o = Plot({"datagone.txt"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "bemhom-plot: datagone.txt: cannot open the deck\n");
  EXPECT_FALSE(fs::exists("datagone.txt"));
  // A deck rejected by the reader after it has written its geometry file: the message
  // is the reader's, and no geometry file appears in the deck's folder.
  fixtures::WriteFile("databad.txt", SourceFile("tests/fixtures/decks/stop_negative_stiffness.txt"));
  const auto before = Snapshot(".");
  o = Plot({"databad.txt"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err.rfind("bemhom-plot: databad.txt: the deck is rejected: ", 0), 0u) << o.err;
  EXPECT_EQ(o.console, "");
  EXPECT_EQ(Changes(before, Snapshot(".")), "");
  EXPECT_EQ(fs::current_path(), cwd);

  struct Usage {
    std::vector<std::string> args;
    const char* fragment;
  };
  const Usage usage[] = {
      {{}, "no deck given"},
      {{"datatwo.txt", "--scale"}, "needs a value"},
      {{"datatwo.txt", "--scale", "0"}, "positive number"},
      {{"datatwo.txt", "--scale", "-1"}, "positive number"},
      {{"datatwo.txt", "--scale", "abc"}, "positive number"},
      {{"datatwo.txt", "--scale", "nan"}, "positive number"},
      {{"datatwo.txt", "--out"}, "needs a value"},
      {{"datatwo.txt", "other.txt"}, "one deck only"},
      {{"datatwo.txt", "--colour"}, "unknown option"},
      {{"datatwo.txt", "--traction-scale", "0"}, "--traction-scale takes a positive number, not '0'"},
      {{"datatwo.txt", "--traction-scale=abc"}, "--traction-scale takes a positive number, not 'abc'"},
      {{"datatwo.txt", "--vtk", "--scale", "2"}, "--scale sets a picture, and --vtk writes the VTK files instead"},
      {{"datatwo.txt", "--traction-scale=2", "--vtk"}, "--traction-scale sets a picture, and --vtk writes"},
  };
  for (const Usage& u : usage) {
    o = Plot(u.args);
    EXPECT_EQ(o.status, kExitUsage) << u.fragment;
    EXPECT_NE(o.err.find(u.fragment), std::string::npos) << o.err;
  }
  EXPECT_FALSE(fs::exists("result/two-geometry.svg"));

  o = Plot({"--help"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out.rfind("Usage: bemhom-plot DECK [--out DIR] [--scale S]", 0), 0u);
}

}  // namespace
}  // namespace bemhom
