// bemhom: effective elastic constants of a rectangular cell of bonded bodies by the
// boundary element method. The deck name is asked at the prompt; see README.md.
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "common/console.hpp"
#include "common/fatal.hpp"
#include "driver/analysis_driver.hpp"
#include "driver/run_files.hpp"

int main() {
  using namespace bemhom;
  int status = 0;
  FlushConsoleOnInterruption();
  try {
    RunAnalysis();
  } catch (const FatalError& e) {
    const std::string message = e.what();
    if (!message.empty()) ConsoleWrite(message + "\n");
    status = e.status();
  } catch (const std::bad_alloc&) {
    ConsoleWrite(" Not enough memory for the arrays of this model\n");
    status = 1;
  } catch (const std::exception& e) {
    ConsoleWrite(std::string(" Internal error: ") + e.what() + "\n");
    status = 3;
  }
  ConsoleFlush();
  // Result and log files are flushed and closed by their destructors as main returns.
  return status;
}
