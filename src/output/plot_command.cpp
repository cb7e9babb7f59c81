// The picture tool: reads the deck quietly in a scratch working directory, reads and
// checks the whole displacement file of the run, builds every picture in memory and
// only then writes the SVG files. Called by src/tools/bemhom-plot/main.cpp and tests.
#include "output/plot_command.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/command_line.hpp"
#include "common/console.hpp"
#include "common/fatal.hpp"
#include "common/whole_file.hpp"
#include "model/deck_reader.hpp"
#include "model/model_store.hpp"
#include "output/deck_name.hpp"
#include "output/geometry_file.hpp"
#include "output/result_files.hpp"

namespace bemhom {

namespace fs = std::filesystem;

// The 10% quoted here is the 0.1 in AutomaticDisplacementScale, and exit status 1 is what the
// catch blocks of PlotCommand return, so text and code have to change together.
const char* const kPlotUsage =
    "Usage: bemhom-plot DECK [--out DIR] [--scale S]\n"
    "Draws a finished bemhom run as SVG pictures. Reads the deck DECK and the result file\n"
    "result/spost<name> next to it (the names the program gives them: the deck\n"
    "datalayers.txt gives result/spostlayers.txt), checks that the file holds all three\n"
    "cycles, and writes:\n"
    "  <name>-geometry.svg   the cell: bodies shaded by material (E and nu in the legend),\n"
    "                        boundary nodes, contact segments, internal points\n"
    "  <name>-cycle1.svg     cycle 1, unit normal strain along x1: the deformed cell over\n"
    "  <name>-cycle2.svg     the undeformed outline, with the boundary tractions t_prec\n"
    "  <name>-cycle3.svg     and t_suc as arrows at the nodes (cycle 2: unit normal strain\n"
    "                        along x2; cycle 3: unit shear strain)\n"
    "Options:\n"
    "  --out DIR     write the pictures to DIR (created if absent; default: the result/\n"
    "                folder next to the deck)\n"
    "  --scale S     draw the displacements multiplied by S (S > 0); by default each cycle\n"
    "                gets the factor that draws its largest displacement as 10% of the\n"
    "                cell size; the factor used is written on the picture\n"
    "  --help, -h    this text\n"
    "  --version     the version of the program\n"
    "Every option also takes the form --option=value.\n"
    "No file of the run is written or changed. A missing or incomplete result file (fewer\n"
    "than three cycles, a body block cut short, an unreadable number or asterisks) is\n"
    "reported in one line naming the file and line, and no picture is written.\n"
    "Exit status: 0 done, 1 bad or incomplete input or an output failure, 64 a usage error.\n";

namespace {

// Blank input has to return early: find_first_not_of then gives npos, and substr at that position
// would throw. For " ab " the first kept index is 1 and the last 2, so the length is 2 - 1 + 1 =
// 2.
std::string Trim(const std::string& s) {
  const std::size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return std::string();
  return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}

// A scratch working directory holding result/, made current for the deck reader; on
// leaving, the geometry file the reader opened is closed, the previous directory
// restored and the scratch directory removed.
class ScratchWorkDir {
 public:
  // The current directory is saved before chdir so that the destructor can go back to it. mkdtemp
  // overwrites the six X characters in place, which is why the pattern is a modifiable string and
  // is read back into dir_ afterwards.
  ScratchWorkDir() {
    previous_ = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "bemhom-plot-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) StopRun("cannot create a temporary directory for reading the deck");
    dir_ = pattern;
    std::error_code ec;
    fs::create_directory(dir_ / "result", ec);
    if (ec || ::chdir(dir_.c_str()) != 0) {
      // The destructor does not run for an object whose constructor fails, so the directory made
      // by mkdtemp has to be removed here.
      fs::remove_all(dir_, ec);
      StopRun("cannot use the temporary directory " + dir_.string() + " for reading the deck");
    }
  }
  ~ScratchWorkDir() {
    // The files are closed first, then the old directory is made current, and the scratch tree
    // goes last, so the process is not left standing in a deleted directory. The error_code
    // overloads report failures without throwing, which matters because this destructor also runs
    // while a FatalError is unwinding.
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
  QuietConsole() { ConsoleCaptureBegin(); }
  ~QuietConsole() { ConsoleCaptureEnd(); }
  QuietConsole(const QuietConsole&) = delete;
  QuietConsole& operator=(const QuietConsole&) = delete;
};

}  // namespace

// The run name is empty for a deck called "data.txt": its first four characters are dropped and
// the remaining ".txt" is stripped as the extension. Its pictures are then named
// "run-geometry.svg" and so on.
std::string PictureStem(const std::string& runName) { return runName.empty() ? "run" : runName; }

// Turns a deck path into the model to draw, the layout its results must have and the path of the
// result file. The deck reader fills the global store, and the last steps copy from it what the
// pictures need.
PlotRun ReadDeckForPictures(const std::string& deckPath) {
  std::string text;
  // The deck is read into memory before ScratchWorkDir changes the directory, because a relative
  // deckPath would no longer lead to it afterwards.
  if (!ReadWholeFile(deckPath, &text)) StopRun(deckPath + ": cannot open the deck");

  const fs::path deck(deckPath);
  PlotRun run;
  // Paths of the run are shown as the user gave the deck: relative to its folder.
  run.deckFolder = deck.has_parent_path() ? deck.parent_path().string() : std::string();
  // The name the user types at the prompt in the deck's folder.
  SetDeckName(deck.filename().string());
  // DisplacementFileName works on the deckName set just above. For "datalayers.txt" it gives
  // "result/spostlayers.txt"; cutting the 12-character prefix and then ".txt" leaves the run name
  // "layers".
  const std::string spost = DisplacementFileName(deckName);
  run.resultPath = (fs::path(run.deckFolder) / spost).string();
  std::string name = spost.substr(std::string("result/spost").size());
  if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".txt") == 0) name.erase(name.size() - 4);
  run.runName = name;

