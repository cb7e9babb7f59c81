// bemhom-cell as a user runs it: options, the deck it writes (read and run by bemhom),
// --exact, and the refusal of bad options with nothing written.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "support/shell.hpp"
#include "support/temp_dir.hpp"

namespace bemhom {
namespace {

using testing::ReadFile;
using testing::Shell;
using testing::TempWorkDir;
using testing::WriteFile;

std::string Cell() { return std::string("'") + BEMHOM_TOOL_DIR + "/bemhom-cell'"; }

// "LABEL = value" lines.
double Value(const std::string& text, const std::string& label) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(label + " =", 0) == 0) return std::stod(line.substr(label.size() + 2));
  ADD_FAILURE() << "no " << label;
  return NAN;
}

TEST(BemhomCell, WrittenDeckRunsAndReproducesItsExactConstants) {
  TempWorkDir dir;
  const std::string opts =
      " --width 2 --nx 6 --layer 1 0.4,50,0.25,3 --layer 2 0.3,2,0.45,2 --layer 3 0.5,20,0.3,3"
      " --internal grid --output datacell.txt --exact > exact.txt 2> err.txt";
  ASSERT_EQ(Shell(Cell() + opts), 0) << ReadFile("err.txt");
  EXPECT_EQ(ReadFile("err.txt"), "");
  WriteFile("stdin.txt", "datacell.txt\n");
  ASSERT_EQ(Shell(std::string("'") + BEMHOM_BINARY + "' < stdin.txt > console.txt"), 0)
      << ReadFile("console.txt");
  const std::string exact = ReadFile("exact.txt");
  const std::string homog = ReadFile("result/homogcell.txt");
  for (const char* label : {"A1111H", "A1122H", "A2211H", "A2222H", "A1212H", "E11", "E22", "v12", "G12"}) {
    const double want = Value(exact, label);
    EXPECT_NEAR(Value(homog, label), want, 1e-4 * std::fabs(want)) << label;
  }
  // The exact constants are printed with the labels and notation of the homogenisation file.
  EXPECT_EQ(exact.rfind("A1111H = 0.", 0), 0u);
}

TEST(BemhomCell, BadOptionsWriteNothing) {
  TempWorkDir dir;
  const char* cases[] = {
      "--width 0",
      "--width -1",
      "--nx 0",
      "--layer 2 0.3,-1,0.3,2",
      "--layer 2 0.3,1,0.6,2",
      "--layer 2 0.3,1,-1,2",
      "--layer 1 0,1,0.3,2",
      "--layer 3 0.3,1,0.3,0",
      "--layers 0",
      "--layer 0 0.3,1,0.3,2",
      "--interface unilateral --layers 4",
      "--interface unilateral --layers 2",
      "--interface unilateral --singular-size -1",
      "--interface unilateral --singular-growth 1",
      "--interface unilateral --singular-size 1e-20",
      "--layer 1 0.3,1,0.3",
      "--interface glued",
      "--internal everywhere",
      "--grade 0.5",
      "--frobnicate",
      "--width",
      "--interface unilateral --exact",
      // Decks bemhom would refuse for their size (2000008 nodes in a body; 1001 bodies of
      // 2008 nodes).
      "--nx 1000000",
      "--layers 1001 --nx 1000",
  };
  for (const char* c : cases) {
    const int status = Shell(Cell() + " " + c + " --output datax.txt > out.txt 2> err.txt");
    EXPECT_NE(status, 0) << c;
    const std::string err = ReadFile("err.txt");
    EXPECT_EQ(err.rfind("bemhom-cell: ", 0), 0u) << c << ": " << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c << ": " << err;
    EXPECT_FALSE(std::filesystem::exists("datax.txt")) << c;
    EXPECT_EQ(ReadFile("out.txt"), "") << c;
  }
}

// A deck that cannot be written whole is a failure (status 3), said in one line, even when the deck is short enough to wait in the stream's buffer until
// the end. The file size limit of the shell (ulimit -f, with SIGXFSZ ignored so that the
// write fails with an error instead) stands for a full disk; the messages pass through
// a pipe, which the limit does not concern.
TEST(BemhomCell, ADeckThatCannotBeWrittenIsAFailure) {
  TempWorkDir dir;
  for (const char* size : {"", " --nx 40 --grade 3"}) {
    const std::string cmd = "bash -c \"(trap '' XFSZ; ulimit -f 0; exec " + Cell() + size +
                            " --output datax.txt) 2>&1 | cat > err.txt; exit \\${PIPESTATUS[0]}\"";
    EXPECT_EQ(Shell(cmd), 3) << size;
    EXPECT_EQ(ReadFile("err.txt"), "bemhom-cell: cannot write datax.txt\n") << size;
  }
  // The same command without the limit writes the deck.
  ASSERT_EQ(Shell(Cell() + " --output datax.txt 2> err.txt"), 0) << ReadFile("err.txt");
  EXPECT_EQ(ReadFile("datax.txt").rfind("Layered cell", 0), 0u);
}

TEST(BemhomCell, HelpDocumentsTheOptions) {
  TempWorkDir dir;
  ASSERT_EQ(Shell(Cell() + " --help > out.txt"), 0);
  const std::string help = ReadFile("out.txt");
  for (const char* opt : {"--width", "--nx", "--layer", "--interface", "--internal", "--grade", "--output", "--exact"})
    EXPECT_NE(help.find(opt), std::string::npos) << opt;
}

}  // namespace
}  // namespace bemhom
