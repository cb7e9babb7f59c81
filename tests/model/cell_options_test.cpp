// Options of a layered cell by name: each name sets its field, bad values are refused
// with the cell left as it was, and the command-line forms of bemhom-cell.
#include "studies/common/cell_options.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bemhom {
namespace {

TEST(CellOptions, EachNameSetsItsField) {
  LayeredCell c = DefaultLayeredCell();
  ASSERT_EQ(c.layers.size(), 3u);
  EXPECT_EQ(SetCellOption(c, "width", "2.5"), "");
  EXPECT_EQ(SetCellOption(c, "nx", "7"), "");
  EXPECT_EQ(SetCellOption(c, "interface", "unilateral"), "");
  EXPECT_EQ(SetCellOption(c, "internal", "grid"), "");
  EXPECT_EQ(SetCellOption(c, "grade", "3"), "");
  EXPECT_EQ(SetCellOption(c, "layer2.h", "0.25"), "");
  EXPECT_EQ(SetCellOption(c, "layer2.E", "1e3"), "");
  EXPECT_EQ(SetCellOption(c, "layer3.nu", "0.5"), "");
  EXPECT_EQ(SetCellOption(c, "layer1.n", "9"), "");
  EXPECT_EQ(c.width, 2.5);
  EXPECT_EQ(c.widthDivisions, 7);
  EXPECT_TRUE(c.unilateral);
  EXPECT_EQ(c.internalMode, 1);
  EXPECT_EQ(c.grade, 3.0);
  EXPECT_EQ(c.layers[1].thickness, 0.25);
  EXPECT_EQ(c.layers[1].young, 1000.0);
  EXPECT_EQ(c.layers[2].poisson, 0.5);
  EXPECT_EQ(c.layers[0].divisions, 9);
  // The other values keep their defaults.
  EXPECT_EQ(c.layers[0].young, 1.0);
  EXPECT_EQ(c.layers[2].thickness, 1.0);
}

TEST(CellOptions, BadValuesAreRefusedAndChangeNothing) {
  struct Case {
    const char* name;
    const char* value;
  } cases[] = {
      {"width", "wide"},  {"width", ""},         {"nx", "2.5"},       {"interface", "glued"},
      {"internal", "all"}, {"layer2.E", "1,2"},   {"layer10001.E", "1"},   {"layer0.h", "1"},
      {"layer2.G", "1"},  {"layerX.E", "1"},     {"layer2.n", "four"}, {"depth", "1"},
      {"layers", "0"},     {"layers", "two"},     {"singular-size", "-1"}, {"singular-growth", "x"},
  };
  for (const Case& k : cases) {
    LayeredCell c = DefaultLayeredCell();
    const std::string why = SetCellOption(c, k.name, k.value);
    EXPECT_FALSE(why.empty()) << k.name << "=" << k.value;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
    EXPECT_EQ(LayeredCellDeck(c), LayeredCellDeck(DefaultLayeredCell())) << k.name;
  }
}

// A layer beyond the last one grows the stack, the new layers with the default values;
// --layers sets the count.
TEST(CellOptions, LayersBeyondTheThirdGrowTheStack) {
  LayeredCell c = DefaultLayeredCell();
  EXPECT_EQ(SetCellOption(c, "layer5.E", "7"), "");
  ASSERT_EQ(c.layers.size(), 5u);
  EXPECT_EQ(c.layers[4].young, 7.0);
  EXPECT_EQ(c.layers[3].young, DefaultLayeredCell().layers[0].young);
  EXPECT_EQ(SetCellOption(c, "layers", "2"), "");
  EXPECT_EQ(c.layers.size(), 2u);
}

TEST(CellOptions, NamesKnown) {
  for (const char* n : {"width", "nx", "interface", "internal", "grade", "layer1.h", "layer3.E", "layer2.nu", "layer1.n"})
    EXPECT_TRUE(IsCellOption(n)) << n;
  for (const char* n : {"name", "layer", "layer2", "layer2.", "output", "exact", "layer1.x"})
    EXPECT_FALSE(IsCellOption(n)) << n;
}

TEST(CellOptions, CommandLineFormsOfTheDeckWriter) {
  LayeredCell c = DefaultLayeredCell();
  const std::vector<std::string> args = {"--layer", "2", "0.3,20,0.45,6", "--width", "3", "--output", "x"};
  std::size_t i = 0;
  EXPECT_EQ(ApplyCellArgument(c, args, &i), "");
  EXPECT_EQ(i, 2u);
  EXPECT_EQ(c.layers[1].thickness, 0.3);
  EXPECT_EQ(c.layers[1].young, 20.0);
  EXPECT_EQ(c.layers[1].poisson, 0.45);
  EXPECT_EQ(c.layers[1].divisions, 6);
  i = 3;
  EXPECT_EQ(ApplyCellArgument(c, args, &i), "");
  EXPECT_EQ(c.width, 3.0);
  i = 5;
  EXPECT_EQ(ApplyCellArgument(c, args, &i), "?");  // not a cell option
  EXPECT_EQ(i, 5u);
  const std::vector<std::string> shortLayer = {"--layer", "2", "0.3,20,0.45"};
  i = 0;
  EXPECT_NE(ApplyCellArgument(c, shortLayer, &i), "");
  EXPECT_EQ(c.layers[1].divisions, 6);  // unchanged
  const std::vector<std::string> missing = {"--nx"};
  i = 0;
  EXPECT_EQ(ApplyCellArgument(c, missing, &i), "option --nx needs a value");
}

}  // namespace
}  // namespace bemhom

