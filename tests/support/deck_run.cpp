/*
 * Runs a deck through the analysis driver and gathers how the run ended, with a FatalError caught
 * here.
 */
#include "support/deck_run.hpp"

#include "common/console.hpp"
#include "common/fatal.hpp"
#include "driver/analysis_driver.hpp"
#include "support/temp_dir.hpp"

namespace bemhom::testing {

DeckOutcome RunDeckInProcess(const std::string& deck) {
  WriteFile("datacase.txt", deck);
  DeckOutcome o;
  ConsoleCaptureBegin();
  try {
    RunAnalysisOnDeck("datacase.txt");
  } catch (const FatalError& e) {
    o.status = e.status();
    o.message = e.what();
  }
  // Reached after a caught FatalError too, so output printed before the stop is kept.
  o.console = ConsoleCaptureEnd();
  return o;
}

}  // namespace bemhom::testing
