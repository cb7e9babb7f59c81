// bemhom-sweep as a user runs it: a study of small layered cells whose constants equal
// their exact laminate values, plots that parse as SVG, bad rows named with nothing run,
// failing cells (refused, crashed, over the time limit) among good ones, resuming after
// an interruption, and the array tasks of the cluster path collected and reported.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "studies/common/study_runner.hpp"
#include "studies/common/cell_options.hpp"
#include "studies/common/layered_cell_deck.hpp"
#include "studies/common/study_table.hpp"
#include "studies/common/study_results.hpp"
#include "common/command_line.hpp"
#include "support/shell.hpp"
#include "support/temp_dir.hpp"
#include "support/xml_check.hpp"

namespace bemhom {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::Shell;
using testing::TempWorkDir;
using testing::WriteFile;

std::string Sweep() { return std::string("'") + BEMHOM_TOOL_DIR + "/bemhom-sweep'"; }

// results.csv as rows keyed by the column names.
std::vector<std::map<std::string, std::string>> Results(const std::string& path) {
  std::string error;
  const auto recs = ParseCsv(ReadFile(path), &error);
  EXPECT_EQ(error, "");
  std::vector<std::map<std::string, std::string>> rows;
  if (recs.empty()) return rows;
  for (std::size_t r = 1; r < recs.size(); ++r) {
    std::map<std::string, std::string> row;
    EXPECT_EQ(recs[r].fields.size(), recs[0].fields.size());
    for (std::size_t c = 0; c < recs[0].fields.size() && c < recs[r].fields.size(); ++c)
      row[recs[0].fields[c]] = recs[r].fields[c];
    rows.push_back(row);
  }
  return rows;
}

int CountLines(const std::string& text, const std::string& start) {
  int n = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    if (text.compare(at, start.size(), start) == 0) ++n;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return n;
}

// A stand-in for bemhom that misbehaves on marked decks and otherwise runs the real
// program: a layer of E = 7777 crashes (SIGSEGV), E = 8888 is refused with a message,
// E = 9999 hangs; `delay` seconds pass before every run.
std::string FakeBemhom(const std::string& delay = "0") {
  const std::string path = (fs::current_path() / "fake-bemhom.sh").string();
  WriteFile(path,
            "#!/bin/sh\n"
            "sleep " + delay + "\n"
            "if grep -q ' 7777$' datacell.txt; then echo ' Reading the deck'; kill -SEGV $$; fi\n"
            "if grep -q ' 8888$' datacell.txt; then echo ' Reading the deck'; echo 'Material of body 2 refused'; exit 1; fi\n"
            "if grep -q ' 9999$' datacell.txt; then exec sleep 60; fi\n"
            "exec '" BEMHOM_BINARY "'\n");
  ::chmod(path.c_str(), 0755);
  return path;
}

TEST(BemhomSweep, LayeredCellsGiveTheirExactLaminateConstants) {
  TempWorkDir dir;
  const std::string base = " --layer 1 0.4,50,0.25,4 --layer 3 0.4,50,0.25,4 --nx 6";
  ASSERT_EQ(Shell(Sweep() + " --out study --vary layer2.E=1,20 --vary layer2.nu=0.3,0.5" + base +
                  " --jobs 2 > out.txt 2> err.txt"),
            0)
      << ReadFile("out.txt") << ReadFile("err.txt");
  const std::string out = ReadFile("out.txt");
  EXPECT_EQ(CountLines(out, "["), 4) << out;  // one progress line per cell
  EXPECT_NE(out.find("[4/4] "), std::string::npos) << out;
  const auto rows = Results("study/results.csv");
  ASSERT_EQ(rows.size(), 4u);
  for (const auto& row : rows) {
    EXPECT_EQ(row.at("status"), "ok");
    EXPECT_GT(std::stod(row.at("seconds")), 0.0);
    // The exact laminate values of the same cell, built from the options directly.
    LayeredCell cell = DefaultLayeredCell();
    for (const char* o : {"layer1.h=0.4", "layer1.E=50", "layer1.nu=0.25", "layer3.h=0.4", "layer3.E=50",
                          "layer3.nu=0.25", "nx=6"}) {
      const std::string s = o;
      ASSERT_EQ(SetCellOption(cell, s.substr(0, s.find('=')), s.substr(s.find('=') + 1)), "");
    }
    ASSERT_EQ(SetCellOption(cell, "layer2.E", row.at("layer2.E")), "");
    ASSERT_EQ(SetCellOption(cell, "layer2.nu", row.at("layer2.nu")), "");
    const EffectiveConstants k = ExactLaminateConstants(cell);
    for (std::size_t i = 0; i < kConstantLabels.size(); ++i) {
      const double want = ConstantValue(k, i);
      // Five digits written; the linear elements are exact for a laminate up to ~1e-5.
      EXPECT_NEAR(std::stod(row.at(kConstantLabels[i])), want, 2e-4 * std::fabs(want))
          << row.at("name") << " " << kConstantLabels[i];
    }
  }
  // Each cell in its own folder with its deck, the program's files and its console.
  for (const char* f : {"datacell.txt", "console.txt", "log.txt", "result/homogcell.txt", "status.txt"})
    EXPECT_TRUE(fs::exists(std::string("study/cells/layer2.E=20_layer2.nu=0.5/") + f)) << f;
  EXPECT_TRUE(fs::exists("study/cells.csv"));
}

// A cell that finishes with console warnings says so on its progress line (here the
// singular term of a unilateral cell of moduli 100 apart, lambda = 0.085, on a mesh from
// an innermost element of 1e-6: (1e-6)^0.17 = 0.095); a layered cell's line has none.
TEST(BemhomSweep, WarningsOfAFinishedCellAreNamedOnItsLine) {
  TempWorkDir dir;
  ASSERT_EQ(Shell(Sweep() + " --out study --vary interface=layered,unilateral --nx 6 --layer 1 0.3,100,0.3,2" +
                  " --layer 2 0.4,1,0.3,2 --layer 3 0.3,100,0.3,2 --jobs 2 > out.txt 2> err.txt"),
            0)
      << ReadFile("out.txt") << ReadFile("err.txt");
  const std::string out = ReadFile("out.txt");
  std::istringstream lines(out);
  int seen = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("interface=unilateral: ok, ") != std::string::npos) {
      EXPECT_NE(line.find(" warning"), std::string::npos) << line;
      EXPECT_NE(line.find("cells/interface=unilateral/console.txt)"), std::string::npos) << line;
      ++seen;
    }
    if (line.find("interface=layered: ok, ") != std::string::npos) {
      EXPECT_EQ(line.find("warning"), std::string::npos) << line;
      ++seen;
    }
  }
  EXPECT_EQ(seen, 2) << out;
  // results.csv counts them: the unilateral cell's warnings, none for the layered one.
  for (const auto& row : Results("study/results.csv")) {
    EXPECT_EQ(row.at("status"), "ok");
    if (row.at("name") == "interface=unilateral") EXPECT_GE(std::stoi(row.at("warnings")), 1) << row.at("warnings");
    else EXPECT_EQ(row.at("warnings"), "0");
  }
  EXPECT_NE(out.find("2 cells: 2 ok (1 with warnings), 0 failed, 0 not run"), std::string::npos) << out;
}

