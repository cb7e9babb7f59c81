// Spring and free interfaces: the deck's *INTERFACE section, records "b1 b2 kn kt", one
// per pair of bodies whose contact lines carry the spring law t = K [u] instead of the
// bonded contact. Read after the contact sections; the stiffnesses are scaled with the
// units of the run.
#pragma once

#include "model/model_store.hpp"

namespace bemhom {

// Reads the *INTERFACE section (none: every contact line bonded) into store.interfaces.
// A record with a missing, negative or non-finite stiffness, bodies outside 1..NEL, the
// same body twice, a pair given twice, or bodies with no contact line between them
// stops the run with a line naming the record's deck line.
void ReadInterfaceSection();

// The spring interface between bodies b1 and b2 (either order), or nullptr: bonded.
const SpringInterface* InterfaceBetween(int b1, int b2);

// Internal units: stiffnesses are moduli per length.
void ScaleInterfaceStiffness(double modulusScale, double lengthScale);

}  // namespace bemhom
