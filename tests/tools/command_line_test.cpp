// The command lines of the four companion commands, over one table of commands: every
// option they accept is in their --help, --version, --option=value, a mistyped option
// answered with the nearest name, and the exit status of a usage error, the same in
// every command.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/command_line.hpp"
#include "studies/cell/cell_command.hpp"
#include "studies/converge/converge_command.hpp"
#include "studies/sweep/study_command.hpp"
#include "studies/plot/plot_command.hpp"
#include "support/shell.hpp"
#include "support/temp_dir.hpp"

namespace bemhom {
namespace {

using testing::ReadFile;
using testing::Shell;
using testing::TempWorkDir;

struct Command {
  const char* name;
  const char* usage;
  std::function<std::vector<std::string>()> optionNames;  // of its command line
  // A command line that spells its values with '=' and that the command accepts as far
  // as the parse (or further): the status, and a fragment of its standard error or
  // output that shows the values arrived.
  const char* equalsForm;
  int equalsStatus;
  const char* equalsShows;
};

// The option names of a command line.
template <class Line>
std::vector<std::string> Names() {
  CLI::App app;
  Line line;
  line.Define(app);
  return OptionNames(app);
}

const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"bemhom-cell", kCellUsage, Names<CellCommandLine>,
       "--width=2.5 --layer=2 0.5,3,0.25,2 --out=deck.txt --exact", 0, "E22 ="},
      {"bemhom-plot", kPlotUsage, Names<PlotCommandLine>,
       "deck.txt --scale=-4 --out=pictures", kExitUsage, "--scale takes a positive number, not '-4'"},
      {"bemhom-sweep", kSweepUsage, Names<SweepCommandLine>,
       "--vary=layer2.E=1,2 --width=3 --out=study --check", 0, "2 cells checked"},
      {"bemhom-converge", kConvergeUsage, Names<ConvergeCommandLine>,
       "--width=2 --tol=2", kExitUsage, "--tol takes a relative error between 0 and 1, not '2'"},
  };
  return commands;
}

std::string Tool(const std::string& name) { return std::string("'") + BEMHOM_TOOL_DIR + "/" + name + "'"; }

