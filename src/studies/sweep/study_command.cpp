/*
 * Carries out a parameter study from its command line: builds a table of cells and then runs them
 * here, submits them as a Slurm array, or only checks them. The study folder is the state that
 * separate calls share: SaveStudy puts the base options and the table there, and LoadStudy reads
 * them back for --collect, for an array task and for the test whether a folder holds the same
 * study. SweepCommand therefore settles who owns the folder first, saves next and runs or submits
 * last. Errors travel as Failure exceptions up to SweepCommand, which turns them into a message
 * and an exit status.
 */
#include "studies/sweep/study_command.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "common/command_line.hpp"
#include "common/whole_file.hpp"
#include "studies/common/study_runner.hpp"
#include "studies/sweep/study_slurm.hpp"
#include "studies/common/cell_options.hpp"
#include "studies/common/study_table.hpp"
#include "studies/sweep/study_plots.hpp"
#include "studies/common/study_results.hpp"

namespace bemhom {

namespace fs = std::filesystem;

// Written by hand beside the options that SweepCommandLine::Define adds; a new or changed option
// has to be entered in both places.
const char* const kSweepUsage =
    "Usage: bemhom-sweep (--vary NAME=VALUES ... | --table FILE) [cell options] [options]\n"
    "       bemhom-sweep --collect DIR\n"
    "Runs a parameter study: one bemhom run per cell of a table, each in its own folder\n"
    "DIR/cells/<name>/ (deck datacell.txt, the program's result/ files, console.txt),\n"
    "then writes DIR/results.csv and SVG plots of the nine constants against each varied\n"
    "parameter in DIR/plots/.\n"
    "The table:\n"
    "  --vary NAME=V1,V2,...   a list of values of the cell option NAME; the cells are\n"
    "                          the product of all --vary lists (the last varies fastest)\n"
    "  --vary NAME=A..B:N      N values evenly spaced from A to B (A..B:Nlog: geometric)\n"
    "  --table FILE            a CSV table: a header row with a name column and option\n"
    "                          names, one row per cell (a blank value keeps the base)\n"
    "  Options are named as in bemhom-cell: width, nx, layers, interface, internal,\n"
    "  grade, singular-size, singular-growth and layerK.h, layerK.E, layerK.nu,\n"
    "  layerK.n for layer K; interfaceK.kn and interfaceK.kt for the spring interface\n"
    "  between layers K and K+1; bc; the cells of blocks' columns, rows, blocks,\n"
    "  checkerboard, inclusion, bricks, height, density and material.NAME.E,\n"
    "  material.NAME.nu (docs/studies-bc.md).\n"
    "Cell options (the base of every cell), as in bemhom-cell:\n"
    "  --width W  --nx N  --layers N  --layer K h,E,nu,n  --interface KIND\n"
    "  --internal MODE  --grade R  --singular-size H  --singular-growth Q\n"
    "  --interface-stiffness K,kn,kt  --bc mixed|periodic|kinematic|static\n"
    "  cells of blocks: --columns w[:n],...  --rows h[:n],...  --material NAME E,nu\n"
    "  --blocks A,B/B,A  --checkerboard N  --inclusion F  --bricks J  --height H\n"
    "  --density D\n"
    "results.csv gains C13, C23, C31, C32 (before status) when the runs wrote their tensor.\n"
    "Options:\n"
    "  --out DIR          the study folder (default sweep); a folder that already holds\n"
    "                     a study is resumed when it is the same study (the same cells),\n"
    "                     else refused\n"
    "  --force            clear the earlier study in --out DIR (its cells, plots and\n"
    "                     tables; nothing else) and start this one there\n"
    "  --jobs J           cells run at once (default: the processors available)\n"
    "  --timeout S        end a cell after S seconds of wall time (default: no limit)\n"
    "  --bemhom PATH      the bemhom program (default: the one beside bemhom-sweep)\n"
    "  --check            check the table and write DIR/cells.csv, run nothing\n"
    "  --slurm            run the cells as a Slurm job array instead: writes\n"
    "                     DIR/slurm/job.sh (time and memory requests from the largest\n"
    "                     cell) and submits it with sbatch\n"
    "  --chunk N          cells per array task (default 1)\n"
    "  --sbatch-option O  one more #SBATCH line, e.g. --sbatch-option --partition=short\n"
    "                     (given after the derived requests, so it can replace them)\n"
    "  --no-submit        write the job script but do not submit it\n"
    "  --collect DIR      gather results.csv and the plots of a study run on a cluster,\n"
    "                     naming the array tasks whose cells are missing\n"
    "  --task K           (what the job script runs) run the cells of array task K of\n"
    "                     the study in --out DIR\n"
    "  --help, -h         this text\n"
    "  --version          the version of the program\n"
    "Every option also takes the form --option=value.\n"
    "Every row is checked before anything runs; a bad row is reported with its line\n"
    "(of the table file, or of DIR/cells.csv for --vary) and nothing starts. Running the\n"
    "same study again skips the cells whose results are complete and runs the others;\n"
    "an interruption (Ctrl-C) loses no finished cell.\n"
    "Exit status: 0 every cell ok, 1 a cell failed or is missing, 3 the study could not\n"
    "be carried out, 64 a usage error or a bad table (nothing run), 130 interrupted.\n";

namespace {

// These names are relative to the study folder. They are also the format between calls, so
// renaming one makes existing study folders unreadable.
constexpr const char* kTableFile = "cells.csv";
constexpr const char* kBaseFile = "base-options.txt";
// Pairs of a key and a value, written by Submit and read by ChunkOf.
constexpr const char* kArrayFile = "slurm/array.txt";

// The status becomes the exit status of the program: kExitUsage for a request that cannot be
// accepted, 3 for a study that could not be carried out. SameStudy also catches this type and
// takes it as an answer.
struct Failure {
  int status;
  std::string message;
};

// Does not return, so the code after a failed check can rely on what was checked.
[[noreturn]] void Fail(int status, const std::string& message) { throw Failure{status, message}; }

// WriteFileWhole gives an empty string on success and otherwise the reason, which becomes the
// message.
void WriteOrFail(const fs::path& path, const std::string& text) {
  const std::string why = WriteFileWhole(path.string(), text);
  if (!why.empty()) Fail(3, why);
}

// The whole text must be a number: "10s" stops before its end and is refused, as are an empty
// text, "inf", "nan" and an overflow such as 1e999. The target is written even on failure, so
// callers must not use it then.
bool ReadNumberArg(const std::string& text, double* v) {
  char* end = nullptr;
  *v = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0' && std::isfinite(*v);
}

// "4.5" and "8x" leave characters over and are refused. A number too large for long is clamped by
// strtol to the end of its range and then fails the limits, so the cast to int at the end cannot
// lose anything.
int WholeArg(const std::string& option, const std::string& text, int lo, int hi) {
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || v < lo || v > hi)
    Fail(kExitUsage, option + " takes a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) + ", not '" +
                text + "'");
  return static_cast<int>(v);
}

// A study folder's table and base: read back for --collect and the array tasks.
struct Study {
  StudyTable table;
  // Kept in the order given, one element per line of the base file.
  std::vector<std::string> baseArgs;
};

// Applies the arguments together to a fresh default cell, so that what fails only in combination
// shows up here. The UsageError is turned into a Failure, which callers such as SameStudy can
// catch.
LayeredCell BaseCell(const std::vector<std::string>& args) {
  LayeredCell base = DefaultLayeredCell();
  try {
    ApplyCellArguments(base, args);
  } catch (const UsageError& e) {
    Fail(kExitUsage, e.message);
  }
  return base;
}

// Joins all problems into one message, so that a table can be corrected in one go. The first line
// gets no program name because SweepCommand puts it in front; the following ones carry it
// themselves. An empty list lets the caller go on.
void FailOnProblems(const std::vector<std::string>& problems, const std::string& source) {
  if (problems.empty()) return;
  std::string text;
  for (const std::string& p : problems) text += (text.empty() ? "" : "\nbemhom-sweep: ") + source + p;
  Fail(kExitUsage, text + "\nbemhom-sweep: nothing was run");
}

// The inverse of SaveStudy. The base comes first because the rows of the table are read on top of
// it: a blank value in a row keeps that of the base. A missing file or a bad row ends in a Failure
// with the usage status.
Study LoadStudy(const std::string& dir) {
  Study s;
  std::string text;
  if (!ReadWholeFile((fs::path(dir) / kBaseFile).string(), &text))
    Fail(kExitUsage, dir + " holds no study (no " + kBaseFile + ")");
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) s.baseArgs.push_back(line);
  const LayeredCell base = BaseCell(s.baseArgs);
  const std::string table = (fs::path(dir) / kTableFile).string();
  if (!ReadWholeFile(table, &text)) Fail(kExitUsage, dir + " holds no study (no " + kTableFile + ")");
  std::vector<std::string> problems;
  s.table = ReadStudyTable(text, base, &problems);
  FailOnProblems(problems, table + ": ");
  return s;
}

