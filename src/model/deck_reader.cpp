// The deck reader: opening the deck, the sizing pass (deck lines, NEL, NNOD, NMAX,
// NTOTAL, the pair capacity, DIM) and the deck-body reader (node lists with generated
// nodes, corner data, internal point modes, interface kind, internal meshes, the
// internal-point capacity), which also drives the contact and material readers and the
// geometry file. Called by the analysis driver at start-up.
#include "model/deck_reader.hpp"

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/console.hpp"
#include "common/fatal.hpp"
#include "model/cell_preparation.hpp"
#include "model/deck_file.hpp"
#include "model/deck_sections.hpp"
#include "model/free_format.hpp"
#include "model/model_store.hpp"
#include "output/fixed_format.hpp"
#include "output/geometry_file.hpp"

namespace bemhom {

namespace {

std::string Str(long long v) { return std::to_string(v); }

// Number of the last line a successful read used.
int LastLineRead() { return Deck().NextLineNumber() - 1; }

void CheckBody(int b, const char* section, int line) {
  if (b < 1 || b > store.NEL) {
    StopRun(std::string(section) + ", deck line " + Str(line) + ": body number " + Str(b) +
            " outside 1.." + Str(store.NEL));
  }
}

void CheckNode(int node, int b, const char* section, int line) {
  const int n = store.NNOD(b);
  if (node < 1 || node > n + 1) {
    StopRun(std::string(section) + ", deck line " + Str(line) + ": node number " + Str(node) +
            " of body " + Str(b) + " outside 1.." + Str(n + 1));
  }
}

// Step 2: the node lists of the NEL bodies, in file order, with the nodes between two
// given nodes generated on the straight line joining them.
void ReadNodeLists() {
  ModelStore& m = store;
  DeckFile& deck = Deck();
  for (int k = 1; k <= m.NEL; ++k) {
    // From the second body on the search starts inside the deck, so a missing section
    // runs into the end of the deck.
    switch (deck.SearchFromHere("*NODE", m.deckLines)) {
      case DeckFile::Search::Found: break;
      case DeckFile::Search::NotFound:
        StopRun(" I can\"t find the NODE section" + Blanks(17) + "of the " + FormatI(k, 3) + " Element");
      case DeckFile::Search::EndOfDeck:
        StopEndOfDeck(deck, "a line beginning *NODE (node list " + Str(k) + " of " + Str(m.NEL) + ")");
    }
    int b = 0;
    ReadRetried(deck, FreeRecord().Int(&b), "an integer (body number) under *NODE", AtEnd::Error);
    CheckBody(b, "*NODE", LastLineRead());
    const int nnod = m.NNOD(b);
    const char* nodeRecord = "a node record (node number, x1, x2) under *NODE";
    int i = 0;
    double x1 = 0.0, x2 = 0.0;
    if (ReadRetried(deck, FreeRecord().Int(&i).Real(&x1).Real(&x2), nodeRecord, AtEnd::EndsList)) {
      CheckNode(i, b, "*NODE", LastLineRead());
      m.X(i, 1, b) = x1;
      m.X(i, 2, b) = x2;
      for (;;) {
        int n = 0;
        if (!ReadRetried(deck, FreeRecord().Int(&n), "an integer (division count) under *NODE",
                         AtEnd::EndsList)) {
          break;
        }
        if (n < 1 || n > nnod) break;
        int j = 0;
        if (!ReadRetried(deck, FreeRecord().Int(&j).Real(&x1).Real(&x2), nodeRecord, AtEnd::EndsList)) break;
        CheckNode(j, b, "*NODE", LastLineRead());
        m.X(j, 1, b) = x1;
        m.X(j, 2, b) = x2;
        // The step is the n-th part of the chord i-j, whatever the number of nodes
        // between them.
        const double dx = (m.X(j, 1, b) - m.X(i, 1, b)) / n;
        const double dy = (m.X(j, 2, b) - m.X(i, 2, b)) / n;
        for (int g = i + 1; g <= j - 1; ++g) {
          m.X(g, 1, b) = m.X(g - 1, 1, b) + dx;
          m.X(g, 2, b) = m.X(g - 1, 2, b) + dy;
        }
        i = j;
      }
    }
    // Close the contour and set the segment end points.
    for (int c = 1; c <= 2; ++c) {
      m.X(0, c, b) = m.X(nnod, c, b);
      m.X(nnod + 1, c, b) = m.X(1, c, b);
    }
    for (int s = 1; s <= nnod; ++s) {
      for (int c = 1; c <= 2; ++c) {
        m.elemEnds(s, 1, c, b) = m.X(s, c, b);
        m.elemEnds(s, 2, c, b) = m.X(s + 1, c, b);
      }
    }
  }
}

// Step 5: the first four node numbers and the first two division counts of every node
// list, read line by line without retries.
void ReadCornerData() {
  ModelStore& m = store;
  DeckFile& deck = Deck();
  m.keyDivisions.fill(0);
  deck.Rewind();
  for (int section = 1; section <= m.NEL; ++section) {
    if (deck.SearchFromHere("*NODE", m.deckLines) != DeckFile::Search::Found) return;
    int b = 0;
    if (!ReadOnce(deck, FreeRecord().Int(&b), "an integer (body number) under *NODE", AtEnd::EndsList)) return;
    CheckBody(b, "*NODE", LastLineRead());
    int discarded = 0;
    int* targets[8] = {&m.keyNode(1, b), &m.keyDivisions(1, b), &m.keyNode(2, b), &m.keyDivisions(2, b),
                       &m.keyNode(3, b), &discarded,            &m.keyNode(4, b), &discarded};
    const std::string what = "an integer (corner node or division count of body " + Str(b) + ") under *NODE";
    for (int* t : targets) {
      if (!ReadOnce(deck, FreeRecord().Int(t), what, AtEnd::EndsList)) return;
    }
  }
}

// Step 6: internal point modes, lines "first body, last body, mode" up to a mode 0.
void ReadInternalModes() {
  ModelStore& m = store;
  DeckFile& deck = Deck();
  if (!deck.SearchFromStart("*NINTERNAL", m.deckLines)) StopRun(" I can\"t find the NINTERNAL section");
  for (;;) {
    int a = 0, z = 0, mode = 0;
    ReadOnce(deck, FreeRecord().Int(&a).Int(&z).Int(&mode),
             "three integers (first body, last body, mode) under *NINTERNAL", AtEnd::Error);
    if (mode < 0) StopRun(" Non defined internal nodes" + Blanks(18) + "number");
    if (mode == 0) return;
    const int line = LastLineRead();
    CheckBody(a, "*NINTERNAL", line);
    CheckBody(z, "*NINTERNAL", line);
    for (int b = a; b <= z; ++b) m.internalMode(b) = mode;
  }
}

// Step 7: the interface kind, by the presence of exactly one of two keywords.
void ReadInterfaceKind() {
  ModelStore& m = store;
  m.unilateral = Deck().SearchFromStart("*UNILATERAL", m.deckLines);
  m.layered = Deck().SearchFromStart("*LAYERED", m.deckLines);
  if (m.unilateral == m.layered) StopRun(" Error in tension/compression");
}

// Step 8: the mesh count of every body of mode 4, always from the first section.
void ReadInternalMeshes() {
  ModelStore& m = store;
  DeckFile& deck = Deck();
  for (int k = 1; k <= m.NEL; ++k) {
    if (m.internalMode(k) != 4) continue;
    if (!deck.SearchFromStart("*INTERNAL MESH", m.deckLines)) continue;
    int b = 0, count = 0;
    ReadOnce(deck, FreeRecord().Int(&b), "an integer (body number) under *INTERNAL MESH", AtEnd::Error);
    CheckBody(b, "*INTERNAL MESH", LastLineRead());
    ReadOnce(deck, FreeRecord().Int(&count), "an integer (internal point count) under *INTERNAL MESH",
             AtEnd::Error);
    if (count < 0 || count > deckLimits.maxInternalPerBody) {
      StopRun("*INTERNAL MESH, deck line " + Str(LastLineRead()) + ": internal point count " + Str(count) +
              " of body " + Str(b) + " outside 0.." + Str(deckLimits.maxInternalPerBody));
    }
    m.internalMeshCount(b) = count;
  }
}

// Step 9: the capacity of the internal-point arrays. It holds, for every body, the
// points the generator writes and the points the later stages count: the grid of mode
// 1 (including a grid one division wide, whose rows hold one point each), 80 ring
// points for mode 3 and the mesh count of mode 4.
void SizeInternalPoints() {
  ModelStore& m = store;
  long long capacity = 1;
  for (int b = 1; b <= m.NEL; ++b) {
    const int mode = m.internalMode(b);
    long long count = 0;
    if (mode >= 1 && mode <= 3) {
      for (int c = 1; c <= 4; ++c) {
        const int node = m.keyNode(c, b);
        if (node < 1 || node > m.NNOD(b) + 1) {
          StopRun("*NODE: corner node " + Str(c) + " of body " + Str(b) + " is node " + Str(node) +
                  ", outside 1.." + Str(m.NNOD(b) + 1) + "; internal point mode " + Str(mode) +
                  " needs the first four node records of the list");
        }
      }
    }
    if (mode == 1) {
      const long long d1 = m.keyDivisions(1, b);
      const long long d2 = m.keyDivisions(2, b);
      if (d1 < 1 || d2 < 1) {
        StopRun("*NINTERNAL: body " + Str(b) + " has internal point mode 1 (grid) but the division counts " +
                "of its first two sides are " + Str(d1) + " and " + Str(d2) + "; both must be positive");
      }
      const long long grid = d1 / 2 >= 2 ? (d1 / 2) * (d2 / 2) : d2 / 2;
      count = std::max((d1 * d2) / 4, grid);
    } else if (mode == 3) {
      count = 80;
    } else if (mode == 4) {
      count = m.internalMeshCount(b);
    }
    if (count > deckLimits.maxInternalPerBody) {
      StopRun("*NINTERNAL: body " + Str(b) + " would have " + Str(count) + " internal points, more than " +
              Str(deckLimits.maxInternalPerBody));
    }
    capacity = std::max(capacity, count);
  }
  if (capacity * m.NEL > deckLimits.maxInternalRows) {
    StopRun("*NINTERNAL: " + Str(capacity) + " internal points for each of " + Str(m.NEL) +
            " bodies exceed the limit of " + Str(deckLimits.maxInternalRows) + " internal point rows");
  }
  m.maxInternal = static_cast<int>(capacity);
  m.XINT.allocate({{{1, m.maxInternal}, {1, m.DIM}, {1, m.NEL}}});
}

}  // namespace

bool OpenDeck(const std::string& name) {
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (f == nullptr) {
    // An absent deck is created empty; the sizing pass then reports the missing sections.
    std::FILE* created = std::fopen(name.c_str(), "a");
    if (created == nullptr) return false;
    std::fclose(created);
    f = std::fopen(name.c_str(), "rb");
    if (f == nullptr) return false;
  }
  std::string text;
  char buffer[1 << 16];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, got);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return false;
  Deck().Load(text);
  return true;
}