TEST(BemhomSweep, PlotsOfEveryConstantAgainstEveryParameterAreSvg) {
  TempWorkDir dir;
  ASSERT_EQ(Shell(Sweep() + " --out study --vary layer2.E=1,4,20 --vary layer2.h=0.5,1 > out.txt 2>&1"), 0)
      << ReadFile("out.txt");
  int files = 0;
  for (const char* k : kConstantLabels) {
    for (const std::string p : {"layer2.E", "layer2.h"}) {
      const std::string path = "study/plots/" + std::string(k) + "-vs-" + p + ".svg";
      ASSERT_TRUE(fs::exists(path)) << path;
      ++files;
      std::string error;
      const auto root = testing::ParseXml(ReadFile(path), &error);
      ASSERT_NE(root, nullptr) << path << ": " << error;
      EXPECT_EQ(root->name, "svg");
      // Six computed points; one curve per value of the other parameter, each with its
      // exact laminate line.
      EXPECT_EQ(root->Find("circle", "computed").size(), 6u) << path;
      EXPECT_EQ(root->Find("g", "curve").size(), p == "layer2.E" ? 2u : 3u) << path;
      EXPECT_EQ(root->Find("polyline", "exact").size(), p == "layer2.E" ? 2u : 3u) << path;
      // layer2.E spans a factor 20: a log axis; layer2.h a factor 2: linear.
      const auto subtitle = root->Find("text", "subtitle");
      ASSERT_EQ(subtitle.size(), 1u);
      EXPECT_EQ(subtitle[0]->text.find("log scale on layer2.E") != std::string::npos, p == "layer2.E") << path;
    }
  }
  EXPECT_EQ(std::distance(fs::directory_iterator("study/plots"), fs::directory_iterator()), files);
}