// An existing folder is no error for create_directories, so a resumed study just has its two files
// written again. Each argument takes one line, which works only because SweepCommand refuses
// arguments with a line end.
void SaveStudy(const std::string& dir, const Study& s) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) Fail(3, "cannot create the study folder " + dir + ": " + ec.message());
  std::string base;
  for (const std::string& a : s.baseArgs) base += a + "\n";
  WriteOrFail(fs::path(dir) / kBaseFile, base);
  WriteOrFail(fs::path(dir) / kTableFile, StudyTableCsv(s.table));
}

// results.csv and the plots, each written whole; returns the outcomes.
std::vector<CellOutcome> WriteResults(const std::string& dir, const StudyTable& table, std::ostream& out) {
  // The outcomes are read from the study folder and not taken over from a run, so a local run and
  // --collect share this code. They keep the order of the table: outcomes[c] belongs to
  // table.cells[c], here and in Collect.
  std::vector<CellOutcome> outcomes;
  for (const StudyCell& c : table.cells) outcomes.push_back(ReadCellOutcome(dir, c));
  // The table is written before the plots, so it is there even when a plot cannot be written.
  WriteOrFail(fs::path(dir) / "results.csv", ResultsCsv(table, outcomes));
  const std::vector<StudyPlot> plots = StudyPlots(table, outcomes);
  if (!plots.empty()) {
    std::error_code ec;
    fs::create_directories(fs::path(dir) / "plots", ec);
    if (ec) Fail(3, "cannot create " + (fs::path(dir) / "plots").string() + ": " + ec.message());
    for (const StudyPlot& p : plots) WriteOrFail(fs::path(dir) / "plots" / p.file, p.svg);
  }
  // A plot of this study's kind that this study does not draw (left by a folder that an
  // earlier version of the program let two studies share) goes: plots/ shows this study.
  std::error_code ec;
  // Without a plots folder the iterator starts at its end and the loop does nothing.
  for (const auto& e : fs::directory_iterator(fs::path(dir) / "plots", ec)) {
    const std::string name = e.path().filename().string();
    // Only an .svg file with "-vs-" in its name can be removed; a notes.svg put there by the user
    // stays.
    if (name.find("-vs-") == std::string::npos || e.path().extension() != ".svg") continue;
    bool drawn = false;
    for (const StudyPlot& p : plots) drawn = drawn || p.file == name;
    // An error here is ignored: a leftover plot that cannot be removed does not fail the study.
    if (!drawn) fs::remove(e.path(), ec);
  }
  // Each cell counts in exactly one of ok, failed and notRun, so the three add up to the number of
  // cells. Warnings are counted apart from them.
  int ok = 0, failed = 0, notRun = 0, warned = 0;
  for (const CellOutcome& o : outcomes) {
    if (!o.finished) ++notRun;
    else if (o.status == "ok") ++ok;
    else ++failed;
    warned += o.warnings > 0 ? 1 : 0;
  }
  out << table.cells.size() << " cells: " << ok << " ok";
  if (warned > 0) out << " (" << warned << " with warnings)";
  out << ", " << failed << " failed, " << notRun << " not run; "
      << (fs::path(dir) / "results.csv").string();
  if (!plots.empty()) out << ", " << plots.size() << " plots in " << (fs::path(dir) / "plots").string() << "/";
  out << "\n";
  // Lists finished cells with a status other than ok. Cells that have not finished are only
  // counted here; Collect gives their names.
  for (std::size_t c = 0; c < table.cells.size(); ++c)
    if (outcomes[c].finished && outcomes[c].status != "ok")
      out << "  " << table.cells[c].name << ": " << outcomes[c].status << "\n";
  return outcomes;
}

