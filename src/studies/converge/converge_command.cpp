// The refinement study bemhom-converge: generates the cell at a sequence of meshes, runs
// bemhom on each in a folder of its own, estimates the limit of the nine effective
// constants and their errors, and stops once every estimated relative error is within the
// tolerance or the next mesh would exceed the node limit.
#include "studies/converge/converge_command.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/command_line.hpp"
#include "common/threads.hpp"
#include "common/whole_file.hpp"
#include "studies/converge/bracket_command.hpp"
#include "studies/converge/converge_tensor.hpp"
#include "studies/common/study_runner.hpp"
#include "studies/common/cell_options.hpp"
#include "studies/common/layered_cell_deck.hpp"
#include "studies/converge/refinement_study.hpp"
#include "studies/converge/constants_reader.hpp"
#include "studies/converge/convergence_picture.hpp"
#include "studies/converge/converge_levels.hpp"

namespace bemhom {

namespace fs = std::filesystem;

namespace {

// Exit status of the study (a usage error: kExitUsage).
constexpr int kExitConverged = 0;
constexpr int kExitNodeLimit = 2;
constexpr int kExitFailed = 3;

constexpr double kDefaultTolerance = 1e-3;
// About a minute for one mesh on this kind of machine (the solver's time grows like the
// nodes per body to the power 3).
constexpr int kDefaultMaxNodes = 750;

}  // namespace

const char* const kConvergeUsage =
    "Usage: bemhom-converge [cell options] [--tol T] [--max-nodes N] [--json FILE] [--out DIR]\n"
    "Runs bemhom on a sequence of meshes of a layered cell until the estimated relative\n"
    "error of every effective constant is at most T, and prints the limits with their\n"
    "estimated errors.\n"
    "Cell options, as for bemhom-cell (the cell as given is the first mesh):\n"
    "  --width W, --nx N, --layers N, --layer K h,E,nu,n, --interface layered|unilateral,\n"
    "  --internal none|central|grid, --grade RATIO, --singular-size H, --singular-growth Q,\n"
    "  --interface-stiffness K,kn,kt (a spring interface between layers K and K+1),\n"
    "  --bc mixed|periodic|kinematic|static, and the cells of blocks: --columns, --rows,\n"
    "  --material NAME E,nu, --blocks, --checkerboard N, --inclusion F, --bricks J,\n"
    "  --height H, --density D (see docs/studies-bc.md)\n"
    "  (a cell of blocks is graded towards its junction points like a unilateral cell)\n"
    "  (a unilateral cell starts from an innermost element of 1e-5 of the smaller cell\n"
    "  extent and a growth ratio of 2 unless they are given)\n"
    "Study options:\n"
    "  --tol T                relative error sought for every constant (default 1e-3)\n"
    "  --max-nodes N          stop when the next mesh would have more than N nodes in a\n"
    "                         body (default 750, about a minute for one mesh)\n"
    "  --json FILE            write the meshes and the estimates to FILE (JSON)\n"
    "  --picture FILE         draw the study in FILE (SVG): each constant against the nodes\n"
    "                         computed, the value of each mesh, the estimate after it with\n"
    "                         its error bar, and the final estimate (also written as\n"
    "                         DIR/convergence.svg with --out DIR)\n"
    "  --bracket              run the study under kinematic, periodic and static conditions\n"
    "                         and judge C_kinematic >= C_periodic >= C_static within the\n"
    "                         estimated errors (exit 4 when it does not hold); with --out\n"
    "                         DIR the studies go to DIR/kinematic, DIR/periodic, DIR/static\n"
    "  --out DIR              keep the folder of every mesh (deck, result files, console)\n"
    "                         in DIR/level01, DIR/level02, ... (default: a temporary folder,\n"
    "                         removed at the end); also --keep DIR. A folder that holds the\n"
    "                         levels of an earlier run of the same study (the same cell\n"
    "                         and mesh options) resumes it: its meshes are taken over, not\n"
    "                         run again; the levels of another study are refused\n"
    "  --force                replace the levels of another study in --out DIR\n"
    "  --help, -h             this text\n"
    "  --version              the version of the program\n"
    "Every option also takes the form --option=value.\n"
    "Each run also writes its constants with 17 digits (result/homogcell.txt.full, through\n"
    "BEMHOM_FULL_DIGITS=1); the study extrapolates those, or the five printed digits\n"
    "where that file is missing (their errors marked * when of the printing's size).\n"
    "Exit status: 0 every estimated relative error within T; 2 the node limit stopped the\n"
    "study first; 3 a mesh failed to run or to be read, or the JSON file could not be\n"
    "written; 64 a usage error (nothing run).\n";

namespace {

using detail::JsonReport;
using detail::LevelRun;

struct Failure {
  std::string message;
};

std::string Fixed(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

fs::path ProgramDirectory() {
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path() : self.parent_path();
}

// A run of bemhom under way in `dir` on the deck datacell.txt (its name typed at the
// prompt), the console kept in console.txt.
struct Running {
  pid_t pid = -1;
  std::chrono::steady_clock::time_point start;
  fs::path dir;
  LevelRun run;  // the mesh and its sizes; the constants once it has finished
};

// Starts bemhom in `dir`; with `threads` > 0 it runs with BEMHOM_THREADS set to that
// (two meshes at once share the cores), unless the user set the variable.
pid_t StartProgram(const fs::path& program, const fs::path& dir, int threads) {
  {
    std::ofstream answer(dir / "answer.txt");
    answer << "datacell.txt\n";
  }
  const pid_t pid = fork();
  if (pid < 0) throw Failure{"cannot start " + program.string()};
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int in = open("answer.txt", O_RDONLY);
    const int out = open("console.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    if (threads > 0 && std::getenv("BEMHOM_THREADS") == nullptr)
      setenv("BEMHOM_THREADS", std::to_string(threads).c_str(), 1);
    // The meshes of a study use the block solver unless the user chose one.
    if (std::getenv("BEMHOM_SOLVER") == nullptr) setenv("BEMHOM_SOLVER", "blocks", 1);
    execl(program.c_str(), "bemhom", static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// A mesh of the study with its sizes (nothing run yet).
LevelRun LevelOf(const RefinementStudy& study, const StudyMesh& mesh) {
  LevelRun r;
  r.mesh = mesh;
  r.nodes = NodesPerBody(study.CellOf(mesh));
  r.innermost = study.InnermostOf(mesh);
  r.baseSize = study.BaseSizeOf(mesh);
  return r;
}

// Writes the deck of `mesh` into `dir` and starts bemhom there.
Running StartLevel(const RefinementStudy& study, const StudyMesh& mesh, const fs::path& program,
                   const fs::path& dir, int threads) {
  Running r;
  r.dir = dir;
  r.run = LevelOf(study, mesh);
  const LayeredCell cell = study.CellOf(mesh);
  std::error_code ec;
  fs::create_directories(dir / "result", ec);
  if (ec) throw Failure{"cannot make the folder " + (dir / "result").string()};
  {
    std::ofstream deck(dir / "datacell.txt");
    if (!(deck << LayeredCellDeck(cell))) throw Failure{"cannot write " + (dir / "datacell.txt").string()};
  }
  r.start = std::chrono::steady_clock::now();
  r.pid = StartProgram(program, dir, threads);
  return r;
}

// The constants of a finished mesh in `dir`.
void ReadLevelConstants(const fs::path& dir, LevelRun& run) {
  const fs::path homog = dir / "result" / "homogcell.txt";
  std::string text;
  if (!ReadWholeFile(homog.string(), &text)) throw Failure{"cannot read " + homog.string()};
  const std::string why = ParseConstantsText(text, &run.constants);
  if (!why.empty()) throw Failure{homog.string() + ": " + why};
  // The same constants with all their digits, when the program wrote them (else the
  // printed ones, with their resolution, serve).
  std::string full;
  if (ReadWholeFile(homog.string() + ".full", &full))
    run.fullDigits = TakeFullDigits(full, &run.constants).empty();
  run.coupling = ReadCouplingValues(homog.string() + ".json");
}

// Waits for the run to end (its wall time measured from its own start, its CPU time
// from the system) and reads its constants.
void FinishLevel(Running& r) {
  int status = 0;
  struct rusage usage {};
  const pid_t pid = r.pid;
  r.pid = -1;
  if (wait4(pid, &status, 0, &usage) < 0) throw Failure{"lost the run in " + r.dir.string()};
  LevelRun& run = r.run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - r.start).count();
  run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 127) throw Failure{"cannot run bemhom"};
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    const std::string how = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                              : "signal " + std::to_string(WTERMSIG(status));
    // Its last console line says why (a deck refused, a mesh that cannot resolve the cell).
    const std::string last = LastConsoleLine(r.dir.string());
    throw Failure{"bemhom stopped with " + how + (last.empty() ? "" : ": " + last) + " (see " +
                  (r.dir / kCellConsole).string() + ")"};
  }
  ReadLevelConstants(r.dir, run);
}

// The record of a finished mesh in its folder (its times), for a later study that takes
// the mesh over.
constexpr const char* kLevelRecord = "level.txt";

void WriteLevelRecord(const fs::path& dir, const LevelRun& r) {
  WriteFileWhole((dir / kLevelRecord).string(),
                 "seconds=" + Fixed("%.17g", r.seconds) + "\ncpu_seconds=" + Fixed("%.17g", r.cpuSeconds) + "\n");
}

void ReadLevelRecord(const fs::path& dir, LevelRun& r) {
  std::string text;
  if (!ReadWholeFile((dir / kLevelRecord).string(), &text)) return;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const double v = std::strtod(line.c_str() + eq + 1, nullptr);
    if (line.compare(0, eq, "seconds") == 0) r.seconds = v;
    if (line.compare(0, eq, "cpu_seconds") == 0) r.cpuSeconds = v;
  }
}

// The levels an earlier run of the same study left in the --out folder, renamed
// earlierNN while this study runs: a mesh the study asks for whose deck is one of them
// is taken over instead of run again; the rest are removed at the end.
class EarlierLevels {
 public:
  void Add(const fs::path& dir) {
    std::string deck;
    if (ReadWholeFile((dir / "datacell.txt").string(), &deck)) folders_.push_back({dir, deck});
  }
  // The earlier folder of the mesh with deck `deck`, with its constants read, or none.
  std::optional<fs::path> Take(const std::string& deck, LevelRun& run) {
    for (std::size_t i = 0; i < folders_.size(); ++i) {
      if (folders_[i].second != deck) continue;
      const fs::path dir = folders_[i].first;
      folders_.erase(folders_.begin() + static_cast<long>(i));
      try {
        ReadLevelConstants(dir, run);
      } catch (const Failure&) {
        std::error_code ec;
        fs::remove_all(dir, ec);
        return std::nullopt;  // damaged: run it again
      }
      ReadLevelRecord(dir, run);
      return dir;
    }
    return std::nullopt;
  }
  bool Has(const std::string& deck) const {
    for (const auto& f : folders_)
      if (f.second == deck) return true;
    return false;
  }
  // Removes the folders no mesh took over; returns how many.
  int RemoveRest() {
    std::error_code ec;
    for (const auto& f : folders_) fs::remove_all(f.first, ec);
    const int n = static_cast<int>(folders_.size());
    folders_.clear();
    return n;
  }

