// The job-array script of a parameter study: array index lists, requests derived from
// the largest cell, quoting of paths, and the cost estimate against the measured runs
// of the README's performance table.
#include "studies/sweep/study_slurm.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "studies/common/cell_options.hpp"

namespace bemhom {
namespace {

// A three-layer cell with nx divisions along the width and n across every layer:
// 2 (nx + n) boundary nodes per body.
LayeredCell Cell(int nx, int n) {
  LayeredCell c = DefaultLayeredCell();
  c.widthDivisions = nx;
  for (Layer& l : c.layers) l.divisions = n;
  return c;
}

TEST(StudySlurm, CostFollowsTheMeasuredRuns) {
  // README, Performance: 250 nodes per body 1.9 s and 70 MB, 1000 nodes per body 147 s
  // and 965 MB.
  const CellCost at250 = EstimateCellCost(Cell(50, 75));
  EXPECT_NEAR(at250.seconds, 1.9, 1e-12);
  EXPECT_NEAR(at250.megabytes, 70.0, 1e-12);
  const CellCost at1000 = EstimateCellCost(Cell(200, 300));
  EXPECT_NEAR(at1000.seconds, 147.0, 0.1 * 147.0);
  EXPECT_NEAR(at1000.megabytes, 965.0, 0.1 * 965.0);
  // More nodes never cost less.
  EXPECT_LT(EstimateCellCost(Cell(4, 4)).seconds, at250.seconds);
}

TEST(StudySlurm, RequestsOfATask) {
  JobArray job;
  job.chunk = 2;
  EXPECT_EQ(SetRequests(&job, CellCost{10.0, 70.0}), "");
  // 2 cells x (3 x 10 s + 5 s) + 60 s = 130 s -> 3 minutes; 2 x 70 MB + 64 MB.
  EXPECT_EQ(job.minutes, 3);
  EXPECT_EQ(job.megabytes, 204);
  job.timeout = 100.0;  // a time limit per cell bounds the task instead
  EXPECT_EQ(SetRequests(&job, CellCost{10.0, 70.0}), "");
  EXPECT_EQ(job.minutes, 5);  // 2 x 105 s + 60 s = 270 s
}

// Requests that do not fit a job's numbers are refused, and the job keeps the requests
// it had, instead of wrapping around to a negative time or memory.
TEST(StudySlurm, RequestsBeyondAnyJobAreRefused) {
  struct Case {
    double timeout;
    int chunk;
    CellCost largest;
    const char* what;
  };
  const Case cases[] = {
      {1e300, 1, CellCost{1.0, 10.0}, "minutes"},
      {1e9, 1000000, CellCost{1.0, 10.0}, "minutes"},
      {0.0, 1, CellCost{1e12, 10.0}, "minutes"},
      {0.0, 1, CellCost{1.0, 4e9}, "MB"},
      {0.0, 1, CellCost{1.0, std::numeric_limits<double>::infinity()}, "MB"},
  };
  for (const Case& c : cases) {
    JobArray job;
    job.timeout = c.timeout;
    job.chunk = c.chunk;
    const std::string why = SetRequests(&job, c.largest);
    EXPECT_NE(why.find(c.what), std::string::npos) << why;
    EXPECT_NE(why.find("more than a job can ask for"), std::string::npos) << why;
    EXPECT_EQ(job.minutes, JobArray().minutes);
    EXPECT_EQ(job.megabytes, JobArray().megabytes);
  }
}

TEST(StudySlurm, ArrayIndexLists) {
  struct Case {
    std::vector<int> tasks;
    const char* indices;
  } cases[] = {
      {{0}, "0"}, {{0, 1, 2, 3, 4, 5}, "0-5"}, {{0, 1, 2, 3, 5, 7, 8}, "0-3,5,7-8"}, {{2, 4, 6}, "2,4,6"},
  };
  for (const Case& c : cases) EXPECT_EQ(ArraySpec(c.tasks), c.indices);
}

TEST(StudySlurm, ScriptRunsTheTaskOfItsIndex) {
  JobArray job;
  job.sweep = "/opt/bemhom/bemhom-sweep";
  job.bemhom = "/opt/bemhom/bemhom";
  job.out = "/home/me/it's here";
  job.chunk = 3;
  job.tasks = {0, 1, 4};
  job.minutes = 7;
  job.megabytes = 300;
  job.timeout = 20;
  job.sbatchOptions = {"--partition=short"};
  const std::string s = JobArrayScript(job);
  EXPECT_EQ(s.rfind("#!/bin/bash\n", 0), 0u);
  for (const char* line : {"#SBATCH --array=0-1,4\n", "#SBATCH --time=7\n", "#SBATCH --mem=300M\n",
                           "#SBATCH --cpus-per-task=1\n", "#SBATCH --partition=short\n"})
    EXPECT_NE(s.find(line), std::string::npos) << line << "\n" << s;
  // The extra options come after the derived requests, so that they take precedence.
  EXPECT_LT(s.find("--mem="), s.find("--partition"));
  EXPECT_NE(s.find("exec '/opt/bemhom/bemhom-sweep' --task \"$SLURM_ARRAY_TASK_ID\" --out '/home/me/it'\\''s here'"
                   " --bemhom '/opt/bemhom/bemhom' --timeout 20\n"),
            std::string::npos)
      << s;
}

}  // namespace
}  // namespace bemhom