// The names a study gives what it writes into its folder.
const char* const kStudyEntries[] = {"cells", "plots", "slurm", "results.csv", kTableFile, kBaseFile};

// Whether the study saved in `dir` is `s`: the same cells (names, parameters, values and
// decks), however its base options were spelt.
bool SameStudy(const std::string& dir, const Study& s) {
  Study saved;
  try {
    // A study that cannot be loaded, because a file is missing or its base or table is no longer
    // accepted, counts as a different one. Without the catch the Failure would end the command
    // before --force could clear the folder.
    saved = LoadStudy(dir);
  } catch (const Failure&) {
    return false;
  }
  // The sizes have to agree before the loop indexes both tables with one counter.
  if (saved.table.parameters != s.table.parameters || saved.table.cells.size() != s.table.cells.size()) return false;
  for (std::size_t c = 0; c < s.table.cells.size(); ++c) {
    const StudyCell& a = saved.table.cells[c];
    const StudyCell& b = s.table.cells[c];
    // The decks tell studies apart that share names and varied values but rest on different base
    // options. Comparing decks and not the option texts lets two spellings of the same base pass
    // as equal.
    if (a.name != b.name || a.values != b.values || LayeredCellDeck(a.cell) != LayeredCellDeck(b.cell)) return false;
  }
  return true;
}

