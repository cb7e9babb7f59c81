// The picture tool: reads the deck quietly in a scratch working directory, reads and
// checks the whole displacement file of the run, builds every picture in memory and
// only then writes the SVG files. Called by src/tools/bemhom-plot/main.cpp and tests.
#include "studies/plot/plot_command.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/command_line.hpp"
#include "common/console.hpp"
#include "common/fixed_format.hpp"
#include "common/fatal.hpp"
#include "common/whole_file.hpp"
#include "model/deck_reader.hpp"
#include "model/model_store.hpp"
#include "output/deck_name.hpp"
#include "output/geometry_file.hpp"
#include "output/result_files.hpp"
#include "studies/plot/vtk_files.hpp"

namespace bemhom {

namespace fs = std::filesystem;

// The file names, option rules and exit statuses told here are written out separately in the code
// below, so a change to one needs the same change in the other.
const char* const kPlotUsage =
    "Usage: bemhom-plot DECK [--out DIR] [--scale S] [--traction-scale S]\n"
    "       bemhom-plot DECK --vtk [--out DIR]\n"
    "Draws a finished bemhom run as SVG pictures. Reads the deck DECK and the result file\n"
    "result/spost<name> next to it (the names the program gives them: the deck\n"
    "datalayers.txt gives result/spostlayers.txt), checks that the file holds all three\n"
    "cycles, and writes:\n"
    "  <name>-geometry.svg   the cell: bodies shaded by material (E and nu in the legend),\n"
    "                        boundary nodes, contact segments, internal points\n"
    "  <name>-cycle1.svg     cycle 1, unit normal strain along x1: the deformed cell over\n"
    "  <name>-cycle2.svg     the undeformed outline, with the boundary tractions t_prec\n"
    "  <name>-cycle3.svg     and t_suc as arrows at the nodes, each body's in its colour\n"
    "                        (cycle 2: unit normal strain along x2; cycle 3: unit shear\n"
    "                        strain)\n"
    "With --vtk it writes instead the run's fields with all their digits (from\n"
    "result/spost<name>.full, checked against the result file) as files for ParaView:\n"
    "  <name>.pvd            the collection: one time step per cycle\n"
    "  <name>-cycle<k>-boundary.vtp  the body boundaries: u, t_prec, t_suc per node,\n"
    "                        body, E and nu per body\n"
    "  <name>-cycle<k>-internal.vtp  the internal points: u, grad_u, stress, pressure\n"
    "Options:\n"
    "  --out DIR     write the files to DIR (created if absent; default: the result/\n"
    "                folder next to the deck)\n"
    "  --scale S     draw the displacements multiplied by S (S > 0); by default each cycle\n"
    "                gets the factor that draws its largest displacement as 10% of the\n"
    "                cell size; the factor used is written on the picture\n"
    "  --traction-scale S\n"
    "                draw the tractions multiplied by S (an arrow of |t| is S |t| cell\n"
    "                units long; S > 0); by default the |t| not exceeded on 95% of the\n"
    "                loaded boundary length is drawn as 10% of the cell size. Either way\n"
    "                an arrow longer than 20% of the cell size (twice the default\n"
    "                reference) is cut to that length and marked with a circle\n"
    "  --vtk         write the VTK files instead of the pictures\n"
    "  --help, -h    this text\n"
    "  --version     the version of the program\n"
    "Every option also takes the form --option=value.\n"
    "No file of the run is written or changed. A missing or incomplete result file (fewer\n"
    "than three cycles, a body block cut short, an unreadable number or asterisks) is\n"
    "reported in one line naming the file and line, and nothing is written.\n"
    "Exit status: 0 done, 1 bad or incomplete input or an output failure, 64 a usage error.\n";

namespace {

std::string Trim(const std::string& s) {
  const std::size_t a = s.find_first_not_of(" \t\r\n");
  // Without this return, text made only of blanks would pass npos to substr, which throws.
  if (a == std::string::npos) return std::string();
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// A scratch working directory holding result/, made current for the deck reader; on
// leaving, the geometry file the reader opened is closed, the previous directory
// restored and the scratch directory removed.
class ScratchWorkDir {
 public:
  // The current directory belongs to the whole process, so while this object lives every relative
  // path resolves inside the scratch directory, for other threads as well. The old directory is
  // recorded before anything changes.
  ScratchWorkDir() {
    previous_ = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "bemhom-plot-XXXXXX").string();
    // mkdtemp replaces the X characters in the buffer itself, so pattern holds the real directory
    // name only after the call.
    if (::mkdtemp(pattern.data()) == nullptr) StopRun("cannot create a temporary directory for reading the deck");
    dir_ = pattern;
    std::error_code ec;
    fs::create_directory(dir_ / "result", ec);
    if (ec || ::chdir(dir_.c_str()) != 0) {
      // A constructor left by an exception does not run its destructor, so the directory is
      // removed here by hand.
      fs::remove_all(dir_, ec);
      StopRun("cannot use the temporary directory " + dir_.string() + " for reading the deck");
    }
  }
  ~ScratchWorkDir() {
    // The files are closed first, then the process steps out of the scratch directory, and only
    // then is the directory deleted. The error_code forms keep the two filesystem calls from
    // throwing their errors out of a destructor.
    GeometryFile().Close();
    CloseDeck();
    std::error_code ec;
    fs::current_path(previous_, ec);
    fs::remove_all(dir_, ec);
  }
  ScratchWorkDir(const ScratchWorkDir&) = delete;
  ScratchWorkDir& operator=(const ScratchWorkDir&) = delete;

 private:
  fs::path previous_;
  fs::path dir_;
};

// Console lines of the deck reader are captured for the duration and dropped.
class QuietConsole {
 public:
  // Tying the capture to a scope ends it on an exception too, so a rejected deck does not leave
  // the console captured.
  QuietConsole() { ConsoleCaptureBegin(); }
  ~QuietConsole() { ConsoleCaptureEnd(); }
  QuietConsole(const QuietConsole&) = delete;
  QuietConsole& operator=(const QuietConsole&) = delete;
};

}  // namespace

// The fallback keeps file names from starting with a bare hyphen: an empty run name gives
// run-geometry.svg.
std::string PictureStem(const std::string& runName) { return runName.empty() ? "run" : runName; }

PlotRun ReadDeckForPictures(const std::string& deckPath) {
  std::string text;
  // The text is read before the working directory changes, because a relative deckPath would no
  // longer lead to the deck from the scratch directory.
  if (!ReadWholeFile(deckPath, &text)) StopRun(deckPath + ": cannot open the deck");

  const fs::path deck(deckPath);
  PlotRun run;
  // Paths of the run are shown as the user gave the deck: relative to its folder.
  run.deckFolder = deck.has_parent_path() ? deck.parent_path().string() : std::string();
  // The name the user types at the prompt in the deck's folder.
  SetDeckName(deck.filename().string());
  // The names are built from deckName, so SetDeckName has to be called first.
  const std::string spost = DisplacementFileName(deckName);
  run.resultPath = (fs::path(run.deckFolder) / spost).string();
  run.fullFieldPath = (fs::path(run.deckFolder) / FullFieldFileName(deckName)).string();
  // Cuts the fixed prefix of 12 characters: result/spostlayers.txt leaves layers.txt, and dropping
  // the ending gives layers. This relies on DisplacementFileName beginning its answer with that
  // prefix.
  std::string name = spost.substr(std::string("result/spost").size());
  if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".txt") == 0) name.erase(name.size() - 4);
  run.runName = name;

  {
    // Locals are destroyed in reverse order, so the console capture ends first and the scratch
    // directory goes last. Both are still in force while the handlers below run.
    ScratchWorkDir scratch;
    QuietConsole quiet;
    try {
      // The order matters: the store is cleared before the deck is opened, the body counts are
      // allocated between the two sizing steps, and NTOTAL is set before AllocateModel. The body
      // of the deck is read last, into the arrays made by then.
      ResetStore();
      OpenDeckFromText(text);
      SizingStepA();
      AllocateBodyCounts();
      store.NTOTAL = SizingStepB();
      AllocateModel();
      ReadDeckBody(GeometryFileEcho());
    } catch (const FatalError& e) {
      // Raised again with the path the user gave. Trim takes off line ends around the reader's
      // message so that the report stays on one line.
      StopRun(deckPath + ": the deck is rejected: " + Trim(e.what()));
    } catch (const std::bad_alloc&) {
      StopRun(deckPath + ": not enough memory for the arrays of this deck");
    }
  }
  // The model is copied out of the global store, which the next call of this function resets.
  run.model = PlotModelOfStore();
  run.layout = LayoutOfStoredModel();
  // A coordinate or modulus the reader took as infinite (e.g. 1e999) cannot be drawn.
  for (std::size_t b = 0; b < run.model.bodies.size(); ++b) {
    const PlotBody& body = run.model.bodies[b];
    for (std::size_t i = 0; i < body.nodes.size(); ++i) {
      if (!std::isfinite(body.nodes[i][0]) || !std::isfinite(body.nodes[i][1])) {
        // Nodes and bodies are counted from 1 in the message, while the vectors count from 0.
        StopRun(deckPath + ": node " + std::to_string(i + 1) + " of body " + std::to_string(b + 1) +
                " has a coordinate that is not a finite number");
      }
    }
    // A NaN here would also break the ordering that the sort in BodyShades depends on.
    if (!std::isfinite(body.young) || !std::isfinite(body.poisson)) {
      StopRun(deckPath + ": the material of body " + std::to_string(b + 1) + " is not a finite number");
    }
  }
  return run;
}

