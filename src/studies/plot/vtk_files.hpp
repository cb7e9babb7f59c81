// VTK XML files of a run for ParaView: per load case a PolyData file of the body
// boundaries (one closed polyline per body through its nodes, with the displacement and
// the tractions t_prec and t_suc per node, the body number and its material per cell)
// and one of the internal points (vertices with the displacement, its gradient, the
// stress and the pressure), and a .pvd collection that shows the load cases as time
// steps. ASCII, every double with 17 significant digits. Written by bemhom-plot --vtk.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "studies/common/result_reader.hpp"
#include "studies/plot/svg_pictures.hpp"

namespace bemhom {

// A file to write: its name (without folder) and its whole text.
using NamedText = std::pair<std::string, std::string>;

// The value as "%.17g" writes it: enough digits to give back the double exactly.
std::string VtkNumber(double v);

// The boundary file of one load case; `result` must hold one body per body of the model
// with one node result per node.
std::string BoundaryVtp(const PlotModel& model, const CycleResult& result);

// The internal-point file of one load case (every body's points, with the body number).
std::string InternalVtp(const CycleResult& result);

// Every file of a run: <stem>.pvd first, then per load case <stem>-cycle<k>-boundary.vtp
// and, when the load case has internal points, <stem>-cycle<k>-internal.vtp.
std::vector<NamedText> VtkFilesOfRun(const PlotModel& model, const std::string& stem,
                                     const std::vector<CycleResult>& cycles);

}  // namespace bemhom
