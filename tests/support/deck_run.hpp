// A deck run in the test's own process, as bemhom DECK runs it: the deck written as
// datacase.txt in the current directory, the console captured, a stop of the run turned
// into its status and message (0 and empty for a complete run).
#pragma once

#include <string>

namespace bemhom::testing {

struct DeckOutcome {
  int status = 0;  // 0 for a complete run
  std::string message;
  std::string console;
};

DeckOutcome RunDeckInProcess(const std::string& deck);

}  // namespace bemhom::testing