namespace {

// The value as the result file writes it, read back.
double AtResultDigits(double v) {
  double shown = 0.0;
  std::string why;
  // Passing through the same text form lets the caller compare with plain equality and no
  // tolerance, since equal text parses to equal numbers. If the text cannot be read back, the
  // value is compared as it is.
  return ParseResultNumber(FormatE(v, 10, 3), &shown, &why) ? shown : v;
}

}  // namespace

std::vector<CycleResult> ReadFullDigitFields(const PlotRun& run) {
  // The rounded fields are read first and serve as the reference. The full-digit ones are returned
  // only after each value compared below agrees with them.
  const std::vector<CycleResult> shown = ReadResultFile(run.resultPath, run.layout);
  std::error_code ec;
  // A failed lookup counts as absent too, because this form of exists returns false on an error.
  if (!fs::exists(run.fullFieldPath, ec)) {
    StopRun(run.fullFieldPath + ": no fields with all their digits beside " + run.resultPath +
            " (the run was made by an earlier bemhom); run the deck again");
  }
  std::vector<CycleResult> full = ReadResultFile(run.fullFieldPath, run.layout);
  for (std::size_t k = 0; k < full.size(); ++k) {
    for (std::size_t b = 0; b < full[k].bodies.size(); ++b) {
      // Cycles, bodies and nodes are indexed alike in both sets, which relies on the two files
      // being read with the same layout. The number of internal points is not taken for granted
      // and is compared below.
      const BodyResult& f = full[k].bodies[b];
      const BodyResult& r = shown[k].bodies[b];
      std::string where;
      // Only the end of the first list is tested, so both lists must have the same length and name
      // the fields in the same order.
      auto same = [&](std::initializer_list<double> a, std::initializer_list<double> s) {
        for (auto i = a.begin(), j = s.begin(); i != a.end(); ++i, ++j)
          if (AtResultDigits(*i) != *j) return false;
        return true;
      };
      // Setting where here also keeps both loops below from starting, so r.internal is not indexed
      // past its end.
      if (f.internal.size() != r.internal.size()) where = "its count of internal points";
      // The loop ends at the first difference, so the message names the first node that disagrees.
      for (std::size_t n = 0; where.empty() && n < f.nodes.size(); ++n) {
        const NodeResult& a = f.nodes[n];
        const NodeResult& c = r.nodes[n];
        if (!same({a.u[0], a.u[1], a.tPrec[0], a.tPrec[1], a.tSuc[0], a.tSuc[1]},
                  {c.u[0], c.u[1], c.tPrec[0], c.tPrec[1], c.tSuc[0], c.tSuc[1]}))
          where = "node " + std::to_string(n + 1);
      }
      for (std::size_t p = 0; where.empty() && p < f.internal.size(); ++p) {
        const InternalResult& a = f.internal[p];
        const InternalResult& c = r.internal[p];
        if (!same({a.x[0], a.x[1], a.u[0], a.u[1], a.grad[0][0], a.grad[0][1], a.grad[1][0], a.grad[1][1],
                   a.stress[0][0], a.stress[0][1], a.stress[1][0], a.stress[1][1], a.pressure},
                  {c.x[0], c.x[1], c.u[0], c.u[1], c.grad[0][0], c.grad[0][1], c.grad[1][0], c.grad[1][1],
                   c.stress[0][0], c.stress[0][1], c.stress[1][0], c.stress[1][1], c.pressure}))
          where = "internal point " + std::to_string(p + 1);
      }
      if (!where.empty()) {
        StopRun(run.fullFieldPath + ": does not hold the fields of " + run.resultPath + " (cycle " +
                std::to_string(k + 1) + ", body " + std::to_string(b + 1) + ", " + where +
                " differs); run the deck again");
      }
    }
  }
  return full;
}

