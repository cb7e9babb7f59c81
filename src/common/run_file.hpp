// An output text file of the run (log.txt, err.txt, the geometry and result files).
// Opening creates the file when it is absent but leaves an existing file as it is; the
// first line the run writes replaces the old content, so a file the run never writes
// keeps what an earlier run left, and a file it writes holds only this run's lines.
// Writes are buffered; Flush() hands them to the system and Commit() also forces them
// to the storage device.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace bemhom {

class RunFile {
 public:
  RunFile() = default;
  RunFile(const RunFile&) = delete;
  RunFile& operator=(const RunFile&) = delete;
  ~RunFile();

  // Creates the file if it does not exist. Returns false when it cannot be created or
  // opened for writing.
  bool Open(const std::string& path);
  bool IsOpen() const { return opened_; }
  const std::string& Path() const { return path_; }
  bool Written() const { return file_ != nullptr; }

  // Appends text; the first call truncates the file. Throws FatalError on an I/O error.
  void Write(std::string_view text);
  void Line(std::string_view text) {
    Write(text);
    Write("\n");
  }
  void Flush();
  void Commit();
  void Close();

 private:
  std::string path_;
  bool opened_ = false;
  std::FILE* file_ = nullptr;
};

}  // namespace bemhom
