// Thread count of the parallel parts of a run and a small pool of worker threads.
//
// The count comes from the environment variable BEMHOM_THREADS (a whole number from 1 to
// 256); unset, empty or anything else means one thread per core of the machine. The
// results of a run never depend on it: the parallel parts split independent work and
// put the pieces together in a fixed order.
#pragma once

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace bemhom {

// Threads to use: the count set by SetThreadCount, else BEMHOM_THREADS, else the cores.
int ThreadCount();

// Overrides the count for this process (tests, benchmarks); 0 returns to the environment.
void SetThreadCount(int threads);

// The count that a value of BEMHOM_THREADS gives (nullptr: unset), with `cores` cores.
int ThreadCountFrom(const char* setting, int cores);

// Workers that run one job split into parts: Run(job) calls job(0) on the calling
// thread and job(1) .. job(size() - 1) on the workers, and returns when all parts are
// done. The workers wait between jobs (spinning briefly, then asleep) and end with the
// pool.
class WorkerPool {
 public:
  explicit WorkerPool(int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int size() const { return static_cast<int>(workers_.size()) + 1; }
  void Run(const std::function<void(int)>& job);

 private:
  void Work(int part);

  std::vector<std::thread> workers_;
  const std::function<void(int)>* job_ = nullptr;
  std::atomic<unsigned> generation_{0};
  std::atomic<int> pending_{0};
  std::atomic<bool> stop_{false};
};

}  // namespace bemhom