  {
    // With the scratch directory current, the geometry echo lands in its result/ folder and leaves
    // the run's own geometry file alone. Destruction goes in reverse order, so console capture
    // ends before the directory is restored, also when one of the handlers below leaves by
    // StopRun.
    ScratchWorkDir scratch;
    QuietConsole quiet;
    try {
      // The store is one global for the whole process, so it is reset first; otherwise a second
      // deck read in the same process would start from the contents of the first.
      ResetStore();
      OpenDeckFromText(text);
      SizingStepA();
      AllocateBodyCounts();
      store.NTOTAL = SizingStepB();
      AllocateModel();
      ReadDeckBody(GeometryFileEcho());
    } catch (const FatalError& e) {
      // The reader's message does not carry the path the user typed, so it is wrapped in a new one
      // that starts with deckPath.
      StopRun(deckPath + ": the deck is rejected: " + Trim(e.what()));
    } catch (const std::bad_alloc&) {
      StopRun(deckPath + ": not enough memory for the arrays of this deck");
    }
  }
  run.model = PlotModelOfStore();
  run.layout = LayoutOfStoredModel();
  // A coordinate or modulus the reader took as infinite (e.g. 1e999) cannot be drawn.
  for (std::size_t b = 0; b < run.model.bodies.size(); ++b) {
    const PlotBody& body = run.model.bodies[b];
    for (std::size_t i = 0; i < body.nodes.size(); ++i) {
      if (!std::isfinite(body.nodes[i][0]) || !std::isfinite(body.nodes[i][1])) {
        // Vector indices start at 0 while the store counts from 1, hence the + 1 on both: index 0
        // of the first body is reported as node 1 of body 1.
        StopRun(deckPath + ": node " + std::to_string(i + 1) + " of body " + std::to_string(b + 1) +
                " has a coordinate that is not a finite number");
      }
    }
    if (!std::isfinite(body.young) || !std::isfinite(body.poisson)) {
      StopRun(deckPath + ": the material of body " + std::to_string(b + 1) + " is not a finite number");
    }
  }
  return run;
}

