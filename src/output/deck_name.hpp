// The deck name of the run as typed at the prompt, kept as a 60-character field from
// which the names of the geometry and result files are built. The driver sets it
// before the deck is read.
#pragma once

#include <string>

namespace bemhom {

inline std::string deckName(60, ' ');

// Sets the 60-character field from a typed line (cut or blank-padded).
void SetDeckName(const std::string& typed);

}  // namespace bemhom
