// Free-format value reads over the deck lines (blanks or commas between values, reads
// continuing over lines, retried or single attempts); used by every deck reader.
#include "model/free_format.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "common/fatal.hpp"

namespace bemhom {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

enum class Field { Value, EndOfLine, Empty };

// Next value field of a line. A comma separates two values; a comma with no value
// before it on the line, or two commas in a row, make an empty value, which this
// reader does not accept.
Field NextField(std::string_view line, std::size_t& pos, bool& afterValue, std::string_view* token) {
  while (pos < line.size() && IsBlank(line[pos])) ++pos;
  if (pos >= line.size()) return Field::EndOfLine;
  if (line[pos] == ',') {
    if (!afterValue) return Field::Empty;
    afterValue = false;
    ++pos;
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    if (pos >= line.size()) return Field::EndOfLine;
    if (line[pos] == ',') return Field::Empty;
  }
  const std::size_t start = pos;
  while (pos < line.size() && !IsBlank(line[pos]) && line[pos] != ',') ++pos;
  *token = line.substr(start, pos - start);
  afterValue = true;
  return Field::Value;
}

}  // namespace

bool ParseFreeInt(std::string_view token, int* value) {
  std::size_t k = 0;
  bool negative = false;
  if (k < token.size() && (token[k] == '+' || token[k] == '-')) negative = token[k++] == '-';
  if (k >= token.size()) return false;
  long long v = 0;
  for (; k < token.size(); ++k) {
    if (!IsDigit(token[k])) return false;
    v = v * 10 + (token[k] - '0');
    if (v > 2147483648LL) return false;
  }
  if (negative) v = -v;
  if (v > 2147483647LL || v < -2147483648LL) return false;
  *value = static_cast<int>(v);
  return true;
}

bool ParseFreeReal(std::string_view token, double* value) {
  std::string text;
  text.reserve(token.size());
  std::size_t k = 0;
  if (k < token.size() && (token[k] == '+' || token[k] == '-')) text += token[k++];
  int digits = 0;
  while (k < token.size() && IsDigit(token[k])) text += token[k++], ++digits;
  if (k < token.size() && token[k] == '.') {
    text += token[k++];
    while (k < token.size() && IsDigit(token[k])) text += token[k++], ++digits;
  }
  if (digits == 0) return false;
  if (k < token.size()) {
    const char e = token[k];
    if (e != 'E' && e != 'e' && e != 'D' && e != 'd') return false;
    text += 'E';
    ++k;
    if (k < token.size() && (token[k] == '+' || token[k] == '-')) text += token[k++];
    int expDigits = 0;
    while (k < token.size() && IsDigit(token[k])) text += token[k++], ++expDigits;
    if (expDigits == 0 || k != token.size()) return false;
  }
  errno = 0;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

FreeRecord::Status FreeRecord::Attempt(DeckFile& deck, int* badLine) const {
  std::vector<int> ints(slots_.size());
  std::vector<double> reals(slots_.size());
  std::size_t filled = 0;
  std::string line;
  int number = 0;
  while (filled < slots_.size()) {
    if (!deck.ReadLine(&line, &number)) return Status::EndOfDeck;
    std::size_t pos = 0;
    bool afterValue = false;
    while (filled < slots_.size()) {
      std::string_view token;
      const Field f = NextField(line, pos, afterValue, &token);
      if (f == Field::EndOfLine) break;
      const bool ok = f == Field::Value && (slots_[filled].isInt ? ParseFreeInt(token, &ints[filled])
                                                                 : ParseFreeReal(token, &reals[filled]));
      if (!ok) {
        if (badLine != nullptr) *badLine = number;
        return Status::Unreadable;
      }
      ++filled;
    }
  }
  for (std::size_t k = 0; k < slots_.size(); ++k) {
    if (slots_[k].isInt) {
      *slots_[k].i = ints[k];
    } else {
      *slots_[k].r = reals[k];
    }
  }
  return Status::Ok;
}

void StopUnreadable(int line, std::string_view what) {
  StopRun("Deck line " + std::to_string(line) + ": expected " + std::string(what));
}

void StopEndOfDeck(const DeckFile& deck, std::string_view what) {
  StopRun("End of the deck after line " + std::to_string(deck.LineCount()) + ": expected " +
          std::string(what));
}

bool ReadRetried(DeckFile& deck, const FreeRecord& record, std::string_view what, AtEnd atEnd) {
  for (;;) {
    int bad = 0;
    switch (record.Attempt(deck, &bad)) {
      case FreeRecord::Status::Ok: return true;
      case FreeRecord::Status::Unreadable: continue;
      case FreeRecord::Status::EndOfDeck:
        if (atEnd == AtEnd::EndsList) return false;
        StopEndOfDeck(deck, what);
    }
  }
}

bool ReadOnce(DeckFile& deck, const FreeRecord& record, std::string_view what, AtEnd atEnd) {
  int bad = 0;
  switch (record.Attempt(deck, &bad)) {
    case FreeRecord::Status::Ok: return true;
    case FreeRecord::Status::Unreadable: StopUnreadable(bad, what);
    case FreeRecord::Status::EndOfDeck: break;
  }
  if (atEnd == AtEnd::EndsList) return false;
  StopEndOfDeck(deck, what);
}

}  // namespace bemhom