void PlotCommandLine::Define(CLI::App& app) {
  // When an option is repeated the last value wins: "--scale 2 --scale 5" draws with 5. Both
  // values are bound as text, which lets PlotCommand check the number itself and quote the user's
  // input in its message.
  outOption = app.add_option("--out", outDir)->take_last();
  scaleOption = app.add_option("--scale", scale)->take_last();
}

// Checks the arguments, then reads, then builds the pictures, then writes them. Usage errors
// return kExitUsage before any file is touched; failures after that arrive as exceptions and
// become one line on err with status 1.
int PlotCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const std::string command = "bemhom-plot";
  CLI::App app{"", command};
  PlotCommandLine line;
  line.Define(app);
  const std::string& outDir = line.outDir;
  const std::string& scaleText = line.scale;
  std::vector<std::string> decks;
  // A returned status means the command is already finished, so it is passed straight on.
  if (const auto status = ParseCommandLine(app, command, kPlotUsage, args, out, err, &decks)) return *status;
  auto usage = [&](const std::string& message) {
    err << UsageLine(command, message) << "\n";
    return kExitUsage;
  };
  // The count tells an empty "--out=" from an absent option; without this test the empty value
  // would silently select the default folder.
  if (line.outOption->count() > 0 && outDir.empty()) return usage("--out needs a folder name");
  double scale = 0.0;
  if (line.scaleOption->count() > 0) {
    char* end = nullptr;
    // strtod stops at the first character it cannot use, so "2x" leaves end on the x and is
    // refused. "1e999" becomes infinite and fails isfinite, and "0" fails the last test. A scale
    // still at 0.0 therefore means that the option was absent, which CycleSvg takes as automatic.
    scale = std::strtod(scaleText.c_str(), &end);
    if (scaleText.empty() || *end != '\0' || !std::isfinite(scale) || !(scale > 0))
      return usage("--scale takes a positive number, not '" + scaleText + "'");
  }
  if (decks.empty()) return usage("no deck given");
  if (decks.size() > 1) return usage("one deck only, not also '" + decks[1] + "'");
  const std::string deckPath = decks.front();

  try {
    const PlotRun run = ReadDeckForPictures(deckPath);
    const std::vector<CycleResult> cycles = ReadResultFile(run.resultPath, run.layout);

    // Every picture is made before any file is written.
    const std::string stem = PictureStem(run.runName);
    std::vector<std::pair<std::string, std::string>> pictures;
    // The plot model holds no internal points, so the geometry picture takes them from the first
    // cycle. The list of cycles must not be empty here.
    pictures.emplace_back(stem + "-geometry.svg", GeometrySvg(run.model, stem, &cycles.front()));
    CyclePictureOptions options;
    options.displacementScale = scale;
    for (const CycleResult& c : cycles) {
      pictures.emplace_back(stem + "-cycle" + std::to_string(c.cycle) + ".svg", CycleSvg(run.model, stem, c, options));
    }

    // The default folder is relative to the deck's folder as typed; this resolves correctly
    // because ScratchWorkDir has already restored the working directory.
    const fs::path dir = !outDir.empty() ? fs::path(outDir) : fs::path(run.deckFolder) / "result";
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
      fs::create_directories(dir, ec);
      if (ec || !fs::is_directory(dir)) StopRun(dir.string() + ": cannot create the output folder");
    }
    for (const auto& [file, svg] : pictures) {
      const fs::path path = dir / file;
      // WriteFileWhole returns the reason of a failure, or an empty string on success. Pictures
      // written before a failure stay on disk, and each has been announced on out.
      if (!WriteFileWhole(path.string(), svg).empty()) StopRun(path.string() + ": cannot write the picture");
      out << "Wrote " << path.string() << "\n";
    }
  } catch (const FatalError& e) {
    err << "bemhom-plot: " << Trim(e.what()) << "\n";
    return 1;
  } catch (const std::bad_alloc&) {
    err << "bemhom-plot: not enough memory\n";
    return 1;
  } catch (const fs::filesystem_error& e) {
    err << "bemhom-plot: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace bemhom
