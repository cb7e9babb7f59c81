// The command line of the companion commands (bemhom-cell, bemhom-plot, bemhom-sweep,
// bemhom-converge), parsed with CLI11 in one way for all of them: `--opt value` and
// `--opt=value`, -h/--help printing the command's own usage text, --version, and a usage
// error said in one line (a mistyped option with the nearest option name) that ends the
// command with kExitUsage.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace bemhom {

// The exit status of a usage error in every command: an unknown option, a missing or
// malformed value, options that contradict each other. No other status of any command
// has this number, so a script can tell a mistyped command from a failed run.
constexpr int kExitUsage = 64;

// The version of the program and its companions (one for the whole project).
const char* ProgramVersion();

// The line --version prints: "bemhom-cell (bemhom) 1.0.0".
std::string VersionLine(const std::string& command);

// A usage error found by a command after the parse (a value of the wrong form, two
// options that contradict each other): thrown, caught by the command, said with
// UsageLine and answered with kExitUsage.
struct UsageError {
  std::string message;
};

// "bemhom-cell: MESSAGE (bemhom-cell --help lists the options)".
std::string UsageLine(const std::string& command, const std::string& message);

// The name among `names` nearest to the mistyped `given` (both with their dashes), or ""
// when none is near enough to be what was meant: the edit distance (insertions,
// deletions, substitutions and swaps of neighbours) at most a third of the longer name,
// and at least 1 allowed; a name that starts with `given` (an abbreviation) counts as
// near.
std::string NearestName(const std::string& given, const std::vector<std::string>& names);

// Every option name of `app` with its dashes ("--width", "-o"), the help and version
// flags included.
std::vector<std::string> OptionNames(const CLI::App& app);

// Adds -h/--help and --version to `app` and parses `args` (without the program name).
// Returns std::nullopt when the command is to go on; else the exit status the command
// ends with: 0 after printing `usage` (--help) or the version line to `out`, kExitUsage
// after a usage error said in one line on `err`. Arguments CLI11 does not take (an
// unknown option, a positional argument the command has none for) are usage errors,
// unless `extras` is given: then the positional ones are left in it, in order.
std::optional<int> ParseCommandLine(CLI::App& app, const std::string& command, const std::string& usage,
                                    const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                                    std::vector<std::string>* extras = nullptr);

}  // namespace bemhom
