// Console lines of the run in free layout: one line per statement, beginning with one
// blank, the text as quoted followed by its values (integers as integers, reals in a
// general notation). The console is buffered so that the per-node progress lines of a
// large cell cost little; it is flushed when a line is written a second or more after
// the last flush, before the deck prompt waits for input, before the solver starts,
// when the run ends or stops, and when the run is interrupted (SIGINT, SIGTERM, SIGHUP).
// The progress mode decides what of the progress lines is shown: all of them (the
// default), none (--quiet), or one status line rewritten in place (--quiet on a
// terminal); notices (the prompt, a refused name, a stop message, the end of the run)
// are shown in every mode.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bemhom {

std::string FreeValue(int v);
std::string FreeValue(long long v);
std::string FreeValue(double v);
std::string FreeValue(float v);
inline std::string FreeValue(const std::string& v) { return v; }
inline std::string FreeValue(const char* v) { return v; }

// Writes raw text to the console (no line end added): a progress line, shown or not
// as the progress mode says.
void ConsoleWrite(std::string_view text);
// Writes text the user must see in every progress mode; in the status-line mode it
// takes the place of the status line, which is drawn again below it.
void ConsoleNotice(std::string_view text);
void ConsoleFlush();
// Installs the handler that writes out the buffered console lines when the program is
// interrupted, before the signal ends it (called once by the program's main).
void FlushConsoleOnInterruption();

// One free-layout console line: a leading blank (unless the text already begins with
// one), the text, then each value separated by a blank.
template <class... V>
void Say(std::string_view text, const V&... values) {
  std::string line;
  if (text.empty() || text.front() != ' ') line += ' ';
  line += text;
  ((line += (line.back() == ' ' ? "" : " "), line += FreeValue(values)), ...);
  line += '\n';
  ConsoleWrite(line);
}

enum class ProgressMode {
  kLines,       // every progress line
  kQuiet,       // no progress line: only the notices
  kStatusLine,  // one line of the stage and the elapsed time, rewritten in place
};
// Set once by the program's main before the run (kLines until then).
void SetProgressMode(ProgressMode mode);
ProgressMode CurrentProgressMode();
// In the status-line mode every complete progress line is handed to the watcher, which
// sets the status text from the lines it knows (SetStatusText); the line itself is not
// shown. The status line appears with the first progress line and shows the text and
// the time since the program started, redrawn at least twice a second.
using ProgressWatcher = void (*)(std::string_view line);
void SetProgressWatcher(ProgressWatcher watcher);
void SetStatusText(std::string text);
// Stops and clears the status line (the end of the run); nothing in the other modes.
void EndStatusLine();

// A warning of the run: said on the console as a line of its own beginning "Warning" and
// kept, so that the end of the run can repeat every warning (where it cannot be missed
// among the progress lines) and the constants file can list them.
void Warn(const std::string& text);
// The warnings of this run so far, in order, each as its console line without the
// leading blank; cleared when a run starts.
const std::vector<std::string>& RunWarnings();
void ClearRunWarnings();

// Captures console output in memory instead of writing it (tests).
void ConsoleCaptureBegin();
std::string ConsoleCaptureEnd();

}  // namespace bemhom
