// bemhom-converge: the refinement study of a layered cell. Generates the cell at a
// sequence of meshes, runs bemhom on each in a folder of its own, estimates the limit of
// the nine effective constants and their errors, and stops once every estimated
// relative error is within the tolerance or the next mesh would exceed the node limit.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "common/threads.hpp"
#include "common/whole_file.hpp"
#include "driver/study_runner.hpp"
#include "model/cell_options.hpp"
#include "model/layered_cell_deck.hpp"
#include "model/refinement_study.hpp"
#include "output/constants_reader.hpp"

namespace fs = std::filesystem;
using bemhom::kConstantCount;
using bemhom::kConstantNames;

namespace {

// Exit status of the study.
constexpr int kExitConverged = 0;
constexpr int kExitBadOptions = 1;
constexpr int kExitNodeLimit = 2;
constexpr int kExitFailed = 3;

constexpr double kDefaultTolerance = 1e-3;
// About a minute for one mesh on this kind of machine (the solver's time grows like the
// nodes per body to the power 3).
constexpr int kDefaultMaxNodes = 750;

const char* kUsage =
    "Usage: bemhom-converge [cell options] [--tol T] [--max-nodes N] [--json FILE] [--keep DIR]\n"
    "Runs bemhom on a sequence of meshes of a layered cell until the estimated relative\n"
    "error of every effective constant is at most T, and prints the limits with their\n"
    "estimated errors.\n"
    "Cell options, as for bemhom-cell (the cell as given is the first mesh):\n"
    "  --width W, --nx N, --layers N, --layer K h,E,nu,n, --interface layered|unilateral,\n"
    "  --internal none|central|grid, --grade RATIO, --singular-size H, --singular-growth Q\n"
    "  (a unilateral cell starts from an innermost element of 1e-5 of the smaller cell\n"
    "  extent and a growth ratio of 2 unless they are given)\n"
    "Study options:\n"
    "  --tol T                relative error sought for every constant (default 1e-3)\n"
    "  --max-nodes N          stop when the next mesh would have more than N nodes in a\n"
    "                         body (default 750, about a minute for one mesh)\n"
    "  --json FILE            write the meshes and the estimates to FILE (JSON)\n"
    "  --keep DIR             keep the folder of every mesh (deck, result files, console)\n"
    "                         in DIR/level01, DIR/level02, ... (default: a temporary folder,\n"
    "                         removed at the end)\n"
    "  --help                 this text\n"
    "Each run also writes its constants with 17 digits (result/homogcell.txt.full, through\n"
    "BEMHOM_FULL_DIGITS=1); the study extrapolates those, or the five printed digits\n"
    "where that file is missing (their errors marked * when of the printing's size).\n"
    "Exit status: 0 every estimated relative error within T; 2 the node limit stopped the\n"
    "study first; 1 bad options (nothing run); 3 a mesh failed to run or to be read, or\n"
    "the JSON file could not be written.\n";

struct Failure {
  std::string message;
};

struct LevelRun {
  bemhom::StudyMesh mesh;
  std::vector<int> nodes;
  double seconds = 0.0;
  double cpuSeconds = 0.0;
  double innermost = 0.0;
  double baseSize = 0.0;
  std::string folder;
  bemhom::PrintedConstants constants;
  bool fullDigits = false;  // read with all their digits
};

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

// Writes the deck of `mesh` into `dir` and starts bemhom there.
Running StartLevel(const bemhom::RefinementStudy& study, const bemhom::StudyMesh& mesh, const fs::path& program,
                   const fs::path& dir, int threads) {
  Running r;
  r.dir = dir;
  r.run.mesh = mesh;
  const bemhom::LayeredCell cell = study.CellOf(mesh);
  r.run.nodes = bemhom::NodesPerBody(cell);
  r.run.innermost = study.InnermostOf(mesh);
  r.run.baseSize = study.BaseSizeOf(mesh);
  std::error_code ec;
  fs::create_directories(dir / "result", ec);
  if (ec) throw Failure{"cannot make the folder " + (dir / "result").string()};
  {
    std::ofstream deck(dir / "datacell.txt");
    if (!(deck << bemhom::LayeredCellDeck(cell))) throw Failure{"cannot write " + (dir / "datacell.txt").string()};
  }
  r.start = std::chrono::steady_clock::now();
  r.pid = StartProgram(program, dir, threads);
  return r;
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
    const std::string last = bemhom::LastConsoleLine(r.dir.string());
    throw Failure{"bemhom stopped with " + how + (last.empty() ? "" : ": " + last) + " (see " +
                  (r.dir / bemhom::kCellConsole).string() + ")"};
  }
  const fs::path homog = r.dir / "result" / "homogcell.txt";
  std::string text;
  if (!bemhom::ReadWholeFile(homog.string(), &text)) throw Failure{"cannot read " + homog.string()};
  const std::string why = bemhom::ParseConstantsText(text, &run.constants);
  if (!why.empty()) throw Failure{homog.string() + ": " + why};
  // The same constants with all their digits, when the program wrote them (else the
  // printed ones, with their resolution, serve).
  std::string full;
  if (bemhom::ReadWholeFile(homog.string() + ".full", &full))
    run.fullDigits = bemhom::TakeFullDigits(full, &run.constants).empty();
}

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