 private:
  std::vector<std::pair<fs::path, std::string>> folders_;
};

// Stops a run that is no longer wanted and removes its folder.
void Abandon(Running& r) {
  if (r.pid > 0) {
    kill(r.pid, SIGKILL);
    int status = 0;
    waitpid(r.pid, &status, 0);
    r.pid = -1;
  }
  std::error_code ec;
  fs::remove_all(r.dir, ec);
}

int MostNodes(const RefinementStudy& study, const StudyMesh& mesh) {
  int most = 0;
  for (int n : NodesPerBody(study.CellOf(mesh))) most = std::max(most, n);
  return most;
}

// "inner; outer level 1, inner level 2" (the role alone for a cell without singular
// points, where every mesh refines the whole cell).
std::string MeshLabel(const RefinementStudy& study, const StudyMesh& mesh) {
  std::string label = MeshRole(mesh);
  if (study.Singular())
    label += "; outer level " + std::to_string(mesh.outer) + ", inner level " + std::to_string(mesh.inner);
  return label;
}

std::string NodesText(const LevelRun& r) {
  std::string text = "nodes";
  // Appended piece by piece: g++ 12 at -O3 takes `" " + std::to_string(n)` inlined here
  // for a copy of overlapping memory (a false -Wrestrict).
  for (int n : r.nodes) {
    text += ' ';
    text += std::to_string(n);
  }
  if (r.innermost > 0.0) text += ", innermost " + Fixed("%.3g", r.innermost);
  return text;
}

// The progress line of a mesh as it finishes (in the order the study asks for them).
void PrintRun(std::ostream& out, const RefinementStudy& study, const LevelRun& r, bool takenOver = false) {
  out << (takenOver ? "took over mesh " : "ran mesh ") << r.run << " (" << MeshLabel(study, r.mesh)
      << "): " << NodesText(r) << ", " << Fixed("%.2f", r.seconds) << " s"
      << (takenOver ? " (computed by an earlier run of this study)" : "") << std::endl;
}

// The line of a level in the table of the levels in mesh order.
void PrintLevel(std::ostream& out, const RefinementStudy& study, const LevelRun& r) {
  std::string line = "level " + std::to_string(r.level) + " (" + MeshLabel(study, r.mesh) + "): " + NodesText(r);
  line += ", " + Fixed("%.2f", r.seconds) + " s:";
  for (int k = 0; k < kConstantCount; ++k)
    line += std::string(" ") + kConstantNames[static_cast<std::size_t>(k)] + " " +
            Fixed("%.5g", r.constants.value[static_cast<std::size_t>(k)]);
  out << line << std::endl;
}

std::string LevelFolderName(int number) {
  char name[32];
  std::snprintf(name, sizeof name, "level%02d", number);
  return name;
}

// The runs in mesh order, numbered so; their folders in `work` (levelNN by the order
// they ran) renamed to match (through run-levelNN, so no name is taken twice). Returns ""
// or why a folder could not be renamed.
std::string PutInMeshOrder(const fs::path& work, std::vector<LevelRun>& runs) {
  std::stable_sort(runs.begin(), runs.end(),
                   [](const LevelRun& a, const LevelRun& b) { return MeshBefore(a.mesh, b.mesh); });
  for (std::size_t i = 0; i < runs.size(); ++i) runs[i].level = static_cast<int>(i) + 1;
  std::error_code ec;
  for (LevelRun& r : runs) {
    fs::rename(work / r.folder, work / ("run-" + r.folder), ec);
    if (ec) return "cannot rename " + (work / r.folder).string() + ": " + ec.message();
    r.folder = "run-" + r.folder;
  }
  for (LevelRun& r : runs) {
    const std::string name = LevelFolderName(r.level);
    fs::rename(work / r.folder, work / name, ec);
    if (ec) return "cannot rename " + (work / r.folder).string() + ": " + ec.message();
    r.folder = name;
  }
  return "";
}

[[noreturn]] void BadOptions(const std::string& message) { throw UsageError{message}; }

// The status of the path an option names (not_found when there is nothing there); a name
// the system cannot look up (too long, under a folder that cannot be searched) is a bad
// option.
fs::file_status PathStatus(const std::string& option, const std::string& path) {
  std::error_code ec;
  const fs::file_status st = fs::status(path, ec);
  if (ec && st.type() != fs::file_type::not_found)
    BadOptions(option + ": cannot look up " + path + ": " + ec.message());
  return st;
}

// A file the study writes at its end (--json, --picture): a regular file or nothing yet,
// in a folder that can be written.
void CheckOutputFile(const std::string& option, const std::string& path) {
  if (path.empty()) BadOptions(option + " needs a file name");
  const fs::file_status st = PathStatus(option, path);
  if (fs::is_directory(st)) BadOptions(option + " names a folder: " + path);
  // The file replaces a regular file only (never a device or a pipe).
  if (fs::exists(st) && !fs::is_regular_file(st))
    BadOptions(option + " names something that is not a regular file: " + path);
  std::error_code ec;
  const fs::path folder = fs::absolute(path, ec).parent_path();
  if (ec || !fs::is_directory(PathStatus(option, folder.string())) || access(folder.c_str(), W_OK) != 0)
    BadOptions(option + ": cannot write into the folder " + folder.string());
}

// The names the study gives the folders of its meshes in the --out folder: level01,
// ahead01, run-level01, earlier01, ... (two digits or more).
bool IsMeshFolderName(const std::string& name) {
  for (const char* prefix : {"level", "ahead", "run-level", "earlier"}) {
    const std::string p = prefix;
    if (name.size() < p.size() + 2 || name.compare(0, p.size(), p) != 0) continue;
    if (name.find_first_not_of("0123456789", p.size()) == std::string::npos) return true;
  }
  return false;
}

// The study replaces (and, for the meshes run ahead, removes) the folders of those names
// in the --out folder: only a mesh folder of an earlier study (one holding its deck) is
// given up that way, never a file or a folder of the user's that has such a name.
// Returns the mesh folders found.
std::vector<fs::path> CheckKeptFolder(const std::string& option, const std::string& keepDir) {
  std::vector<fs::path> meshes;
  std::error_code ec;
  fs::directory_iterator it(keepDir, ec);
  if (ec) BadOptions(option + ": cannot read the folder " + keepDir + ": " + ec.message());
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!IsMeshFolderName(name)) continue;
    std::error_code e;
    const bool mesh = !fs::is_symlink(it->path(), e) && fs::is_directory(it->path(), e) &&
                      fs::is_regular_file(it->path() / "datacell.txt", e);
    if (!mesh)
      BadOptions(option + " " + keepDir + ": " + it->path().string() +
                 " is not the folder of a mesh of an earlier study, and the study would replace it");
    meshes.push_back(it->path());
  }
  if (ec) BadOptions(option + ": cannot read the folder " + keepDir + ": " + ec.message());
  std::sort(meshes.begin(), meshes.end());
  return meshes;
}

