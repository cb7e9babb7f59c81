// The program as a user runs it: the prompt answered on standard input, the files left in
// the working directory, the console lines and the exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "studies/common/layered_cell_deck.hpp"
#include "support/temp_dir.hpp"

namespace bemhom {
namespace {

using testing::ReadFile;
using testing::TempWorkDir;
using testing::WriteFile;

struct RunResult {
  int status = -1;
  std::string console;
};

// Runs bemhom in the current directory with `input` on standard input.
RunResult RunBemhom(const std::string& input) {
  WriteFile("stdin.txt", input);
  const std::string cmd = std::string("'") + BEMHOM_BINARY + "' < stdin.txt > console.txt 2>&1";
  const int rc = std::system(cmd.c_str());
  RunResult r;
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.console = ReadFile("console.txt");
  return r;
}

std::string Fixture(const std::string& rel) { return std::string(BEMHOM_SOURCE_DIR) + "/" + rel; }

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

TEST(RunBinary, CompleteRunOfTheThreeLayerExample) {
  TempWorkDir dir;
  std::filesystem::copy_file(Fixture("examples/datalayers.txt"), "datalayers.txt");
  WriteFile("err.txt", "IFAIL\n 3\n");             // left by an earlier failed run
  WriteFile("log.txt", "report of an earlier run\n");
  const RunResult r = RunBemhom("datalayers.txt\n");
  EXPECT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(r.console.rfind(" Enter the data node file name: ", 0), 0u);
  for (const char* c : {" N. ciclo = 1\n", " N. ciclo = 2\n", " N. ciclo = 3\n"})
    EXPECT_EQ(Count(r.console, c), 1u) << c;
  // The clock starts at the first reading of the run.
  const std::size_t first = r.console.find("Elapsed Time:");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(r.console.substr(first, r.console.find('\n', first) - first), "Elapsed Time: 0");
  // err.txt untouched; log.txt holds only this run's three reports.
  EXPECT_EQ(ReadFile("err.txt"), "IFAIL\n 3\n");
  const std::string log = ReadFile("log.txt");
  EXPECT_EQ(log.find("earlier"), std::string::npos);
  EXPECT_EQ(Count(log, "AFLAG\n"), 3u);
  EXPECT_EQ(Count(log, "IFLAG\n"), 3u);
  EXPECT_EQ(Count(log, "IFAIL =  0\n"), 3u);
  EXPECT_EQ(Count(log, "Elapsed: "), 3u);
  // Result files named after the deck; the constants after cycle 3.
  const std::string spost = ReadFile("result/spostlayers.txt");
  EXPECT_EQ(Count(spost, "Ciclo nr. ="), 3u);
  EXPECT_EQ(Count(spost, "Elapsed Time: "), 6u);
  const std::string homog = ReadFile("result/homoglayers.txt");
  EXPECT_EQ(Count(homog, "\n"), 10u);
  EXPECT_EQ(homog.rfind("A1111H =", 0), 0u);
  EXPECT_TRUE(std::filesystem::exists("result/geomlayers.txt"));
}

TEST(RunBinary, SolverFailureWritesTheReportAndStops) {
  TempWorkDir dir;
  std::filesystem::copy_file(Fixture("tests/fixtures/runs/datacontrast.txt"), "datacontrast.txt");
  WriteFile("log.txt", "report of an earlier run\n");
  WriteFile("result/homogcontrast.txt", "constants of an earlier run\n");
  const RunResult r = RunBemhom("datacontrast.txt\n");
  EXPECT_EQ(r.status, 2) << r.console;
  // The console's last line is the failure code; no solver report follows.
  EXPECT_NE(r.console.find(" IFAIL = "), std::string::npos);
  EXPECT_EQ(r.console.find("Sistema risolto"), std::string::npos);
  const std::string err = ReadFile("err.txt");
  EXPECT_EQ(err.rfind("IFAIL\n", 0), 0u);
  EXPECT_NE(err.find("\n\n  IRow    ICol  \n"), std::string::npos);
  // One line of row and column per counted coefficient, each field I6 and two blanks.
  const std::size_t table = err.find("  IRow    ICol  \n") + 17;
  const std::string rows = err.substr(table);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.find('\n'), 16u);
  // Nothing of the failed cycle reaches log.txt or the result files; the constants an
  // earlier run left under this name are cleared when the run starts.
  EXPECT_EQ(ReadFile("log.txt"), "report of an earlier run\n");
  EXPECT_TRUE(std::filesystem::exists("result/homogcontrast.txt"));
  EXPECT_EQ(ReadFile("result/homogcontrast.txt"), "");
  const std::string spost = ReadFile("result/spostcontrast.txt");
  EXPECT_NE(spost.find("Numero punti di Gauss BEM:  18"), std::string::npos);
  EXPECT_EQ(spost.find("Ciclo nr."), std::string::npos);
}

TEST(RunBinary, RejectedDeckEndsWithItsMessage) {
  TempWorkDir dir;
  WriteFile("databad.txt", "*NEL\n2\n*NNOD\n1 4\n3 4\n*DIM\n2\n*MATERIAL\n1 0.3 1\n");
  const RunResult r = RunBemhom("databad.txt\n");
  EXPECT_EQ(r.status, 1);
  const std::string last = r.console.substr(r.console.rfind('\n', r.console.size() - 2) + 1);
  EXPECT_NE(last.find("body number 3"), std::string::npos) << r.console;
}

TEST(RunBinary, PromptRepeatsUntilTheDeckOpensAndEndsAtEndOfInput) {
  TempWorkDir dir;
  // A name in a missing folder, a name of no file and a folder: each is reported and the
  // prompt comes again; nothing is created. The fourth name is a deck.
  std::filesystem::copy_file(Fixture("examples/dataone.txt"), "dataone.txt");
  RunResult r = RunBemhom("no-such-folder/datax.txt\ndatanew.txt\nresult\ndataone.txt\n");
  EXPECT_EQ(Count(r.console, " Enter the data node file name: "), 4u);
  EXPECT_NE(r.console.find(" The file no-such-folder/datax.txt does not exist\n"), std::string::npos) << r.console;
  EXPECT_NE(r.console.find(" The file datanew.txt does not exist\n"), std::string::npos) << r.console;
  EXPECT_NE(r.console.find(" The file result is a folder, not a deck\n"), std::string::npos) << r.console;
  EXPECT_FALSE(std::filesystem::exists("datanew.txt"));
  EXPECT_FALSE(std::filesystem::exists("result/homognew.txt"));
  EXPECT_EQ(r.status, 0) << r.console;
  // End of input while the prompt waits ends the run.
  r = RunBemhom("datanew.txt\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Count(r.console, " Enter the data node file name: "), 2u);
  EXPECT_FALSE(std::filesystem::exists("datanew.txt"));
  r = RunBemhom("");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Count(r.console, " Enter the data node file name: "), 1u);
}

// Every file of a run, its clock readings left out, by name.
std::map<std::string, std::string> RunFilesWithoutClock(const std::string& console) {
  auto strip = [](const std::string& text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
      std::size_t e = text.find('\n', i);
      if (e == std::string::npos) e = text.size();
      const std::string line = text.substr(i, e - i);
      if (line.find("Elapsed") == std::string::npos) out += line + "\n";
      i = e + 1;
    }
    return out;
  };
  std::map<std::string, std::string> files{{"console", strip(console)}, {"log.txt", strip(ReadFile("log.txt"))}};
  for (const auto& f : std::filesystem::directory_iterator("result"))
    files[f.path().filename().string()] = strip(ReadFile(f.path().string()));
  return files;
}

