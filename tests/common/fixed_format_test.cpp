#include "common/fixed_format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace bemhom {
namespace {

struct ECase {
  double value;
  int w, d;
  const char* expected;
};

// Expected fields written out by hand from the notation: mantissa in [0.1, 1), d
// digits, exponent sign and two digits, right-aligned.
TEST(FixedFormat, ScientificNotationFields) {
  const ECase cases[] = {
      {1.0, 10, 3, " 0.100E+01"},
      {-1.0, 10, 3, "-0.100E+01"},
      {0.0, 10, 3, " 0.000E+00"},
      {-0.0, 10, 3, " 0.000E+00"},
      {0.25, 10, 3, " 0.250E+00"},
      {1234.5, 10, 3, " 0.123E+04"},
      {0.00099951, 10, 3, " 0.100E-02"},  // rounding carries into the exponent
      {9.9996, 10, 3, " 0.100E+02"},
      {1.5e-120, 10, 3, " 0.150-119"},   // three-digit exponent replaces the E
      {-2.5e200, 10, 3, "-0.250+201"},
      {std::numeric_limits<double>::quiet_NaN(), 10, 3, "       NaN"},
      {123456.0, 12, 5, " 0.12346E+06"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatE(c.value, c.w, c.d), c.expected) << c.value;
  }
  // Too wide for the field: asterisks.
  EXPECT_EQ(FormatE(-0.5, 9, 3), "*********");
  EXPECT_EQ(FormatE(std::numeric_limits<double>::infinity(), 12, 5), "    Infinity");
  EXPECT_EQ(FormatE(-std::numeric_limits<double>::infinity(), 12, 5), "   -Infinity");
  EXPECT_EQ(FormatE(std::numeric_limits<double>::infinity(), 5, 2), "  Inf");
}

TEST(FixedFormat, IntegerAndFixedFields) {
  EXPECT_EQ(FormatI(12, 4), "  12");
  EXPECT_EQ(FormatI(-3, 2), "-3");
  EXPECT_EQ(FormatI(1000, 3), "***");
  EXPECT_EQ(FormatI(999, 3), "999");
  EXPECT_EQ(FormatF(1.23456, 12, 3), "       1.235");
  EXPECT_EQ(FormatF(0.0, 10, 3), "     0.000");
  EXPECT_EQ(FormatF(123456789.0, 10, 3), "**********");
}

}  // namespace
}  // namespace bemhom
