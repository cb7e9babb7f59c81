/*
 * Turns the mesh size of a layered cell into a rough solve time and memory, those into the limits
 * of a Slurm job array, and the finished job into the text of its batch script. SetRequests must
 * run before JobArrayScript, which prints the minutes and megabytes it stores in the job.
 */
#include "driver/study_slurm.hpp"

#include <cmath>
#include <cstdio>

namespace bemhom {

CellCost EstimateCellCost(const LayeredCell& cell) {
  double nodes = 0.0;
  // Three layers with 125 divisions across and up together give 750 nodes: ratio 1, hence 1.9 s
  // and 70 MB.
  for (const Layer& l : cell.layers) nodes += 2.0 * (cell.widthDivisions + l.divisions);
  // Reference: three bodies of 250 nodes each.
  const double ratio = nodes / 750.0;
  CellCost c;
  c.seconds = 1.9 * std::pow(ratio, 3.1);
  c.megabytes = 7.0 + 63.0 * ratio * ratio;
  return c;
}

void SetRequests(JobArray* job, const CellCost& largest) {
  // A positive timeout replaces the estimate: 4 cells at 55 s need 4 * 60 + 60 = 300 s, so 5
  // minutes.
  const double perCell = job->timeout > 0 ? job->timeout + 5.0 : 3.0 * largest.seconds + 5.0;
  const double seconds = job->chunk * perCell + 60.0;
  job->minutes = static_cast<int>(std::ceil(seconds / 60.0));
  job->megabytes = static_cast<int>(std::ceil(2.0 * largest.megabytes + 64.0));
}

std::string ArraySpec(const std::vector<int>& tasks) {
  std::string out;
  for (std::size_t i = 0; i < tasks.size();) {
    // Joins consecutive ascending numbers: {1, 2, 3, 7} gives "1-3,7".
    std::size_t j = i;
    while (j + 1 < tasks.size() && tasks[j + 1] == tasks[j] + 1) ++j;
    if (!out.empty()) out += ',';
    out += std::to_string(tasks[i]);
    if (j > i) out += "-" + std::to_string(tasks[j]);
    i = j + 1;
  }
  return out;
}

std::string ShellQuote(const std::string& word) {
  std::string out = "'";
  for (char c : word) {
    // A single quote cannot be escaped inside single quotes, so the string is closed, \' added and
    // the string reopened.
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
  // These must precede the exec line, since sbatch stops reading directives at the first command.
  for (const std::string& o : job.sbatchOptions) s += "#SBATCH " + o + "\n";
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
