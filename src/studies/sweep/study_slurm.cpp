/*
 * Sizes a Slurm job array and writes its script as text; nothing is submitted here. The cost
 * estimate of the largest cell goes into SetRequests, which must succeed before JobArrayScript is
 * called, since the script prints whatever minutes and megabytes the job holds.
 */
#include "studies/sweep/study_slurm.hpp"

#include <cmath>
#include <cstdio>
#include <limits>

namespace bemhom {

// Each layer counts the nodes around its rectangle. Three layers of 100 by 25 divisions give 750
// nodes, ratio 1, hence 1.9 s and 70 MB; ratio 4 gives about 140 s and 1015 MB.
CellCost EstimateCellCost(const LayeredCell& cell) {
  double nodes = 0.0;
  for (const Layer& l : cell.layers) nodes += 2.0 * (cell.widthDivisions + l.divisions);
  // Reference: three bodies of 250 nodes each.
  const double ratio = nodes / 750.0;
  CellCost c;
  c.seconds = 1.9 * std::pow(ratio, 3.1);
  c.megabytes = 7.0 + 63.0 * ratio * ratio;
  return c;
}

// Four cells of 1.9 s without a time limit need 4 * 10.7 + 60 = 102.8 s, so 2 minutes.
std::string SetRequests(JobArray* job, const CellCost& largest) {
  const double perCell = job->timeout > 0 ? job->timeout + 5.0 : 3.0 * largest.seconds + 5.0;
  const double seconds = job->chunk * perCell + 60.0;
  const double minutes = std::ceil(seconds / 60.0);
  const double megabytes = std::ceil(2.0 * largest.megabytes + 64.0);
  // A request beyond any machine (a huge --timeout or --chunk, a cell of millions of
  // nodes) is refused rather than written as a wrapped-around number.
  constexpr double kLargest = std::numeric_limits<int>::max();
  char buf[160];
  // Written as a negation so that NaN is refused too. Both limits are tested before either field
  // is set.
  if (!(minutes <= kLargest)) {
    std::snprintf(buf, sizeof buf, "an array task would ask for %.3g minutes, more than a job can ask for", minutes);
    return buf;
  }
  if (!(megabytes <= kLargest)) {
    std::snprintf(buf, sizeof buf, "an array task would ask for %.3g MB of memory, more than a job can ask for",
                  megabytes);
    return buf;
  }
  job->minutes = static_cast<int>(minutes);
  job->megabytes = static_cast<int>(megabytes);
  return "";
}

std::string ArraySpec(const std::vector<int>& tasks) {
  std::string out;
  for (std::size_t i = 0; i < tasks.size();) {
    std::size_t j = i;
    while (j + 1 < tasks.size() && tasks[j + 1] == tasks[j] + 1) ++j;
    if (!out.empty()) out += ',';
    out += std::to_string(tasks[i]);
    if (j > i) {
      // Appended piece by piece: g++ 12 at -O3 warns falsely (-Wrestrict) on
      // "literal" + std::string temporaries appended to a string.
      out += '-';
      out += std::to_string(tasks[j]);
    }
    i = j + 1;
  }
  return out;
}

// A quote inside the word closes the string, adds an escaped quote and reopens it. An empty word
// becomes a pair of quotes and stays an argument.
std::string ShellQuote(const std::string& word) {
  std::string out = "'";
  for (char c : word) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

std::string JobArrayScript(const JobArray& job) {
  std::string s = "#!/bin/bash\n";
  s += "# Parameter study of bemhom: one array task runs " + std::to_string(job.chunk) +
       (job.chunk == 1 ? " cell" : " cells") + " of " + job.out + "/cells.csv.\n";
  s += "#SBATCH --job-name=bemhom-sweep\n";
  s += "#SBATCH --array=" + ArraySpec(job.tasks) + "\n";
  s += "#SBATCH --ntasks=1\n";
  s += "#SBATCH --cpus-per-task=1\n";
  s += "#SBATCH --time=" + std::to_string(job.minutes) + "\n";
  s += "#SBATCH --mem=" + std::to_string(job.megabytes) + "M\n";
  s += "#SBATCH --output=" + job.out + "/slurm/task-%a.out\n";
  for (const std::string& o : job.sbatchOptions) s += "#SBATCH " + o + "\n";
  // The task index stays in double quotes because the shell must expand it when the task runs.
  // With exec the program replaces the shell, so its exit status becomes the task's.
  s += "exec " + ShellQuote(job.sweep) + " --task \"$SLURM_ARRAY_TASK_ID\" --out " + ShellQuote(job.out) +
       " --bemhom " + ShellQuote(job.bemhom);
  if (job.timeout > 0) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%g", job.timeout);
    s += std::string(" --timeout ") + buf;
  }
  return s + "\n";
}

}  // namespace bemhom
