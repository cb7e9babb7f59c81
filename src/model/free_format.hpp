// Free-format reads of deck values: a group of integers and reals taken from the next
// line on, separated by blanks or commas, continuing over further lines when a line
// holds too few values; what remains on the last line used is ignored. Reads are either
// retried (an unreadable line is passed over and the read starts again on the next
// line) or made once (an unreadable line is a reading error), and either end a list at
// the end of the deck or treat it as a reading error. Used by every deck reader.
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

  enum class Status { Ok, EndOfDeck, Unreadable };
  // One attempt from the current line. On success the targets are set and the
  // position is the line after the last one used. An unreadable line leaves the
  // targets unchanged, puts the position after that line and reports its number.
  Status Attempt(DeckFile& deck, int* badLine) const;

 private:
  struct Slot {
    bool isInt;
    int* i;
    double* r;
  };
  std::vector<Slot> slots_;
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
// an optional exponent (E, e, D or d), finite.
bool ParseFreeInt(std::string_view token, int* value);
bool ParseFreeReal(std::string_view token, double* value);

}  // namespace bemhom
