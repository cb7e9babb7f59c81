#include "common/console.hpp"

#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace bemhom {

namespace {
bool g_capturing = false;
std::string g_captured;

// Console lines wait in this buffer and leave it by write(2) to standard output: when it
// is full, when a second has passed since the last flush, on ConsoleFlush(), and from the
// handler of an interruption. The run appends behind g_filled and only then counts the
// new bytes, so the handler always finds g_buffer[0, g_filled) complete; a flush empties
// the buffer with the interruptions blocked, so the handler never writes a byte twice.
constexpr std::size_t kBufferSize = 1 << 16;
char g_buffer[kBufferSize];
volatile std::sig_atomic_t g_filled = 0;
std::chrono::steady_clock::time_point g_lastFlush = std::chrono::steady_clock::now();
constexpr int kInterruptions[] = {SIGINT, SIGTERM, SIGHUP};

// Writes all of [data, data + n) to standard output; gives up on an error.
void WriteAll(const char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t done = ::write(STDOUT_FILENO, data, n);
    if (done < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += done;
    n -= static_cast<std::size_t>(done);
  }
}

void BlockInterruptions(bool block, sigset_t* old) {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kInterruptions) sigaddset(&set, sig);
  if (block) {
    sigprocmask(SIG_BLOCK, &set, old);
  } else {
    sigprocmask(SIG_SETMASK, old, nullptr);
  }
}

void FlushBuffer() {
  sigset_t old;
  BlockInterruptions(true, &old);
  WriteAll(g_buffer, static_cast<std::size_t>(g_filled));
  g_filled = 0;
  g_lastFlush = std::chrono::steady_clock::now();
  BlockInterruptions(false, &old);
}

ProgressMode g_mode = ProgressMode::kLines;
ProgressWatcher g_watcher = nullptr;
const std::chrono::steady_clock::time_point g_programStart = std::chrono::steady_clock::now();

// The status line. Its text, its drawing and its clock thread share g_statusMutex; the
// run's thread hands it the progress lines, the clock thread redraws it so that the
// elapsed time moves on while the run prints nothing (the solve of a large system).
std::mutex g_statusMutex;
std::string g_statusText;
std::string g_partialLine;  // the progress text after the last complete line
bool g_statusActive = false;
volatile std::sig_atomic_t g_statusShown = 0;
std::chrono::steady_clock::time_point g_lastDraw;
std::thread g_statusClock;
std::condition_variable g_statusWake;
bool g_statusClockStop = false;
constexpr auto kRedrawAfterLine = std::chrono::milliseconds(100);
constexpr auto kRedrawPeriod = std::chrono::milliseconds(500);

std::string ElapsedText(double seconds) {
  char buf[48];
  if (seconds < 60.0) {
    std::snprintf(buf, sizeof buf, "%.1f s", seconds);
  } else if (seconds < 3600.0) {
    const int s = static_cast<int>(seconds);
    std::snprintf(buf, sizeof buf, "%d min %02d s", s / 60, s % 60);
  } else {
    const int m = static_cast<int>(seconds / 60.0);
    std::snprintf(buf, sizeof buf, "%d h %02d min", m / 60, m % 60);
  }
  return buf;
}

std::size_t TerminalWidth() {
  struct winsize size {};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1) return size.ws_col;
  return 80;
}

// With g_statusMutex held. The line is cut to the terminal's width less one column
// (the text, never the clock), so that it never wraps and the carriage return always
// finds its start.
void DrawStatusLocked() {
  const auto now = std::chrono::steady_clock::now();
  const std::string clock = ElapsedText(std::chrono::duration<double>(now - g_programStart).count());
  std::string line = g_statusText;
  const std::size_t width = TerminalWidth() - 1;
  // The text gives way to the clock.
  if (line.size() + 2 + clock.size() > width) line.resize(width > clock.size() + 2 ? width - clock.size() - 2 : 0);
  line += (line.empty() ? "" : ", ") + clock;
  if (line.size() > width) line.resize(width);
  const std::string out = "\r" + line + "\033[K";
  WriteAll(out.data(), out.size());
  g_statusShown = 1;
  g_lastDraw = now;
}

void ClearStatusLocked() {
  if (g_statusShown == 0) return;
  WriteAll("\r\033[K", 4);
  g_statusShown = 0;
}

void StatusClock() {
  // The interruptions go to the run's thread.
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kInterruptions) sigaddset(&set, sig);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::unique_lock<std::mutex> lock(g_statusMutex);
  while (!g_statusClockStop) {
    g_statusWake.wait_for(lock, kRedrawPeriod);
    if (!g_statusClockStop) DrawStatusLocked();
  }
}

