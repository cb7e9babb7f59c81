// The picture tool bemhom-plot: reads a deck and the displacement file of its run and
// writes SVG pictures of the cell geometry and of the three load cases. The command
// itself lives here so that it can be tested; src/tools/bemhom-plot/main.cpp calls it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "common/command_line.hpp"
#include "studies/common/result_reader.hpp"
#include "studies/plot/svg_pictures.hpp"

namespace bemhom {

// What the pictures need from a deck: the model, the layout of its result file, the
// run's name (the deck name without its first four characters and without ".txt") and
// the path of its displacement file (next to the deck, by the program's naming rule).
struct PlotRun {
  PlotModel model;
  ResultLayout layout;
  std::string runName;
  std::string resultPath;
  std::string fullFieldPath;  // result/spost<name>.full next to the deck
  std::string deckFolder;
};

// Reads the deck at `deckPath` with the program's own deck reader, quietly: its console
// lines are captured and dropped, and the geometry file it writes goes to a temporary
// working directory that is removed afterwards, so no file of the run is touched. A
// missing deck or one the reader rejects stops with a one-line message naming the deck.
PlotRun ReadDeckForPictures(const std::string& deckPath);

// The fields of the run with all their digits, read from its full-digit field file and
// checked against its result file: every value must read back, at the result file's
// three digits, as the result file shows it, or the field file belongs to another run
// (or is missing, incomplete or unreadable) and the reading stops with a line that says
// so and names the file.
std::vector<CycleResult> ReadFullDigitFields(const PlotRun& run);

// The file name stem of the pictures: "layers" for the deck "datalayers.txt".
std::string PictureStem(const std::string& runName);

// What one call of the command makes: the pictures (with their options) or, with
// `vtk`, the VTK files of the run, into `outDir` (empty: the result/ folder next to the
// deck).
struct PlotRequest {
  std::string deckPath;
  std::string outDir;
  bool vtk = false;
  CyclePictureOptions pictures;
};

// Reads the run of the deck, builds every file in memory and only then writes them,
// reporting each file written to `out`. Returns 0, or 1 after a one-line message to
// `err` when the input is missing, rejected or incomplete or a file cannot be written.
int WritePlotFiles(const PlotRequest& request, std::ostream& out, std::ostream& err);

// The command line of bemhom-plot: the deck (a positional argument, read from what the
// parse leaves), --out, --scale and --traction-scale (as given; judged by the command)
// and --vtk.
struct PlotCommandLine {
  std::string outDir;
  std::string scale;
  std::string tractionScale;
  bool vtk = false;
  CLI::Option* outOption = nullptr;
  CLI::Option* scaleOption = nullptr;
  CLI::Option* tractionScaleOption = nullptr;
  void Define(CLI::App& app);
};

// Runs the command with its arguments (without the program name). Reports go to `out`,
// errors (one line) to `err`. Returns the exit status: 0 done (or --help), 1 a missing,
// rejected or incomplete input or an output failure (nothing written), kExitUsage a usage
// error.
int PlotCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

extern const char* const kPlotUsage;

}  // namespace bemhom