void OpenDeckFromText(const std::string& text) { Deck().Load(text); }

void CloseDeck() { Deck().Clear(); }

void SizingStepA() {
  ModelStore& m = store;
  DeckFile& deck = Deck();
  deck.Rewind();
  m.deckLines = deck.LineCount();
  deck.Rewind();
  if (!deck.SearchFromStart("*NEL", m.deckLines)) StopRun(" I can\"t find the NEL section");
  ReadRetried(deck, FreeRecord().Int(&m.NEL), "an integer (number of bodies) under *NEL", AtEnd::Error);
  if (m.NEL < 1 || m.NEL > deckLimits.maxBodies) {
    const int nel = m.NEL;
    m.NEL = 0;  // nothing is allocated for a rejected count
    StopRun("*NEL, deck line " + Str(LastLineRead()) + ": number of bodies " + Str(nel) + " outside 1.." +
            Str(deckLimits.maxBodies));
  }
}

int SizingStepB() {
  ModelStore& m = store;
  DeckFile& deck = Deck();
  if (!deck.SearchFromStart("*NNOD", m.deckLines)) StopRun(" I can\"t find the NNOD section");
  for (int k = 1; k <= m.NEL; ++k) {
    int b = 0, n = 0;
    ReadRetried(deck, FreeRecord().Int(&b).Int(&n), "two integers (body number, node count) under *NNOD",
                AtEnd::Error);
    CheckBody(b, "*NNOD", LastLineRead());
    m.NNOD(b) = n;
  }
  long long nmax = 0, ntotal = 0;
  for (int b = 1; b <= m.NEL; ++b) {
    const long long n = m.NNOD(b);
    if (n < 1) StopRun("*NNOD: body " + Str(b) + " has no nodes (node count " + Str(n) + ")");
    if (n > deckLimits.maxNodesPerBody) {
      StopRun("*NNOD: body " + Str(b) + " has " + Str(n) + " nodes, more than " +
              Str(deckLimits.maxNodesPerBody));
    }
    nmax = std::max(nmax, n);
    ntotal += n;
  }
  if (static_cast<long long>(m.NEL) * (nmax + 2) > deckLimits.maxNodeRows) {
    StopRun("*NNOD: " + Str(m.NEL) + " bodies of up to " + Str(nmax) + " nodes exceed the limit of " +
            Str(deckLimits.maxNodeRows) + " node rows of the model arrays");
  }
  m.NMAX = static_cast<int>(nmax);
  m.NMULTI = static_cast<int>(ntotal - nmax);
  if (!deck.SearchFromStart("*DIM", m.deckLines)) StopRun("I can't find the DIM section");
  ReadRetried(deck, FreeRecord().Int(&m.DIM), "an integer (coordinates per node) under *DIM", AtEnd::Error);
  if (m.DIM != 2) {
    StopRun("*DIM, deck line " + Str(LastLineRead()) + ": the cell model is plane, DIM must be 2, not " +
            Str(m.DIM));
  }
  if (!deck.SearchFromStart("*MATERIAL", m.deckLines)) StopRun("I can't find the MATERIAL section");
  return static_cast<int>(ntotal);
}

