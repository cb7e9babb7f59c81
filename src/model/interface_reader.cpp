// The *INTERFACE section. Layout: the keyword line, then one record per line,
//   b1 b2 kn kt
// ended by the end of the deck, a line that begins with "*" or a line whose first value
// is 0. Blank lines are passed over.
#include "model/interface_reader.hpp"

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/fatal.hpp"
#include "model/deck_file.hpp"
#include <algorithm>

namespace bemhom {

namespace {

std::string Str(long long v) { return std::to_string(v); }

// Trailing blanks and a carriage return are cut so that the closing quote follows the record's
// last character. A line of blanks alone becomes an empty string.
std::string Refused(int line, const std::string& text, const std::string& why) {
  std::string shown = text;
  const auto end = shown.find_last_not_of(" \t\r");
  shown.erase(end == std::string::npos ? 0 : end + 1);
  return "*INTERFACE, deck line " + Str(line) + " \"" + shown + "\": " + why;
}

// A stiffness field: a finite number >= 0, all of the field.
bool ParseStiffness(const std::string& field, double* value) {
  const char* begin = field.c_str();
  char* end = nullptr;
  *value = std::strtod(begin, &end);
  // Each test refuses a different input: a field with no number at its start, one with text after
  // the number ("2.5x"), one that reads as "inf", "nan" or overflows ("1e999"), and a negative
  // value.
  return end != begin && *end == '\0' && std::isfinite(*value) && *value >= 0.0;
}

// Whether some contact group holds members of both bodies: a contact line between them.
bool InContact(int b1, int b2) {
  // Members lie as (body, node) pairs, so the scan steps over two rows at a time and stops at the
  // first body 0. The two bodies must differ, since a single body would set both flags; the reader
  // tests that before it calls here.
  const ModelStore& m = store;
  if (m.multiNode.empty()) return false;
  for (int g = 1; g <= m.NMULTI && g <= m.multiNode.extent(1); ++g) {
    bool has1 = false, has2 = false;
    for (int r = 1; r + 1 <= m.multiNode.hi(0); r += 2) {
      const int b = m.multiNode(r, g);
      if (b == 0) break;
      has1 = has1 || b == b1;
      has2 = has2 || b == b2;
    }
    if (has1 && has2) return true;
  }
  return false;
}

}  // namespace

// Runs in two passes: the first finds the keyword and goes on to the last line so that a second
// section is caught, the second reads the records. NEL and the contact groups must already be in
// the store, because every record is checked against them.
void ReadInterfaceSection() {
  ModelStore& m = store;
  m.interfaces.clear();
  const DeckFile& deck = Deck();
  const int lines = std::min(deck.LineCount(), m.deckLines > 0 ? m.deckLines : deck.LineCount());
  int keywordLine = 0;
  for (int l = 1; l <= lines; ++l) {
    if (!DeckFile::Matches(deck.Line(l), "*INTERFACE")) continue;
    if (keywordLine != 0) {
      StopRun("*INTERFACE, deck line " + Str(l) + ": a second *INTERFACE section (the first is on deck line " +
              Str(keywordLine) + "); a deck takes one, with one record per pair of bodies");
    }
    keywordLine = l;
  }
  if (keywordLine == 0) return;
  for (int l = keywordLine + 1; l <= lines; ++l) {
    const std::string& text = deck.Line(l);
    if (!text.empty() && text.front() == '*') break;
    std::istringstream in(text);
    std::vector<std::string> fields;
    for (std::string f; in >> f;) fields.push_back(f);
    if (fields.empty()) continue;
    char* end = nullptr;
    const long first = std::strtol(fields[0].c_str(), &end, 10);
    // Tested before the field count, so a lone "0" ends the section instead of being refused as a
    // short record. "0.0" leaves ".0" unread and does not end it.
    if (*end == '\0' && first == 0) break;
    if (fields.size() != 4) {
      StopRun(Refused(l, text, "a record is b1 b2 kn kt, four values (found " + Str(static_cast<long long>(fields.size())) +
                                   ")"));
    }
    int b[2] = {0, 0};
    for (int k = 0; k < 2; ++k) {
      const long v = std::strtol(fields[k].c_str(), &end, 10);
      // The range is checked on the long value, before the cast to int, so an oversized number is
      // refused rather than wrapped to a valid body.
      if (*end != '\0' || v < 1 || v > m.NEL) {
        StopRun(Refused(l, text, "body " + fields[k] + " is no body number 1.." + Str(m.NEL)));
      }
      b[k] = static_cast<int>(v);
    }
    if (b[0] == b[1]) StopRun(Refused(l, text, "an interface joins two different bodies"));
    double k[2] = {0.0, 0.0};
    const char* names[2] = {"kn", "kt"};
    for (int j = 0; j < 2; ++j) {
      if (!ParseStiffness(fields[2 + j], &k[j])) {
        StopRun(Refused(l, text, std::string("the stiffness ") + names[j] + " = " + fields[2 + j] +
                                     " is not a finite number >= 0 (0 and 0: free faces)"));
      }
    }
    // The pair is stored with the lower body first, so "7 3" and "3 7" are the same interface and
    // the second is refused as a duplicate.
    const int lo = std::min(b[0], b[1]), hi = std::max(b[0], b[1]);
    for (const SpringInterface& s : m.interfaces) {
      if (s.body1 == lo && s.body2 == hi) {
        StopRun(Refused(l, text, "bodies " + Str(lo) + " and " + Str(hi) + " have a record already on deck line " +
                                     Str(s.deckLine)));
      }
    }
    if (!InContact(lo, hi)) {
      StopRun(Refused(l, text, "bodies " + Str(lo) + " and " + Str(hi) + " share no contact line"));
    }
    m.interfaces.push_back({lo, hi, k[0], k[1], l});
  }
}

// The pointer refers into store.interfaces and is valid only until that list is changed or the
// store is reset.
const SpringInterface* InterfaceBetween(int b1, int b2) {
  const int lo = std::min(b1, b2), hi = std::max(b1, b2);
  for (const SpringInterface& s : store.interfaces)
    if (s.body1 == lo && s.body2 == hi) return &s;
  return nullptr;
}

// Scales in place, so it must run once per reading; a second call would apply the factor again.
// With a modulus scale of 1e-3 and a length scale of 10 the factor is 1e-4; free faces stay at 0.
void ScaleInterfaceStiffness(double modulusScale, double lengthScale) {
  for (SpringInterface& s : store.interfaces) {
    s.kn *= modulusScale / lengthScale;
    s.kt *= modulusScale / lengthScale;
  }
}

}  // namespace bemhom