// The integrals kept from the first load case (every column integrated once, each load
// case then masking the values it does not hold) give the run that integrating every
// load case anew gives, to the last digit of every file: a unilateral cell with a nearly
// incompressible free layer, whose third load case holds other values than the first
// two, with a grid of internal points, its constants written to 17 digits as well.
TEST(RunBinary, KeptIntegralsGiveTheRunOfIntegratingEveryLoadCase) {
  LayeredCell cell;
  cell.widthDivisions = 6;
  cell.layers = {{0.3, 2.0, 0.5, 2}, {0.4, 20.0, 0.3, 3}, {0.3, 3.0, 0.49, 2}};
  cell.unilateral = true;
  cell.internalMode = 1;
  std::map<std::string, std::string> runs[2];
  const char* limits[2] = {"0", "64"};
  for (int k = 0; k < 2; ++k) {
    TempWorkDir dir;
    WriteFile("datainc.txt", LayeredCellDeck(cell));
    ASSERT_EQ(setenv("BEMHOM_INTEGRAL_CACHE_MB", limits[k], 1), 0);
    ASSERT_EQ(setenv("BEMHOM_FULL_DIGITS", "1", 1), 0);
    const RunResult r = RunBemhom("datainc.txt\n");
    unsetenv("BEMHOM_INTEGRAL_CACHE_MB");
    unsetenv("BEMHOM_FULL_DIGITS");
    ASSERT_EQ(r.status, 0) << r.console;
    runs[k] = RunFilesWithoutClock(r.console);
  }
  ASSERT_TRUE(runs[0].count("homoginc.txt.full"));
  ASSERT_EQ(runs[0].size(), runs[1].size());
  for (const auto& [name, text] : runs[0]) EXPECT_EQ(text, runs[1][name]) << name;
}

TEST(RunBinary, ConsoleShownWhileRunningAndKeptOnInterruption) {
  TempWorkDir dir;
  // A cell of 3 x 600 nodes: its first cycle runs for many seconds.
  LayeredCell cell;
  cell.widthDivisions = 200;
  cell.layers = {{0.3, 10.0, 0.3, 100}, {0.4, 1.0, 0.45, 100}, {0.3, 5.0, 0.2, 100}};
  WriteFile("databig.txt", LayeredCellDeck(cell));
  WriteFile("stdin.txt", "databig.txt\n");
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int in = open("stdin.txt", O_RDONLY);
    const int out = open("console.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    std::signal(SIGINT, SIG_DFL);  // as from a terminal, whatever the test runner ignores
    execl(BEMHOM_BINARY, BEMHOM_BINARY, static_cast<char*>(nullptr));
    _exit(127);
  }
  // The lines of the start-up and of the assembly reach the console file while the run
  // goes on: the console is flushed at least every second.
  // Before the silent solver starts, all the lines so far are shown.
  std::string seen;
  for (int wait = 0; wait < 1200 && seen.find(" Risoluzione Sistema\n") == std::string::npos; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    seen = ReadFile("console.txt");
  }
  EXPECT_NE(seen.find(" Lettura vincoli terminata\n N. ciclo = 1\n"), std::string::npos) << seen.substr(0, 400);
  EXPECT_NE(seen.find(" node: 600\n"), std::string::npos);
  ASSERT_NE(seen.find(" Risoluzione Sistema\n"), std::string::npos);
  // Interrupted: the run ends as interrupted, its lines kept.
  kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  const std::string after = ReadFile("console.txt");
  EXPECT_EQ(after.rfind(seen, 0), 0u);
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after.back(), '\n');
  EXPECT_EQ(after.find("A1111H"), std::string::npos);
}

}  // namespace
}  // namespace bemhom
