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
#include <vector>
#include <cstdio>

#include "common/console.hpp"
#include "common/fatal.hpp"
#include "model/deck_reader.hpp"
#include "model/model_store.hpp"
#include "output/deck_name.hpp"
#include "output/geometry_file.hpp"
#include "support/temp_dir.hpp"

namespace bemhom::testing {

// A fresh temporary working directory with a result/ folder; the geometry file the
// deck reader opened there is closed before the directory goes.
class ScratchDir : public TempWorkDir {
 public:
  ~ScratchDir() { GeometryFile().Close(); }
};

inline std::string ReadTextFile(const std::filesystem::path& p) { return ReadFile(p); }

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
    ReadDeckBody(GeometryFileEcho());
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

// Deck pieces for tests that build their decks.
inline std::string Num(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// "*NEL", "*NNOD" and "*DIM" sections for bodies with the given node counts.
inline std::string DeckHeader(const std::vector<int>& nnod) {
  std::string s = "*NEL\n" + std::to_string(nnod.size()) + "\n*NNOD\n";
  for (std::size_t b = 0; b < nnod.size(); ++b) s += std::to_string(b + 1) + " " + std::to_string(nnod[b]) + "\n";
  return s + "*DIM\n2\n";
}

// Node list of the rectangle [x0, x1] x [y0, y1]: nx divisions on the lower and upper
// sides, ny on the right and left, corners first from the lower-left corner,
// counter-clockwise; 2 (nx + ny) nodes.
inline std::string RectangleNodes(int b, double x0, double y0, double x1, double y1, int nx, int ny) {
  std::string s = "*NODE\n" + std::to_string(b) + "\n";
  const double cx[5] = {x0, x1, x1, x0, x0};
  const double cy[5] = {y0, y0, y1, y1, y0};
  const int div[4] = {nx, ny, nx, ny};
  int node = 1;
  for (int c = 0; c < 5; ++c) {
    s += std::to_string(node) + " " + Num(cx[c]) + " " + Num(cy[c]) + "\n";
    if (c < 4) {
      s += std::to_string(div[c]) + "\n";
      node += div[c];
    }
  }
  return s + "0\n";
}

// A "*MATERIAL" section giving every body nu = 0.25, E = 2.5.
inline std::string PlainMaterials(int nel) {
  std::string s = "*MATERIAL\n";
  for (int b = 1; b <= nel; ++b) s += std::to_string(b) + " 0.25 2.5\n";
  return s;
}

}  // namespace bemhom::testing
