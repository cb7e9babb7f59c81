// The console dialogue of the run files: the line said before a long solve, and only
// then.
#include "driver/run_files.hpp"

#include <gtest/gtest.h>

#include <string>

#include "common/console.hpp"

namespace bemhom {
namespace {

TEST(LongSolve, OneLineBeforeTheSolveOfALargeSystemOnly) {
  struct Case {
    int unknowns;
    std::string line;
  };
  const Case cases[] = {
      {48, ""},
      {kLongSolveUnknowns, ""},
      {kLongSolveUnknowns + 1, " The system has " + std::to_string(kLongSolveUnknowns + 1) +
                                   " unknowns: solving it may take a while, and nothing is printed until it is "
                                   "solved\n"},
  };
  for (const Case& c : cases) {
    ConsoleCaptureBegin();
    SayIfTheSolveIsLong(c.unknowns);
    EXPECT_EQ(ConsoleCaptureEnd(), c.line) << c.unknowns;
  }
}

}  // namespace
}  // namespace bemhom
