// The deck name of a run: the path the deck is opened by (the name given, without the
// blanks around it) and the 60-character field of its file name without folders, from
// which every result name is built. A deck in another folder names its results as if
// it stood in the working folder, and no deck path gives a name outside result/.
#include "output/deck_name.hpp"

#include <gtest/gtest.h>

#include <string>

#include "output/geometry_file.hpp"
#include "output/result_files.hpp"

namespace bemhom {
namespace {

TEST(DeckName, ResultNamesComeFromTheFileNameWithoutItsFolders) {
  struct Case {
    std::string given;
    std::string path;   // what the deck is opened by
    std::string suffix; // of result/spost, result/homog and result/geom
  };
  const std::string longFolder = "/" + std::string(70, 'f') + "/";
  const std::string longName = "data" + std::string(60, 'n') + ".txt";
  const Case cases[] = {
      {"datacell.txt", "datacell.txt", "cell.txt"},
      {"./datacell.txt", "./datacell.txt", "cell.txt"},
      {"../work3/datacell.txt", "../work3/datacell.txt", "cell.txt"},
      {"/home/user/work3/datacell.txt", "/home/user/work3/datacell.txt", "cell.txt"},
      {"  datacell.txt \t", "datacell.txt", "cell.txt"},
      {"\t ../work3/dataplate.dat  ", "../work3/dataplate.dat", "plate.dat.txt"},
      {"work3/data", "work3/data", ".txt"},
      {"work3/dat", "work3/dat", ".txt"},
      // A path longer than the 60-character field opens whole; its file name is short.
      {longFolder + "datacell.txt", longFolder + "datacell.txt", "cell.txt"},
      // A file name longer than the field: the result names keep characters 5 to 50.
      {"w/" + longName, "w/" + longName, std::string(46, 'n') + ".txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    SetDeckName(c.given);
    EXPECT_EQ(deckPath, c.path);
    EXPECT_EQ(deckName.size(), 60u);
    EXPECT_EQ(DisplacementFileName(deckName), "result/spost" + c.suffix);
    EXPECT_EQ(HomogenisationFileName(deckName), "result/homog" + c.suffix);
    // The geometry file keeps fewer characters of a long name.
    if (c.suffix.size() < 40) {
      EXPECT_EQ(GeometryFileName(deckName), "result/geom" + c.suffix);
    }
  }
}

// Whatever the path, each name stays a file of result/ itself.
TEST(DeckName, NoDeckPathLeavesTheResultFolder) {
  for (const char* given : {"../../x/../datacell.txt", "/datacell.txt", "a/b/c/d/e/data../..txt", "data/..",
                            "datax/../../../etc/passwd", "./data ../x.txt", "..", "/", "  /  "}) {
    SCOPED_TRACE(given);
    SetDeckName(given);
    for (const std::string& name :
         {DisplacementFileName(deckName), HomogenisationFileName(deckName), GeometryFileName(deckName)}) {
      EXPECT_EQ(name.rfind("result/", 0), 0u) << name;
      EXPECT_EQ(name.find('/', 7), std::string::npos) << name;
    }
  }
}

}  // namespace
}  // namespace bemhom