// Whether the mesh folders of an earlier study are of this study: one of them holds the
// deck of its first mesh (the study's meshes all follow from that one).
bool SameStudy(const std::vector<fs::path>& meshes, const std::string& firstDeck) {
  for (const fs::path& m : meshes) {
    std::string deck;
    if (ReadWholeFile((m / "datacell.txt").string(), &deck) && deck == firstDeck) return true;
  }
  return false;
}


// The spelling of the mesh folder option the user gave last (--out or --keep), for the
// messages about it.
std::string KeepSpelling(const std::vector<std::string>& args) {
  std::string spelling = "--out";
  for (const std::string& a : args) {
    if (a == "--") break;
    if (a == "--keep" || a.rfind("--keep=", 0) == 0) spelling = "--keep";
    if (a == "--out" || a.rfind("--out=", 0) == 0) spelling = "--out";
  }
  return spelling;
}

}  // namespace

void ConvergeCommandLine::Define(CLI::App& app) {
  tolOption = app.add_option("--tol", tol)->take_last();
  maxNodesOption = app.add_option("--max-nodes", maxNodes)->take_last();
  jsonOption = app.add_option("--json", json)->take_last();
  pictureOption = app.add_option("--picture", picture)->take_last();
  app.add_option("--out,--keep", keepDir)->take_last();
  app.add_flag("--force", force);
  app.add_flag("--bracket", bracket);
  cell = AddCellOptions(app);
}

int ConvergeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const std::string command = "bemhom-converge";
  CLI::App app{"", command};
  ConvergeCommandLine line;
  line.Define(app);
  if (const auto status = ParseCommandLine(app, command, kConvergeUsage, args, out, err)) return *status;
  if (line.bracket) return BracketCommand(app, line, out, err);
  const std::string& tolText = line.tol;
  const std::string& maxNodesText = line.maxNodes;
  const std::string& jsonPath = line.json;
  const std::string& keepDir = line.keepDir;
  const CLI::Option* tolOption = line.tolOption;
  const CLI::Option* maxNodesOption = line.maxNodesOption;
  const CLI::Option* jsonOption = line.jsonOption;
  const CellOptionSet& cellOptions = line.cell;
  const std::string keepOption = KeepSpelling(args);

  LayeredCell cell = DefaultLayeredCell();
  double tolerance = kDefaultTolerance;
  int maxNodes = kDefaultMaxNodes;
  fs::path program;
  std::vector<fs::path> earlierMeshes;
  bool sameStudy = false;
  try {
    if (tolOption->count() > 0) {
      const std::string& v = tolText;
      char* end = nullptr;
      tolerance = std::strtod(v.c_str(), &end);
      if (v.empty() || *end != '\0' || !(tolerance > 0.0 && tolerance < 1.0))
        BadOptions("--tol takes a relative error between 0 and 1, not '" + v + "'");
    }
    if (maxNodesOption->count() > 0) {
      const std::string& v = maxNodesText;
      char* end = nullptr;
      const long n = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end != '\0' || n < 4 || n > 1000000)
        BadOptions("--max-nodes takes a whole number of nodes from 4 to 1000000, not '" + v + "'");
      maxNodes = static_cast<int>(n);
    }
    // The options of the cell (--width, --nx, --layer, ...), as for bemhom-cell.
    const std::vector<std::string> cellArgs = CellArgumentsGiven(app, cellOptions);
    ApplyCellArguments(cell, cellArgs);
    const bool growthGiven = std::find(cellArgs.begin(), cellArgs.end(), "--singular-growth") != cellArgs.end();
    // The study refines the graded zone itself: unless they are given, it starts from a
    // coarser grading than a single mesh would use.
    cell = StudyStartCell(cell, growthGiven);
    const std::string problem = CheckLayeredCell(cell);
    if (!problem.empty()) BadOptions(problem);
    if (cell.unilateral && !(cell.singularSize > 0.0))
      BadOptions("--singular-size 0 leaves no innermost element to refine at the singular points");
    if (jsonOption->count() > 0) CheckOutputFile("--json", jsonPath);
    if (line.pictureOption->count() > 0) CheckOutputFile("--picture", line.picture);
    if (!keepDir.empty()) {
      const fs::file_status st = PathStatus(keepOption, keepDir);
      if (fs::exists(st) && !fs::is_directory(st))
        BadOptions(keepOption + " names a file that is not a folder: " + keepDir);
      if (fs::exists(st)) earlierMeshes = CheckKeptFolder(keepOption, keepDir);
      if (!earlierMeshes.empty()) {
        sameStudy = SameStudy(earlierMeshes, LayeredCellDeck(RefinementStudy(cell, tolerance).CellOf(StudyMesh{})));
        if (!sameStudy && !line.force)
          BadOptions(keepOption + " " + keepDir + " holds the levels of another study (" +
                     std::to_string(earlierMeshes.size()) + " mesh folders); give another " + keepOption +
                     ", or add --force to replace them");
      }
    }
    program = ProgramDirectory() / "bemhom";
    if (access(program.c_str(), X_OK) != 0) BadOptions("no bemhom program beside this one: " + program.string());
  } catch (const UsageError& e) {
    err << command << ": " << e.message << "\n";
    return kExitUsage;
  }


  // The work folder: the one to keep, or a temporary one.
  fs::path work;
  if (!keepDir.empty()) {
    std::error_code ec;
    work = fs::absolute(keepDir, ec);
    if (!ec) fs::create_directories(work, ec);
    if (ec) {
      err << command << ": cannot make the folder " << keepDir << "\n";
      return kExitUsage;
    }
  } else {
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    std::string pattern = (temp / "bemhom-converge.XXXXXX").string();
    if (ec || mkdtemp(pattern.data()) == nullptr) {
      err << "bemhom-converge: cannot make a temporary folder\n";
      return kExitFailed;
    }
    work = pattern;
  }
  // The levels of an earlier run of this study are taken over where the study asks for
  // the same meshes; those of another study go (--force only, checked above).
  EarlierLevels earlier;
  {
    std::error_code ec;
    int n = 0;
    for (const fs::path& m : earlierMeshes) {
      if (sameStudy) {
        const fs::path to = work / ("earlier" + LevelFolderName(++n).substr(5));
        fs::rename(m, to, ec);
        if (ec) {
          err << command << ": cannot rename " << m.string() << ": " << ec.message() << "\n";
          return kExitFailed;
        }
        earlier.Add(to);
      } else {
        fs::remove_all(m, ec);
      }
    }
    if (!sameStudy && !earlierMeshes.empty())
      out << "removed the " << earlierMeshes.size() << " mesh folders of another study in " << keepDir << " (--force)"
          << std::endl;
  }

  RefinementStudy study(cell, tolerance);
  for (const auto& p : study.Points())
    out << "singular point " << p.name << (p.at.empty() ? "" : " " + p.at) << " = (" << Fixed("%.6g", p.x) << ", "
        << Fixed("%.6g", p.y)
        << "): lambda = " << Fixed("%.6f", p.lambda) << std::endl;
  out << "constants converge like h^" << Fixed("%.4g", study.Order())
            << (study.Singular() ? " in the innermost element h at the singular points" : " in the element size h")
            << std::endl;

  // Every run also writes its constants with all their digits (result/homog<suffix>.full),
  // and writes them even where its own checks find the mesh too coarse for the cell (a
  // warning in its console then): the coarser inner levels are coarse by design, and the
  // study judges their errors.
  setenv("BEMHOM_FULL_DIGITS", "1", 1);
  setenv("BEMHOM_STUDY_LEVEL", "1", 1);
  std::vector<LevelRun> runs;
  int status = kExitConverged;
  std::string stopLine;
  // While one mesh runs, the mesh the study is likely to ask for next runs beside it on
  // the other core (each on one thread); a mesh it then does not ask for is stopped and
  // its folder removed at the end. The study itself sees the meshes one by one, in the
  // order it asks for them, so its result does not depend on this.
  // Two at once when this process may use two processors, unless BEMHOM_THREADS asks for
  // fewer threads than that.
  const bool twoAtOnce = UsableProcessors() >= 2 &&
                         (std::getenv("BEMHOM_THREADS") == nullptr || ThreadCount() >= 2);
  std::optional<Running> ahead;
  int aheadCount = 0;
  ConvergenceData picture;
  double nodesSoFar = 0.0;
  auto recorded = [&](const LevelRun& r) {
    study.Record({r.mesh, r.constants, r.coupling});
    ConvergenceStep step;
    for (int n : r.nodes) nodesSoFar += n;
    step.nodesSoFar = nodesSoFar;
    step.role = MeshRole(r.mesh);
    step.value = r.constants.value;
    const auto e = study.Estimate();
    for (std::size_t k = 0; k < e.size(); ++k) {
      step.estimate[k] = e[k].value;
      step.error[k] = e[k].error;
    }
    picture.steps.push_back(step);
  };
  while (true) {
    const std::optional<StudyMesh> next = study.Next();
    if (!next) break;
    const int most = MostNodes(study, *next);
    // A finer mesh of many layers can outgrow what bemhom reads before any body reaches
    // the node limit: the study stops there as at the limit.
    const std::string tooLarge = CheckLayeredCell(study.CellOf(*next));
    if (most > maxNodes || !tooLarge.empty()) {
      // A mesh that only checks estimates already within the tolerance is not needed.
      if (study.Converged()) break;
      status = kExitNodeLimit;
      stopLine = tooLarge.empty() ? "stopped: the next mesh would have " + std::to_string(most) +
                                        " nodes in a body (--max-nodes " + std::to_string(maxNodes) + ")"
                                  : "stopped: in the next mesh " + tooLarge;
      break;
    }
    const int number = static_cast<int>(runs.size()) + 1;
    const std::string name = LevelFolderName(number);
    try {
      LevelRun taken = LevelOf(study, *next);
      if (const auto from = earlier.Take(LayeredCellDeck(study.CellOf(*next)), taken)) {
        // Computed by an earlier run of this study: taken over as it is.
        std::error_code ec;
        fs::rename(*from, work / name, ec);
        if (ec) throw Failure{"cannot name the folder " + (work / name).string()};
        taken.folder = name;
        taken.run = number;
        recorded(taken);
        runs.push_back(taken);
        PrintRun(out, study, taken, true);
        continue;
      }
      Running current;
      if (ahead && ahead->run.mesh == *next) {
        current = std::move(*ahead);
        ahead.reset();
      } else {
        current = StartLevel(study, *next, program, work / ("run-" + std::string(name)), twoAtOnce ? 1 : 0);
      }
      if (twoAtOnce && !ahead) {
        const std::optional<StudyMesh> likely = study.LikelyAfter(*next);
        if (likely && MostNodes(study, *likely) <= maxNodes && CheckLayeredCell(study.CellOf(*likely)).empty() &&
            !earlier.Has(LayeredCellDeck(study.CellOf(*likely)))) {
          char aheadName[32];
          std::snprintf(aheadName, sizeof aheadName, "ahead%02d", ++aheadCount);
          ahead = StartLevel(study, *likely, program, work / aheadName, 1);
        }
      }
      FinishLevel(current);
      LevelRun r = current.run;
      // The mesh keeps its folder under the number of its level.
      std::error_code ec;
      fs::remove_all(work / name, ec);
      fs::rename(current.dir, work / name, ec);
      if (ec) throw Failure{"cannot name the folder " + (work / name).string()};
      r.folder = name;
      r.run = number;
      WriteLevelRecord(work / name, r);
      recorded(r);
      runs.push_back(r);
      PrintRun(out, study, r);
    } catch (const Failure& f) {
      err << "bemhom-converge: level " << number << ": " << f.message << "\n";
      status = kExitFailed;
      stopLine = "stopped: level " + std::to_string(number) + " failed";
      break;
    }
  }
  if (ahead) Abandon(*ahead);
  if (const int unused = earlier.RemoveRest())
    out << "removed " << unused << " mesh folder" << (unused == 1 ? "" : "s")
        << " of the earlier run of this study that it did not need" << std::endl;
  if (status == kExitConverged)
    stopLine = "converged: every estimated relative error is at most " + Fixed("%g", tolerance);
  {
    const std::string why = PutInMeshOrder(work, runs);
    if (!why.empty()) {
      err << "bemhom-converge: " << why << "\n";
      status = kExitFailed;
    }
  }
  if (!runs.empty())
    out << (study.Singular() ? "\nlevels in mesh order (by outer level, each from the coarsest innermost element to "
                               "the finest):\n"
                             : "\nlevels in mesh order (coarsest first):\n");
  for (const LevelRun& r : runs) PrintLevel(out, study, r);

  const auto estimate = study.Estimate();
  out << "\nconstant        value    rel. error\n";
  bool floorShown = false;
  for (int k = 0; k < kConstantCount; ++k) {
    const auto& e = estimate[static_cast<std::size_t>(k)];
    char line[96];
    if (std::isnan(e.value))  // no mesh computed
      std::snprintf(line, sizeof line, "%-8s %12s  %10s\n", kConstantNames[static_cast<std::size_t>(k)], "-", "-");
    else
      std::snprintf(line, sizeof line, "%-8s %12.6g  %10.2g%s\n", kConstantNames[static_cast<std::size_t>(k)], e.value,
                    e.relError, e.atPrinting ? " *" : "");
    out << line;
    floorShown = floorShown || e.atPrinting;
  }
  PrintCouplingRows(out, study);
  if (floorShown)
    out << "* within " << Fixed("%g", kPrintingFloor)
              << " times the resolution of the values read: the true error may be far smaller" << std::endl;
  out << stopLine << std::endl;

  if (!jsonPath.empty()) {
    const std::string why =
        WriteFileWhole(jsonPath, JsonReport(study, cell, runs, status == kExitConverged, tolerance, maxNodes, !keepDir.empty()));
    if (!why.empty()) {
      err << "bemhom-converge: " << why << "\n";
      if (status == kExitConverged) status = kExitFailed;
    }
  }
  // The picture: to --picture FILE, and into the --out folder.
  if (line.pictureOption->count() > 0 || !keepDir.empty()) {
    std::string layers = std::to_string(cell.layers.size()) + " layers";
    picture.title = layers + ", " + (cell.unilateral ? "unilateral" : "layered") + " interface, width " +
                    Fixed("%g", cell.width);
    picture.subtitle = stopLine + " (" + std::to_string(runs.size()) + (runs.size() == 1 ? " mesh)" : " meshes)");
    for (std::size_t k = 0; k < estimate.size(); ++k) {
      picture.finalValue[k] = estimate[k].value;
      picture.finalError[k] = estimate[k].error;
    }
    const std::string svg = ConvergenceSvg(picture);
    std::vector<std::string> files;
    if (line.pictureOption->count() > 0) files.push_back(line.picture);
    if (!keepDir.empty()) files.push_back((work / "convergence.svg").string());
    for (const std::string& f : files) {
      const std::string why = WriteFileWhole(f, svg);
      if (!why.empty()) {
        err << "bemhom-converge: " << why << "\n";
        if (status == kExitConverged) status = kExitFailed;
      }
    }
  }
  if (keepDir.empty()) {
    if (status == kExitFailed) {
      err << "bemhom-converge: the meshes are kept in " << work.string() << "\n";
    } else {
      std::error_code ec;
      fs::remove_all(work, ec);
    }
  }
  return status;
}

}  // namespace bemhom
