// The input deck held as text lines with a reading position: the readers of the
// sizing pass, the deck body, the contact sections and the materials rewind it, search
// its keyword lines and take their data from the lines that follow.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bemhom {

class DeckFile {
 public:
  // Splits the text into lines (LF or CRLF ends; a last line without an end counts);
  // a UTF-8 byte-order mark at the start is dropped.
  void Load(std::string_view text);
  void Clear();
  bool IsOpen() const { return open_; }

  int LineCount() const { return static_cast<int>(lines_.size()); }
  void Rewind() { next_ = 0; }
  bool AtEnd() const { return next_ >= LineCount(); }
  // Number (1-based) of the next line to be read; LineCount() + 1 at the end.
  int NextLineNumber() const { return next_ + 1; }
  void SetNextLine(int number) { next_ = number - 1; }
  // The text of line `number` (1-based).
  const std::string& Line(int number) const { return lines_[number - 1]; }
  // Reads the next line as text; false at the end of the deck.
  bool ReadLine(std::string* text, int* number);

  // True when the line begins with the keyword: the first n characters of the line's
  // first 30 (blank-padded) equal the n characters of the keyword.
  static bool Matches(std::string_view line, std::string_view keyword);
  // True when the line begins with one of the deck's section keywords ("*NEL", "*NODE",
  // "*CONTACT", ...); `keyword` receives it.
  static bool IsKeywordLine(std::string_view line, std::string_view* keyword = nullptr);
  // Reads lines from the current position, at most `limit` of them, up to the first
  // line that begins with the keyword; the position is then the line after it. A
  // search that needs a line beyond the last one ends with EndOfDeck (only a search
  // that starts inside the deck can: `limit` is the deck's line count).
  enum class Search { Found, NotFound, EndOfDeck };
  Search SearchFromHere(std::string_view keyword, int limit);
  // Rewinds, then searches; true when found.
  bool SearchFromStart(std::string_view keyword, int limit) {
    Rewind();
    return SearchFromHere(keyword, limit) == Search::Found;
  }
  // Counts the lines of the whole deck that begin with the keyword.
  int CountKeywordLines(std::string_view keyword) const;

 private:
  std::vector<std::string> lines_;
  int next_ = 0;
  bool open_ = false;
};

// The deck of the run.
DeckFile& Deck();

}  // namespace bemhom
