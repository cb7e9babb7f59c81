/*
 * Handles an output file in two stages: Open only probes the path, and the first Write opens the
 * stream that truncates it. Flush and Commit do nothing until that stream exists.
 */
#include "common/run_file.hpp"

#include <unistd.h>

#include "common/fatal.hpp"

namespace bemhom {

RunFile::~RunFile() { Close(); }

bool RunFile::Open(const std::string& path) {
  // Closing first means that a failed Open leaves the object closed, with the earlier path still
  // in path_.
  Close();
  // "a" creates a missing file and never truncates an existing one.
  std::FILE* probe = std::fopen(path.c_str(), "a");
  if (probe == nullptr) return false;
  std::fclose(probe);
  path_ = path;
  opened_ = true;
  return true;
}

void RunFile::Write(std::string_view text) {
  if (!opened_) StopRun("Output file not open: " + path_);
  // Empty text gets here too, so Write("") truncates an existing file.
  if (file_ == nullptr) {
    file_ = std::fopen(path_.c_str(), "w");
    if (file_ == nullptr) StopRun("Cannot write the file " + path_);
  }
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
    StopRun("Error writing the file " + path_);
  }
}

void RunFile::Flush() {
  if (file_ != nullptr && std::fflush(file_) != 0) StopRun("Error writing the file " + path_);
}

void RunFile::Commit() {
  if (file_ == nullptr) return;
  Flush();
  ::fsync(::fileno(file_));
}

void RunFile::Close() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  opened_ = false;
}

}  // namespace bemhom
