// The command line of bemhom as a user types it: the deck named as an argument or at the
// prompt, from the working folder or another; --help, --version, --quiet (with and
// without a terminal), --solver and the usage errors; what a run leaves in the working
// folder; the end of a run (its warnings repeated, the constants).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "studies/common/layered_cell_deck.hpp"
#include "support/temp_dir.hpp"

namespace bemhom {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempWorkDir;
using testing::WriteFile;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs `bemhom ARGS` in `dir` (through the shell, so ARGS is quoted as a user quotes it)
// with `input` on standard input; the standard streams are kept outside `dir`.
Outcome RunIn(const fs::path& dir, const std::string& args, const std::string& input = "") {
  const fs::path io = fs::current_path();
  WriteFile(io / "stdin.txt", input);
  const std::string cmd = "cd '" + dir.string() + "' && '" + BEMHOM_BINARY + "' " + args + " < '" +
                          (io / "stdin.txt").string() + "' > '" + (io / "stdout.txt").string() + "' 2> '" +
                          (io / "stderr.txt").string() + "'";
  const int rc = std::system(cmd.c_str());
  Outcome r;
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.out = ReadFile(io / "stdout.txt");
  r.err = ReadFile(io / "stderr.txt");
  return r;
}

// Every file under `dir`, as paths relative to it.
std::set<std::string> FilesUnder(const fs::path& dir) {
  std::set<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (!e.is_directory()) files.insert(fs::relative(e.path(), dir).string());
  return files;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool BeginsWithWarning(const std::string& line) {
  const std::size_t a = line.find_first_not_of(" \t");
  return a != std::string::npos && line.compare(a, 7, "Warning") == 0;
}

std::string Fixture(const std::string& rel) { return std::string(BEMHOM_SOURCE_DIR) + "/" + rel; }

const char* const kMadeResult = " The folder result did not exist: made it for the result files\n";

// The end of a complete run as the homogenisation file `homog` (relative to the
// working folder) and the warnings of the run say it must be.
std::string ExpectedEnd(const fs::path& dir, const std::string& homog, const std::vector<std::string>& warnings) {
  std::string end;
  if (warnings.empty()) {
    end += " No warnings in this run\n";
  } else {
    // Piece by piece: g++ 12 at -O3 warns of a false overlapping copy in " " + std::to_string().
    end += ' ';
    end += std::to_string(warnings.size());
    end += warnings.size() == 1 ? " warning" : " warnings";
    end += " in this run, repeated here:\n";
    for (std::size_t k = 0; k < warnings.size(); ++k) {
      end += "  (";
      end += std::to_string(k + 1);
      end += ") " + warnings[k] + "\n";
    }
  }
  end += " Effective constants (" + homog + "):\n";
  for (const std::string& line : Lines(ReadFile(dir / homog))) end += line.empty() ? "\n" : "   " + line + "\n";
  return end;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A working folder here/ without result/, and the one-body example as the deck
// datacell.txt in the folder beside it, work3/.
struct Folders {
  TempWorkDir root;
  fs::path here = root.path() / "here";
  fs::path work3 = root.path() / "work3";
  Folders() {
    fs::create_directories(here);
    fs::create_directories(work3);
    fs::copy_file(Fixture("examples/dataone.txt"), work3 / "datacell.txt");
  }
};

const std::set<std::string> kFilesOfARun = {"err.txt", "log.txt", "result/geomcell.txt", "result/homogcell.txt",
                                            "result/spostcell.txt", "result/spostcell.txt.full",
                                            "result/homogcell.txt.json"};

// The deck named on the command line, from the working folder or another, by a
// relative, an absolute or a ./ path: the run needs no prompt, and its result files
// are named after the deck's file name alone, in result/ of the working folder, which
// the run makes and says so.
TEST(CommandLine, DeckArgumentFromAnyFolderNamesTheResultsAfterTheFileName) {
  struct Case {
    const char* args;  // $W stands for the absolute path of work3
    bool deckInHere;
  };
  const Case cases[] = {
      {"datacell.txt", true},          {"./datacell.txt", true},         {"../work3/datacell.txt", false},
      {"'$W/datacell.txt'", false},    {"'  ../work3/datacell.txt  '", false},
      {"-- ../work3/datacell.txt", false},
  };
  for (const Case& c : cases) {
    Folders f;
    std::string args = c.args;
    if (const std::size_t w = args.find("$W"); w != std::string::npos) args.replace(w, 2, f.work3.string());
    if (c.deckInHere) fs::copy_file(f.work3 / "datacell.txt", f.here / "datacell.txt");
    const Outcome r = RunIn(f.here, args);
    SCOPED_TRACE(args);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find("Enter the data node file name"), std::string::npos);
    EXPECT_EQ(r.out.rfind(kMadeResult, 0), 0u) << r.out.substr(0, 200);
    std::set<std::string> expected = kFilesOfARun;
    if (c.deckInHere) expected.insert("datacell.txt");
    EXPECT_EQ(FilesUnder(f.here), expected);
    EXPECT_EQ(FilesUnder(f.work3), std::set<std::string>{"datacell.txt"});
    EXPECT_TRUE(EndsWith(r.out, ExpectedEnd(f.here, "result/homogcell.txt", {}))) << r.out;
  }
}

// At the prompt a name with its folder and blanks around it runs the deck too; the
// prompt itself is kept, and nothing is said about result/ when it exists.
TEST(CommandLine, TypedNameWithFolderAndBlanksRunsTheDeck) {
  Folders f;
  fs::create_directories(f.here / "result");
  const Outcome r = RunIn(f.here, "", "  ../work3/datacell.txt \t\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.rfind(" Enter the data node file name: ", 0), 0u);
  EXPECT_EQ(r.out.find(kMadeResult), std::string::npos);
  EXPECT_EQ(FilesUnder(f.here), kFilesOfARun);
  EXPECT_NE(r.out.find(" N. ciclo = 3\n"), std::string::npos);
  EXPECT_TRUE(EndsWith(r.out, ExpectedEnd(f.here, "result/homogcell.txt", {}))) << r.out;
}

// A name that is refused, at the prompt or on the command line, creates nothing in the
// working folder: no log files, no result/.
TEST(CommandLine, RefusedNameCreatesNothing) {
  struct Case {
    const char* args;
    const char* input;
    const char* line;
  };
  const Case cases[] = {
      {"", "nosuch.txt\n", " The file nosuch.txt does not exist\n"},
      {"", "  ../work3  \n", " The file ../work3 is a folder, not a deck\n"},
      {"", "", " End of input: no deck name was given\n"},
      {"nosuch.txt", "", " The file nosuch.txt does not exist\n"},
      {"../work3/", "", " The file ../work3/ is a folder, not a deck\n"},
      {"'  '", "", " No deck was named: the deck name is empty\n"},
  };
  for (const Case& c : cases) {
    Folders f;
    const Outcome r = RunIn(f.here, c.args, c.input);
    SCOPED_TRACE(std::string(c.args) + " / " + c.input);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(c.line), std::string::npos) << r.out;
    EXPECT_TRUE(FilesUnder(f.here).empty());
    EXPECT_FALSE(fs::exists(f.here / "result"));
  }
}

// A file named result where the folder must be: the run stops with a line that says so.
TEST(CommandLine, FileInThePlaceOfTheResultFolderIsRefused) {
  Folders f;
  WriteFile(f.here / "result", "not a folder\n");
  const Outcome r = RunIn(f.here, "../work3/datacell.txt");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("result in the working folder is not a folder"), std::string::npos) << r.out;
  EXPECT_EQ(ReadFile(f.here / "result"), "not a folder\n");
}

// The version of the project as CMakeLists.txt sets it: project(bemhom VERSION x.y.z ...).
std::string ProjectVersion() {
  const std::string cmake = ReadFile(Fixture("CMakeLists.txt"));
  const std::string key = "project(bemhom VERSION ";
  const std::size_t at = cmake.find(key);
  if (at == std::string::npos) return "";
  const std::size_t from = at + key.size();
  return cmake.substr(from, cmake.find_first_of(" )", from) - from);
}

TEST(CommandLine, HelpAndVersionEndAtOnceWithStatusZero) {
  Folders f;
  for (const char* help : {"--help", "-h"}) {
    const Outcome r = RunIn(f.here, help);
    EXPECT_EQ(r.status, 0) << help;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("Usage: bemhom [OPTIONS] [DECK]"), std::string::npos) << r.out;
    for (const char* option : {"--help", "--version", "--quiet", "--solver", "DECK", "Exit status"})
      EXPECT_NE(r.out.find(option), std::string::npos) << option;
  }
  const std::string version = ProjectVersion();
  ASSERT_FALSE(version.empty());
  const Outcome r = RunIn(f.here, "--version");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "bemhom " + version + "\n");
  EXPECT_EQ(version, BEMHOM_VERSION);
  EXPECT_TRUE(FilesUnder(f.here).empty());
}

