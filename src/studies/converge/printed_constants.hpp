// The nine effective constants of a cell in the order of the homogenisation file, and a
// set of them as a finished run printed them: each value with the resolution its
// printing leaves (half a unit of the last of the five significant digits written).
#pragma once

#include <array>

namespace bemhom {

inline constexpr int kConstantCount = 9;
// The labels of the homogenisation file, in its order.
inline constexpr std::array<const char*, kConstantCount> kConstantNames = {
    "A1111H", "A1122H", "A2211H", "A2222H", "A1212H", "E11", "E22", "v12", "G12"};

using ConstantArray = std::array<double, kConstantCount>;

// The relative rounding left in the constants by the arithmetic of a run: the floor of
// the resolution of values read with all their digits.
inline constexpr double kArithmeticResolution = 1e-12;

struct PrintedConstants {
  ConstantArray value{};
  ConstantArray resolution{};
};

}  // namespace bemhom
