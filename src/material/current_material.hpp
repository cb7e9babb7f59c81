// The current material: the record every kernel of the fundamental solution reads. It
// is loaded per body (system stage and internal-field stage), classifies the regime of
// the incremental equations of a prestressed incompressible material by the roots of
// their characteristic equation, stops the run for the regimes without a convergent
// solution, and holds the coefficients the kernels need.
#pragma once

namespace bemhom {

struct CurrentMaterial {
  double k = 0;       // prestress parameter
  double mu = 0;      // incremental shear modulus mu
  double muStar = 0;  // incremental shear modulus mu*
  double xi = 0;      // mu*/mu
  double p = 0;       // hydrostatic term of the incremental tensor (always 0)
  bool complexRoots = false;
  double rootAngle = 0;  // phi of the complex roots; pi in EI and on the EI/EC frontier
  double root1 = 0, root2 = 0;
  bool isotropic = false;
  bool incompressible = false;
  double dispCoef = 0, dispCoef2 = 0;
  double stressCoef = 0, stressCoef2 = 0;
  double logCoef1 = 0, logCoef2 = 0;
  double logCosIntegral = 0;
  // incTensor[i-1][j-1][k-1][l-1] = Cijkl; sigma(i,j) = sum_kl Cijkl v(l),k.
  double incTensor[2][2][2][2] = {};
  double pressCoef1 = 0, pressCoef2 = 0;
};

inline CurrentMaterial currentMaterial;

// The constants of one body that the set-ups read (model/body_material.hpp takes them
// from the model store).
struct BodyConstants {
  double poisson = 0;      // Poisson ratio (0.5: incompressible)
  double shear = 0;        // shear modulus G
  double stressRatio = 0;  // prestress parameter k
  double mu = 0;           // incremental shear modulus mu
  double muStar = 0;       // incremental shear modulus mu*
};

// System-stage set-up for a body: loads k, mu, mu*, classifies the regime (prints the
// regime line or stops the run) and derives the kernel coefficients.
void SetUpMaterial(const BodyConstants& body);
// Internal-field set-up for a body: as SetUpMaterial without printing, plus incTensor
// and the pressure coefficients.
void SetUpMaterialInternal(const BodyConstants& body);
// Zeroes the incremental tensor (a new model).
void ClearIncrementalTensor();
// Classifies the regime from k and xi of the record; prints the regime line when
// `print` is true; stops the run for the regimes without a convergent solution.
void ClassifyRegime(bool print = true);

// Angle of the vector (x, y) in [0, 2 pi); 0 for the zero vector. y first.
double PolarAngle(double y, double x);

// Characteristic function P(theta) of the current regime and its first two derivatives.
double CharPoly(double theta);
double CharPolyD1(double theta);
double CharPolyD2(double theta);

}  // namespace bemhom