// A command line bemhom cannot take: one line on standard error that names what is
// wrong, status 2 (as for every command of the project), nothing run, nothing created.
TEST(CommandLine, UsageErrorsEndWithStatusTwoAndOneLine) {
  struct Case {
    const char* args;
    const char* named;
  };
  const Case cases[] = {
      {"--bogus ../work3/datacell.txt", "--bogus"},
      {"--solver lu ../work3/datacell.txt", "lu"},
      {"../work3/datacell.txt --solver", "--solver"},
      {"../work3/datacell.txt other.txt", "other.txt"},
      {"-x", "-x"},
  };
  for (const Case& c : cases) {
    Folders f;
    const Outcome r = RunIn(f.here, c.args);
    SCOPED_TRACE(c.args);
    EXPECT_EQ(r.status, 64);  // the usage status of every command
    EXPECT_EQ(r.out, "");
    ASSERT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_EQ(r.err.rfind("bemhom: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    EXPECT_TRUE(FilesUnder(f.here).empty());
  }
}

// --solver takes the two solvers by name; the run completes with the constants of the
// run without the option.
TEST(CommandLine, SolverOptionTakesSparseAndBlocks) {
  Folders f;
  ASSERT_EQ(RunIn(f.here, "../work3/datacell.txt").status, 0);
  const std::string plain = ReadFile(f.here / "result/homogcell.txt");
  ASSERT_FALSE(plain.empty());
  for (const char* solver : {"sparse", "blocks"}) {
    const Outcome r = RunIn(f.here, std::string("--solver ") + solver + " ../work3/datacell.txt");
    EXPECT_EQ(r.status, 0) << solver << r.out << r.err;
    EXPECT_EQ(ReadFile(f.here / "result/homogcell.txt"), plain) << solver;
  }
}

// A unilateral cell with a layer thinner than its coordinates resolve, ungraded: a run
// of several warnings of different kinds, in a few hundredths of a second.
std::string WarningDeck() {
  LayeredCell cell;
  cell.widthDivisions = 4;
  cell.layers = {{0.5, 100.0, 0.3, 4}, {1e-11, 1.0, 0.3, 1}, {0.5, 100.0, 0.25, 4}};
  cell.unilateral = true;
  cell.singularSize = 0.0;
  return LayeredCellDeck(cell);
}

// Every warning is said where it arises and repeated at the end, numbered, before the
// constants; --quiet (not on a terminal) prints that end alone. A count of the lines
// that begin "Warning" still finds each warning once.
TEST(CommandLine, WarningsAreRepeatedAtTheEndAndQuietPrintsOnlyTheEnd) {
  Folders f;
  WriteFile(f.here / "datawarn.txt", WarningDeck());
  const Outcome loud = RunIn(f.here, "datawarn.txt");
  ASSERT_EQ(loud.status, 0) << loud.out;
  std::vector<std::string> warnings;
  for (const std::string& line : Lines(loud.out))
    if (BeginsWithWarning(line)) warnings.push_back(line.substr(line.find_first_not_of(' ')));
  ASSERT_GE(warnings.size(), 2u) << loud.out;
  const std::string end = ExpectedEnd(f.here, "result/homogwarn.txt", warnings);
  EXPECT_TRUE(EndsWith(loud.out, end)) << loud.out.substr(loud.out.size() > 3000 ? loud.out.size() - 3000 : 0);
  // Each warning stands once at its place, before the end.
  const std::string before = loud.out.substr(0, loud.out.size() - end.size());
  for (const std::string& w : warnings) EXPECT_NE(before.find(" " + w + "\n"), std::string::npos) << w;

  for (const char* quiet : {"--quiet", "-q"}) {
    const Outcome r = RunIn(f.here, std::string(quiet) + " datawarn.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, end) << quiet;
    EXPECT_EQ(r.err, "");
  }
}

// --quiet leaves out the progress lines, never the line that says why a deck is refused.
TEST(CommandLine, QuietRunOfARefusedDeckSaysWhy) {
  Folders f;
  fs::create_directories(f.here / "result");
  WriteFile(f.here / "databad.txt", "*NEL\n2\n*NNOD\n1 4\n3 4\n*DIM\n2\n*MATERIAL\n1 0.3 1\n");
  const Outcome r = RunIn(f.here, "--quiet databad.txt");
  EXPECT_EQ(r.status, 1);
  ASSERT_EQ(Lines(r.out).size(), 1u) << r.out;
  EXPECT_NE(r.out.find("body number 3"), std::string::npos) << r.out;
}

// Runs bemhom ARGV in `dir` with its standard output and error on a pseudo-terminal;
// returns everything the terminal received, and the exit status.
Outcome RunOnTerminal(const fs::path& dir, const std::vector<std::string>& args) {
  Outcome r;
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return r;
  const std::string slave = ::ptsname(master);
  const pid_t pid = ::fork();
  if (pid < 0) return r;
  if (pid == 0) {
    ::setsid();
    const int s = ::open(slave.c_str(), O_RDWR);
    const int in = ::open("/dev/null", O_RDONLY);
    if (s < 0 || in < 0 || ::chdir(dir.c_str()) != 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(s, 1);
    ::dup2(s, 2);
    std::vector<char*> argv;
    std::string program = BEMHOM_BINARY;
    argv.push_back(program.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(BEMHOM_BINARY, argv.data());
    ::_exit(127);
  }
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0) {
      r.out.append(buffer, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the program has ended and closed the terminal
    }
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// On a terminal --quiet shows one line rewritten in place (the load case, the stage and
// the elapsed time) instead of the progress lines, clears it at the end and prints the
// end of the run below.
TEST(CommandLine, QuietOnATerminalShowsOneStatusLine) {
  Folders f;
  fs::copy_file(Fixture("examples/datalayers.txt"), f.here / "datalayers.txt");
  const Outcome r = RunOnTerminal(f.here, {"--quiet", "datalayers.txt"});
  ASSERT_EQ(r.status, 0) << r.out;
  // The terminal turns each line end into CR LF; the status line is rewritten by a CR
  // alone and cleared to the end of the line.
  std::string text;
  for (std::size_t i = 0; i < r.out.size(); ++i)
    if (!(r.out[i] == '\r' && i + 1 < r.out.size() && r.out[i + 1] == '\n')) text += r.out[i];
  for (const char* stage : {"\rreading the deck, ", "\rload case 1/3: ", "\rload case 3/3: ", " s\033[K"})
    EXPECT_NE(text.find(stage), std::string::npos) << stage;
  EXPECT_EQ(text.find("N. ciclo"), std::string::npos);
  EXPECT_EQ(text.find("Elapsed Time"), std::string::npos);
  // The last status line is cleared, and the end of the run follows on its own lines.
  const std::string summary = ExpectedEnd(f.here, "result/homoglayers.txt", {});
  EXPECT_TRUE(EndsWith(text, "\r\033[K" + summary)) << text.substr(text.size() > 800 ? text.size() - 800 : 0);
  EXPECT_EQ(text.find('\n'), text.find(kMadeResult) + std::string(kMadeResult).size() - 1);
}

}  // namespace
}  // namespace bemhom
