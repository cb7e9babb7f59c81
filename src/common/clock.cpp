/*
 * Measures elapsed seconds from a start set by the first reading, on a clock that never steps
 * back.
 */
#include <chrono>
#include <optional>

#include "common/clock.hpp"

namespace bemhom {

namespace {
// Empty until the first reading and after a reset.
std::optional<std::chrono::steady_clock::time_point> g_start;
}

float ReadClock() {
  const auto now = std::chrono::steady_clock::now();
  if (!g_start) {
    g_start = now;
    return 0.0f;
  }
  return std::chrono::duration<float>(now - *g_start).count();
}

void ResetClock() { g_start.reset(); }

}  // namespace bemhom
