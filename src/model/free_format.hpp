// Free-format reads of deck values: a group of integers and reals taken from the next
// line on, separated by blanks or commas, continuing over further lines when a line
// holds too few values. Reads are either retried (a comment line is passed over and the
// read starts again on the next line) or made once (an unreadable line is a reading
// error), and either end a list at the end of the deck or treat it as a reading error.
// Used by every deck reader.
//
// A record is read strictly unless it is marked lenient. A strict read passes over
// blank lines and comment lines (lines whose first field does not look like a number)
// only before the record begins; a line that begins like a number is the record, and
// it must be exactly the record: every value of the right kind, no value missing before
// a keyword line, a comment or the end of the deck, and no further number on its last
// line (text after the values is a comment). A keyword line met before the record
// begins ends a list like the end of the deck and is left for the next search. A
// lenient read takes what it can: an unreadable line makes the attempt fail, and
// whatever follows the values on the last line used is ignored (the corner data of the
// node lists are read this way, one integer from the start of each line).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/deck_file.hpp"

namespace bemhom {

// The values one read wants, in order.
class FreeRecord {
 public:
  FreeRecord& Int(int* target) {
    slots_.push_back({true, target, nullptr});
    return *this;
  }
  FreeRecord& Real(double* target) {
    slots_.push_back({false, nullptr, target});
    return *this;
  }
  FreeRecord& Lenient() {
    strict_ = false;
    return *this;
  }

  // Ok: the targets are set and the position is the line after the last one used.
  // EndOfDeck: the deck ended before the record began. Unreadable: a comment line (or,
  // lenient, any line that cannot be read), passed; its number is reported. Keyword
  // (strict): a keyword line before the record began, left unread. BadRecord (strict):
  // a line that begins like the record but is not a valid one; `detail` says why.
  // The targets change only on Ok.
  enum class Status { Ok, EndOfDeck, Unreadable, Keyword, BadRecord };
  Status Attempt(DeckFile& deck, int* badLine, std::string* detail = nullptr) const;

 private:
  struct Slot {
    bool isInt;
    int* i;
    double* r;
  };
  std::vector<Slot> slots_;
  bool strict_ = true;
};

enum class AtEnd { Error, EndsList };

// Retried read: unreadable lines are passed over. Returns false at the end of the deck
// when `atEnd` is EndsList; otherwise the end of the deck stops the run with the
// reading error naming `what` (for example "an integer (body number) under *NODE").
bool ReadRetried(DeckFile& deck, const FreeRecord& record, std::string_view what, AtEnd atEnd);
// Read made once: an unreadable line stops the run with the reading error.
bool ReadOnce(DeckFile& deck, const FreeRecord& record, std::string_view what, AtEnd atEnd);

// The run-time reading errors.
[[noreturn]] void StopUnreadable(int line, std::string_view what);
[[noreturn]] void StopEndOfDeck(const DeckFile& deck, std::string_view what);

// Token tests, exposed for the tests: an integer is an optional sign and digits that
// fit 32 bits; a real is an optional sign, digits with an optional decimal point and
// an optional exponent (E, e, D or d), finite. A token looks like a number when it
// begins with an optional sign, an optional point and a digit and holds nothing but
// digits, signs, points and exponent letters ("1.", "-9", "2.5d0", "1e" do; "l", "#1",
// "3-layer", "E11" do not).
bool ParseFreeInt(std::string_view token, int* value);
bool ParseFreeReal(std::string_view token, double* value);
bool LooksLikeNumber(std::string_view token);

}  // namespace bemhom
