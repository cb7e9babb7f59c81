#include "common/threads.hpp"

#include <chrono>
#include <cstdlib>
#include <string>

namespace bemhom {

namespace {

std::atomic<int> threadOverride{0};

// Polls of an atomic before a waiting thread yields the core: the row updates of one
// elimination step take from microseconds to milliseconds.
constexpr int kSpins = 1000;
// How long an idle worker keeps polling for the next job before it sleeps: longer than
// the work between two shared jobs of one elimination step, which a single thread does,
// short enough that a pool with nothing to do soon stops taking processor time. (Polling
// only: a worker that yielded its core instead, on a busy machine, came back later than
// one woken from sleep.)
constexpr auto kWorkerPatience = std::chrono::microseconds(200);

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
  stop_.store(true);
  {
    // Taken so that a worker between its check and its sleep cannot miss the call.
    std::lock_guard<std::mutex> lock(mutex_);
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
  // Closes the previous job to newcomers; workers still leaving it (they found no part
  // left) must be out before its description is replaced.
  const unsigned number = generation_.load(std::memory_order_relaxed);
  generation_.store(number + 1);
  while (inside_.load() != 0) Relax();
  job_ = &job;
  parts_ = parts;
  next_.store(0, std::memory_order_relaxed);
  done_.store(0, std::memory_order_relaxed);
  generation_.store(number + 2);
  if (sleepers_.load() != 0) {
    // A worker that counted itself as a sleeper checks the job number under the lock.
    { std::lock_guard<std::mutex> lock(mutex_); }
    wake_.notify_all();
  }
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

bool WorkerPool::AwaitJob(unsigned seen, unsigned& number) {
  auto open = [&](unsigned g) { return (g & 1U) == 0 && g != seen; };
  const auto start = std::chrono::steady_clock::now();
  for (int spin = 0;; ++spin) {
    if (stop_.load(std::memory_order_relaxed)) return false;
    number = generation_.load(std::memory_order_acquire);
    if (open(number)) return true;
    if (spin % 64 != 0 || std::chrono::steady_clock::now() - start < kWorkerPatience) {
      Relax();
      continue;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    sleepers_.fetch_add(1);
    wake_.wait(lock, [&] {
      number = generation_.load();
      return stop_.load() || open(number);
    });
    sleepers_.fetch_sub(1);
    return !stop_.load();
  }
}

void WorkerPool::Work() {
  unsigned seen = 0;
  for (;;) {
    unsigned number = 0;
    if (!AwaitJob(seen, number)) return;
    // Joins the job only if it is still open once counted inside: Run closes a job before
    // it looks at the count, so either it waits for this worker or this worker sees the
    // job closed and leaves the description alone.
    inside_.fetch_add(1);
    if (generation_.load() == number) TakeParts();
    inside_.fetch_sub(1, std::memory_order_release);
    seen = number;
  }
}

}  // namespace bemhom
