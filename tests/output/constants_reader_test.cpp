#include "studies/converge/constants_reader.hpp"

#include <gtest/gtest.h>

#include <string>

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

// A coarse unilateral mesh can give a negative constant; the fixed format then writes
// its sign straight after the equals sign (as in this file of a run with E = 1000/1/1000).
TEST(ConstantsReader, ReadsANegativeValueAgainstTheEqualsSign) {
  std::string text = kFile;
  text.replace(text.find("A2211H = 0.91546E+01"), 20, "A2211H =-0.18495E+00");
  PrintedConstants c;
  ASSERT_EQ(ParseConstantsText(text, &c), "");
  EXPECT_DOUBLE_EQ(c.value[2], -0.18495);
  EXPECT_DOUBLE_EQ(c.resolution[2], 0.5e-5);
  EXPECT_DOUBLE_EQ(c.value[1], 9.1547);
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
      {full + "= 1\n", "unexpected line"},
      {"A1111H = 0.3E+02 0.4E+02\n" + full.substr(full.find("A1122H")), "no value for A1111H"},
  };
  for (const Case& c : cases) {
    PrintedConstants out;
    const std::string why = ParseConstantsText(c.text, &out);
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.reason << ": " << why;
  }
}

// The same run's constants with seventeen digits replace the printed ones; constants
// that do not round to the printed values (another run's file) are refused whole.
TEST(ConstantsReader, TakesTheFullDigitsOfTheSameRun) {
  const std::string full =
      "A1111H =  0.32086708835299333E+02\n"
      "A1122H =  0.91546697747514132E+01\n"
      "A2211H =  0.91545522123557324E+01\n"
      "A2222H =  0.18523098204684903E+02\n"
      "A1212H =  0.23076903632720445E+01\n"
      "E11 =  0.27562236450243986E+02\n"
      "E22 =  0.15911199092720922E+02\n"
      "v12 =  0.49422778379677346E+00\n"
      "G12 =  0.23076903632720445E+01\n";
  PrintedConstants c;
  ASSERT_EQ(ParseConstantsText(kFile, &c), "");
  EXPECT_EQ(TakeFullDigits(full, &c), "");
  EXPECT_DOUBLE_EQ(c.value[0], 32.086708835299333);
  EXPECT_DOUBLE_EQ(c.value[2], 9.1545522123557324);
  // The arithmetic's floor, above the half unit of the seventeenth digit.
  EXPECT_DOUBLE_EQ(c.resolution[0], kArithmeticResolution * 32.086708835299333);
  EXPECT_DOUBLE_EQ(c.resolution[7], kArithmeticResolution * 0.49422778379677346);

  PrintedConstants printed;
  ASSERT_EQ(ParseConstantsText(kFile, &printed), "");
  std::string other = full;
  other.replace(other.find("0.91545522"), 10, "0.91548522");  // rounds to 0.91549E+01
  PrintedConstants kept = printed;
  EXPECT_NE(TakeFullDigits(other, &kept).find("A2211H"), std::string::npos);
  EXPECT_EQ(kept.value, printed.value);
  EXPECT_EQ(kept.resolution, printed.resolution);
  EXPECT_NE(TakeFullDigits(full.substr(0, full.find("G12")), &kept), "");
  EXPECT_EQ(kept.value, printed.value);
}

TEST(ConstantsReader, ResolutionOfPrintedTokens) {
  EXPECT_DOUBLE_EQ(PrintedResolution("0.12345E+02"), 0.5e-3);
  EXPECT_DOUBLE_EQ(PrintedResolution("-0.12345E-03"), 0.5e-8);
  EXPECT_DOUBLE_EQ(PrintedResolution("0.1234E+00"), 0.5e-4);
  EXPECT_EQ(PrintedResolution("12.5"), 0.0);
}

}  // namespace
}  // namespace bemhom
