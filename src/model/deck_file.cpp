// Line store of the input deck: the deck text split into lines with a reading
// position, keyword tests on the leading characters and keyword searches. Used by every
// deck reader.
#include "model/deck_file.hpp"

namespace bemhom {

namespace {
constexpr std::size_t kKeywordField = 30;  // characters of a line kept for keyword tests
}  // namespace

void DeckFile::Load(std::string_view text) {
  lines_.clear();
  // A UTF-8 byte-order mark, which some editors put at the start of a text file, is
  // not part of the first line.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines_.emplace_back(line);
    start = end + 1;
  }
  next_ = 0;
  open_ = true;
}

void DeckFile::Clear() {
  lines_.clear();
  lines_.shrink_to_fit();
  next_ = 0;
  open_ = false;
}

bool DeckFile::ReadLine(std::string* text, int* number) {
  if (AtEnd()) return false;
  if (text != nullptr) *text = lines_[next_];
  if (number != nullptr) *number = next_ + 1;
  ++next_;
  return true;
}

bool DeckFile::Matches(std::string_view line, std::string_view keyword) {
  if (line.size() > kKeywordField) line = line.substr(0, kKeywordField);
  // A line shorter than the keyword is padded with blanks; keywords end in a
  // non-blank, so such a line never matches.
  if (line.size() < keyword.size()) return false;
  return line.substr(0, keyword.size()) == keyword;
}

bool DeckFile::IsKeywordLine(std::string_view line, std::string_view* keyword) {
  static constexpr std::string_view kKeywords[] = {"*NEL",       "*NNOD",       "*DIM",     "*MATERIAL",
                                                   "*NODE",      "*NINTERNAL",  "*UNILATERAL", "*LAYERED",
                                                   "*INTERNAL MESH", "*CONTACT",   "*PERIODIC", "*KINEMATIC",
                                                   "*STATIC",    "*MIXED",      "*INTERFACE"};
  for (std::string_view k : kKeywords) {
    if (Matches(line, k)) {
      if (keyword != nullptr) *keyword = k;
      return true;
    }
  }
  return false;
}

DeckFile::Search DeckFile::SearchFromHere(std::string_view keyword, int limit) {
  for (int read = 0; read < limit; ++read) {
    if (AtEnd()) return Search::EndOfDeck;
    const std::string& line = lines_[next_];
    ++next_;
    if (Matches(line, keyword)) return Search::Found;
  }
  return Search::NotFound;
}

int DeckFile::CountKeywordLines(std::string_view keyword) const {
  int n = 0;
  for (const std::string& line : lines_)
    if (Matches(line, keyword)) ++n;
  return n;
}

DeckFile& Deck() {
  static DeckFile deck;
  return deck;
}

}  // namespace bemhom
