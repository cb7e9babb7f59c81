// A command line run through the shell, as a user types it, for the tests of the
// companion commands: returns its exit status (-1 when it did not exit normally).
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>

namespace bemhom::testing {

inline int Shell(const std::string& command) {
  const int rc = std::system(command.c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

}  // namespace bemhom::testing
