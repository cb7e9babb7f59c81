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
// write what belongs to part p. Run is called from one thread at a time (the pool's
// owner). Between jobs the workers watch for the next one for a fraction of a
// millisecond (the jobs of an elimination come that close together, and a wake-up from
// sleep costs several microseconds a worker), then sleep; they end with the pool.
class WorkerPool {
 public:
  explicit WorkerPool(int threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  int size() const { return static_cast<int>(workers_.size()) + 1; }
  void Run(int parts, const std::function<void(int)>& job);

 private:
  // The description of a job. Job g lives in slot g % 2, so that a worker still leaving
  // job g - 1 never meets the description of job g being written; slot g % 2 is written
  // again for job g + 2 only once every worker that joined job g has left it.
  struct Slot {
    const std::function<void(int)>* job = nullptr;
    int parts = 0;
    std::atomic<int> next{0};    // next part to take
    std::atomic<int> done{0};    // parts finished
    std::atomic<int> inside{0};  // workers that joined the job and have not left it
  };
  void Work();
  static void TakeParts(Slot& slot);

  std::vector<std::thread> workers_;
  Slot slots_[2];
  std::atomic<unsigned> generation_{0};  // jobs published so far (written by Run only)
  std::atomic<bool> stop_{false};
  std::atomic<int> sleeping_{0};  // workers asleep on wake_ (or about to be)
  std::mutex mutex_;
  std::condition_variable wake_;
};

}  // namespace bemhom
