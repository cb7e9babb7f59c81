// The input deck: keyword sections read as text lines, free-format values, retried
// reads. The sizing pass counts the lines and finds NEL, NNOD, NMAX, NTOTAL, the pair
// capacity NMULTI and DIM; the deck-body reader fills the model store (node lists with
// generated nodes, corner data, internal point modes, interface kind, contact lines and
// groups, materials) and hands the echo of what it read to a GeometryEcho on the way.
#pragma once

#include <string>

#include "model/geometry_echo.hpp"

namespace bemhom {

// Opens the deck named `name` for reading. Returns false, with the reason in `why` ("does
// not exist", "is a folder, not a deck", ...), when it is not a file that can be read;
// a deck is never created.
bool OpenDeck(const std::string& name, std::string* why = nullptr);
// Opens a deck held in memory (tests, fuzzing).
void OpenDeckFromText(const std::string& text);
void CloseDeck();

// Sizing step A: deckLines and NEL.
void SizingStepA();
// Sizing step B (NNOD allocated): NNOD, NMAX, NMULTI, DIM, the material keyword.
// Returns NTOTAL.
int SizingStepB();
// Reads the deck body (model allocated): nodes, corner data, internal point modes,
// interface kind, internal meshes, XINT, contacts, materials; `echo` gets the blocks of
// the geometry echo as the reading reaches them.
void ReadDeckBody(GeometryEcho& echo);

// Size limits of an accepted deck. A deck whose counts exceed them is rejected with a
// message before anything of that size is allocated. The defaults hold cells far
// larger than the dense boundary element matrices of later stages could handle.
struct DeckLimits {
  long long maxBodies = 100000;             // NEL
  long long maxNodesPerBody = 1000000;      // NNOD(b)
  long long maxNodeRows = 2000000;          // NEL x (NMAX + 2), rows of the per-node arrays
  long long maxInternalPerBody = 1000000;   // internal points of one body
  long long maxInternalRows = 2000000;      // maxInternal x NEL
  long long maxContactEntries = 20000000;   // (2 MAXMULTI + 1) x NMULTI
  long long maxDeckBytes = 1LL << 30;       // the deck's text (1 GiB)
};
inline DeckLimits deckLimits;

}  // namespace bemhom
