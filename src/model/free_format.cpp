// Free-format value reads over the deck lines (blanks or commas between values, reads
// continuing over lines, retried or single attempts); used by every deck reader.
#include "model/free_format.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "common/fatal.hpp"

namespace bemhom {

namespace {

// A carriage return counts as blank, so one left at the end of a line does not become part of its
// last value.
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
    // afterValue is still false at the start of a line, so ",5" is Empty here; in "1,,2" the first
    // comma passes and the second is caught below.
    if (!afterValue) return Field::Empty;
    afterValue = false;
    ++pos;
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    // A comma may end the line: "1, 2," gives two values and then EndOfLine, and an unfilled
    // record goes on with the next line.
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
    // Testing after every digit keeps v far from overflowing however long the token is. 2147483648
    // must pass here because its negative is a valid int; the range test after the sign is applied
    // refuses it when positive.
    if (v > 2147483648LL) return false;
  }
  if (negative) v = -v;
  if (v > 2147483647LL || v < -2147483648LL) return false;
  *value = static_cast<int>(v);
  return true;
}

// Checks the form itself while copying the token to text, then lets strtod convert the copy. The
// copy is needed because strtod does not know the exponent letter D: "2.5d0" is passed on as
// "2.5E0". The check also keeps out forms that strtod would accept, such as "inf", "nan" and
// hexadecimal.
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
  // Digits on either side of the point will do: "1." and ".5" pass, while "." and "+" stop here.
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
  // A value too large for a double, such as 1e999, comes back as infinity and is refused.
  if (end != text.c_str() + text.size() || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

// Looser than the two parsers: "1e" and "1-2" pass here but fail to parse. A strict read therefore
// reports such a line as a bad record instead of passing over it as a comment.
bool LooksLikeNumber(std::string_view token) {
  std::size_t k = 0;
  if (k < token.size() && (token[k] == '+' || token[k] == '-')) ++k;
  if (k < token.size() && token[k] == '.') ++k;
  if (k >= token.size() || !IsDigit(token[k])) return false;
  for (char c : token) {
    if (!IsDigit(c) && c != '+' && c != '-' && c != '.' && c != 'e' && c != 'E' && c != 'd' && c != 'D') {
      return false;
    }
  }
  return true;
}

namespace {

std::string Quoted(std::string_view token) {
  constexpr std::size_t kShown = 24;
  std::string t(token.substr(0, kShown));
  if (token.size() > kShown) t += "...";
  return "'" + t + "'";
}

// A comma between two digits: most likely a decimal comma.
bool HasDecimalComma(std::string_view line) {
  // Written as k + 1 < size() because size() - 1 would wrap round for an empty line.
  for (std::size_t k = 1; k + 1 < line.size(); ++k)
    if (line[k] == ',' && IsDigit(line[k - 1]) && IsDigit(line[k + 1])) return true;
  return false;
}

}  // namespace

// Collects values in ints and reals, line by line, until every slot is filled, and copies them to
// the targets only at the end. A failed attempt thus leaves the targets alone, and the values it
// had gathered are lost: the next attempt starts again from the first slot.
FreeRecord::Status FreeRecord::Attempt(DeckFile& deck, int* badLine, std::string* detail) const {
  std::vector<int> ints(slots_.size());
  std::vector<double> reals(slots_.size());
  std::size_t filled = 0;
  std::string line;
  int number = 0;
  int firstLine = 0;  // the line where the record began
  auto bad = [&](int at, const std::string& why) {
    if (badLine != nullptr) *badLine = at;
    if (detail != nullptr) *detail = why;
    return strict_ ? Status::BadRecord : Status::Unreadable;
  };
  auto cutShort = [&](int at, const std::string& by) {
    return bad(at, "the record begun on line " + std::to_string(firstLine) + " is cut short by " + by);
  };
  while (filled < slots_.size()) {
    if (!deck.ReadLine(&line, &number)) {
      // A lenient record that is partly filled also ends as EndOfDeck; only a strict one is
      // reported as cut short.
      if (filled == 0 || !strict_) return Status::EndOfDeck;
      return cutShort(deck.LineCount(), "the end of the deck");
    }
    std::string_view keyword;
    if (strict_ && DeckFile::IsKeywordLine(line, &keyword)) {
      if (filled > 0) return cutShort(number, "the keyword line " + std::string(keyword));
      // Left for the search that looks for it.
      deck.SetNextLine(number);
      if (badLine != nullptr) *badLine = number;
      if (detail != nullptr) *detail = "found the keyword line " + std::string(keyword);
      return Status::Keyword;
    }
    std::size_t pos = 0;
    // Reset for each line, so a comma at the start of a continuation line counts as a missing
    // value even if the line before ended with a value.
    bool afterValue = false;
    bool firstField = true;
    while (filled < slots_.size()) {
      std::string_view token;
      const Field f = NextField(line, pos, afterValue, &token);
      if (f == Field::EndOfLine) break;
      if (f == Field::Empty) return bad(number, "a value is missing before a comma");
      // Only the first field of a line can mark a comment. With two integers wanted, "3 abc" fails
      // in the parser on 'abc' and becomes a bad record.
      if (strict_ && firstField && !LooksLikeNumber(token)) {
        // Text where the record would begin: a comment line, unless the record has
        // already begun.
        if (filled > 0) return cutShort(number, "the text " + Quoted(token));
        if (badLine != nullptr) *badLine = number;
        return Status::Unreadable;
      }
      firstField = false;
      if (filled == 0) firstLine = number;
      const bool isInt = slots_[filled].isInt;
      const bool ok = isInt ? ParseFreeInt(token, &ints[filled]) : ParseFreeReal(token, &reals[filled]);
      if (!ok) return bad(number, Quoted(token) + (isInt ? " is not an integer" : " is not a number"));
      ++filled;
    }
    // With two integers wanted, "1 2 nodes" and "1 2," pass, while "1 2 3" is refused for the
    // extra 3.
    if (filled == slots_.size() && strict_) {
      // The rest of the last line may hold a comment, but no further value.
      std::string_view token;
      const Field f = NextField(line, pos, afterValue, &token);
      if (f == Field::Empty) return bad(number, "a value is missing before a comma");
      if (f == Field::Value && LooksLikeNumber(token)) {
        std::string why = "the extra value " + Quoted(token) + " is not part of it";
        // For example, two reals written "1,5 2,5" are read as 1 and 5; the 2 is then the extra
        // value, and the hint explains why.
        if (HasDecimalComma(line)) why += " (commas separate values: write decimals with a point)";
        return bad(number, why);
      }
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

namespace {
[[noreturn]] void StopBadRecord(int line, std::string_view what, const std::string& detail) {
  StopRun("Deck line " + std::to_string(line) + ": expected " + std::string(what) + "; " + detail);
}
}  // namespace

bool ReadRetried(DeckFile& deck, const FreeRecord& record, std::string_view what, AtEnd atEnd) {
  for (;;) {
    int bad = 0;
    std::string detail;
    switch (record.Attempt(deck, &bad, &detail)) {
      case FreeRecord::Status::Ok: return true;
      // Goes back to the for loop, not just out of the switch. The unreadable line has already
      // been read, so each retry starts further down and the loop ends at the latest with the
      // deck.
      case FreeRecord::Status::Unreadable: continue;
      // No break is needed here or after the other stops, since they do not return. A bad record
      // is never retried, so a mistyped value cannot pass for a comment.
      case FreeRecord::Status::BadRecord: StopBadRecord(bad, what, detail);
      case FreeRecord::Status::Keyword:
        if (atEnd == AtEnd::EndsList) return false;
        StopBadRecord(bad, what, detail);
      case FreeRecord::Status::EndOfDeck:
        if (atEnd == AtEnd::EndsList) return false;
        StopEndOfDeck(deck, what);
    }
  }
}

// Once means one attempt, not one line: the record may still continue over several lines. Unlike
// in ReadRetried, a comment line before the record stops the run.
bool ReadOnce(DeckFile& deck, const FreeRecord& record, std::string_view what, AtEnd atEnd) {
  int bad = 0;
  std::string detail;
  switch (record.Attempt(deck, &bad, &detail)) {
    case FreeRecord::Status::Ok: return true;
    case FreeRecord::Status::Unreadable: StopUnreadable(bad, what);
    case FreeRecord::Status::BadRecord: StopBadRecord(bad, what, detail);
    case FreeRecord::Status::Keyword:
      if (atEnd == AtEnd::EndsList) return false;
      StopUnreadable(bad, what);
    case FreeRecord::Status::EndOfDeck: break;
  }
  // Reached only from EndOfDeck, as every other case returns or stops the run.
  if (atEnd == AtEnd::EndsList) return false;
  StopEndOfDeck(deck, what);
}

}  // namespace bemhom
