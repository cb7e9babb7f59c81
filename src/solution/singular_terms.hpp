// Lengths of the cell and of its elements that the singular terms (singular_terms.cpp)
// and the checks of the effective constants (tensor_checks.cpp) measure against each
// other. Internal to solution/; the terms themselves are declared in cycle_update.hpp.
#pragma once

#include "model/model_store.hpp"

namespace bemhom::detail {

// Internal coordinate c (1 or 2) of a node of the cell.
double CellCoordinate(const NodeRef& r, int c);
// The smaller extent of the cell, the length the singular terms are measured against.
double SmallerCellExtent();
// The shorter of the two segments of body b that meet at its node i.
double ShorterSegmentAt(int i, int b);

}  // namespace bemhom::detail
