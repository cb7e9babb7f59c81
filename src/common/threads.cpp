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
  for (int t = 1; t < threads; ++t) workers_.emplace_back([this] { Work(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
}

// Takes parts of the job under way until none is left.
void WorkerPool::TakeParts() {
  for (;;) {
    const int part = next_.fetch_add(1, std::memory_order_relaxed);
    if (part >= parts_) return;
    (*job_)(part);
    done_.fetch_add(1, std::memory_order_release);
  }
}

void WorkerPool::Run(int parts, const std::function<void(int)>& job) {
  if (workers_.empty() || parts <= 1) {
    for (int part = 0; part < parts; ++part) job(part);
    return;
  }
  // Workers join a job only under the lock; those still leaving the previous one (they
  // found no part left) must be out before its description is replaced.
  for (;;) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (inside_.load(std::memory_order_acquire) != 0) {
      lock.unlock();
      Relax();
      continue;
    }
    job_ = &job;
    parts_ = parts;
    next_.store(0, std::memory_order_relaxed);
    done_.store(0, std::memory_order_relaxed);
    ++generation_;
    break;
  }
  wake_.notify_all();
  TakeParts();
  // Parts taken by workers and still running: they finish without waiting for anything.
  for (int spin = 0; done_.load(std::memory_order_acquire) != parts; ++spin) {
    if (spin < kSpins) {
      Relax();
    } else {
      std::this_thread::yield();
    }
  }
}

void WorkerPool::Work() {
  unsigned seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
      if (stop_) return;
      seen = generation_;
      inside_.fetch_add(1, std::memory_order_acq_rel);
    }
    TakeParts();
    inside_.fetch_sub(1, std::memory_order_acq_rel);
  }
}

}  // namespace bemhom