namespace bemhom {
namespace {

// Spring interfaces: --interface-stiffness K,kn,kt on the command line, interfaceK.kn
// and interfaceK.kt in a study; the deck then carries their *INTERFACE records.
TEST(CellOptions, InterfaceStiffnessesByCommandLineAndByName) {
  LayeredCell c = DefaultLayeredCell();
  const std::vector<std::string> args = {"--interface-stiffness", "2,0.5,1e3"};
  std::size_t i = 0;
  EXPECT_EQ(ApplyCellArgument(c, args, &i), "");
  EXPECT_EQ(i, 1u);
  EXPECT_EQ(SetCellOption(c, "interface1.kn", "3"), "");
  EXPECT_EQ(SetCellOption(c, "interface1.kt", "4"), "");
  EXPECT_EQ(SetCellOption(c, "interface2.kn", "6"), "");  // the record of interface 2 changes
  ASSERT_EQ(c.interfaces.size(), 2u);
  EXPECT_EQ(c.interfaces[0].below, 2);
  EXPECT_EQ(c.interfaces[0].kn, 6.0);
  EXPECT_EQ(c.interfaces[0].kt, 1e3);
  EXPECT_EQ(c.interfaces[1].below, 1);
  EXPECT_EQ(c.interfaces[1].kt, 4.0);
  EXPECT_TRUE(IsCellOption("interface7.kt"));
  EXPECT_FALSE(IsCellOption("interface7.kx"));
  const std::string deck = LayeredCellDeck(c);
  EXPECT_NE(deck.find("*INTERFACE\n2 3 6 1000\n1 2 3 4\n"), std::string::npos) << deck;
  // Form errors change nothing; CheckLayeredCell judges the values.
  const LayeredCell before = c;
  EXPECT_NE(SetCellOption(c, "interface-stiffness", "1,2"), "");
  EXPECT_NE(SetCellOption(c, "interface0.kn", "1"), "");
  EXPECT_NE(SetCellOption(c, "interface1.kn", "soft"), "");
  EXPECT_EQ(c.interfaces.size(), before.interfaces.size());
  EXPECT_EQ(c.interfaces[1].kn, 3.0);
  EXPECT_EQ(SetCellOption(c, "interface3.kn", "1"), "");  // three layers: no interface 3
  EXPECT_NE(CheckLayeredCell(c).find("interface 3"), std::string::npos);
  c.interfaces.pop_back();
  c.interfaces[0].kt = -1.0;
  EXPECT_NE(CheckLayeredCell(c).find("finite and >= 0"), std::string::npos);
}

}  // namespace
}  // namespace bemhom
