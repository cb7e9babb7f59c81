#include "common/console.hpp"

#include <cstdio>
#include <vector>

namespace bemhom {

namespace {
bool g_capturing = false;
std::string g_captured;

void EnsureBuffered() {
  static bool done = false;
  if (!done) {
    static std::vector<char> buffer(1 << 20);
    std::setvbuf(stdout, buffer.data(), _IOFBF, buffer.size());
    done = true;
  }
}
}  // namespace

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
  EnsureBuffered();
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void ConsoleFlush() {
  if (!g_capturing) std::fflush(stdout);
}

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
