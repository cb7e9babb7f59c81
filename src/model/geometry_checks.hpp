// Checks of the loaded cell before anything is integrated. The method models a
// rectangular cell tiled by rectangular bodies bonded along their common sides: every
// body must be a rectangle with sides parallel to the axes, its node list running
// counter-clockwise from node 1 at its lower-left corner with its four corners as its
// first four node records and no segment of zero length; the bodies must fill the cell
// rectangle without overlap or gap; and every segment inside the cell must lie on a
// contact line that bonds it to the body on its other side. A model that breaks one of
// these rules is refused with one line naming the body, node or segment and the
// coordinates, in the units of the deck.
//
// Coordinates count as equal when they differ by at most kGeometryTolerance times the
// cell size (its larger extent): far below the thinnest layer and the shortest element
// a graded mesh uses (1e-9 of the cell size), far above the rounding of coordinates
// written with their full precision.
#pragma once

namespace bemhom {

inline constexpr double kGeometryTolerance = 1e-11;
// The smallest extent of a cell: its coordinates, and the 1e-13 of it that the shortest
// element may take, stay within the normal range of double precision (from 2.2e-308).
inline constexpr double kSmallestCellExtent = 1e-290;
// A segment shorter than this fraction of the cell size counts as of zero length.
inline constexpr double kZeroSegment = 1e-13;

// Checks the model as read (deck coordinates, contact groups); stops the run with a
// message on the first fault.
void CheckCellGeometry();

}  // namespace bemhom