// A progress text in the status-line mode: its complete lines go to the watcher; the
// status line starts with the first of them.
void StatusProgress(std::string_view text) {
  std::vector<std::string> lines;
  {
    std::lock_guard<std::mutex> lock(g_statusMutex);
    g_partialLine += text;
    std::size_t start = 0;
    for (std::size_t end; (end = g_partialLine.find('\n', start)) != std::string::npos; start = end + 1)
      lines.emplace_back(g_partialLine, start, end - start);
    g_partialLine.erase(0, start);
  }
  if (g_watcher != nullptr)
    for (const std::string& line : lines) g_watcher(line);
  std::lock_guard<std::mutex> lock(g_statusMutex);
  if (!g_statusActive) {
    g_statusActive = true;
    g_statusClockStop = false;
    g_statusClock = std::thread(StatusClock);
    DrawStatusLocked();
  } else if (std::chrono::steady_clock::now() - g_lastDraw >= kRedrawAfterLine) {
    DrawStatusLocked();
  }
}

// Text for the console in the modes that show it: captured (tests) or buffered.
void WriteText(std::string_view text) {
  if (g_capturing) {
    g_captured += text;
    return;
  }
  if (text.size() > kBufferSize - static_cast<std::size_t>(g_filled)) FlushBuffer();
  if (text.size() > kBufferSize) {
    WriteAll(text.data(), text.size());
  } else {
    const std::size_t at = static_cast<std::size_t>(g_filled);
    std::memcpy(g_buffer + at, text.data(), text.size());
    // The bytes are in place before they are counted.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g_filled = static_cast<std::sig_atomic_t>(at + text.size());
  }
  if (std::chrono::steady_clock::now() - g_lastFlush >= std::chrono::seconds(1)) FlushBuffer();
}

}  // namespace

// On an interruption: the status line is ended, the complete lines of the buffer go
// out, then the signal takes its default course (the process ends as interrupted).
// Only async-signal-safe calls.
extern "C" {
static void OnInterruption(int sig) {
  const int saved = errno;
  if (g_statusShown != 0) WriteAll("\n", 1);
  const std::sig_atomic_t n = g_filled;
  if (n > 0) WriteAll(g_buffer, static_cast<std::size_t>(n));
  std::signal(sig, SIG_DFL);
  std::raise(sig);
  errno = saved;
}
}

std::string FreeValue(int v) { return std::to_string(v); }
std::string FreeValue(long long v) { return std::to_string(v); }

std::string FreeValue(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15G", v);
  return buf;
}

std::string FreeValue(float v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.7G", static_cast<double>(v));
  return buf;
}

void ConsoleWrite(std::string_view text) {
  switch (g_mode) {
    case ProgressMode::kLines: WriteText(text); return;
    case ProgressMode::kQuiet: return;
    case ProgressMode::kStatusLine:
      if (!g_capturing) StatusProgress(text);
      return;
  }
}

void ConsoleNotice(std::string_view text) {
  if (g_mode != ProgressMode::kStatusLine || g_capturing) {
    WriteText(text);
    return;
  }
  std::lock_guard<std::mutex> lock(g_statusMutex);
  ClearStatusLocked();
  WriteAll(text.data(), text.size());
  if (g_statusActive && !text.empty() && text.back() == '\n') DrawStatusLocked();
}

void ConsoleFlush() {
  if (g_capturing) return;
  FlushBuffer();
  // Before a long silence (the solver) the status line shows the stage it begins.
  if (g_mode == ProgressMode::kStatusLine) {
    std::lock_guard<std::mutex> lock(g_statusMutex);
    if (g_statusActive) DrawStatusLocked();
  }
}

void SetProgressMode(ProgressMode mode) { g_mode = mode; }

ProgressMode CurrentProgressMode() { return g_mode; }

void SetProgressWatcher(ProgressWatcher watcher) { g_watcher = watcher; }

void SetStatusText(std::string text) {
  std::lock_guard<std::mutex> lock(g_statusMutex);
  g_statusText = std::move(text);
}

void EndStatusLine() {
  {
    std::lock_guard<std::mutex> lock(g_statusMutex);
    g_statusClockStop = true;
  }
  g_statusWake.notify_all();
  if (g_statusClock.joinable()) g_statusClock.join();
  std::lock_guard<std::mutex> lock(g_statusMutex);
  ClearStatusLocked();
  g_statusActive = false;
  g_partialLine.clear();
}

void FlushConsoleOnInterruption() {
  struct sigaction action {};
  action.sa_handler = OnInterruption;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int sig : kInterruptions) {
    struct sigaction previous {};
    // A signal the caller's shell ignores (a background job's SIGINT) stays ignored.
    if (sigaction(sig, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    sigaction(sig, &action, nullptr);
  }
}

namespace {
std::vector<std::string> g_warnings;
}

void Warn(const std::string& text) {
  Say(text);
  g_warnings.push_back(!text.empty() && text.front() == ' ' ? text.substr(1) : text);
}

const std::vector<std::string>& RunWarnings() { return g_warnings; }

void ClearRunWarnings() { g_warnings.clear(); }

void ConsoleCaptureBegin() {
  g_capturing = true;
  g_captured.clear();
}

std::string ConsoleCaptureEnd() {
  g_capturing = false;
  std::string out;
  out.swap(g_captured);
  return out;
}

}  // namespace bemhom
