#include "common/threads.hpp"

#include <chrono>
#include <cstdlib>
#include <string>

namespace bemhom {

namespace {

std::atomic<int> threadOverride{0};

// Polls of an atomic before the calling thread yields while the workers finish their
// parts of a job.
constexpr int kSpins = 1000;

// How long a worker watches for the next job before it goes to sleep. The row updates
// of one elimination step, and the list changes between them, take from microseconds
// to a millisecond: the next job mostly comes within this, and a worker put to sleep
// and woken again costs a system call on both sides.
constexpr auto kWatch = std::chrono::microseconds(200);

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
  stop_.store(true, std::memory_order_seq_cst);
  {
    // A worker between its check of stop_ and its wait holds the lock: it then sees
    // stop_ before it sleeps.
    std::lock_guard<std::mutex> lock(mutex_);
  }
  wake_.notify_all();
  for (std::thread& t : workers_) t.join();
}

// Takes parts of the job in `slot` until none is left.
void WorkerPool::TakeParts(Slot& slot) {
  for (;;) {
    const int part = slot.next.fetch_add(1, std::memory_order_relaxed);
    if (part >= slot.parts) return;
    (*slot.job)(part);
    slot.done.fetch_add(1, std::memory_order_release);
  }
}

void WorkerPool::Run(int parts, const std::function<void(int)>& job) {
  if (workers_.empty() || parts <= 1) {
    for (int part = 0; part < parts; ++part) job(part);
    return;
  }
  const unsigned g = generation_.load(std::memory_order_relaxed) + 1;
  Slot& slot = slots_[g % 2];
  // Workers that joined job g - 2 (they found no part left) must be out of its slot
  // before its description is replaced.
  while (slot.inside.load(std::memory_order_seq_cst) != 0) Relax();
  slot.job = &job;
  slot.parts = parts;
  slot.next.store(0, std::memory_order_relaxed);
  slot.done.store(0, std::memory_order_relaxed);
  generation_.store(g, std::memory_order_seq_cst);
  if (sleeping_.load(std::memory_order_seq_cst) > 0) {
    // A worker that counted itself asleep checks the generation under the lock before
    // it waits: taking the lock here puts the notification after that check.
    { std::lock_guard<std::mutex> lock(mutex_); }
    wake_.notify_all();
  }
  TakeParts(slot);
  // Parts taken by workers and still running: they finish without waiting for anything.
  for (int spin = 0; slot.done.load(std::memory_order_acquire) != parts; ++spin) {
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
    // Watch for the next job, then sleep until it comes.
    unsigned g = generation_.load(std::memory_order_acquire);
    const auto start = std::chrono::steady_clock::now();
    for (int spin = 1; g == seen; ++spin) {
      if (stop_.load(std::memory_order_relaxed)) return;
      if (spin % 64 != 0 || std::chrono::steady_clock::now() - start < kWatch) {
        Relax();
      } else {
        std::unique_lock<std::mutex> lock(mutex_);
        sleeping_.fetch_add(1, std::memory_order_seq_cst);
        wake_.wait(lock, [&] {
          return stop_.load(std::memory_order_seq_cst) ||
                 generation_.load(std::memory_order_seq_cst) != seen;
        });
        sleeping_.fetch_sub(1, std::memory_order_seq_cst);
        if (stop_.load(std::memory_order_relaxed)) return;
      }
      g = generation_.load(std::memory_order_acquire);
    }
    seen = g;
    // Join job g. Once counted in, its slot is not written again until this worker
    // leaves; but if a later job was published meanwhile, job g is over (the next job
    // starts only when every part of the one before is done) and its slot may be in the
    // middle of being written for job g + 2: leave without reading it.
    Slot& slot = slots_[g % 2];
    slot.inside.fetch_add(1, std::memory_order_seq_cst);
    if (generation_.load(std::memory_order_seq_cst) == g) TakeParts(slot);
    slot.inside.fetch_sub(1, std::memory_order_seq_cst);
  }
}

}  // namespace bemhom