void ReadDeckBody() {
  ModelStore& m = store;
  DeckFile& deck = Deck();
  m.X.fill(0.0);
  m.elemEnds.fill(0.0);
  deck.Rewind();
  ReadNodeLists();
  ComputeSegmentNormals();
  Say("Lettura nodi terminata");
  Say("dim = ", m.DIM);
  for (int k = 1; k <= m.NEL; ++k) Say(" ntot[" + FormatI(k, 3) + "] = " + FormatI(m.NNOD(k), 3));
  ReadCornerData();
  ReadInternalModes();
  ReadInterfaceKind();
  ReadInternalMeshes();
  SizeInternalPoints();
  OpenGeometryFile();
  WriteGeometryInternalBlock();
  WriteGeometryNodeBlock();
  m.KU.fill(0);
  m.KT.fill(0);
  m.U.fill(0.0);
  m.T.fill(0.0);
  if (m.NEL != 1) ReadContactSections();
  CloseCyclic(m.KU);
  CloseCyclic(m.KT);
  CloseCyclic(m.U);
  for (int b = 1; b <= m.NEL; ++b) {
    const int n = m.NNOD(b);
    for (int d = 1; d <= m.DIM; ++d) {
      for (int e = 1; e <= 2; ++e) {
        m.T(0, d, e, b) = m.T(n, d, e, b);
        m.T(n + 1, d, e, b) = m.T(1, d, e, b);
      }
    }
  }
  WriteGeometryBoundaryBlock();
  ReadMaterials();
  WriteGeometryMaterialBlock();
  CloseDeck();
  Say("Lettura vincoli terminata");
}

}  // namespace bemhom
