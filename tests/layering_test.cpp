// The folders of src/ are layers that depend one way: a file may include headers of its
// own folder and of the folders below it, never of a folder above it. From the bottom:
//   common <- material <- model <- integration <- solution <- fields <- output <- driver
// <- studies <- tools. The studies hold the companion commands' code, one folder per
// command family (studies/cell, converge, sweep, plot), each reaching only its own folder
// and studies/common among the studies; the tools (tools/<tool>) on top, each reaching
// only its own folder among the tools. A new folder under src/ must be given its place here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace bemhom {
namespace {

namespace fs = std::filesystem;

// Rank of each folder of src/, from the bottom.
const std::map<std::string, int>& LayerRanks() {
  static const std::map<std::string, int> ranks = {
      {"common", 0},   {"material", 1}, {"model", 2},  {"integration", 3}, {"solution", 4},
      {"fields", 5},   {"output", 6},   {"driver", 7}, {"studies", 8}, {"tools", 9},
  };
  return ranks;
}

// The layer of a path relative to src/: its first folder, and for the tools the tool's
// folder as well ("tools/bemhom-plot").
struct Layer {
  std::string folder;  // empty: a file directly in src/
  std::string tool;  // tools/<tool> or studies/<family>
};

Layer LayerOf(const fs::path& relative) {
  Layer l;
  auto it = relative.begin();
  if (it == relative.end()) return l;
  const fs::path first = *it;
  if (++it == relative.end()) return l;  // no folder
  l.folder = first.string();
  if ((l.folder == "tools" || l.folder == "studies") && std::next(it) != relative.end())
    l.tool = it->string();
  return l;
}

// The name of a quoted include on this line ('#', "include" and the name, blanks
// allowed between them), or an empty string.
std::string QuotedInclude(const std::string& line) {
  std::size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line[i] != '#') return {};
  i = line.find_first_not_of(" \t", i + 1);
  if (i == std::string::npos || line.compare(i, 7, "include") != 0) return {};
  i = line.find_first_not_of(" \t", i + 7);
  if (i == std::string::npos || line[i] != '"') return {};
  const std::size_t end = line.find('"', i + 1);
  return end == std::string::npos ? std::string() : line.substr(i + 1, end - i - 1);
}

// One include of a file of src/ that breaks the layering, or a file whose folder has no
// place in the order.
std::vector<std::string> LayeringFaults(const fs::path& src, int* filesRead = nullptr) {
  const auto& ranks = LayerRanks();
  std::vector<std::string> faults;
  int files = 0;
  std::vector<fs::path> paths;
  for (const auto& e : fs::recursive_directory_iterator(src)) {
    if (!e.is_regular_file()) continue;
    const std::string ext = e.path().extension().string();
    if (ext == ".cpp" || ext == ".hpp" || ext == ".h" || ext == ".cc") paths.push_back(e.path());
  }
  std::sort(paths.begin(), paths.end());
  for (const fs::path& path : paths) {
    ++files;
    const fs::path relative = fs::relative(path, src);
    const Layer own = LayerOf(relative);
    const auto ownRank = ranks.find(own.folder);
    if (ownRank == ranks.end()) {
      faults.push_back(relative.generic_string() + ": the folder '" + own.folder +
                       "' has no place in the layer order");
      continue;
    }
    std::ifstream in(path);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      const std::string name = QuotedInclude(line);
      if (name.empty()) continue;
      // A name is looked up beside the including file first, then under src/.
      fs::path target = (path.parent_path() / name).lexically_normal();
      if (!fs::exists(target)) target = (src / name).lexically_normal();
      const fs::path targetRelative = target.lexically_relative(src);
      const std::string where = relative.generic_string() + ":" + std::to_string(number) + ": ";
      if (targetRelative.empty() || *targetRelative.begin() == "..") {
        faults.push_back(where + "includes '" + name + "' from outside src/");
        continue;
      }
      const Layer theirs = LayerOf(targetRelative);
      const auto theirRank = ranks.find(theirs.folder);
      if (theirRank == ranks.end()) {
        faults.push_back(where + "includes '" + name + "', which lies in no layer");
      } else if (theirRank->second > ownRank->second) {
        faults.push_back(where + "includes '" + name + "' of " + theirs.folder + ", a layer above " +
                         own.folder);
      } else if (own.folder == "tools" && theirs.folder == "tools" && own.tool != theirs.tool) {
        faults.push_back(where + "includes '" + name + "' of another tool");
      } else if (own.folder == "studies" && theirs.folder == "studies" && own.tool != theirs.tool &&
                 theirs.tool != "common") {
        faults.push_back(where + "includes '" + name + "' of another study family");
      }
    }
  }
  if (filesRead != nullptr) *filesRead = files;
  return faults;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const std::string& l : lines) s += l + "\n";
  return s;
}

