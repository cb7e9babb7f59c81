/*
 * Makes a uniquely named directory holding a result folder the process-wide working directory for
 * an object's lifetime; the destructor steps out before deleting it and uses error codes, so a
 * failed cleanup does not throw.
 */
#include "support/temp_dir.hpp"

#include <atomic>
#include <random>
#include <unistd.h>

namespace bemhom::testing {

TempWorkDir::TempWorkDir() : previous_(std::filesystem::current_path()) {
  static std::atomic<int> counter{0};
  std::random_device rd;
  dir_ = std::filesystem::temp_directory_path() /
         ("bemhom-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
          std::to_string(rd()));
  std::filesystem::create_directories(dir_ / "result");
  std::filesystem::current_path(dir_);
}

TempWorkDir::~TempWorkDir() {
  std::error_code ec;
  std::filesystem::current_path(previous_, ec);
  std::filesystem::remove_all(dir_, ec);
}

}  // namespace bemhom::testing
