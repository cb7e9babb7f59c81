/*
 * Sets up the files a run needs and tells the user how the run goes. The driver gets a deck by
 * prompt or by name, then opens the logs and makes the result folder; a step that cannot succeed
 * ends in StopRun. During the run, progress lines are turned into a status text, with load case,
 * body and stage kept in one shared record between calls. At the end the warnings and the
 * constants, read back from their file, are printed.
 */
#include "driver/run_files.hpp"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "common/console.hpp"
#include "common/fatal.hpp"
#include "common/whole_file.hpp"
#include "model/deck_reader.hpp"
#include "output/result_files.hpp"

namespace bemhom {

RunFile& LogFile() {
  static RunFile f;
  return f;
}

RunFile& ErrFile() {
  static RunFile f;
  return f;
}

void OpenLogFiles() {
  if (!ErrFile().Open("err.txt")) StopRun("Cannot open the file err.txt");
  if (!LogFile().Open("log.txt")) StopRun("Cannot open the file log.txt");
}

void AskForDeck() {
  for (;;) {
    ConsoleNotice(" Enter the data node file name: ");
    ConsoleFlush();
    std::string line;
    if (!std::getline(std::cin, line)) {
      ConsoleNotice("\n");
      StopRun(" End of input: no deck name was given");
    }
    // getline removes only the newline, so a line ended by CR LF still carries the CR, which would
    // become part of the name.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    SetDeckName(line);
    if (deckPath.empty()) continue;
    std::string why;
    if (OpenDeck(deckPath, &why)) return;
    // Nothing is created under a mistyped name: say so and ask again.
    ConsoleNotice(" The file " + deckPath + " " + why + "\n");
  }
}

// Unlike the prompt, a given name gets one try: an empty or unopenable one stops the run.
void OpenNamedDeck(const std::string& given) {
  SetDeckName(given);
  if (deckPath.empty()) StopRun(" No deck was named: the deck name is empty");
  std::string why;
  if (!OpenDeck(deckPath, &why)) StopRun(" The file " + deckPath + " " + why);
}

void MakeResultFolder() {
  namespace fs = std::filesystem;
  std::error_code ec;
  // With ec this call does not throw. A missing result is neither a directory nor existing, so
  // control falls through to create_directory.
  const fs::file_status status = fs::status("result", ec);
  if (fs::is_directory(status)) return;
  if (fs::exists(status))
    StopRun(" The result files go into the folder result, but result in the working folder is not a folder");
  if (!fs::create_directory("result", ec))
    StopRun(" Cannot make the folder result for the result files (" + ec.message() + ")");
  ConsoleNotice(" The folder result did not exist: made it for the result files\n");
}

void SayIfTheSolveIsLong(int unknowns) {
  if (unknowns <= kLongSolveUnknowns) return;
  // WatchProgress recognises this line by its opening words and reads the number after them, so a
  // new wording must be changed there too.
  Say("The system has " + std::to_string(unknowns) +
      " unknowns: solving it may take a while, and nothing is printed until it is solved");
}

namespace {

// What the status line knows of the run so far.
struct WatchedRun {
  int loadCase = 0;
  // Set by a system line and reused by the node and point lines, which carry no body number.
  int body = 0;
  std::string stage = "reading the deck";
  bool shown = false;  // the status text has been set
};
WatchedRun watched;

// The integer after `label` at the start of `line` (blanks around it skipped), or -1.
int ValueAfter(std::string_view line, std::string_view label) {
  const std::size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos || line.substr(start, label.size()) != label) return -1;
  const std::string rest(line.substr(start + label.size()));
  char* end = nullptr;
  // strtol skips blanks and stops at the first non-digit: " N. ciclo = 2" gives 2, and "The system
  // has 5000 unknowns: ..." gives 5000.
  const long v = std::strtol(rest.c_str(), &end, 10);
  return end == rest.c_str() ? -1 : static_cast<int>(v);
}

bool Is(std::string_view line, std::string_view text) {
  const std::size_t start = line.find_first_not_of(' ');
  return start != std::string_view::npos && line.substr(start) == text;
}

}  // namespace

void WatchProgress(std::string_view line) {
  WatchedRun& w = watched;
  if (int v = ValueAfter(line, "N. ciclo ="); v >= 0) {
    w.loadCase = v;
    w.stage = "starting";
  } else if (Is(line, "Costruisco il sistema finale")) {
    w.stage = "assembling the system";
  } else if (int b = ValueAfter(line, "N. System ="); b >= 0) {
    // Only the body changes here; the stage text waits for the next node line.
    w.body = b;
  } else if (int n = ValueAfter(line, "node:"); n >= 0) {
    w.stage = "assembling the system, body " + std::to_string(w.body) + " node " + std::to_string(n);
  } else if (Is(line, "Risoluzione Sistema")) {
    w.stage = "solving the system";
  } else if (int u = ValueAfter(line, "The system has"); u >= 0) {
    w.stage = "solving the system (" + std::to_string(u) + " unknowns, may take a while)";
  } else if (Is(line, "Sistema risolto")) {
    w.stage = "system solved";
  } else if (Is(line, "Calcolo Campi Interni")) {
    w.stage = "internal fields";
  } else if (int p = ValueAfter(line, "N. Node ="); p >= 0) {
    w.stage = "internal fields, body " + std::to_string(w.body) + " point " + std::to_string(p);
  } else if (w.shown) {
    // An unrecognised line leaves the status alone, except the first one, which puts up the
    // initial stage.
    return;
  }
  w.shown = true;
  // Before the first cycle the stage stands alone; later it reads like "load case 2/3: solving the
  // system".
  SetStatusText(w.loadCase > 0 ? "load case " + std::to_string(w.loadCase) + "/3: " + w.stage : w.stage);
}

void ReportEndOfRun() {
  std::string text;
  const std::vector<std::string>& warnings = RunWarnings();
  if (warnings.empty()) {
    text += " No warnings in this run\n";
  } else {
    // Each repeated line begins with its number, so that a count of the lines that
    // begin "Warning" counts every warning once. The lines are appended piece by
    // piece: g++ 12 at -O3 warns of a false overlapping copy in " " + std::to_string().
    text += ' ';
    text += std::to_string(warnings.size());
    text += warnings.size() == 1 ? " warning" : " warnings";
    text += " in this run, repeated here:\n";
    for (std::size_t k = 0; k < warnings.size(); ++k) {
      text += "  (";
      text += std::to_string(k + 1);
      text += ") ";
      text += warnings[k];
      text += '\n';
    }
  }
  const std::string homog = HomogenisationFileName(deckName);
  std::string constants;
  if (ReadWholeFile(homog, &constants) && !constants.empty()) {
    text += " Effective constants (" + homog + "):\n";
    std::size_t start = 0;
    // Each pass takes the text up to the next newline and steps over it: "a\n\nb\n" gives "a", an
    // empty line and "b".
    for (std::size_t end; (end = constants.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string line = constants.substr(start, end - start);
      text += line.empty() ? "\n" : "   " + line + "\n";
    }
  } else {
    text += " The effective constants cannot be read back from " + homog + "\n";
  }
  ConsoleNotice(text);
}

}  // namespace bemhom