// A study folder that is reused: the same study is resumed; another study, or a folder
// of other things, is refused, unless `force`, which removes what an earlier study wrote
// there (and only that).
void TakeStudyFolder(const std::string& dir, const Study& s, bool force, std::ostream& out) {
  std::error_code ec;
  const fs::file_status st = fs::status(dir, ec);
  // A folder that does not exist yet needs no decision; SaveStudy creates it.
  if (!fs::exists(st)) return;
  if (!fs::is_directory(st)) Fail(kExitUsage, "--out " + dir + " is not a folder");
  bool study = false, others = false;
  // Sorts the entries by name alone into those a study writes and all others. Both flags can be
  // set, as when a study was put beside other files.
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    bool ours = false;
    for (const char* entry : kStudyEntries) ours = ours || name == entry;
    (ours ? study : others) = true;
  }
  // A folder that cannot be opened skips the loop and leaves both flags false, so this test must
  // come before the next one, which would take it for an empty folder.
  if (ec) Fail(kExitUsage, "--out " + dir + ": cannot read the folder: " + ec.message());
  if (!study && !others) return;
  // One of the two files is enough. With only one left SameStudy fails to load the study, and the
  // folder is refused as another study unless --force is given.
  const bool hasSaved = fs::exists(fs::path(dir) / kBaseFile, ec) || fs::exists(fs::path(dir) / kTableFile, ec);
  // Tested before force, so --force on the same study still resumes it and clears no finished
  // cell.
  if (hasSaved && SameStudy(dir, s)) return;  // resumed
  if (!force) {
    if (hasSaved)
      Fail(kExitUsage, "--out " + dir + " holds another study (other cells than these); give another --out, run "
                       "that study's own command to resume it, or add --force to clear it");
    if (study)
      Fail(kExitUsage, "--out " + dir + " holds the remains of a study (no " + std::string(kTableFile) +
                       "); give another --out or add --force to clear them");
    Fail(kExitUsage, "--out " + dir + " is a folder of other files; give a new or empty folder, or add --force to "
                     "put the study beside them");
  }
  // Reached with --force when the folder holds only other files: nothing is removed and the study
  // goes in beside them.
  if (!study) return;
  // The table and the base options come last in the list. If an earlier entry cannot be removed,
  // they are still there and the folder is still recognised as holding a study. An entry that does
  // not exist is no error for remove_all.
  for (const char* entry : kStudyEntries) {
    fs::remove_all(fs::path(dir) / entry, ec);
    if (ec) Fail(3, "cannot clear " + (fs::path(dir) / entry).string() + ": " + ec.message());
  }
  out << "Cleared the earlier study in " << dir << " (--force)\n";
}

