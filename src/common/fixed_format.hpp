// Fixed-field number notation of the geometry and result files:
//   Iw    integer right-aligned in w characters;
//   Ew.d  scientific notation with a mantissa in [0.1, 1): optional minus sign, "0.",
//         d digits, "E", exponent sign and two digits (an exponent of three digits
//         takes the place of the letter E), right-aligned in w characters;
//   Fw.d  fixed notation with d decimals, right-aligned in w characters.
// A value too wide for its field prints as w asterisks. Non-finite reals print as
// "Infinity", "-Infinity" or "NaN" right-aligned ("Inf"/"-Inf" in narrow fields).
#pragma once

#include <string>

namespace bemhom {

std::string FormatI(long long value, int w);
std::string FormatE(double value, int w, int d);
std::string FormatF(double value, int w, int d);
inline std::string Blanks(int n) { return std::string(n > 0 ? n : 0, ' '); }

}  // namespace bemhom
