// Materials: one isotropic elastic material (Poisson ratio, Young modulus) per body,
// from the "*MATERIAL" section, with the shear modulus, the Lame constant and the
// incremental moduli of the unstressed state (mu = mu* = G, k = 0). Called by the
// deck-body reader after the contact sections.
#include <string>

#include "common/console.hpp"
#include "common/fatal.hpp"
#include "common/fixed_format.hpp"
#include "model/deck_file.hpp"
#include "model/deck_sections.hpp"
#include "model/free_format.hpp"
#include "model/model_store.hpp"

namespace bemhom {

void ReadMaterials() {
  ModelStore& m = store;
  DeckFile& deck = Deck();
  if (deck.SearchFromStart("*MATERIAL", m.deckLines)) {
    for (int k = 1; k <= m.NEL; ++k) {
      int b = 0;
      double nu = 0.0, e = 0.0;
      if (!ReadRetried(deck, FreeRecord().Int(&b).Real(&nu).Real(&e),
                       "a material record (body number, Poisson ratio, Young modulus) under *MATERIAL",
                       AtEnd::EndsList)) {
        break;
      }
      // A record of body 0 ends the section; any other body number must be a body.
      if (b == 0) break;
      if (b < 0 || b > m.NEL) {
        StopRun("*MATERIAL, deck line " + std::to_string(deck.NextLineNumber() - 1) + ": body number " +
                std::to_string(b) + " outside 1.." + std::to_string(m.NEL));
      }
      if (e <= 0.0) StopRun(" Negative Tangential Stiffnees for the " + FormatI(b, 2) + " Material");
      // G = E / (2 (1 + nu)) and lambda need -1 < nu; above 0.5 the material would
      // have a negative bulk modulus.
      if (!(nu > -1.0 && nu <= 0.5)) {
        StopRun("*MATERIAL, deck line " + std::to_string(deck.NextLineNumber() - 1) + ": Poisson ratio " +
                FreeValue(nu) + " of body " + std::to_string(b) + " outside (-1, 0.5]");
      }
      if (nu == 0.5) Say("Incompressible " + FormatI(b, 2) + " Material");
      const double g = e / (2.0 * (1.0 + nu));
      m.poisson(b) = nu;
      m.young(b) = e;
      m.shear(b) = g;
      m.mu(b) = g;
      m.muStar(b) = g;
      m.stressRatio(b) = 0.0;
      m.lame(b) = nu == 0.5 ? 0.0 : 2.0 * nu * g / (1.0 - 2.0 * nu);
    }
  }
  // Every body needs its moduli: the kernels and the stresses divide by them.
  bool allIncompressible = true;
  for (int b = 1; b <= m.NEL; ++b) {
    if (m.young(b) == 0.0) {
      StopRun("*MATERIAL: body " + std::to_string(b) + " has no material record (body number, Poisson ratio, "
              "Young modulus)");
    }
    allIncompressible = allIncompressible && m.poisson(b) == 0.5;
  }
  // Load cases 1 and 2 change the area of the cell. Where every body keeps its area and
  // no side part is free to bulge, no displacement field meets them: the constants of the
  // normal stresses are unbounded, and the system has no solution to approach them with.
  if (allIncompressible && !m.unilateral) {
    StopRun("*MATERIAL: every body is incompressible (Poisson ratio 0.5) and no side part of the cell is "
            "free: in plane strain the cell cannot change its area, so A1111H, A1122H, A2211H and A2222H are "
            "unbounded; give at least one body a Poisson ratio below 0.5");
  }
}

}  // namespace bemhom
