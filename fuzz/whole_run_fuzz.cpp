// libFuzzer target of a whole run: every input is taken as a deck and run as the program
// runs it, from the deck to the constants: start-up (sizing, deck body, geometry checks,
// internal units, cell preparation, internal points), then the three cycles with the
// numbering, the assembly, the sparse solver, the update, the internal fields and the
// result files. Models are kept small so that every input runs in milliseconds.
//
// A FatalError (a refused deck, status 1, or a solver failure, status 2) is a clean end.
// A fault is a sanitizer report, an index outside an array, an uncaught exception, a
// timeout, or a run that ends as a success with results that are plainly wrong: a
// constant or an internal field that is not finite, or an effective stiffness that is
// not positive definite (every cell of bonded elastic bodies has A1111H, A2222H and
// A1212H > 0 and A1111H A2222H > A1122H A2211H). Run it from a scratch directory that
// holds result/ (fuzz/run_fuzz.sh does).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/console.hpp"
#include "common/fatal.hpp"
#include "driver/analysis_driver.hpp"
#include "driver/driver_state.hpp"
#include "driver/run_files.hpp"
#include "model/deck_reader.hpp"
#include "model/model_store.hpp"

namespace {

bool Configure() {
  using namespace bemhom;
  // A few bodies of a few dozen nodes: a cycle's system stays below a thousand unknowns.
  deckLimits.maxBodies = 4;
  deckLimits.maxNodesPerBody = 40;
  deckLimits.maxNodeRows = 4 * 42;
  deckLimits.maxInternalPerBody = 100;
  deckLimits.maxInternalRows = 400;
  deckLimits.maxContactEntries = 10000;
  return true;
}

[[noreturn]] void Fault(const std::string& what) {
  std::fprintf(stderr, "whole-run fuzz: %s\n", what.c_str());
  std::abort();
}

// The results of a run that ended as a success.
void CheckResults() {
  using namespace bemhom;
  const ModelStore& m = store;
  const double constants[] = {m.A1111H, m.A1122H, m.A2211H, m.A2222H, m.A1212H, m.E11, m.E22, m.v12, m.G12};
  for (double c : constants)
    if (!std::isfinite(c)) Fault("a constant is not finite");
  if (!(m.A1111H > 0.0 && m.A2222H > 0.0 && m.A1212H > 0.0 && m.A1111H * m.A2222H > m.A1122H * m.A2211H)) {
    char buf[200];
    std::snprintf(buf, sizeof buf, "stiffness not positive definite: A1111H %g A1122H %g A2211H %g A2222H %g A1212H %g",
                  m.A1111H, m.A1122H, m.A2211H, m.A2222H, m.A1212H);
    Fault(buf);
  }
  for (int b = 1; b <= m.NEL; ++b)
    for (int p = 1; p <= m.internalCount(b); ++p) {
      bool finite = std::isfinite(m.PINT(p, b));
      for (int i = 1; i <= 2; ++i) {
        finite = finite && std::isfinite(m.UINT(p, i, b));
        for (int j = 1; j <= 2; ++j) finite = finite && std::isfinite(m.GRADINT(p, i, j, b)) && std::isfinite(m.SINT(p, i, j, b));
      }
      if (!finite) Fault("an internal field is not finite");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace bemhom;
  static const bool configured = Configure();
  (void)configured;
  driver = DriverState{};
  ConsoleCaptureBegin();
  bool completed = false;
  try {
    OpenLogFiles();
    SetDeckName("datafuzz.txt");
    OpenDeckFromText(std::string(reinterpret_cast<const char*>(data), size));
    RunOnOpenDeck();
    completed = true;
  } catch (const FatalError&) {
    // A refused deck or a solver failure.
  }
  ConsoleCaptureEnd();
  CloseDeck();
  if (completed) CheckResults();
  return 0;
}