TEST(BemhomSweep, BadRowsAreNamedAndNothingRuns) {
  TempWorkDir dir;
  WriteFile("cells.csv",
            "name,layer2.E,layer2.nu\n"
            "a,1,0.3\n"
            "b,-5,0.3\n"
            "c,2,0.7\n"
            "a,3,0.3\n");
  EXPECT_EQ(Shell(Sweep() + " --out study --table cells.csv > out.txt 2> err.txt"), kExitUsage);
  const std::string err = ReadFile("err.txt");
  EXPECT_NE(err.find("cells.csv: line 3 (b): layer 2: the Young modulus must be positive"), std::string::npos) << err;
  EXPECT_NE(err.find("cells.csv: line 4 (c): layer 2: the Poisson ratio"), std::string::npos) << err;
  EXPECT_NE(err.find("cells.csv: line 5 (a): the name a is given twice"), std::string::npos) << err;
  EXPECT_NE(err.find("nothing was run"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists("study"));
  // A --vary list with a bad value: named by its line of the table the lists make.
  EXPECT_EQ(Shell(Sweep() + " --out study --vary layer2.E=1,0,3 > out.txt 2> err.txt"), kExitUsage);
  EXPECT_NE(ReadFile("err.txt").find("study/cells.csv: line 3 (layer2.E=0): layer 2: the Young modulus"),
            std::string::npos)
      << ReadFile("err.txt");
  EXPECT_FALSE(fs::exists("study/cells"));
  // Usage errors.
  for (const char* bad : {"", "--vary layer2.E=1 --table cells.csv", "--vary depth=1,2", "--vary layer2.E=1 --jobs 0",
                          "--vary layer2.E=1 --timeout -1", "--vary layer2.E=1 --frobnicate"}) {
    EXPECT_EQ(Shell(Sweep() + " " + bad + " --out study > out.txt 2> err.txt"), kExitUsage) << bad;
    EXPECT_EQ(ReadFile("err.txt").rfind("bemhom-sweep: ", 0), 0u) << bad;
  }
}

TEST(BemhomSweep, FailingCellsAreRecordedAndTheOthersGoOn) {
  TempWorkDir dir;
  const std::string fake = FakeBemhom();
  const std::string cmd = Sweep() + " --out study --vary layer2.E=1,7777,8888,9999,3 --timeout 2 --bemhom '" + fake +
                          "' > out.txt 2> err.txt";
  EXPECT_EQ(Shell(cmd), 1) << ReadFile("out.txt") << ReadFile("err.txt");
  const auto rows = Results("study/results.csv");
  ASSERT_EQ(rows.size(), 5u);
  std::map<std::string, std::string> status;
  for (const auto& r : rows) status[r.at("layer2.E")] = r.at("status");
  EXPECT_EQ(status["1"], "ok");
  EXPECT_EQ(status["3"], "ok");
  EXPECT_EQ(status["7777"], "crashed (signal 11, SIGSEGV): Reading the deck");
  EXPECT_EQ(status["8888"], "deck refused (exit 1): Material of body 2 refused");
  EXPECT_EQ(status["9999"], "time limit of 2 s exceeded");
  for (const auto& r : rows) {
    if (r.at("status") == "ok") EXPECT_NE(r.at("E11"), "");
    else EXPECT_EQ(r.at("E11"), "");
  }
  EXPECT_NE(ReadFile("study/cells/layer2.E=7777/status.txt").find("exit=-11"), std::string::npos);
  // Run again: the good cells are complete and kept, the failed ones run again.
  EXPECT_EQ(Shell(cmd), 1);
  const std::string out = ReadFile("out.txt");
  EXPECT_NE(out.find("2 complete from an earlier run; running 3"), std::string::npos) << out;
  EXPECT_EQ(CountLines(out, "["), 3) << out;
}

// Runs a study of eight slow cells one at a time, interrupts it once two are finished
// (SIGINT to bemhom-sweep alone, or to its whole process group as Ctrl-C at a terminal
// does, which also reaches the running cell), then runs the same command again.
void InterruptAndResume(bool wholeGroup) {
  TempWorkDir dir;
  const std::string fake = FakeBemhom("0.4");
  const std::string sweep = std::string(BEMHOM_TOOL_DIR) + "/bemhom-sweep";
  const std::vector<std::string> args = {sweep,     "--out",   "study", "--vary", "layer2.E=1,2,3,4,5,6,7,8",
                                         "--jobs",  "1",       "--bemhom", fake};
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (!std::freopen("first.txt", "w", stdout)) ::_exit(126);
    if (wholeGroup) ::setpgid(0, 0);
    ::signal(SIGINT, SIG_DFL);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  if (wholeGroup) ::setpgid(pid, pid);  // whichever of the two comes first
  // Interrupt once two cells are finished.
  auto finished = [] {
    int n = 0;
    std::error_code ec;
    for (int e = 1; e <= 8; ++e) n += fs::exists("study/cells/layer2.E=" + std::to_string(e) + "/status.txt", ec);
    return n;
  };
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (finished() < 2 && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(::kill(wholeGroup ? -pid : pid, SIGINT), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130) << ReadFile("first.txt");
  const int kept = finished();
  ASSERT_GE(kept, 2);
  ASSERT_LT(kept, 8);
  EXPECT_NE(ReadFile("first.txt").find("Interrupted"), std::string::npos);
  // results.csv is written whole, with the cells not run so marked.
  auto rows = Results("study/results.csv");
  ASSERT_EQ(rows.size(), 8u);
  int ok = 0, notRun = 0;
  std::map<std::string, std::string> records;
  for (const auto& r : rows) {
    if (r.at("status") == "ok") {
      ++ok;
      records[r.at("name")] = ReadFile("study/cells/" + r.at("name") + "/status.txt");
    }
    if (r.at("status") == "not run") ++notRun;
  }
  EXPECT_EQ(ok, kept);
  EXPECT_EQ(notRun, 8 - kept);

  // The same command again runs only the rest and leaves the finished cells as they were.
  std::string cmd = "'" + sweep + "' --out study --vary layer2.E=1,2,3,4,5,6,7,8 --jobs 2 --bemhom '" + fake +
                    "' > second.txt 2>&1";
  ASSERT_EQ(Shell(cmd), 0) << ReadFile("second.txt");
  const std::string second = ReadFile("second.txt");
  EXPECT_NE(second.find(std::to_string(kept) + " complete from an earlier run"), std::string::npos) << second;
  EXPECT_EQ(CountLines(second, "["), 8 - kept) << second;
  for (const auto& [name, record] : records) EXPECT_EQ(ReadFile("study/cells/" + name + "/status.txt"), record);
  rows = Results("study/results.csv");
  for (const auto& r : rows) EXPECT_EQ(r.at("status"), "ok") << r.at("name");
}

TEST(BemhomSweep, AStudyInterruptedResumesWithoutLosingFinishedCells) { InterruptAndResume(false); }

TEST(BemhomSweep, AStudyInterruptedByCtrlCResumesWithoutLosingFinishedCells) { InterruptAndResume(true); }

TEST(BemhomSweep, ArrayTasksAreCollectedAndMissingOnesNamed) {
  TempWorkDir dir;
  // The job script without a cluster: written, not submitted.
  ASSERT_EQ(Shell(Sweep() + " --out study --vary layer2.E=1,2,3,4,5 --slurm --chunk 2 --no-submit > out.txt 2>&1"), 0)
      << ReadFile("out.txt");
  const std::string script = ReadFile("study/slurm/job.sh");
  EXPECT_NE(script.find("#SBATCH --array=0-2\n"), std::string::npos) << script;
  EXPECT_NE(script.find("#SBATCH --time="), std::string::npos) << script;
  EXPECT_NE(script.find("#SBATCH --mem="), std::string::npos) << script;
  EXPECT_NE(script.find("--task \"$SLURM_ARRAY_TASK_ID\""), std::string::npos) << script;
  // The tasks as the array would run them, task 1 left out.
  for (const char* task : {"0", "2"})
    ASSERT_EQ(Shell(Sweep() + " --task " + task + " --out study > task.txt 2>&1"), 0) << ReadFile("task.txt");
  EXPECT_EQ(Shell(Sweep() + " --collect study > collect.txt 2>&1"), 1);
  const std::string collect = ReadFile("collect.txt");
  EXPECT_NE(collect.find("Missing: array task 1 (cells layer2.E=3, layer2.E=4)"), std::string::npos) << collect;
  auto rows = Results("study/results.csv");
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[2].at("status"), "not run");
  EXPECT_EQ(rows[4].at("status"), "ok");
  // Submitting again asks only for the missing task.
  ASSERT_EQ(Shell(Sweep() + " --out study --vary layer2.E=1,2,3,4,5 --slurm --chunk 2 --no-submit > out.txt 2>&1"), 0);
  EXPECT_NE(ReadFile("study/slurm/job.sh").find("#SBATCH --array=1\n"), std::string::npos);
  ASSERT_EQ(Shell(Sweep() + " --task 1 --out study > task.txt 2>&1"), 0) << ReadFile("task.txt");
  EXPECT_EQ(Shell(Sweep() + " --collect study > collect.txt 2>&1"), 0) << ReadFile("collect.txt");
  rows = Results("study/results.csv");
  for (const auto& r : rows) EXPECT_EQ(r.at("status"), "ok");
}

// What cannot go into a job script is refused with one line and status 2, and no script
// is written: requests beyond the numbers a job can ask for (they had wrapped around to
// --time=-2147483648), and line ends in a value written into the script, which would
// make the rest of the value a command of its own.
TEST(BemhomSweep, JobScriptRefusesWhatItCannotHold) {
  TempWorkDir dir;
  struct Case {
    std::string options;
    std::string message;
  };
  const Case cases[] = {
      {"--out study --vary layer2.E=1,2 --timeout 1e300", "minutes, more than a job can ask for"},
      {"--out study --vary layer2.E=1,2 --timeout 1e6 --chunk 1000000", "minutes, more than a job can ask for"},
      {"--out \"$(printf 'study\\ntouch injected')\" --vary layer2.E=1,2", "--out: a folder name with a line end"},
      {"--out study --vary layer2.E=1,2 --sbatch-option \"$(printf -- '--partition=x\\ntouch injected')\"",
       "--sbatch-option holds a line end"},
  };
  for (const Case& c : cases) {
    const int status = Shell(Sweep() + " " + c.options + " --slurm --no-submit > out.txt 2> err.txt");
    EXPECT_EQ(status, kExitUsage) << c.options;
    const std::string err = ReadFile("err.txt");
    EXPECT_EQ(err.rfind("bemhom-sweep: ", 0), 0u) << c.options << ": " << err;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.options << ": " << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.options << ": " << err;
    for (const auto& entry : fs::recursive_directory_iterator("."))
      EXPECT_NE(entry.path().filename(), "job.sh") << c.options << ": " << entry.path();
  }
  // The same study with sound values writes its script.
  ASSERT_EQ(Shell(Sweep() + " --out study --vary layer2.E=1,2 --timeout 100 --sbatch-option --partition=x"
                            " --slurm --no-submit > out.txt 2>&1"),
            0)
      << ReadFile("out.txt");
  const std::string script = ReadFile("study/slurm/job.sh");
  EXPECT_NE(script.find("\n#SBATCH --partition=x\n"), std::string::npos) << script;
  EXPECT_NE(script.find("\n#SBATCH --time=3\n"), std::string::npos) << script;  // (100 + 5) s + 60 s = 165 s
}

// Cells that run at once share the cores: each is given BEMHOM_THREADS = cores / jobs
// (at least 1) unless the user set it, which is passed on unchanged.
TEST(BemhomSweep, CellsRunningAtOnceShareTheCores) {
  TempWorkDir dir;
  const std::string fake = (fs::current_path() / "threads.sh").string();
  WriteFile(fake, "#!/bin/sh\necho \"threads=$BEMHOM_THREADS\"\nexit 1\n");
  ::chmod(fake.c_str(), 0755);
  const long cores = UsableProcessors();  // the processors this process may run on
  struct Case {
    std::string setting;  // the user's BEMHOM_THREADS, or empty for unset
    int jobs;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"", 1, std::to_string(cores)},
      {"", 2, std::to_string(std::max(1L, cores / 2))},
      {"", 64, "1"},
      {"3", 2, "3"},
  };
  for (const Case& c : cases) {
    fs::remove_all("study");
    const std::string env = c.setting.empty() ? "env -u BEMHOM_THREADS " : "env BEMHOM_THREADS=" + c.setting + " ";
    Shell(env + Sweep() + " --out study --vary layer2.E=1 --jobs " + std::to_string(c.jobs) + " --bemhom '" + fake +
          "' > out.txt 2>&1");
    EXPECT_EQ(ReadFile("study/cells/layer2.E=1/console.txt"), "threads=" + c.expected + "\n")
        << "BEMHOM_THREADS '" << c.setting << "', jobs " << c.jobs << "\n" << ReadFile("out.txt");
  }
}

TEST(BemhomSweep, HelpNamesTheOptions) {
  TempWorkDir dir;
  ASSERT_EQ(Shell(Sweep() + " --help > out.txt"), 0);
  const std::string help = ReadFile("out.txt");
  for (const char* opt : {"--vary", "--table", "--out", "--jobs", "--timeout", "--slurm", "--chunk", "--collect",
                          "--layer", "layerK.E"})
    EXPECT_NE(help.find(opt), std::string::npos) << opt;
}

}  // namespace
}  // namespace bemhom
