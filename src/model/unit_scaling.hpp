// Internal change of units. The boundary element system mixes lengths (coordinates,
// displacements) and moduli (tractions), and several tests of the method use absolute
// thresholds (side membership, activity of boundary values, the solver's drop
// tolerance). A cell described in metres and pascals, or in millimetres and megapascals,
// is therefore run in internal units: lengths and moduli are multiplied by powers of
// 1000 chosen from the deck so that the cell size lies in [0.1, 100) and the largest
// Young modulus in [0.01, 10000). Decks already in those ranges keep factors of exactly 1
// and run unchanged; the same cell in units a power of 1000 apart gets the same internal
// numbers. A unilateral cell with a body near the degenerate scale of the integral
// equations is run smaller still (kDegenerateFrom, kDegenerateTo).
#pragma once

namespace bemhom {

// The band of body sizes, (a + b) / 4 of its a x b rectangle, around the degenerate
// scale of the integral equations that a unilateral cell is kept out of (its lengths and
// moduli halved until no body lies in it): see ApplyUnitScaling.
inline constexpr double kDegenerateFrom = 0.75;
inline constexpr double kDegenerateTo = 2.2;

// Power of 1000 (with the smallest exponent in magnitude) that brings `value` into
// [lo, hi); 1 for a value that is not positive and finite.
double ThousandsFactor(double value, double lo, double hi);
// Chooses store.lengthScale and store.modulusScale from the loaded deck and applies them
// to the coordinates, segment ends and moduli; coordinates are also measured from the
// cell's lower-left corner (store.origin). Prints one console line when a factor is not
// 1.
void ApplyUnitScaling();

// Conversions of internal values back to the deck's units: a length (a displacement),
// and coordinate c of a point, measured from `origin`.
inline double ToDeckLength(double v, double lengthScale) { return v / lengthScale; }
inline double ToDeckCoordinate(double v, double lengthScale, double origin) { return v / lengthScale + origin; }
inline double ToDeckStress(double v, double modulusScale) { return v / modulusScale; }

}  // namespace bemhom