// Whether `text` names `option` as a word of its own ("--out" in "--out DIR", not in
// "--outer").
bool NamesOption(const std::string& text, const std::string& option) {
  for (std::size_t at = text.find(option); at != std::string::npos; at = text.find(option, at + 1)) {
    const std::size_t end = at + option.size();
    const bool before = at == 0 || !(std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '-');
    const bool after = end == text.size() || !(std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-');
    if (before && after) return true;
  }
  return false;
}

TEST(CommandLine, EveryOptionOfEveryCommandIsInItsHelp) {
  for (const Command& c : Commands()) {
    const std::vector<std::string> names = c.optionNames();
    EXPECT_GE(names.size(), 3u) << c.name;
    for (const std::string& n : names) EXPECT_TRUE(NamesOption(c.usage, n)) << c.name << " --help does not name " << n;
    for (const char* always : {"--help", "--version", "Exit status", "64 a usage error"})
      EXPECT_NE(std::string(c.usage).find(always), std::string::npos) << c.name << ": " << always;
  }
}

TEST(CommandLine, HelpVersionEqualsFormAndUsageErrorsOverEveryCommand) {
  TempWorkDir dir;
  for (const Command& c : Commands()) {
    const std::string tool = Tool(c.name);
    ASSERT_EQ(Shell(tool + " --help > out.txt 2> err.txt"), 0) << c.name;
    EXPECT_EQ(ReadFile("out.txt"), c.usage) << c.name;
    ASSERT_EQ(Shell(tool + " --version > out.txt 2> err.txt"), 0) << c.name;
    EXPECT_EQ(ReadFile("out.txt"), VersionLine(c.name) + "\n") << c.name;
    EXPECT_EQ(ReadFile("err.txt"), "") << c.name;

    // --option=value.
    EXPECT_EQ(Shell(tool + " " + c.equalsForm + " > out.txt 2> err.txt"), c.equalsStatus) << c.name;
    EXPECT_NE((ReadFile("out.txt") + ReadFile("err.txt")).find(c.equalsShows), std::string::npos)
        << c.name << ": " << ReadFile("out.txt") << ReadFile("err.txt");

    // Usage errors: one line on standard error naming the fault, nothing on standard
    // output, the same status in every command.
    struct Usage {
      std::string args;
      std::string says;
    };
    const Usage usage[] = {
        {"--widht 2", "unknown option '--widht'; did you mean --width?"},
        {"--singular-grwoth=2", "unknown option '--singular-grwoth'; did you mean --singular-growth?"},
        {"--frobnicate", "unknown option '--frobnicate' (" + std::string(c.name) + " --help lists the options)"},
        {"--width", "option --width needs a value"},
        {"--layer 2", "option --layer needs two values"},
    };
    for (const Usage& u : usage) {
      // bemhom-plot has no cell options: its nearest names are its own.
      if (std::string(c.name) == "bemhom-plot" && u.args.find("--frobnicate") == std::string::npos) continue;
      EXPECT_EQ(Shell(tool + " " + u.args + " > out.txt 2> err.txt"), kExitUsage) << c.name << " " << u.args;
      const std::string err = ReadFile("err.txt");
      EXPECT_EQ(err.rfind(std::string(c.name) + ": ", 0), 0u) << err;
      EXPECT_NE(err.find(u.says), std::string::npos) << c.name << " " << u.args << ": " << err;
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
      EXPECT_EQ(ReadFile("out.txt"), "") << c.name << " " << u.args;
    }
  }
  // bemhom-plot's own near names.
  EXPECT_EQ(Shell(Tool("bemhom-plot") + " deck.txt --scael 2 > out.txt 2> err.txt"), kExitUsage);
  EXPECT_NE(ReadFile("err.txt").find("did you mean --scale?"), std::string::npos) << ReadFile("err.txt");
}

// --out is the output of every command; the older spellings stay.
TEST(CommandLine, OutEverywhereAndTheOldSpellingsStay) {
  TempWorkDir dir;
  for (const char* spelling : {"--out a.txt", "--output b.txt", "-o c.txt", "--output=d.txt"}) {
    ASSERT_EQ(Shell(Tool("bemhom-cell") + " " + spelling + " 2> err.txt"), 0) << spelling << ReadFile("err.txt");
  }
  for (const char* f : {"a.txt", "b.txt", "c.txt", "d.txt"}) EXPECT_EQ(ReadFile(f), ReadFile("a.txt")) << f;
  EXPECT_EQ(ReadFile("a.txt").rfind("Layered cell", 0), 0u);
  // bemhom-converge: --out and --keep name the same folder, and its messages use the
  // spelling given.
  testing::WriteFile("afile", "x\n");
  for (const char* spelling : {"--out", "--keep"}) {
    EXPECT_EQ(Shell(Tool("bemhom-converge") + " " + spelling + " afile > out.txt 2> err.txt"), kExitUsage);
    EXPECT_EQ(ReadFile("err.txt"),
              std::string("bemhom-converge: ") + spelling + " names a file that is not a folder: afile\n");
  }
}

TEST(CommandLine, NearestNameIsTheIntendedOptionOrNone) {
  const std::vector<std::string> names = {"--width", "--nx", "--layers", "--layer", "--interface", "--internal",
                                          "--singular-size", "--singular-growth", "--out", "--help", "--version"};
  struct Case {
    const char* typed;
    const char* nearest;
  };
  const Case cases[] = {
      {"--widht", "--width"},       {"--with", "--width"},          {"--layres", "--layers"},
      {"--lyer", "--layer"},        {"--interfase", "--interface"}, {"--singular-siz", "--singular-size"},
      {"--outt=x", "--out"},        {"--verison", "--version"},     
      {"--frobnicate", ""},         {"--zz", ""},                    {"-q", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NearestName(c.typed, names), c.nearest) << c.typed;
}

}  // namespace
}  // namespace bemhom
