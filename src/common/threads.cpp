#include "common/threads.hpp"

#include <cstdlib>
#include <string>

namespace bemhom {

namespace {

std::atomic<int> threadOverride{0};

// Polls of an atomic before a waiting thread goes to sleep: the row updates of one
// elimination step take from microseconds to milliseconds, so a short spin saves most
// wake-ups without holding a core that another process could use.
constexpr int kSpins = 1000;

inline void Relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

int ThreadCountFrom(const char* setting, int cores) {
  const int fallback = cores > 0 ? cores : 1;
  if (setting == nullptr || *setting == '\0') return fallback;
  const std::string text(setting);
  std::size_t used = 0;
  long value = 0;
  try {
    value = std::stol(text, &used);
  } catch (...) {
    return fallback;
  }
  if (used != text.size() || value < 1 || value > 256) return fallback;
  return static_cast<int>(value);
}

int ThreadCount() {
  const int forced = threadOverride.load(std::memory_order_relaxed);
  if (forced > 0) return forced;
  return ThreadCountFrom(std::getenv("BEMHOM_THREADS"),
                         static_cast<int>(std::thread::hardware_concurrency()));
}

void SetThreadCount(int threads) {
  threadOverride.store(threads > 0 ? threads : 0, std::memory_order_relaxed);
}

WorkerPool::WorkerPool(int threads) {
  for (int part = 1; part < threads; ++part) workers_.emplace_back([this, part] { Work(part); });
}

WorkerPool::~WorkerPool() {
  stop_.store(true, std::memory_order_release);
  generation_.fetch_add(1, std::memory_order_acq_rel);
  generation_.notify_all();
  for (std::thread& t : workers_) t.join();
}

void WorkerPool::Run(const std::function<void(int)>& job) {
  if (workers_.empty()) {
    job(0);
    return;
  }
  job_ = &job;
  pending_.store(static_cast<int>(workers_.size()), std::memory_order_relaxed);
  generation_.fetch_add(1, std::memory_order_release);
  generation_.notify_all();
  job(0);
  for (int spin = 0; spin < kSpins; ++spin) {
    if (pending_.load(std::memory_order_acquire) == 0) return;
    Relax();
  }
  for (;;) {
    const int left = pending_.load(std::memory_order_acquire);
    if (left == 0) return;
    pending_.wait(left, std::memory_order_acquire);
  }
}

void WorkerPool::Work(int part) {
  unsigned seen = 0;
  for (;;) {
    unsigned now = generation_.load(std::memory_order_acquire);
    for (int spin = 0; now == seen && spin < kSpins; ++spin) {
      Relax();
      now = generation_.load(std::memory_order_acquire);
    }
    while (now == seen) {
      generation_.wait(seen, std::memory_order_acquire);
      now = generation_.load(std::memory_order_acquire);
    }
    seen = now;
    if (stop_.load(std::memory_order_acquire)) return;
    (*job_)(part);
    if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) pending_.notify_one();
  }
}

}  // namespace bemhom
