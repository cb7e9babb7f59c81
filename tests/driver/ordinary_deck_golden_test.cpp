// A deck in ordinary units (a cell of order 1, moduli between 3.5 and 200) must run as
// it always has: its console lines, log.txt and result files are compared with golden
// copies made from a run of the example deck. Clock readings are masked; the free-layout
// numbers of the console and of log.txt (solver statistics printed to 15 digits) are
// compared to 1e-9 relative so that a different summation order in the last bits does
// not count; the fixed-field result files must match byte for byte.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace bemhom {
namespace {

using testing::ReadFile;
using testing::TempWorkDir;

std::string Golden(const std::string& name) {
  return ReadFile(std::string(BEMHOM_SOURCE_DIR) + "/tests/fixtures/golden/" + name);
}

// The clock readings after "Elapsed Time:" and "Elapsed:" (and their spaces) become <t>.
// A plain scan: <regex> draws false uninitialised-use warnings from g++ 12 in the
// sanitizer build.
std::string MaskClock(const std::string& text) {
  auto number = [](char c) { return (c >= '0' && c <= '9') || c == '-' || c == '.' || c == 'e' || c == 'E' || c == '+'; };
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t label = std::string::npos, len = 0;
    for (const char* l : {"Elapsed Time:", "Elapsed:"}) {
      const std::size_t at = text.find(l, i);
      if (at < label) label = at, len = std::string(l).size();
    }
    if (label == std::string::npos) break;
    std::size_t j = label + len;
    while (j < text.size() && text[j] == ' ') ++j;
    std::size_t k = j;
    while (k < text.size() && number(text[k])) ++k;
    out.append(text, i, j - i);
    if (k > j) out += "<t>";
    i = k;
  }
  out.append(text, i, std::string::npos);
  return out;
}

std::vector<std::string> Tokens(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> t;
  for (std::string w; in >> w;) t.push_back(w);
  return t;
}

// Line by line; tokens that are both numbers may differ by 1e-9 relative.
void ExpectSameFreeLayout(const std::string& got, const std::string& want, const char* file) {
  std::istringstream g(got), w(want);
  std::string gl, wl;
  int line = 0;
  while (true) {
    const bool hg = static_cast<bool>(std::getline(g, gl));
    const bool hw = static_cast<bool>(std::getline(w, wl));
    ++line;
    if (!hg || !hw) {
      EXPECT_EQ(hg, hw) << file << ": different number of lines at line " << line;
      return;
    }
    if (gl == wl) continue;
    const auto tg = Tokens(gl), tw = Tokens(wl);
    bool same = tg.size() == tw.size();
    for (std::size_t k = 0; same && k < tg.size(); ++k) {
      if (tg[k] == tw[k]) continue;
      char* eg = nullptr;
      char* ew = nullptr;
      const double a = std::strtod(tg[k].c_str(), &eg);
      const double b = std::strtod(tw[k].c_str(), &ew);
      same = *eg == '\0' && *ew == '\0' && std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b));
    }
    EXPECT_TRUE(same) << file << " line " << line << ":\n  got:  " << gl << "\n  want: " << wl;
    if (!same) return;
  }
}

TEST(OrdinaryDeckGolden, ConsoleLogAndResultFilesAreUnchanged) {
  TempWorkDir dir;
  std::filesystem::copy_file(std::string(BEMHOM_SOURCE_DIR) + "/examples/datalayers.txt", "datalayers.txt");
  testing::WriteFile("stdin.txt", "datalayers.txt\n");
  const std::string cmd = std::string("'") + BEMHOM_BINARY + "' < stdin.txt > console.txt 2>&1";
  const int rc = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0);
  ExpectSameFreeLayout(MaskClock(ReadFile("console.txt")), Golden("layers-console.txt"), "console");
  ExpectSameFreeLayout(MaskClock(ReadFile("log.txt")), Golden("layers-log.txt"), "log.txt");
  EXPECT_EQ(MaskClock(ReadFile("result/spostlayers.txt")), Golden("spostlayers.txt"));
  EXPECT_EQ(ReadFile("result/homoglayers.txt"), Golden("homoglayers.txt"));
  EXPECT_EQ(ReadFile("result/geomlayers.txt"), Golden("geomlayers.txt"));
  EXPECT_EQ(ReadFile("err.txt"), "");
}

}  // namespace
}  // namespace bemhom
