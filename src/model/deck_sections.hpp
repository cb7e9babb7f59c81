// Section readers called by the deck-body reader: the contact lines and groups, and
// the materials. Both work on the open deck and the model store.
#pragma once

namespace bemhom {

// Reads every "*CONTACT" section: node pairs, contact nodes (KU = 2), contact groups
// (multiNode, MAXMULTI, NMULTI) and contact segments (KT = 2).
void ReadContactSections();
// Reads the "*MATERIAL" section: the seven material values of every body.
void ReadMaterials();

}  // namespace bemhom
