/*
 * Sizes the store's arrays from the counts held in it and empties it again. NEL must be set before
 * the node counts are allocated, and NMAX and DIM as well before the model arrays are. Contact
 * groups, side lists, the unknown table and the internal-point fields are not sized here.
 */
#include "model/model_store.hpp"

#include <algorithm>

#include "material/current_material.hpp"

namespace bemhom {

void AllocateBodyCounts() { store.NNOD.allocate({{{1, std::max(store.NEL, 0)}}}); }

void AllocateModel() {
  ModelStore& m = store;
  // A negative count becomes 0, which gives the ranges that start at 1 no entries.
  const int nel = std::max(m.NEL, 0);
  const int nmax = std::max(m.NMAX, 0);
  const int dim = std::max(m.DIM, 0);
  m.U.allocate({{{0, nmax + 1}, {1, dim}, {1, nel}}});
  m.T.allocate({{{0, nmax + 1}, {1, dim}, {1, 2}, {1, nel}}});
  m.elemNormal.allocate({{{0, nmax + 1}, {1, dim}, {1, nel}}});
  m.X.allocate({{{0, nmax + 1}, {1, dim}, {1, nel}}});
  m.elemEnds.allocate({{{1, nmax}, {1, 2}, {1, dim}, {1, nel}}});
  for (auto* a : {&m.mu, &m.muStar, &m.stressRatio, &m.poisson, &m.shear, &m.young, &m.lame})
    a->allocate({{{1, nel}}});
  m.keyDivisions.allocate({{{1, 2}, {1, nel}}});
  m.internalMeshCount.allocate({{{1, nel}}});
  m.nodeClass.allocate({{{1, nmax}, {1, nel}}});
  m.KU.allocate({{{0, nmax + 1}, {1, dim}, {1, nel}}});
  m.KT.allocate({{{0, nmax + 1}, {1, dim}, {1, nel}}});
  m.keyNode.allocate({{{1, 4}, {1, nel}}});
  m.internalMode.allocate({{{1, nel}}});
  m.internalCount.allocate({{{1, nel}}});
  m.unknownNo.allocate({{{0, nmax + 1}, {1, nel}, {1, 3}, {1, dim}}});
  m.bodyUnknowns.allocate({{{1, nel}, {1, 3}}});
  m.unknownFlag.allocate({{{1, nmax}, {1, nel}, {1, 3}, {1, dim}}});
  ClearIncrementalTensor();
}

// The store object itself stays in place, so references to it remain valid, but pointers into its
// arrays do not.
void ResetStore() { store = ModelStore{}; }

}  // namespace bemhom
