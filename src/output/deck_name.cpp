#include "output/deck_name.hpp"

namespace bemhom {

void SetDeckName(const std::string& typed) {
  std::string name = typed.substr(0, 60);
  name.resize(60, ' ');
  deckName = name;
}

}  // namespace bemhom
