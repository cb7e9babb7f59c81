// Thread count of the parallel parts of a run and a small pool of worker threads.
//
// The count comes from the environment variable BEMHOM_THREADS (a whole number from 1 to
// 256); unset, empty or anything else means one thread per core of the machine. The
// results of a run never depend on it: the parallel parts split independent work and
// put the pieces together in a fixed order.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace bemhom {

// Threads to use: the count set by SetThreadCount, else BEMHOM_THREADS, else the cores.
int ThreadCount();

// Overrides the count for this process (tests, benchmarks); 0 returns to the environment.
void SetThreadCount(int threads);

// The count that a value of BEMHOM_THREADS gives (nullptr: unset), with `cores` cores.
int ThreadCountFrom(const char* setting, int cores);

// Workers that run jobs split into parts: Run(parts, job) calls job(p) once for every
// part p = 0 .. parts - 1 and returns when all are done. The calling thread and the
// workers take the parts in turn, so a part never waits for a worker that the system has
// not scheduled yet: the caller runs it itself. Whoever runs a part, job(p) must only
// write what belongs to part p. The workers sleep between jobs and end with the pool.
class WorkerPool {
 public:
  explicit WorkerPool(int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int size() const { return static_cast<int>(workers_.size()) + 1; }
  void Run(int parts, const std::function<void(int)>& job);

 private:
  void Work();
  void TakeParts();

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  unsigned generation_ = 0;  // under mutex_
  bool stop_ = false;        // under mutex_
  // The job under way, set under mutex_ while no worker is inside a job.
  const std::function<void(int)>* job_ = nullptr;
  int parts_ = 0;
  std::atomic<int> next_{0};    // next part to take
  std::atomic<int> done_{0};    // parts finished
  std::atomic<int> inside_{0};  // workers that joined the job and have not left it
};

}  // namespace bemhom
