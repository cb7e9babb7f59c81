// The pool of worker threads: every part of every job runs exactly once and its results
// are there when Run returns, for jobs back to back and for jobs far apart, with any
// number of threads.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "common/threads.hpp"

namespace bemhom {
namespace {

// Runs `jobs` jobs of 1 .. 9 parts one after the other, each part adding its job's number
// to its own slot; `pause` between jobs lets the workers fall asleep.
void CheckJobs(int threads, int jobs, std::chrono::microseconds pause) {
  SCOPED_TRACE(::testing::Message() << threads << " threads, " << pause.count() << " us apart");
  WorkerPool pool(threads);
  EXPECT_EQ(pool.size(), threads);
  for (int job = 1; job <= jobs; ++job) {
    const int parts = 1 + job % 9;
    std::vector<int> slot(static_cast<std::size_t>(parts), 0);
    pool.Run(parts, [&](int part) { slot[static_cast<std::size_t>(part)] += job; });
    for (int part = 0; part < parts; ++part) {
      ASSERT_EQ(slot[static_cast<std::size_t>(part)], job) << "job " << job << ", part " << part;
    }
    if (pause.count() > 0) std::this_thread::sleep_for(pause);
  }
}

TEST(WorkerPool, EveryPartOnceBackToBack) {
  for (const int threads : {1, 2, 3, 4}) CheckJobs(threads, 3000, std::chrono::microseconds(0));
}

TEST(WorkerPool, EveryPartOnceAfterTheWorkersSlept) {
  // Pauses long enough for every worker to be asleep before the next job.
  for (const int threads : {2, 3}) CheckJobs(threads, 30, std::chrono::microseconds(3000));
}

TEST(WorkerPool, EveryPartOnceAroundTheEndOfTheWatch) {
  // Jobs about as far apart as the workers watch for the next one before they sleep:
  // some find it while watching, some are woken, some are on their way to sleep.
  for (const int threads : {2, 4}) {
    CheckJobs(threads, 300, std::chrono::microseconds(190));
    CheckJobs(threads, 300, std::chrono::microseconds(230));
  }
}

TEST(WorkerPool, ZeroPartsAndEndWithoutJobs) {
  WorkerPool pool(2);
  int calls = 0;
  pool.Run(0, [&](int) { ++calls; });
  EXPECT_EQ(calls, 0);
  // The destructor ends workers that never received a job.
  WorkerPool idle(3);
}

}  // namespace
}  // namespace bemhom
