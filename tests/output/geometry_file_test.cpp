// The geometry file: its name from the deck name field, the failure to open it, and
// one complete file compared byte for byte with a hand-written copy.
#include "output/geometry_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "model/deck_test_util.hpp"
#include "model/model_store.hpp"

namespace bemhom {
namespace {

using testing::FixtureDeck;
using testing::ReadTextFile;
using testing::ReadWholeDeck;
using testing::ScratchDir;
using testing::SourcePath;
using testing::StopMessageOf;

std::string Field(const std::string& typed) {
  std::string f = typed.substr(0, std::min<std::size_t>(typed.size(), 60));
  f.resize(60, ' ');
  return f;
}

TEST(GeometryFileName, BuiltFromCharactersFiveToTwentyThree) {
  struct Case {
    const char* deck;
    const char* file;
  };
  const Case cases[] = {
      {"dataplate.txt", "result/geomplate.txt"},
      {"datacell", "result/geomcell.txt"},
      {"datax.txt", "result/geomx.txt"},
      {"dat", "result/geom.txt"},
      {"data", "result/geom.txt"},
      {"", "result/geom.txt"},
      // 30 characters: only characters 5 to 23 are kept, then ".txt".
      {"dataabcdefghijklmnopqrstuvwxyz", "result/geomabcdefghijklmnopqrs.txt"},
      // Characters 5 to 23 ending in "txt" are kept as they are.
      {"dataabcdefghijklmnoptxtuvwxyz", "result/geomabcdefghijklmnoptxt"},
      // Only lower-case "txt" counts.
      {"dataX.TXT", "result/geomX.TXT.txt"},
      // ".txt" is written at the first blank, over what follows it.
      {"datamy deck.txt", "result/geommy.txtk.txt"},
      {"data my deck.txt", "result/geom.txtdeck.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(GeometryFileName(Field(c.deck)), c.file) << c.deck;
}

class GeometryFileOutput : public ::testing::Test {
 protected:
  void SetUp() override { ResetStore(); }
  void TearDown() override { ResetStore(); }
  ScratchDir dir_;
};

// The expected file tests/fixtures/geometry/geomsmall.txt was written by hand from the
// layout for the deck datasmall.txt (two unit squares, four corner nodes each, body 2
// on top, one contact line 3 4 2 1, modes 1 and 2, materials (0.25, 2.5) and
// (0.5, 3.0)): node coordinates and segment ends from the deck, lengths 1, normals
// (0,-1), (1,0), (0,1), (-1,0) of the four sides, contact codes 2 at nodes 3, 4 of body 1
// and 1, 2 of body 2 (segment 3 of body 1 and segment 1 of body 2 with both ends in
// contact), G = E / (2 (1 + nu)) = 1 for both, lambda = 1 and 0. The columns of every
// number line were checked against the field layout with a column ruler (I8 ending in
// column 9, E10.3 fields starting in columns 15, 28, 41, 54 for node and segment lines
// and 25, 38, 51, 64 for boundary lines) and the header lengths counted from their
// blank widths.
TEST_F(GeometryFileOutput, SmallDeckByteForByte) {
  // An old file of the same name is replaced.
  std::ofstream("result/geomsmall.txt") << "old content of an earlier run\nsecond line\n";
  const std::string console = ReadWholeDeck(FixtureDeck("datasmall.txt"), "datasmall.txt");
  EXPECT_EQ(ReadTextFile("result/geomsmall.txt"), ReadTextFile(SourcePath("tests/fixtures/geometry/geomsmall.txt")));
  EXPECT_EQ(console,
            " Lettura nodi terminata\n dim = 2\n ntot[  1] =   4\n ntot[  2] =   4\n"
            " Incompressible  2 Material\n Lettura vincoli terminata\n");
}

TEST_F(GeometryFileOutput, MissingResultDirectoryStopsNamingTheFile) {
  std::filesystem::remove_all("result");
  EXPECT_EQ(StopMessageOf([] { ReadWholeDeck(FixtureDeck("datasmall.txt"), "datasmall.txt"); }),
            "Cannot open the geometry file result/geomsmall.txt (the directory result must exist)");
}

}  // namespace
}  // namespace bemhom
