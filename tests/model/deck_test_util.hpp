// Helpers of the deck reader tests: a scratch working directory holding result/, the
// whole deck reading sequence on a deck given as text, and the capture of stop
// messages and console lines.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "common/console.hpp"
#include "common/fatal.hpp"
#include "driver/run_files.hpp"
#include "model/deck_reader.hpp"
#include "model/model_store.hpp"
#include "output/geometry_file.hpp"

namespace bemhom::testing {

// A fresh temporary directory with a result/ folder, made the working directory for
// the lifetime of the object.
class ScratchDir {
 public:
  ScratchDir() {
    previous_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "bemhom_deck_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    std::filesystem::create_directory(path_ / "result");
    std::filesystem::current_path(path_);
  }
  ~ScratchDir() {
    GeometryFile().Close();
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path path_;
};

inline std::string ReadTextFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::string SourcePath(const std::string& relative) {
  return std::string(BEMHOM_SOURCE_DIR) + "/" + relative;
}

inline std::string FixtureDeck(const std::string& name) {
  return ReadTextFile(SourcePath("tests/fixtures/decks/" + name));
}

// The sizing pass alone, on a fresh store.
inline void SizeDeck(const std::string& text) {
  ResetStore();
  OpenDeckFromText(text);
  SizingStepA();
  AllocateBodyCounts();
  store.NTOTAL = SizingStepB();
}

// Sizing, allocation and the deck body, as the driver runs them (console captured).
inline std::string ReadWholeDeck(const std::string& text, const std::string& deckName = "datatest.txt") {
  SetDeckName(deckName);
  ConsoleCaptureBegin();
  try {
    SizeDeck(text);
    AllocateModel();
    ReadDeckBody();
  } catch (...) {
    ConsoleCaptureEnd();
    throw;
  }
  return ConsoleCaptureEnd();
}

// Runs `f`, which must stop the run; returns the stop message.
inline std::string StopMessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const FatalError& e) {
    return e.what();
  }
  ADD_FAILURE() << "the run was not stopped";
  return {};
}

}  // namespace bemhom::testing
