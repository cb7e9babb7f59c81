// libFuzzer target of the deck reader: every input is taken as a deck and read the way
// the driver reads it (sizing pass, allocation, deck body with the geometry file, the
// checks of the cell geometry, internal units, cell preparation, internal-result
// arrays, internal points). A FatalError is a clean
// rejection; anything else (a sanitizer report, an index outside an array, an uncaught
// exception) is a fault. Run it from a scratch directory that holds result/.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/console.hpp"
#include "common/fatal.hpp"
#include "driver/run_files.hpp"
#include "model/cell_preparation.hpp"
#include "model/deck_reader.hpp"
#include "model/geometry_checks.hpp"
#include "model/model_store.hpp"
#include "model/unit_scaling.hpp"
#include "output/geometry_file.hpp"

namespace {

bool Configure() {
  using namespace bemhom;
  // Small models only, so that every input runs in milliseconds; decks beyond these
  // limits are rejected with their message like any oversized deck.
  deckLimits.maxBodies = 1000;
  deckLimits.maxNodesPerBody = 4000;
  deckLimits.maxNodeRows = 4000;
  deckLimits.maxInternalPerBody = 4000;
  deckLimits.maxInternalRows = 8000;
  deckLimits.maxContactEntries = 100000;
  SetDeckName("datafuzz.txt");
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace bemhom;
  static const bool configured = Configure();
  (void)configured;
  ResetStore();
  ConsoleCaptureBegin();
  try {
    OpenDeckFromText(std::string(reinterpret_cast<const char*>(data), size));
    SizingStepA();
    AllocateBodyCounts();
    store.NTOTAL = SizingStepB();
    AllocateModel();
    ReadDeckBody(GeometryFileEcho());
    CheckCellGeometry();
    ApplyUnitScaling();
    PrepareCell();
    CreateInternalResultArrays();
    GenerateInternalPoints();
    ReportInternalPoints();
  } catch (const FatalError&) {
    // A rejected deck.
  }
  ConsoleCaptureEnd();
  CloseDeck();
  return 0;
}
