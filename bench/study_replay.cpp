// Replays the refinement study on recorded meshes: the study asks for its meshes one by
// one as bemhom-converge would, and each is taken from the levels of study files written
// by `bemhom-converge --json` (a long study of the cell holds most meshes a shorter one
// asks for), without running bemhom. Prints the meshes asked for, the sum of their
// recorded wall times, whether the study converged or needed a mesh that was not
// recorded, and per constant the estimate, its relative error, the true one against a
// reference, their ratio, and the outer, inner and cross parts of the estimated error
// beside the signed true error. For judging a change of the estimator on many cells in
// seconds.
//
// Usage: study_replay [cell options of bemhom-cell] [--tol T] --reference FILE[:CELL]
//                     LEVELS.json [LEVELS.json ...]
// The reference is a study file (its "final" values) or, with :CELL, the finite element
// reference file (its "constants" of that cell).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "studies/common/cell_options.hpp"
#include "studies/converge/printed_constants.hpp"
#include "studies/converge/refinement_study.hpp"

namespace {

[[noreturn]] void Usage(const std::string& why) {
  std::cerr << "study_replay: " << why << "\n"
            << "usage: study_replay [cell options] [--tol T] --reference FILE[:CELL] LEVELS.json ...\n";
  std::exit(1);
}

nlohmann::json ReadJson(const std::string& path) {
  std::ifstream in(path);
  if (!in) Usage("cannot read " + path);
  try {
    return nlohmann::json::parse(in);
  } catch (const std::exception& e) {
    Usage(path + ": " + e.what());
  }
}

// The values of a recorded level with the resolution the study gave them: the
// arithmetic's for 17 digits, half a unit of the fifth digit for the printed ones.
bemhom::PrintedConstants ConstantsOf(const nlohmann::json& level) {
  bemhom::PrintedConstants c;
  const bool full = level.value("full_digits", false);
  for (std::size_t k = 0; k < bemhom::kConstantNames.size(); ++k) {
    const double v = level.at("constants").at(bemhom::kConstantNames[k]).get<double>();
    c.value[k] = v;
    c.resolution[k] = full || v == 0.0 ? bemhom::kArithmeticResolution * std::fabs(v)
                                       : 0.5 * std::pow(10.0, std::floor(std::log10(std::fabs(v))) - 4);
  }
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  bemhom::LayeredCell cell = bemhom::DefaultLayeredCell();
  bool growthGiven = false;
  double tolerance = 1e-3;
  std::string referencePath;
  std::vector<std::string> levelFiles;
  const std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& opt = args[i];
    if (opt == "--tol" || opt == "--reference") {
      if (i + 1 >= args.size()) Usage(opt + " needs a value");
      const std::string v = args[++i];
      if (opt == "--reference") {
        referencePath = v;
        continue;
      }
      char* end = nullptr;
      tolerance = std::strtod(v.c_str(), &end);
      if (*end != '\0' || !(tolerance > 0.0 && tolerance < 1.0)) Usage("--tol takes a number in (0, 1)");
    } else if (opt.rfind("--", 0) == 0) {
      const std::string why = bemhom::ApplyCellArgument(cell, args, &i);
      if (why == "?") Usage("unknown option " + opt);
      if (!why.empty()) Usage(why);
      growthGiven = growthGiven || opt == "--singular-growth";
    } else {
      levelFiles.push_back(opt);
    }
  }
  if (referencePath.empty() || levelFiles.empty()) Usage("a reference and at least one levels file are needed");
  cell = bemhom::StudyStartCell(cell, growthGiven);
  const std::string problem = bemhom::CheckLayeredCell(cell);
  if (!problem.empty()) Usage(problem);

  // The reference values.
  std::string cellName;
  if (const auto colon = referencePath.rfind(':'); colon != std::string::npos) {
    cellName = referencePath.substr(colon + 1);
    referencePath.resize(colon);
  }
  const nlohmann::json refFile = ReadJson(referencePath);
  const nlohmann::json& reference = cellName.empty() ? refFile.at("final") : refFile.at("constants").at(cellName);

  // The recorded meshes: the first file that holds a mesh gives it.
  std::map<std::pair<int, int>, nlohmann::json> recorded;
  for (const std::string& f : levelFiles) {
    const nlohmann::json file = ReadJson(f);
    for (const nlohmann::json& l : file.at("levels"))
      recorded.emplace(std::make_pair(l.at("outer_level").get<int>(), l.at("inner_level").get<int>()), l);
  }

  bemhom::RefinementStudy study(cell, tolerance);
  double seconds = 0.0;
  int count = 0;
  std::string missing;
  std::printf("meshes (outer, inner):");
  while (const auto next = study.Next()) {
    const auto it = recorded.find({next->outer, next->inner});
    if (it == recorded.end()) {
      missing = "(" + std::to_string(next->outer) + "," + std::to_string(next->inner) + ")";
      break;
    }
    study.Record({*next, ConstantsOf(it->second)});
    seconds += it->second.value("seconds", 0.0);
    ++count;
    std::printf(" (%d,%d)", next->outer, next->inner);
  }
  std::printf("\n%d meshes, %.1f s recorded, %s\n", count, seconds,
              !missing.empty()       ? ("stopped: the mesh " + missing + " was not recorded").c_str()
              : study.Converged()    ? "converged"
                                     : "not converged");
  if (count == 0) return 1;
  int misses = 0;
  double lowest = INFINITY, highest = 0.0;
  const auto estimate = study.Estimate();
  const auto parts = study.Parts();
  for (std::size_t k = 0; k < estimate.size(); ++k) {
    const nlohmann::json& r = reference.at(bemhom::kConstantNames[k]);
    const double ref = r.at("value").get<double>();
    // How far the reference itself may be off (relative): the finite element file's
    // estimate, or the long study's own error.
    const nlohmann::json& own = r.contains("rel_error") ? r.at("rel_error") : r.at("rel_error_estimate");
    const double refError = own.is_number() ? own.get<double>() : INFINITY;
    const double trueError = std::fabs(estimate[k].value / ref - 1.0);
    const double ratio = estimate[k].relError / trueError;
    const bool miss = trueError > estimate[k].relError;
    misses += trueError - refError > estimate[k].relError;
    lowest = std::fmin(lowest, ratio);
    highest = std::fmax(highest, ratio);
    const double scale = std::fabs(estimate[k].value);
    std::printf("  %-7s %-14.9g estimated %8.1e true %8.1e (reference +- %7.1e) ratio %7.1f"
                " [outer %7.1e inner %7.1e cross %7.1e signed %+8.1e]%s\n",
                bemhom::kConstantNames[k], estimate[k].value, estimate[k].relError, trueError, refError, ratio,
                parts[k].outer / scale, parts[k].inner / scale, parts[k].cross / scale, estimate[k].value / ref - 1.0,
                miss ? (trueError - refError > estimate[k].relError ? "  MISS" : "  miss within the reference's error")
                     : "");
  }
  std::printf("misses beyond the reference's error %d, ratios %.1f to %.1f\n", misses, lowest, highest);
  return 0;
}
