/*
 * Turns numbers into text of the field width, padded on the left or replaced by asterisks when too
 * long. Finite values are laid out by their formatter and then passed to Fit; non-finite reals
 * branch off to NonFinite first.
 */
#include "common/fixed_format.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace bemhom {

namespace {
std::string Fit(const std::string& s, int w) {
  if (w <= 0) return std::string();
  if (static_cast<int>(s.size()) > w) return std::string(w, '*');
  return std::string(w - s.size(), ' ') + s;
}

std::string NonFinite(double value, int w) {
  if (std::isnan(value)) return Fit("NaN", w);
  const bool neg = value < 0;
  std::string s = neg ? "-Infinity" : "Infinity";
  // The short form is tried before asterisks: -Infinity has 9 characters, so w = 8 gives -Inf and
  // w = 3 gives asterisks.
  if (static_cast<int>(s.size()) > w) s = neg ? "-Inf" : "Inf";
  return Fit(s, w);
}
}  // namespace

std::string FormatI(long long value, int w) { return Fit(std::to_string(value), w); }

std::string FormatE(double value, int w, int d) {
  if (!std::isfinite(value)) return NonFinite(value, w);
  if (d < 1) d = 1;
  std::string digits(d, '0');
  int exponent = 0;
  const bool negative = value < 0;
  if (value != 0.0) {
    // printf rounds to d significant digits correctly, carries included: a.bcdE+x
    // becomes 0.abcd times 10^(x+1).
    char buf[64];
    // With d = 3, 9.996 prints as 1.00e+01; dropping the point leaves 100 and the exponent becomes
    // 2, hence 0.100E+02.
    std::snprintf(buf, sizeof buf, "%.*e", d - 1, std::fabs(value));
    std::string s(buf);
    const auto epos = s.find('e');
    std::string mant = s.substr(0, epos);
    digits.clear();
    for (char c : mant)
      if (c != '.') digits += c;
    exponent = std::atoi(s.c_str() + epos + 1) + 1;
  }
  std::string out = negative && value != 0.0 ? "-0." : "0.";
  out += digits;
  const int ae = std::abs(exponent);
  char ebuf[16];
  if (ae <= 99) {
    std::snprintf(ebuf, sizeof ebuf, "E%c%02d", exponent < 0 ? '-' : '+', ae);
  } else if (ae <= 999) {
    // The exponent is one above printf's, so 1e99 already ends in +100 without the E.
    std::snprintf(ebuf, sizeof ebuf, "%c%03d", exponent < 0 ? '-' : '+', ae);
  } else {
    return std::string(w > 0 ? w : 0, '*');
  }
  out += ebuf;
  return Fit(out, w);
}

std::string FormatF(double value, int w, int d) {
  if (!std::isfinite(value)) return NonFinite(value, w);
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", d, value);
  return Fit(buf, w);
}

}  // namespace bemhom
