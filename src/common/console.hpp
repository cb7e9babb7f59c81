// Console lines of the run in free layout: one line per statement, beginning with one
// blank, the text as quoted followed by its values (integers as integers, reals in a
// general notation). The console is buffered so that the per-node progress lines of a
// large cell cost little; it is flushed when a line is written a second or more after
// the last flush, before the deck prompt waits for input, before the solver starts,
// when the run ends or stops, and when the run is interrupted (SIGINT, SIGTERM, SIGHUP).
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

// Writes raw text to the console (no line end added).
void ConsoleWrite(std::string_view text);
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
