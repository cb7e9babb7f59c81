// Switches of a run given in the environment.
#pragma once

#include <cstdlib>
#include <string>

namespace bemhom {

// Whether the environment variable `name` is set to something other than "" or "0".
inline bool EnvironmentFlag(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' && std::string(v) != "0";
}

}  // namespace bemhom
