// Preparation of the loaded cell: segment normals, the four corner nodes, the node
// lists of the four cell sides and the cell area; the internal-result arrays; and the
// internal points of every body, regenerated in every cycle from its corner nodes.
#pragma once

#include <vector>

namespace bemhom {

void ComputeSegmentNormals();
void PrepareCell();
// Periodic conditions: the nodes of the cell sides become contact groups across the
// periodic sides. Every point of the left side is paired with the point of the right
// side at the same x2, every point of the bottom with the point of the top at the same
// x1 (within 1e-6 of the cell); the points of each pair, with the nodes of the bodies
// that meet there, are one group of multiNode (code 100 m), so that the four corners
// form one group; the contact groups at the ends of interfaces on the sides are taken
// into these. A point without a partner stops the run, naming its node, body,
// coordinates and side. Called once, after PrepareCell.
void BuildPeriodicGroups();
void CreateInternalResultArrays();

struct InternalPoint {
  double x, y;
};
// The points body b's internal point mode places, in order: mode 1 a grid inside its
// corners, mode 2 their centre, mode 3 (body 1 only) 80 points on rings around the
// cell; mode 4 none (the deck has no coordinates for them).
std::vector<InternalPoint> PlacedInternalPoints(int b);
// Whether (x, y) lies strictly inside the rectangle of body b's corner nodes.
bool InsideBody(int b, double x, double y);
// The number of placed points of body b that lie inside it: the points whose fields
// are computed and written.
int InternalPointCount(int b);
// Rebuilds XINT with the points of every body that lie inside it, and internalCount.
void GenerateInternalPoints();
// One console line for every body some of whose requested points are left out.
void ReportInternalPoints();

}  // namespace bemhom
