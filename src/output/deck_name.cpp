#include "output/deck_name.hpp"

namespace bemhom {

std::string TrimBlanks(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

void SetDeckName(const std::string& given) {
  deckPath = TrimBlanks(given);
  // The file name is what follows the last folder separator.
  const std::size_t slash = deckPath.find_last_of('/');
  std::string name = slash == std::string::npos ? deckPath : deckPath.substr(slash + 1);
  name = name.substr(0, 60);
  name.resize(60, ' ');
  deckName = name;
}

}  // namespace bemhom
