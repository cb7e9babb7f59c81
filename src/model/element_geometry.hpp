// Geometry of the straight boundary elements of a body: unit normal (the tangent turned
// clockwise), unit tangent, length, and the corner test between an element and its
// predecessor. Element i of body b runs from node i to node i+1 (elemEnds). Each routine
// first wraps the index in place: 0 becomes NNOD(b), NNOD(b)+1 becomes 1.
#pragma once

namespace bemhom {

double ElemNormal1(int& i, int b);
double ElemNormal2(int& i, int b);
double ElemTangent1(int& i, int b);
double ElemTangent2(int& i, int b);
double ElemLength(int& i, int b);
// True when the normals of element i and element i-1 turn by more than about 25.8
// degrees (1 - n(i).n(i-1) > 0.1, strict). Wraps the caller's i.
bool IsCorner(int& i, int b);

// Value forms for callers that do not need the wrapped index back.
inline double ElemNormal1Of(int i, int b) { return ElemNormal1(i, b); }
inline double ElemNormal2Of(int i, int b) { return ElemNormal2(i, b); }
inline double ElemTangent1Of(int i, int b) { return ElemTangent1(i, b); }
inline double ElemTangent2Of(int i, int b) { return ElemTangent2(i, b); }
inline double ElemLengthOf(int i, int b) { return ElemLength(i, b); }
inline bool IsCornerAt(int i, int b) { return IsCorner(i, b); }

}  // namespace bemhom
