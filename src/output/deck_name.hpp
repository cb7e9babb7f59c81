// The deck of the run: the path it is opened by, and its name as a 60-character field
// from which the names of the geometry and result files are built. The driver sets both
// before the deck is read.
#pragma once

#include <string>

namespace bemhom {

// The deck as given (typed at the prompt or named on the command line), without its
// leading and trailing blanks.
inline std::string deckPath;
// The deck's file name without its folders, cut to 60 characters or blank-padded to
// 60: a deck in another folder (../work3/datacell.txt, /home/me/datacell.txt,
// ./datacell.txt) names its result files as if it stood in the working folder, and a
// result name never leaves result/.
inline std::string deckName(60, ' ');

// Sets deckPath and deckName from the name given.
void SetDeckName(const std::string& given);

// The name without its leading and trailing blanks and tabs.
std::string TrimBlanks(const std::string& text);

}  // namespace bemhom