TEST(Layering, NoFileOfTheProgramIncludesAHeaderOfALayerAboveItsOwn) {
  int files = 0;
  const std::vector<std::string> faults = LayeringFaults(fs::path(BEMHOM_SOURCE_DIR) / "src", &files);
  EXPECT_TRUE(faults.empty()) << Joined(faults);
  // Every unit of the program was looked at (the tree holds far more than this).
  EXPECT_GT(files, 100);
}

void Write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

// A small tree with one case of every kind the check must tell apart.
TEST(Layering, TheCheckFindsEveryKindOfFault) {
  testing::TempWorkDir dir;
  const fs::path src = fs::current_path() / "src";
  Write(src / "common/a.hpp", "#pragma once\n");
  Write(src / "common/b.cpp", "#include \"common/a.hpp\"\n#include \"a.hpp\"\n#include <vector>\n");
  Write(src / "driver/d.hpp", "#pragma once\n");
  Write(src / "output/o.hpp", "#pragma once\n");
  Write(src / "model/m.cpp",
        "#include \"common/a.hpp\"\n"
        "// #include \"driver/d.hpp\" (a comment, not an include)\n"
        "  #  include \"output/o.hpp\"\n"
        "#include \"../driver/d.hpp\"\n");
  Write(src / "fields/f.cpp", "#include \"model/m.cpp\"\n#include \"nowhere/x.hpp\"\n");
  Write(src / "tools/one/main.cpp", "#include \"driver/d.hpp\"\n#include \"tools/two/t.hpp\"\n");
  Write(src / "tools/two/t.hpp", "#include \"tools/two/u.hpp\"\n");
  Write(src / "tools/two/u.hpp", "#pragma once\n");
  Write(src / "extra/e.cpp", "#include \"common/a.hpp\"\n");
  Write(src / "driver/e.cpp", "#include \"studies/common/c.hpp\"\n");
  Write(src / "studies/common/c.hpp", "#pragma once\n");
  Write(src / "studies/common/x.cpp", "#include \"studies/sweep/s.hpp\"\n");
  Write(src / "studies/sweep/s.hpp", "#include \"studies/common/c.hpp\"\n#include \"driver/d.hpp\"\n");
  Write(src / "studies/plot/p.cpp", "#include \"studies/sweep/s.hpp\"\n#include \"studies/plot/q.hpp\"\n");
  Write(src / "studies/plot/q.hpp", "#pragma once\n");
  Write(src / "tools/two/v.cpp", "#include \"studies/plot/q.hpp\"\n");
  int files = 0;
  const std::vector<std::string> faults = LayeringFaults(src, &files);
  EXPECT_EQ(files, 17);
  const std::vector<std::string> expected = {
      "driver/e.cpp:1: includes 'studies/common/c.hpp' of studies, a layer above driver",
      "extra/e.cpp: the folder 'extra' has no place in the layer order",
      "fields/f.cpp:2: includes 'nowhere/x.hpp', which lies in no layer",
      "model/m.cpp:3: includes 'output/o.hpp' of output, a layer above model",
      "model/m.cpp:4: includes '../driver/d.hpp' of driver, a layer above model",
      "studies/common/x.cpp:1: includes 'studies/sweep/s.hpp' of another study family",
      "studies/plot/p.cpp:1: includes 'studies/sweep/s.hpp' of another study family",
      "tools/one/main.cpp:2: includes 'tools/two/t.hpp' of another tool",
  };
  EXPECT_EQ(faults, expected) << Joined(faults);
}

}  // namespace
}  // namespace bemhom
