#include "output/constants_reader.hpp"

#include <gtest/gtest.h>

namespace bemhom {
namespace {

// A homogenisation file as the program writes it.
const char* kFile =
    "A1111H = 0.32087E+02\n"
    "A1122H = 0.91547E+01\n"
    "A2211H = 0.91546E+01\n"
    "A2222H = 0.18523E+02\n"
    "A1212H = 0.23077E+01\n"
    "\n"
    "E11 = 0.27562E+02\n"
    "E22 = 0.15911E+02\n"
    "v12 = 0.49423E+00\n"
    "G12 = 0.23077E+01\n";

TEST(ConstantsReader, ReadsTheNineConstantsWithTheirResolution) {
  PrintedConstants c;
  ASSERT_EQ(ParseConstantsText(kFile, &c), "");
  EXPECT_DOUBLE_EQ(c.value[0], 32.087);
  EXPECT_DOUBLE_EQ(c.value[2], 9.1546);
  EXPECT_DOUBLE_EQ(c.value[7], 0.49423);
  // Half a unit of the fifth significant digit.
  EXPECT_DOUBLE_EQ(c.resolution[0], 0.5e-3);
  EXPECT_DOUBLE_EQ(c.resolution[1], 0.5e-4);
  EXPECT_DOUBLE_EQ(c.resolution[7], 0.5e-5);
}

TEST(ConstantsReader, RefusesIncompleteOrUnreadableFiles) {
  struct Case {
    std::string text;
    const char* reason;
  };
  const std::string full = kFile;
  const Case cases[] = {
      {"", "no A1111H"},
      {full.substr(0, full.find("G12")), "no G12"},
      {full + "G12 = 0.1E+01\n", "G12 written twice"},
      {"A1111H =         NaN\n" + full.substr(full.find("A1122H")), "A1111H"},
      {"A1111H = ************\n" + full.substr(full.find("A1122H")), "A1111H"},
      {"A1111H\n" + full.substr(full.find("A1122H")), "no value for A1111H"},
      {full + "Ciclo nr. = 1\n", "unexpected line"},
  };
  for (const Case& c : cases) {
    PrintedConstants out;
    const std::string why = ParseConstantsText(c.text, &out);
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.reason << ": " << why;
  }
}

TEST(ConstantsReader, ResolutionOfPrintedTokens) {
  EXPECT_DOUBLE_EQ(PrintedResolution("0.12345E+02"), 0.5e-3);
  EXPECT_DOUBLE_EQ(PrintedResolution("-0.12345E-03"), 0.5e-8);
  EXPECT_DOUBLE_EQ(PrintedResolution("0.1234E+00"), 0.5e-4);
  EXPECT_EQ(PrintedResolution("12.5"), 0.0);
}

}  // namespace
}  // namespace bemhom
