#include "common/console.hpp"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>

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

}  // namespace

// On an interruption: the complete lines of the buffer go out, then the signal takes its
// default course (the process ends as interrupted). Only async-signal-safe calls.
extern "C" {
static void OnInterruption(int sig) {
  const int saved = errno;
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

void ConsoleFlush() {
  if (!g_capturing) FlushBuffer();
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
