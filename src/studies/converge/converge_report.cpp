// The JSON report of a refinement study (bemhom-converge --json): the cell, the limits of
// the effective constants with their estimated errors (and, for a unilateral cell, their
// outer, inner and cross shares), every mesh run and the whole tensor.
// Called by ConvergeCommand at the end of the study.
#include <cmath>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "studies/common/cell_options.hpp"
#include "studies/common/layered_cell_deck.hpp"
#include "studies/converge/converge_levels.hpp"
#include "studies/converge/converge_tensor.hpp"
#include "studies/converge/printed_constants.hpp"
#include "studies/converge/refinement_study.hpp"

namespace bemhom {

namespace {

// The cell of the study as the JSON report records it: its geometry, materials,
// interface and mesh options (those of the first mesh).
nlohmann::ordered_json CellRecord(const LayeredCell& cell) {
  using J = nlohmann::ordered_json;
  J layers = J::array();
  for (std::size_t k = 0; k < cell.layers.size(); ++k) {
    const Layer& l = cell.layers[k];
    layers.push_back({{"layer", k + 1}, {"h", l.thickness}, {"E", l.young}, {"nu", l.poisson}, {"n", l.divisions}});
  }
  J c;
  c["width"] = cell.width;
  c["height"] = [&] {
    double h = 0.0;
    for (const Layer& l : cell.layers) h += l.thickness;
    return h;
  }();
  c["interface"] = cell.unilateral ? "unilateral" : "layered";
  c["layers"] = layers;
  c["mesh"] = {{"nx", cell.widthDivisions},
               {"grade", cell.grade},
               {"internal", CellOptionText(cell, "internal")},
               {"singular_size", cell.unilateral ? J(EffectiveSingularSize(cell)) : J(nullptr)},
               {"singular_growth", cell.unilateral ? J(cell.singularGrowth) : J(nullptr)}};
  return c;
}

nlohmann::ordered_json Finite(double v) { return std::isfinite(v) ? nlohmann::ordered_json(v) : nullptr; }

}  // namespace

namespace detail {

std::string JsonReport(const RefinementStudy& study, const LayeredCell& cell, const std::vector<LevelRun>& runs,
                       bool converged, double tolerance, int maxNodes, bool kept) {
  using J = nlohmann::ordered_json;
  J doc;
  doc["converged"] = converged;
  doc["tolerance"] = tolerance;
  doc["max_nodes"] = maxNodes;
  doc["cell"] = CellRecord(cell);
  doc["order"] = study.Order();
  J points = J::array();
  for (const auto& p : study.Points())
    points.push_back({{"point", p.name}, {"where", p.at}, {"x", p.x}, {"y", p.y}, {"lambda", p.lambda}});
  doc["singular_points"] = points;
  J final = J::object();
  const auto estimate = study.Estimate();
  const auto parts = study.Parts();
  for (int k = 0; k < kConstantCount; ++k) {
    const std::size_t kk = static_cast<std::size_t>(k);
    const auto& e = estimate[kk];
    J c = {{"value", Finite(e.value)}, {"rel_error", Finite(e.relError)},
           {"rel_resolution", Finite(e.relResolution)}, {"at_printing", e.atPrinting}};
    // The shares of the error (relative), for a unilateral cell.
    if (study.Singular()) {
      const double scale = std::fabs(e.value);
      c["rel_error_parts"] = {{"outer", Finite(parts[kk].outer / scale)},
                              {"inner", Finite(parts[kk].inner / scale)},
                              {"cross", Finite(parts[kk].cross / scale)}};
    }
    final[kConstantNames[kk]] = c;
  }
  doc["final"] = final;
  J levels = J::array();
  for (const LevelRun& r : runs) {
    J l;
    l["level"] = r.level;
    l["role"] = MeshRole(r.mesh);
    l["run"] = r.run;
    l["outer_level"] = r.mesh.outer;
    l["inner_level"] = r.mesh.inner;
    l["nodes_per_body"] = r.nodes;
    l["seconds"] = r.seconds;
    l["cpu_seconds"] = r.cpuSeconds;
    l["innermost_element"] = r.innermost;
    l["base_element"] = r.baseSize;
    if (study.Singular()) l["growth"] = study.CellOf(r.mesh).singularGrowth;
    if (kept) l["folder"] = r.folder;
    l["full_digits"] = r.fullDigits;
    J c = J::object();
    for (int k = 0; k < kConstantCount; ++k)
      c[kConstantNames[static_cast<std::size_t>(k)]] = r.constants.value[static_cast<std::size_t>(k)];
    l["constants"] = c;
    levels.push_back(l);
  }
  doc["levels"] = levels;
  doc["tensor"] = TensorJson(study, study.CellOf({0, 0}).conditions);
  return doc.dump(1) + "\n";
}

}  // namespace detail

}  // namespace bemhom