// The parser writes into the members of this object, so it must stay in place until parsing is
// over. With take_last a repeated option keeps its last value. The factors stay text so that
// PlotCommand can judge them and quote them in its message.
void PlotCommandLine::Define(CLI::App& app) {
  outOption = app.add_option("--out", outDir)->take_last();
  scaleOption = app.add_option("--scale", scale)->take_last();
  tractionScaleOption = app.add_option("--traction-scale", tractionScale)->take_last();
  app.add_flag("--vtk", vtk);
}

int PlotCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const std::string command = "bemhom-plot";
  CLI::App app{"", command};
  PlotCommandLine line;
  line.Define(app);
  const std::string& outDir = line.outDir;
  const std::string& scaleText = line.scale;
  std::vector<std::string> decks;
  // A status in hand ends the command at once; otherwise decks holds the positional arguments.
  if (const auto status = ParseCommandLine(app, command, kPlotUsage, args, out, err, &decks)) return *status;
  auto usage = [&](const std::string& message) {
    err << UsageLine(command, message) << "\n";
    return kExitUsage;
  };
  // An empty outDir means the default folder to WritePlotFiles, so an explicitly empty --out has
  // to be caught here or it would quietly go there.
  if (line.outOption->count() > 0 && outDir.empty()) return usage("--out needs a folder name");
  // A factor of the pictures: a positive number.
  auto factor = [&](const CLI::Option* option, const std::string& text, double* value) {
    // An absent option leaves the value at 0, which no accepted factor can be, so 0 can stand for
    // not given.
    if (option->count() == 0) return true;
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    // The whole text must be a number: 2x stops at the x, 1e999 overflows to infinity, and 0 and
    // -1 are not positive. Empty text needs its own test because strtod then leaves end at the
    // terminator.
    return !text.empty() && *end == '\0' && std::isfinite(*value) && *value > 0;
  };
  double scale = 0.0, tractionScale = 0.0;
  if (!factor(line.scaleOption, scaleText, &scale))
    return usage("--scale takes a positive number, not '" + scaleText + "'");
  if (!factor(line.tractionScaleOption, line.tractionScale, &tractionScale))
    return usage("--traction-scale takes a positive number, not '" + line.tractionScale + "'");
  if (line.vtk && (line.scaleOption->count() > 0 || line.tractionScaleOption->count() > 0)) {
    // When both factors are given, the message names --scale.
    return usage(std::string(line.scaleOption->count() > 0 ? "--scale" : "--traction-scale") +
                 " sets a picture, and --vtk writes the VTK files instead of the pictures");
  }
  // The number of decks is checked after the options, so a bad option is reported first.
  if (decks.empty()) return usage("no deck given");
  if (decks.size() > 1) return usage("one deck only, not also '" + decks[1] + "'");
  const std::string deckPath = decks.front();

  PlotRequest request;
  request.deckPath = deckPath;
  request.outDir = outDir;
  request.vtk = line.vtk;
  request.pictures.displacementScale = scale;
  request.pictures.tractionScale = tractionScale;
  return WritePlotFiles(request, out, err);
}

