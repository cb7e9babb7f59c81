// Command lines that once did something other than what they said: each is now refused
// with one line naming the conflict (status 64, nothing written), or done as asked.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/command_line.hpp"
#include "support/shell.hpp"
#include "support/temp_dir.hpp"

namespace bemhom {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::Shell;
using testing::TempWorkDir;
using testing::WriteFile;

std::string Tool(const std::string& name) { return std::string("'") + BEMHOM_TOOL_DIR + "/" + name + "'"; }

std::size_t Entries(const fs::path& dir) {
  std::size_t n = 0;
  for (auto it = fs::directory_iterator(dir); it != fs::directory_iterator(); ++it) ++n;
  return n;
}

TEST(NoSurprises, ConflictingLayerCountsAreRefused) {
  TempWorkDir dir;
  WriteFile("four.csv", "name,layer4.E\na,1\nb,2\n");
  WriteFile("rows.csv", "name,layers,layer4.E\na,4,1\nb,3,2\n");
  struct Case {
    std::string command;
    std::string says;
  };
  const Case cases[] = {
      {Tool("bemhom-cell") + " --layers 2 --layer 3 1,1,0.3,4 --out deck.txt",
       "--layer 3 names a layer beyond --layers 2"},
      {Tool("bemhom-cell") + " --layer 3 1,1,0.3,4 --layers 2 --out deck.txt",
       "--layer 3 names a layer beyond --layers 2"},
      {Tool("bemhom-converge") + " --layers=2 --layer=3 1,1,0.3,4 --out kept",
       "--layer 3 names a layer beyond --layers 2"},
      {Tool("bemhom-sweep") + " --layers 2 --layer 5 1,1,0.3,4 --vary width=1,2 --check --out study",
       "--layer 5 names a layer beyond --layers 2"},
      {Tool("bemhom-sweep") + " --vary layer4.E=1,2 --check --out study",
       "--vary layer4.E: the base cell has 3 layers, not 4 (give --layers 4 or --layer 4 h,E,nu,n for the base)"},
      {Tool("bemhom-sweep") + " --table four.csv --check --out study",
       "four.csv: line 2 (a): layer4.E: the cell has 3 layers, not 4"},
      // A row that asks for three layers cannot set a fourth.
      {Tool("bemhom-sweep") + " --table rows.csv --check --out study", "rows.csv: line 3 (b): layer4.E: the cell has 3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Shell(c.command + " > out.txt 2> err.txt"), kExitUsage) << c.command;
    const std::string err = ReadFile("err.txt");
    EXPECT_NE(err.find(c.says), std::string::npos) << c.command << ": " << err;
    EXPECT_FALSE(fs::exists("deck.txt") || fs::exists("kept") || fs::exists("study")) << c.command;
  }
  // Done as asked: the layers given first, or a layer within them, or a base of four.
  ASSERT_EQ(Shell(Tool("bemhom-cell") + " --layers 4 --layer 4 1,2,0.3,4 --out deck.txt 2> err.txt"), 0)
      << ReadFile("err.txt");
  EXPECT_NE(ReadFile("deck.txt").find("4 layers"), std::string::npos) << ReadFile("deck.txt").substr(0, 200);
  ASSERT_EQ(Shell(Tool("bemhom-sweep") + " --layers 4 --vary layer4.E=1,2 --check --out study > out.txt 2> err.txt"), 0)
      << ReadFile("err.txt");
  EXPECT_EQ(ReadFile("study/cells.csv"), "name,layer4.E\nlayer4.E=1,1\nlayer4.E=2,2\n");
}

// A study folder given again: the same study is resumed, another is refused (nothing in
// the folder changes) unless --force clears the earlier one; a folder of other files is
// refused too.
TEST(NoSurprises, AReusedStudyFolderIsTheSameStudyOrRefusedOrCleared) {
  TempWorkDir dir;
  const std::string base = " --nx 4 --layer 1 0.3,1,0.3,2 --layer 2 0.4,3,0.3,2 --layer 3 0.3,1,0.3,2 --jobs 2";
  const std::string first = Tool("bemhom-sweep") + " --out study --vary layer2.E=1,2" + base;
  ASSERT_EQ(Shell(first + " > out.txt 2> err.txt"), 0) << ReadFile("out.txt") << ReadFile("err.txt");
  ASSERT_EQ(Entries("study/plots"), 9u);
  ASSERT_EQ(Entries("study/cells"), 2u);
  // The same study, its base options in another order: resumed, nothing run again. A plot
  // it does not draw (as two studies sharing a folder once left) goes.
  WriteFile("study/plots/E11-vs-width.svg", "<svg/>\n");
  ASSERT_EQ(Shell(Tool("bemhom-sweep") + " --jobs 2 --layer 3 0.3,1,0.3,2 --layer 2 0.4,3,0.3,2 --layer 1 0.3,1,0.3,2"
                  " --nx 4 --vary=layer2.E=1,2 --out=study > out.txt 2> err.txt"),
            0)
      << ReadFile("err.txt");
  EXPECT_NE(ReadFile("out.txt").find("2 complete from an earlier run; running 0"), std::string::npos)
      << ReadFile("out.txt");
  EXPECT_FALSE(fs::exists("study/plots/E11-vs-width.svg"));
  EXPECT_EQ(Entries("study/plots"), 9u);
  // Another study: refused, the folder as it was.
  const std::string table = ReadFile("study/cells.csv"), results = ReadFile("study/results.csv");
  const std::string second = Tool("bemhom-sweep") + " --out study --vary layer2.h=0.3,0.5,0.7" + base;
  EXPECT_EQ(Shell(second + " > out.txt 2> err.txt"), kExitUsage);
  EXPECT_EQ(ReadFile("err.txt"),
            "bemhom-sweep: --out study holds another study (other cells than these); give another --out, run that "
            "study's own command to resume it, or add --force to clear it\n");
  EXPECT_EQ(ReadFile("study/cells.csv"), table);
  EXPECT_EQ(ReadFile("study/results.csv"), results);
  EXPECT_EQ(Entries("study/plots"), 9u);
  // --force: the earlier study is cleared; a file of the user's beside it stays.
  WriteFile("study/notes.txt", "mine\n");
  ASSERT_EQ(Shell(second + " --force > out.txt 2> err.txt"), 0) << ReadFile("err.txt");
  EXPECT_NE(ReadFile("out.txt").find("Cleared the earlier study in study (--force)"), std::string::npos);
  EXPECT_EQ(Entries("study/plots"), 9u);
  for (const auto& e : fs::directory_iterator("study/plots"))
    EXPECT_NE(e.path().filename().string().find("-vs-layer2.h.svg"), std::string::npos) << e.path();
  EXPECT_EQ(Entries("study/cells"), 3u);
  EXPECT_EQ(ReadFile("study/notes.txt"), "mine\n");
  // A folder of other files.
  fs::create_directories("mine");
  WriteFile("mine/data.txt", "x\n");
  EXPECT_EQ(Shell(Tool("bemhom-sweep") + " --out mine --vary layer2.E=1,2 --check > out.txt 2> err.txt"), kExitUsage);
  EXPECT_NE(ReadFile("err.txt").find("--out mine is a folder of other files"), std::string::npos) << ReadFile("err.txt");
  EXPECT_EQ(Entries("mine"), 1u);
}

}  // namespace
}  // namespace bemhom