// The number of cells per array task that the study was submitted with. Collect and RunTask must
// use this number, since a different one would match the task numbers to the wrong cells.
int ChunkOf(const std::string& dir) {
  std::string text;
  // Without the file each task has one cell, so task and cell numbers are the same.
  if (!ReadWholeFile((fs::path(dir) / kArrayFile).string(), &text)) return 1;
  std::istringstream in(text);
  for (std::string key; in >> key;) {
    std::string value;
    in >> value;
    // atoi gives 0 for a text that is no number; the lower limit of 1 keeps Collect from dividing
    // by zero.
    if (key == "chunk") return std::max(1, std::atoi(value.c_str()));
  }
  return 1;
}

// Without --bemhom the program is looked for in the folder part of self: bin/bemhom-sweep leads to
// bin/bemhom, and a self without a folder leads to the current folder. The result is absolute, so
// it stays valid whichever folder it is later used from.
std::string FindBemhom(const std::string& given, const std::string& self) {
  std::string path = given;
  if (path.empty()) path = (fs::path(self).parent_path() / "bemhom").string();
  std::error_code ec;
  const fs::path abs = fs::absolute(path, ec);
  // access with X_OK also succeeds for a folder that may be entered, hence the test for a regular
  // file besides.
  if (ec || ::access(abs.c_str(), X_OK) != 0 || !fs::is_regular_file(abs, ec))
    Fail(kExitUsage, "no bemhom program at " + path + (given.empty() ? " (give it with --bemhom PATH)" : ""));
  return abs.string();
}

// Writes the results of whatever cells have finished, even when others are missing. The status is
// 1 for a missing cell as well as for a failed one.
int Collect(const std::string& dir, std::ostream& out) {
  const Study s = LoadStudy(dir);
  const std::vector<CellOutcome> outcomes = WriteResults(dir, s.table, out);
  const int chunk = ChunkOf(dir);
  std::vector<int> tasks;
  std::string names;
  bool failed = false;
  for (std::size_t c = 0; c < outcomes.size(); ++c) {
    if (outcomes[c].finished) {
      failed = failed || outcomes[c].status != "ok";
      continue;
    }
    // The same division as in Submit: with 4 cells per task, cell 9 belongs to task 2. As c only
    // grows, equal task numbers follow each other, so comparing with the last entry keeps the list
    // sorted and free of duplicates.
    const int task = static_cast<int>(c) / chunk;
    if (tasks.empty() || tasks.back() != task) tasks.push_back(task);
    names += (names.empty() ? "" : ", ") + s.table.cells[c].name;
  }
  if (!tasks.empty()) {
    out << "Missing: array " << (tasks.size() == 1 ? "task " : "tasks ") << ArraySpec(tasks) << " (cells " << names
        << "); see " << (fs::path(dir) / "slurm").string() << "/task-<index>.out\n";
    return 1;
  }
  return failed ? 1 : 0;
}

// Runs one slice of the saved table. It does not write results.csv, which is left to Collect once
// the tasks are done. A cell that fails does not change the status here; an error of the runner or
// an interruption does.
int RunTask(const std::string& dir, int task, const RunOptions& options, std::ostream& out) {
  const Study s = LoadStudy(dir);
  const int chunk = ChunkOf(dir);
  std::vector<std::size_t> cells;
  // Task k covers the cells from k * chunk up to but not including (k + 1) * chunk, cut at the end
  // of the table: of 10 cells in chunks of 4, task 2 gets cells 8 and 9. The cast keeps the
  // product out of int, which the largest accepted --task and --chunk values would overflow.
  for (std::size_t c = static_cast<std::size_t>(task) * chunk;
       c < s.table.cells.size() && c < static_cast<std::size_t>(task + 1) * chunk; ++c)
    cells.push_back(c);
  if (cells.empty()) Fail(kExitUsage, "array task " + std::to_string(task) + " has no cells");
  const RunReport r = RunStudyCells(dir, s.table, cells, options, out);
  if (!r.error.empty()) Fail(3, r.error);
  return r.interrupted ? 130 : 0;
}

