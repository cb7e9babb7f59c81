// Test helpers for the current material and the kernels: a one-body model store with a
// given material, loaded through the system-stage or internal-field set-up, with the
// Gauss rules built and the console captured.
#pragma once

#include <string>

#include "common/console.hpp"
#include "common/gauss_legendre.hpp"
#include "material/current_material.hpp"
#include "model/body_material.hpp"
#include "model/model_store.hpp"

namespace bemhom::testing {

struct Material {
  double k = 0.0;
  double mu = 1.0;
  double muStar = 1.0;
  double nu = 0.3;
  double G = 1.0;
};

// Puts `mat` as body 1 of a fresh store (material arrays only).
inline void StoreMaterial(const Material& mat) {
  ResetStore();
  store.NEL = 1;
  for (auto* a : {&store.mu, &store.muStar, &store.stressRatio, &store.poisson, &store.shear,
                  &store.young, &store.lame})
    a->allocate({{{1, 1}}});
  store.stressRatio(1) = mat.k;
  store.mu(1) = mat.mu;
  store.muStar(1) = mat.muStar;
  store.poisson(1) = mat.nu;
  store.shear(1) = mat.G;
}

// Loads `mat` into the current material (internal-field set-up, which also fills the
// incremental tensor) and returns the console text of the set-up.
inline std::string LoadMaterial(const Material& mat, bool internal = true) {
  BuildGaussRules();
  currentMaterial = CurrentMaterial{};
  StoreMaterial(mat);
  ConsoleCaptureBegin();
  try {
    if (internal) {
      SetUpMaterialInternal(1);
    } else {
      SetUpMaterial(1);
    }
  } catch (...) {
    ConsoleCaptureEnd();
    throw;
  }
  return ConsoleCaptureEnd();
}

// Compressible isotropic (G = 1), incompressible isotropic (mu = 1) and two regimes.
inline Material Compressible(double nu = 0.3, double G = 1.0) { return {0.0, G, G, nu, G}; }
inline Material Incompressible(double mu = 1.0) { return {0.0, mu, mu, 0.5, mu}; }
inline Material Regime(double k, double xi, double mu = 1.0) { return {k, mu, xi * mu, 0.5, mu}; }

}  // namespace bemhom::testing