int WritePlotFiles(const PlotRequest& request, std::ostream& out, std::ostream& err) {
  try {
    const PlotRun run = ReadDeckForPictures(request.deckPath);
    const std::string stem = PictureStem(run.runName);

    // Every file is made in memory before any is written.
    std::vector<NamedText> files;
    if (request.vtk) {
      // The fields are checked against the result file before any VTK text is built from them.
      files = VtkFilesOfRun(run.model, stem, ReadFullDigitFields(run));
    } else {
      const std::vector<CycleResult> cycles = ReadResultFile(run.resultPath, run.layout);
      // The internal points are drawn from the first cycle's results, so the list of cycles must
      // not be empty here.
      files.emplace_back(stem + "-geometry.svg", GeometrySvg(run.model, stem, &cycles.front()));
      for (const CycleResult& c : cycles) {
        files.emplace_back(stem + "-cycle" + std::to_string(c.cycle) + ".svg",
                           CycleSvg(run.model, stem, c, request.pictures));
      }
    }

    // A deck given without a folder has an empty deckFolder, and the default is then result in the
    // current directory, which is the caller's again by now.
    const fs::path dir = !request.outDir.empty() ? fs::path(request.outDir) : fs::path(run.deckFolder) / "result";
    std::error_code ec;
    // The folder is touched only after all texts are built, so a rejected deck or result file does
    // not leave a new empty folder behind.
    if (!fs::is_directory(dir, ec)) {
      fs::create_directories(dir, ec);
      if (ec || !fs::is_directory(dir)) StopRun(dir.string() + ": cannot create the output folder");
    }
    for (const auto& [file, text] : files) {
      const fs::path path = dir / file;
      // An empty answer from WriteFileWhole means success; any other text is a failure and ends
      // the loop.
      if (!WriteFileWhole(path.string(), text).empty())
        StopRun(path.string() + (request.vtk ? ": cannot write the VTK file" : ": cannot write the picture"));
      out << "Wrote " << path.string() << "\n";
    }
  } catch (const FatalError& e) {
    err << "bemhom-plot: " << Trim(e.what()) << "\n";
    return 1;
  } catch (const std::bad_alloc&) {
    err << "bemhom-plot: not enough memory\n";
    return 1;
  } catch (const fs::filesystem_error& e) {
    // Reached from filesystem calls made without an error_code, such as current_path and
    // temp_directory_path in ScratchWorkDir.
    err << "bemhom-plot: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace bemhom