int Submit(const std::string& dir, const Study& s, JobArray job, bool submit, std::ostream& out) {
  const fs::path slurm = fs::path(dir) / "slurm";
  std::error_code ec;
  fs::create_directories(slurm, ec);
  if (ec) Fail(3, "cannot create " + slurm.string() + ": " + ec.message());
  // All tasks of the array share one request, so time and memory are maximised separately and may
  // come from two different cells. Cells that are already complete count too.
  CellCost largest;
  // Rounds up, so that a last, partly filled task gets its place: 10 cells in chunks of 4 give (10
  // + 3) / 4 = 3 tasks.
  std::vector<bool> taskNeeded((s.table.cells.size() + job.chunk - 1) / job.chunk, false);
  for (std::size_t c = 0; c < s.table.cells.size(); ++c) {
    const CellCost cost = EstimateCellCost(s.table.cells[c].cell);
    largest.seconds = std::max(largest.seconds, cost.seconds);
    largest.megabytes = std::max(largest.megabytes, cost.megabytes);
    // One incomplete cell is enough for its whole task to be submitted.
    if (!CellComplete(dir, s.table.cells[c])) taskNeeded[c / job.chunk] = true;
  }
  for (std::size_t t = 0; t < taskNeeded.size(); ++t)
    if (taskNeeded[t]) job.tasks.push_back(static_cast<int>(t));
  // Left before the job script or the array file is touched. The results and plots are still
  // written anew from the finished cells.
  if (job.tasks.empty()) {
    out << "Every cell of the study is complete; nothing to submit.\n";
    WriteResults(dir, s.table, out);
    return 0;
  }
  // An empty answer means that the requests were set. They must be in the job before the script is
  // made from it, and a refusal leaves an earlier script untouched.
  const std::string why = SetRequests(&job, largest);
  if (!why.empty()) Fail(kExitUsage, why + " (see --timeout, --chunk and the largest cell); nothing was submitted");
  const fs::path script = slurm / "job.sh";
  WriteOrFail(script, JobArrayScript(job));
  fs::permissions(script, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                  fs::perm_options::add, ec);
  std::string array = "chunk " + std::to_string(job.chunk) + "\ntasks " + ArraySpec(job.tasks) + "\n";
  // Written before sbatch is called, because a task may start as soon as the job is accepted and
  // RunTask then reads the chunk size from this file.
  WriteOrFail(fs::path(dir) / kArrayFile, array);
  out << "Wrote " << script.string() << ": " << job.tasks.size() << " array tasks of " << job.chunk
      << (job.chunk == 1 ? " cell" : " cells") << ", " << job.minutes << " min and " << job.megabytes
      << " MB each\n";
  if (!submit) {
    out << "Submit it with: sbatch " << script.string() << "\n";
    return 0;
  }
  std::string reply;
  const int status = RunCapturing({"sbatch", script.string()}, &reply);
  while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r')) reply.pop_back();
  if (status != 0) Fail(3, "sbatch did not take the job (status " + std::to_string(status) + "): " + reply);
  // Repeats the same lines and adds the reply of sbatch. The chunk stays the first pair, so
  // ChunkOf finds it before it reaches the free text of the reply.
  WriteOrFail(fs::path(dir) / kArrayFile, array + "submitted " + reply + "\n");
  out << reply << "\n";
  out << "When the array is done: bemhom-sweep --collect " << dir << "\n";
  return 0;
}

}  // namespace

// With take_last a repeated option counts with its last value, while take_all gathers the values
// of every occurrence. Options added without a variable keep their text, which SweepCommand
// converts itself to give its own messages. The stored pointers belong to app, so this object must
// not be used after app is gone.
void SweepCommandLine::Define(CLI::App& app) {
  outOption = app.add_option("--out", dir)->take_last();
  app.add_option("--vary", vary)->take_all();
  app.add_option("--table", tableFile)->take_last();
  jobsOption = app.add_option("--jobs")->take_last();
  timeoutOption = app.add_option("--timeout")->take_last();
  app.add_option("--bemhom", bemhomPath)->take_last();
  app.add_flag("--check", check);
  app.add_flag("--slurm", slurm);
  chunkOption = app.add_option("--chunk")->take_last();
  app.add_option("--sbatch-option", sbatchOptions)->take_all();
  app.add_flag("--no-submit", noSubmit);
  app.add_flag("--force", force);
  app.add_option("--collect", collect)->take_last();
  taskOption = app.add_option("--task")->take_last();
  cell = AddCellOptions(app);
}

