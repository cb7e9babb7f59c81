/*
 * Copies the five material constants of body b from the model store into a BodyConstants value.
 */
#include "model/body_material.hpp"

#include "model/model_store.hpp"

namespace bemhom {

BodyConstants BodyConstantsOf(int b) {
  const ModelStore& m = store;
  BodyConstants c;
  c.poisson = m.poisson(b);
  c.shear = m.shear(b);
  c.stressRatio = m.stressRatio(b);
  c.mu = m.mu(b);
  c.muStar = m.muStar(b);
  return c;
}

}  // namespace bemhom
