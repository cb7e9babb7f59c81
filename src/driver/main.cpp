// bemhom: effective elastic constants of a rectangular cell of bonded bodies by the
// boundary element method. The deck is named on the command line or asked for at the
// prompt; docs/running.md tells how a run goes.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <string>

#include "common/command_line.hpp"
#include "common/console.hpp"
#include "common/fatal.hpp"
#include "driver/analysis_driver.hpp"
#include "driver/run_files.hpp"

namespace {

// The exit status of a command line the program cannot take, the same in every command
// of the project (a solver failure or unreliable constants end with 2).
constexpr int kUsageError = bemhom::kExitUsage;

const char* const kFooter =
    "Without DECK the deck name is asked for at the prompt, as before.\n"
    "\n"
    "Files: log.txt and err.txt in the working folder; result/geom<name>,\n"
    "result/spost<name> and result/homog<name>, where <name> is the deck's file name\n"
    "without its folders and its first four characters, with .txt added unless it\n"
    "ends in txt (datalayers.txt gives result/homoglayers.txt). The folder result is\n"
    "made when it is missing.\n"
    "\n"
    "Exit status: 0 a complete run; 1 the deck or the model refused; 2 a solver failure,\n"
    "a system that cannot be solved reliably, or constants that show the mesh cannot\n"
    "resolve the cell; 3 an internal error; 64 a command line bemhom cannot take.\n";

struct CommandLine {
  std::optional<std::string> deck;
  bool quiet = false;
  std::string solver;
};

// Parses the command line; returns the exit status when the program must end at once
// (--help, --version, a usage error).
std::optional<int> Parse(int argc, char** argv, CommandLine* cl) {
  CLI::App app{
      "bemhom " BEMHOM_VERSION ": the effective (homogenised) elastic constants of a\n"
      "rectangular cell of bonded bodies, by the boundary element method in two\n"
      "dimensions (plane strain).",
      "bemhom"};
  app.footer(kFooter);
  app.set_version_flag("--version", "bemhom " BEMHOM_VERSION, "Print the version and exit");
  std::string deck;
  app.add_option("DECK", deck,
                 "The input deck: a file of the working folder or a\n"
                 "path to one (../work3/datacell.txt); the result\n"
                 "files go into result/ of the working folder")
      ->type_name("");
  app.add_flag("-q,--quiet", cl->quiet,
               "No progress lines: at the end only the warnings\n"
               "and the nine constants; on a terminal one line,\n"
               "rewritten in place, shows the load case, the stage\n"
               "and the elapsed time");
  app.add_option("--solver", cl->solver,
                 "The solver of the final system: sparse or blocks\n"
                 "(sets BEMHOM_SOLVER for this run; without the\n"
                 "option BEMHOM_SOLVER applies as set)")
      ->type_name("NAME")
      ->check(CLI::IsMember({"sparse", "blocks"}));
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::cerr << "bemhom: " << e.what() << " (bemhom --help lists the options)\n";
    return kUsageError;
  }
  if (app.count("DECK") > 0) cl->deck = deck;
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace bemhom;
  CommandLine cl;
  if (const std::optional<int> end = Parse(argc, argv, &cl)) return *end;
  if (!cl.solver.empty() && setenv("BEMHOM_SOLVER", cl.solver.c_str(), 1) != 0) {
    std::cerr << "bemhom: cannot set BEMHOM_SOLVER for the run\n";
    return kUsageError;
  }
  if (cl.quiet) {
    const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    SetProgressMode(terminal ? ProgressMode::kStatusLine : ProgressMode::kQuiet);
    if (terminal) SetProgressWatcher(WatchProgress);
  }
  int status = 0;
  FlushConsoleOnInterruption();
  try {
    if (cl.deck) {
      RunAnalysisOnDeck(*cl.deck);
    } else {
      RunAnalysis();
    }
    EndStatusLine();
    ReportEndOfRun();
  } catch (const FatalError& e) {
    EndStatusLine();
    const std::string message = e.what();
    if (!message.empty()) ConsoleNotice(message + "\n");
    status = e.status();
  } catch (const std::bad_alloc&) {
    EndStatusLine();
    ConsoleNotice(" Not enough memory for the arrays of this model\n");
    status = 1;
  } catch (const std::exception& e) {
    EndStatusLine();
    ConsoleNotice(std::string(" Internal error: ") + e.what() + "\n");
    status = 3;
  }
  ConsoleFlush();
  // Result and log files are flushed and closed by their destructors as main returns.
  return status;
}