// The checks are ordered so that the study folder is first touched after the options and every row
// of the table have been accepted. The return value is the exit status.
int SweepCommand(const std::vector<std::string>& args, const std::string& self, std::ostream& out,
                 std::ostream& err) {
  const std::string command = "bemhom-sweep";
  CLI::App app{"", command};
  SweepCommandLine line;
  line.Define(app);
  // A status means that the command ends here; without one the parsed values are in line.
  if (const auto status = ParseCommandLine(app, command, kSweepUsage, args, out, err)) return *status;
  std::string dir = line.dir;
  const std::string& tableFile = line.tableFile;
  const std::string& collect = line.collect;
  const std::string& bemhomPath = line.bemhomPath;
  const bool check = line.check, slurm = line.slurm;
  // -1 stands for no --task, which takes values from 0 up.
  int task = -1;
  try {
    std::vector<VaryList> lists;
    Study study;
    RunOptions options;
    options.jobs = UsableProcessors();
    const bool submit = !line.noSubmit;
    JobArray job;
    // Valid only for an option that was given, hence the count() test before each use.
    auto last = [](const CLI::Option* o) { return o->results().back(); };
    // With an empty name the paths of the study would refer to the current folder.
    if (line.outOption->count() > 0 && dir.empty()) Fail(kExitUsage, "--out needs a folder name");
    for (const std::string& text : line.vary) {
      VaryList l;
      const std::string why = ParseVaryList(text, &l);
      if (!why.empty()) Fail(kExitUsage, why);
      lists.push_back(l);
    }
    if (line.jobsOption->count() > 0) options.jobs = WholeArg("--jobs", last(line.jobsOption), 1, 4096);
    if (line.timeoutOption->count() > 0) {
      const std::string v = last(line.timeoutOption);
      if (!ReadNumberArg(v, &options.timeout) || options.timeout <= 0)
        Fail(kExitUsage, "--timeout takes a positive number of seconds, not '" + v + "'");
    }
    if (line.chunkOption->count() > 0) job.chunk = WholeArg("--chunk", last(line.chunkOption), 1, 1000000);
    job.sbatchOptions = line.sbatchOptions;
    if (line.taskOption->count() > 0) task = WholeArg("--task", last(line.taskOption), 0, 100000000);
    try {
      study.baseArgs = CellArgumentsGiven(app, line.cell);
      // Each option is checked alone here, as given; the base cell as a whole below.
      for (std::size_t i = 0; i < study.baseArgs.size(); ++i) {
        // A fresh default cell for each option keeps earlier options from affecting the check. The
        // index goes by address, so the call can also move it past what belongs to the option.
        LayeredCell probe = DefaultLayeredCell();
        const std::string why = ApplyCellArgument(probe, study.baseArgs, &i);
        if (!why.empty()) Fail(kExitUsage, why);
      }
    } catch (const UsageError& e) {
      Fail(kExitUsage, e.message);
    }
    // SaveStudy stores one argument per line, so a line end inside a value would come back from
    // LoadStudy as two arguments.
    for (const std::string& a : study.baseArgs)
      if (a.find('\n') != std::string::npos) Fail(kExitUsage, "an option value holds a line end");
    // The job script is read line by line by sbatch and by the shell: a line end in a
    // value written into it would start a line of its own, a command of the script.
    if (slurm) {
      if (dir.find_first_of("\n\r") != std::string::npos)
        Fail(kExitUsage, "--out: a folder name with a line end cannot go into a job script");
      for (const std::string& o : job.sbatchOptions)
        if (o.find_first_of("\n\r") != std::string::npos) Fail(kExitUsage, "--sbatch-option holds a line end");
    }

    // Comes before the test for a table, because it reads the saved one. It works on the folder
    // given with --collect, not on --out.
    if (!collect.empty()) {
      if (!lists.empty() || !tableFile.empty() || task >= 0) Fail(kExitUsage, "--collect takes no table");
      return Collect(collect, out);
    }
    // The cells come from the study saved in --out; a table given on the same command line is not
    // used.
    if (task >= 0) {
      options.bemhom = FindBemhom(bemhomPath, self);
      // Slurm sets this variable for a job that asks for processors per task. It replaces --jobs
      // here, and when it is absent or not positive one cell runs at a time.
      const char* cpus = std::getenv("SLURM_CPUS_PER_TASK");
      options.jobs = cpus != nullptr && std::atoi(cpus) > 0 ? std::atoi(cpus) : 1;
      return RunTask(dir, task, options, out);
    }
    // The two are equal when both kinds of table were given or neither was.
    if (lists.empty() == tableFile.empty()) Fail(kExitUsage, "give the cells with --vary lists or with --table FILE (one of the two)");

    const LayeredCell base = BaseCell(study.baseArgs);
    std::vector<std::string> problems;
    if (!tableFile.empty()) {
      std::string text;
      if (!ReadWholeFile(tableFile, &text)) Fail(kExitUsage, "cannot read the table " + tableFile);
      study.table = ReadStudyTable(text, base, &problems);
      FailOnProblems(problems, tableFile + ": ");
    } else {
      study.table = VaryTable(lists, base, &problems);
      // Rows made from --vary have no file of the user's, so they are reported as lines of the
      // table that SaveStudy would write.
      FailOnProblems(problems, (fs::path(dir) / kTableFile).string() + ": ");
    }
    // Must come before SaveStudy: once the new table is saved, any folder would look like the same
    // study. It comes after the table has been accepted, so a bad row clears nothing even with
    // --force.
    TakeStudyFolder(dir, study, line.force, out);
    // Ends before the search for the bemhom program, so a table can be checked where that program
    // is not installed. Given with --slurm, it wins.
    if (check) {
      SaveStudy(dir, study);
      out << study.table.cells.size() << " cells checked; the table is " << (fs::path(dir) / kTableFile).string()
          << "\n";
      return 0;
    }
    // Looked for before the study is saved, so a wrong path creates no new study folder.
    const std::string bemhom = FindBemhom(bemhomPath, self);
    SaveStudy(dir, study);
    if (slurm) {
      std::error_code ec;
      // The script gets absolute paths, so it does not depend on the folder a task starts in.
      // Normalising keeps a slash at the end, as for "runs/", which the next line drops.
      job.out = fs::absolute(dir, ec).lexically_normal().string();
      if (!job.out.empty() && job.out.back() == '/') job.out.pop_back();
      job.sweep = fs::absolute(self, ec).string();
      job.bemhom = bemhom;
      job.timeout = options.timeout;
      return Submit(dir, study, job, submit, out);
    }
    options.bemhom = bemhom;
    // All cells go to the runner, including complete ones; the count of those below only serves
    // the message.
    std::vector<std::size_t> all(study.table.cells.size());
    for (std::size_t c = 0; c < all.size(); ++c) all[c] = c;
    std::size_t complete = 0;
    for (const StudyCell& c : study.table.cells) complete += CellComplete(dir, c) ? 1 : 0;
    out << study.table.cells.size() << " cells in " << dir;
    if (complete > 0) out << ", " << complete << " complete from an earlier run";
    out << "; running " << study.table.cells.size() - complete << " with " << options.jobs
        << (options.jobs == 1 ? " job" : " jobs") << "\n";
    // Brings the line out before the runs start, which may take long.
    out.flush();
    const RunReport report = RunStudyCells(dir, study.table, all, options, out);
    // Written before the report is examined, so cells that finished before an error or an
    // interruption still appear in the results.
    const std::vector<CellOutcome> outcomes = WriteResults(dir, study.table, out);
    if (!report.error.empty()) Fail(3, report.error);
    if (report.interrupted) {
      out << "Interrupted; the finished cells are kept. Run the same command again to run the others.\n";
      return 130;
    }
    for (const CellOutcome& o : outcomes)
      if (o.status != "ok") return 1;
    return 0;
  } catch (const Failure& f) {
    err << command << ": " << f.message << "\n";
    return f.status;
  } catch (const fs::filesystem_error& e) {
    // Catches what the calls without an error code throw, such as a failing step of a folder
    // iterator in a range loop.
    err << "bemhom-sweep: " << e.what() << "\n";
    return 3;
  }
}

}  // namespace bemhom
