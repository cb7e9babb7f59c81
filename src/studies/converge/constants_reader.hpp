// Reader of the homogenisation file result/homog<suffix> of a finished run: the nine
// effective constants, each with the resolution its printing leaves (half a unit of the
// last of the five significant digits written). Used by the refinement study
// (bemhom-converge), which runs the program level by level.
#pragma once

#include <string>

#include "studies/converge/printed_constants.hpp"

namespace bemhom {

// Parses the text of a homogenisation file. Returns an empty string when all nine
// constants were read (finite, each once), else a one-line reason.
std::string ParseConstantsText(const std::string& text, PrintedConstants* out);

// The constants of the same run written with seventeen digits (result/homog<suffix>.full,
// written when BEMHOM_FULL_DIGITS is set) replace those of `printed` when every one of
// them rounds to its printed value; their resolution becomes that of the seventeen
// digits, at least kArithmeticResolution of the value. Returns an empty string when
// they were taken, else a one-line reason (and `printed` is left as it was).
std::string TakeFullDigits(const std::string& fullText, PrintedConstants* printed);

// The resolution of a value printed as `token` in the file's E notation with five
// significant digits (0.12345E+02 -> 0.5E-3); 0 when the token has no exponent.
double PrintedResolution(const std::string& token);

}  // namespace bemhom
