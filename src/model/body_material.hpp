// The current material of body b: the body's constants in the model store handed to
// the set-ups of material/current_material.hpp.
#pragma once

#include "material/current_material.hpp"

namespace bemhom {

// Poisson ratio, shear modulus, prestress parameter and incremental moduli of body b.
BodyConstants BodyConstantsOf(int b);
// SetUpMaterial and SetUpMaterialInternal for body b of the model store.
inline void SetUpMaterial(int b) { SetUpMaterial(BodyConstantsOf(b)); }
inline void SetUpMaterialInternal(int b) { SetUpMaterialInternal(BodyConstantsOf(b)); }

}  // namespace bemhom
