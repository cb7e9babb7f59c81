// The program's single stop path. A fatal condition (a rejected deck, a regime of the
// incremental equations without a convergent solution, a solver failure, an output
// error) is raised where it is detected with the message the user must see; main()
// prints it as the last console line, flushes every open file and ends with a
// non-zero status. Library code never calls exit().
#pragma once

#include <stdexcept>
#include <string>

namespace bemhom {

class FatalError : public std::runtime_error {
 public:
  explicit FatalError(const std::string& message, int status = 1)
      : std::runtime_error(message), status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

// Ends the run with `message` (printed verbatim as one console line).
[[noreturn]] inline void StopRun(const std::string& message, int status = 1) {
  throw FatalError(message, status);
}

}  // namespace bemhom