int MostNodes(const bemhom::RefinementStudy& study, const bemhom::StudyMesh& mesh) {
  int most = 0;
  for (int n : bemhom::NodesPerBody(study.CellOf(mesh))) most = std::max(most, n);
  return most;
}

std::string Fixed(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

void PrintLevel(int number, const LevelRun& r) {
  std::string line = "level " + std::to_string(number) + ": nodes";
  // Appended piece by piece: g++ 12 at -O3 takes `" " + std::to_string(n)` inlined here
  // for a copy of overlapping memory (a false -Wrestrict).
  for (int n : r.nodes) {
    line += ' ';
    line += std::to_string(n);
  }
  if (r.innermost > 0.0) line += ", innermost " + Fixed("%.3g", r.innermost);
  line += ", " + Fixed("%.2f", r.seconds) + " s:";
  for (int k = 0; k < kConstantCount; ++k)
    line += std::string(" ") + kConstantNames[static_cast<std::size_t>(k)] + " " +
            Fixed("%.5g", r.constants.value[static_cast<std::size_t>(k)]);
  std::cout << line << std::endl;
}

nlohmann::ordered_json Finite(double v) { return std::isfinite(v) ? nlohmann::ordered_json(v) : nullptr; }

std::string JsonReport(const bemhom::RefinementStudy& study, const std::vector<LevelRun>& runs, bool converged,
                       double tolerance, bool kept) {
  using J = nlohmann::ordered_json;
  J doc;
  doc["converged"] = converged;
  doc["tolerance"] = tolerance;
  doc["order"] = study.Order();
  J points = J::array();
  for (const auto& p : study.Points()) points.push_back({{"point", p.name}, {"lambda", p.lambda}});
  doc["singular_points"] = points;
  J final = J::object();
  const auto estimate = study.Estimate();
  const auto parts = study.Parts();
  for (int k = 0; k < kConstantCount; ++k) {
    const std::size_t kk = static_cast<std::size_t>(k);
    const auto& e = estimate[kk];
    J c = {{"value", Finite(e.value)}, {"rel_error", Finite(e.relError)},
           {"rel_resolution", Finite(e.relResolution)}, {"at_printing", e.atPrinting}};
    // The shares of the error (relative), for a unilateral cell.
    if (study.Singular()) {
      const double scale = std::fabs(e.value);
      c["rel_error_parts"] = {{"outer", Finite(parts[kk].outer / scale)},
                              {"inner", Finite(parts[kk].inner / scale)},
                              {"cross", Finite(parts[kk].cross / scale)}};
    }
    final[kConstantNames[kk]] = c;
  }
  doc["final"] = final;
  J levels = J::array();
  for (const LevelRun& r : runs) {
    J l;
    l["nodes_per_body"] = r.nodes;
    l["seconds"] = r.seconds;
    l["cpu_seconds"] = r.cpuSeconds;
    l["innermost_element"] = r.innermost;
    l["base_element"] = r.baseSize;
    if (study.Singular()) {
      l["growth"] = study.CellOf(r.mesh).singularGrowth;
      l["outer_level"] = r.mesh.outer;
      l["inner_level"] = r.mesh.inner;
    }
    if (kept) l["folder"] = r.folder;
    l["full_digits"] = r.fullDigits;
    J c = J::object();
    for (int k = 0; k < kConstantCount; ++k)
      c[kConstantNames[static_cast<std::size_t>(k)]] = r.constants.value[static_cast<std::size_t>(k)];
    l["constants"] = c;
    levels.push_back(l);
  }
  doc["levels"] = levels;
  return doc.dump(1) + "\n";
}

[[noreturn]] void BadOptions(const std::string& message) {
  std::cerr << "bemhom-converge: " << message << "\n";
  std::exit(kExitBadOptions);
}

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

// The names the study gives the folders of its meshes in the --keep folder: level01,
// ahead01, run-level01, ... (two digits or more).
bool IsMeshFolderName(const std::string& name) {
  for (const char* prefix : {"level", "ahead", "run-level"}) {
    const std::string p = prefix;
    if (name.size() < p.size() + 2 || name.compare(0, p.size(), p) != 0) continue;
    if (name.find_first_not_of("0123456789", p.size()) == std::string::npos) return true;
  }
  return false;
}

// The study replaces (and, for the meshes run ahead, removes) the folders of those names
// in the --keep folder: only a mesh folder of an earlier study (one holding its deck) is
// given up that way, never a file or a folder of the user's that has such a name.
void CheckKeptFolder(const std::string& keepDir) {
  std::error_code ec;
  fs::directory_iterator it(keepDir, ec);
  if (ec) BadOptions("--keep: cannot read the folder " + keepDir + ": " + ec.message());
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!IsMeshFolderName(name)) continue;
    std::error_code e;
    const bool mesh = !fs::is_symlink(it->path(), e) && fs::is_directory(it->path(), e) &&
                      fs::is_regular_file(it->path() / "datacell.txt", e);
    if (!mesh)
      BadOptions("--keep " + keepDir + ": " + it->path().string() +
                 " is not the folder of a mesh of an earlier study, and the study would replace it");
  }
  if (ec) BadOptions("--keep: cannot read the folder " + keepDir + ": " + ec.message());
}

}  // namespace

