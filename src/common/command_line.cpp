#include "common/command_line.hpp"

#include <algorithm>
#include <cstddef>

#ifndef BEMHOM_VERSION
#error "BEMHOM_VERSION is set by CMake from the project's version"
#endif

namespace bemhom {

const char* ProgramVersion() { return BEMHOM_VERSION; }

std::string VersionLine(const std::string& command) {
  return command + " (bemhom) " + ProgramVersion();
}

std::string UsageLine(const std::string& command, const std::string& message) {
  return command + ": " + message + " (" + command + " --help lists the options)";
}

namespace {

// Edit distance with swaps of neighbouring characters (optimal string alignment).
std::size_t EditDistance(const std::string& a, const std::string& b) {
  const std::size_t n = a.size(), m = b.size();
  std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
  for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[n][m];
}

// "--width=2" names the option "--width".
std::string OptionPart(const std::string& arg) {
  const std::size_t eq = arg.find('=');
  return eq == std::string::npos ? arg : arg.substr(0, eq);
}

// CLI11's own words for a value that is missing ("--width: 1 required TEXT missing")
// said as the commands say it.
std::string ParseErrorLine(const CLI::ParseError& e) {
  const std::string what = e.what();
  const std::size_t colon = what.find(':');
  if (colon != std::string::npos && what.rfind("-", 0) == 0 && what.find("missing") != std::string::npos)
    return "option " + what.substr(0, colon) + " needs a value";
  if (colon != std::string::npos && what.rfind("-", 0) == 0 && what.find("At Most") != std::string::npos)
    return "option " + what.substr(0, colon) + " takes no value";
  return what;
}

}  // namespace

std::string NearestName(const std::string& given, const std::vector<std::string>& names) {
  const std::string word = OptionPart(given);
  std::string best;
  std::size_t bestDistance = 0;
  for (const std::string& name : names) {
    // A long name that starts with what was typed (an abbreviation) is what was meant.
    const bool prefix = word.size() > 3 && name.size() > word.size() && name.compare(0, word.size(), word) == 0;
    const std::size_t distance = prefix ? 1 : EditDistance(word, name);
    const std::size_t allowed = std::max<std::size_t>(1, std::max(word.size(), name.size()) / 3);
    if (distance > allowed) continue;
    if (best.empty() || distance < bestDistance) {
      best = name;
      bestDistance = distance;
    }
  }
  return best;
}

std::vector<std::string> OptionNames(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::Option* o : app.get_options()) {
    for (const std::string& l : o->get_lnames()) names.push_back("--" + l);
    for (const std::string& s : o->get_snames()) names.push_back("-" + s);
  }
  return names;
}

std::optional<int> ParseCommandLine(CLI::App& app, const std::string& command, const std::string& usage,
                                    const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                                    std::vector<std::string>* extras) {
  // The usage text is the command's own (it says more than a list of the options); the
  // test of every command checks that it names every option defined here.
  app.set_help_flag();
  app.set_help_all_flag();
  app.add_flag("-h,--help")->description("this text");
  app.add_flag("--version")->description("the version of the program");
  app.allow_extras(true);
  // Help and version win over anything else on the line, mistakes included, as in most
  // programs.
  for (const std::string& a : args) {
    if (a == "--") break;
    if (a == "-h" || a == "--help") {
      out << usage;
      return 0;
    }
    if (a == "--version") {
      out << VersionLine(command) << "\n";
      return 0;
    }
  }
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    err << UsageLine(command, ParseErrorLine(e)) << "\n";
    return kExitUsage;
  }
  for (const std::string& a : app.remaining()) {
    if (a.size() > 1 && a[0] == '-') {
      const std::string near = NearestName(a, OptionNames(app));
      err << UsageLine(command, "unknown option '" + OptionPart(a) + "'" +
                                    (near.empty() ? std::string() : "; did you mean " + near + "?"))
          << "\n";
      return kExitUsage;
    }
  }
  if (extras != nullptr) {
    *extras = app.remaining();
  } else if (!app.remaining().empty()) {
    err << UsageLine(command, "unexpected argument '" + app.remaining().front() + "'") << "\n";
    return kExitUsage;
  }
  return std::nullopt;
}

}  // namespace bemhom