int main(int argc, char** argv) {
  bemhom::LayeredCell cell = bemhom::DefaultLayeredCell();
  bool growthGiven = false;
  double tolerance = kDefaultTolerance;
  int maxNodes = kDefaultMaxNodes;
  std::string jsonPath, keepDir;
  bool jsonGiven = false;
  const std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& opt = args[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) BadOptions("option " + opt + " needs a value");
      return args[++i];
    };
    if (opt == "--help" || opt == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (opt == "--tol") {
      const std::string v = value();
      char* end = nullptr;
      tolerance = std::strtod(v.c_str(), &end);
      if (v.empty() || *end != '\0' || !(tolerance > 0.0 && tolerance < 1.0))
        BadOptions("--tol takes a relative error between 0 and 1, not '" + v + "'");
    } else if (opt == "--max-nodes") {
      const std::string v = value();
      char* end = nullptr;
      const long n = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end != '\0' || n < 4 || n > 1000000)
        BadOptions("--max-nodes takes a whole number of nodes from 4 to 1000000, not '" + v + "'");
      maxNodes = static_cast<int>(n);
    } else if (opt == "--json") {
      jsonPath = value();
      jsonGiven = true;
    } else if (opt == "--keep") {
      keepDir = value();
    } else {
      // The options of the cell (--width, --nx, --layer, ...), as for bemhom-cell.
      const std::string why = bemhom::ApplyCellArgument(cell, args, &i);
      if (why == "?") BadOptions("unknown option '" + opt + "' (see --help)");
      if (!why.empty()) BadOptions(why);
      growthGiven = growthGiven || opt == "--singular-growth";
    }
  }
  // The study refines the graded zone itself: unless they are given, it starts from a
  // coarser grading than a single mesh would use.
  cell = bemhom::StudyStartCell(cell, growthGiven);
  const std::string problem = bemhom::CheckLayeredCell(cell);
  if (!problem.empty()) BadOptions(problem);
  if (cell.unilateral && !(cell.singularSize > 0.0))
    BadOptions("--singular-size 0 leaves no innermost element to refine at the singular points");
  if (jsonGiven) {
    if (jsonPath.empty()) BadOptions("--json needs a file name");
    const fs::file_status st = PathStatus("--json", jsonPath);
    if (fs::is_directory(st)) BadOptions("--json names a folder: " + jsonPath);
    // The report replaces a regular file only (never a device or a pipe).
    if (fs::exists(st) && !fs::is_regular_file(st))
      BadOptions("--json names something that is not a regular file: " + jsonPath);
    std::error_code ec;
    const fs::path folder = fs::absolute(jsonPath, ec).parent_path();
    if (ec || !fs::is_directory(PathStatus("--json", folder.string())) || access(folder.c_str(), W_OK) != 0)
      BadOptions("--json: cannot write into the folder " + folder.string());
  }
  if (!keepDir.empty()) {
    const fs::file_status st = PathStatus("--keep", keepDir);
    if (fs::exists(st) && !fs::is_directory(st)) BadOptions("--keep names a file that is not a folder: " + keepDir);
    if (fs::exists(st)) CheckKeptFolder(keepDir);
  }
  const fs::path program = ProgramDirectory() / "bemhom";
  if (access(program.c_str(), X_OK) != 0) BadOptions("no bemhom program beside this one: " + program.string());

  // The work folder: the one to keep, or a temporary one.
  fs::path work;
  if (!keepDir.empty()) {
    std::error_code ec;
    work = fs::absolute(keepDir, ec);
    if (!ec) fs::create_directories(work, ec);
    if (ec) BadOptions("cannot make the folder " + keepDir);
  } else {
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    std::string pattern = (temp / "bemhom-converge.XXXXXX").string();
    if (ec || mkdtemp(pattern.data()) == nullptr) {
      std::cerr << "bemhom-converge: cannot make a temporary folder\n";
      return kExitFailed;
    }
    work = pattern;
  }

  bemhom::RefinementStudy study(cell, tolerance);
  for (const auto& p : study.Points())
    std::cout << "singular point " << p.name << ": lambda = " << Fixed("%.6f", p.lambda) << std::endl;
  std::cout << "constants converge like h^" << Fixed("%.4g", study.Order())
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
  const bool twoAtOnce = bemhom::UsableProcessors() >= 2 &&
                         (std::getenv("BEMHOM_THREADS") == nullptr || bemhom::ThreadCount() >= 2);
  std::optional<Running> ahead;
  int aheadCount = 0;
  while (true) {
    const std::optional<bemhom::StudyMesh> next = study.Next();
    if (!next) break;
    const int most = MostNodes(study, *next);
    // A finer mesh of many layers can outgrow what bemhom reads before any body reaches
    // the node limit: the study stops there as at the limit.
    const std::string tooLarge = bemhom::CheckLayeredCell(study.CellOf(*next));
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
    char name[32];
    std::snprintf(name, sizeof name, "level%02d", number);
    try {
      Running current;
      if (ahead && ahead->run.mesh == *next) {
        current = std::move(*ahead);
        ahead.reset();
      } else {
        current = StartLevel(study, *next, program, work / ("run-" + std::string(name)), twoAtOnce ? 1 : 0);
      }
      if (twoAtOnce && !ahead) {
        const std::optional<bemhom::StudyMesh> likely = study.LikelyAfter(*next);
        if (likely && MostNodes(study, *likely) <= maxNodes &&
            bemhom::CheckLayeredCell(study.CellOf(*likely)).empty()) {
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
      study.Record({r.mesh, r.constants});
      runs.push_back(r);
      PrintLevel(number, r);
    } catch (const Failure& f) {
      std::cerr << "bemhom-converge: level " << number << ": " << f.message << "\n";
      status = kExitFailed;
      stopLine = "stopped: level " + std::to_string(number) + " failed";
      break;
    }
  }
  if (ahead) Abandon(*ahead);
  if (status == kExitConverged)
    stopLine = "converged: every estimated relative error is at most " + Fixed("%g", tolerance);

  const auto estimate = study.Estimate();
  std::cout << "\nconstant        value    rel. error\n";
  bool floorShown = false;
  for (int k = 0; k < kConstantCount; ++k) {
    const auto& e = estimate[static_cast<std::size_t>(k)];
    char line[96];
    if (std::isnan(e.value))  // no mesh computed
      std::snprintf(line, sizeof line, "%-8s %12s  %10s\n", kConstantNames[static_cast<std::size_t>(k)], "-", "-");
    else
      std::snprintf(line, sizeof line, "%-8s %12.6g  %10.2g%s\n", kConstantNames[static_cast<std::size_t>(k)], e.value,
                    e.relError, e.atPrinting ? " *" : "");
    std::cout << line;
    floorShown = floorShown || e.atPrinting;
  }
  if (floorShown)
    std::cout << "* within " << Fixed("%g", bemhom::kPrintingFloor)
              << " times the resolution of the values read: the true error may be far smaller" << std::endl;
  std::cout << stopLine << std::endl;

  if (!jsonPath.empty()) {
    const std::string why =
        bemhom::WriteFileWhole(jsonPath, JsonReport(study, runs, status == kExitConverged, tolerance, !keepDir.empty()));
    if (!why.empty()) {
      std::cerr << "bemhom-converge: " << why << "\n";
      if (status == kExitConverged) status = kExitFailed;
    }
  }
  if (keepDir.empty()) {
    if (status == kExitFailed) {
      std::cerr << "bemhom-converge: the meshes are kept in " << work.string() << "\n";
    } else {
      std::error_code ec;
      fs::remove_all(work, ec);
    }
  }
  return status;
}
