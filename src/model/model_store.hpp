// The model store: the single shared state of a run. It holds the counts that size the
// cell model and every array describing the bodies, their boundaries, materials,
// boundary and contact state, the numbering of the unknowns of the current cycle, the
// internal points and the homogenised results. The deck readers create and fill it,
// the cycle rewrites the boundary state in it, every other stage reads it.
//
// Index ranges follow the deck: bodies, nodes, segments and directions start at 1, and
// the per-node arrays carry the cyclic rows 0 (copy of row NNOD(b)) and NNOD(b)+1 (copy
// of row 1) of every body.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "common/offset_array.hpp"

namespace bemhom {

// The conditions on the cell boundary under which the three load cases are run: the
// mixed side conditions of the program's own load cases (a normal or tangential
// displacement held on each side, the other traction component zero), periodic
// conditions (u(x + W e1) = u(x) + E W e1, u(x + H e2) = u(x) + E H e2, opposite
// tractions of paired points), uniform displacement u = E x (kinematic) or uniform
// traction t = Sigma n (static) on the whole cell boundary.
enum class CellConditions { kMixed, kPeriodic, kKinematic, kStatic };

// The deck keyword of each, and the word the JSON result file uses.
inline const char* ConditionsKeyword(CellConditions c) {
  switch (c) {
    case CellConditions::kPeriodic: return "*PERIODIC";
    case CellConditions::kKinematic: return "*KINEMATIC";
    case CellConditions::kStatic: return "*STATIC";
    default: return "*MIXED";
  }
}
inline const char* ConditionsName(CellConditions c) {
  switch (c) {
    case CellConditions::kPeriodic: return "periodic";
    case CellConditions::kKinematic: return "kinematic";
    case CellConditions::kStatic: return "static";
    default: return "mixed";
  }
}

// A spring interface of the deck's *INTERFACE section: every contact line between
// body1 < body2 carries t = K [u] with the normal stiffness kn and the tangential
// stiffness kt (tractions per unit jump; kn = kt = 0: free faces). In internal units
// after the unit scaling; deckLine is the record's line.
struct SpringInterface {
  int body1 = 0, body2 = 0;
  double kn = 0.0, kt = 0.0;
  int deckLine = 0;
};

// A (node, body) pair, as the corner nodes and the side lists hold them.
struct NodeRef {
  int node = 1;
  int body = 1;
};

struct ModelStore {
  // Counts and flags.
  int deckLines = 0;
  int NEL = 0;
  int DIM = 0;
  int NMAX = 0;
  int NTOTAL = 0;
  int NMULTI = 0;    // pair capacity after sizing, then the number of contact groups
  int MAXMULTI = 0;  // largest member count of a contact group
  int maxInternal = 0;
  bool unilateral = false;
  bool layered = false;
  CellConditions conditions = CellConditions::kMixed;
  std::vector<SpringInterface> interfaces;  // empty: every contact line bonded
  NodeRef cornerLL, cornerLR, cornerUR, cornerUL;
  std::array<int, 5> sideCount{};  // sides 1 bottom, 2 right, 3 top, 4 left
  double cellArea = 0.0;

  // Per-body counts and geometry.
  OffsetArray<int, 1> NNOD;               // (NEL)
  OffsetArray<double, 3> X;               // (0..NMAX+1, DIM, NEL)
  OffsetArray<double, 4> elemEnds;        // (NMAX, 2, DIM, NEL)
  OffsetArray<double, 3> elemNormal;      // (0..NMAX+1, DIM, NEL)
  OffsetArray<int, 3> KU;                 // (0..NMAX+1, DIM, NEL): 0 free, 1 prescribed, 2 contact
  OffsetArray<double, 3> U;               // (0..NMAX+1, DIM, NEL)
  OffsetArray<int, 3> KT;                 // (0..NMAX+1, DIM, NEL): 0, or 2 on a contact segment
  OffsetArray<double, 4> T;               // (0..NMAX+1, DIM, 2, NEL): end 1 at node i, end 2 at node i+1
  OffsetArray<int, 2> keyNode;            // (4, NEL)
  OffsetArray<int, 2> keyDivisions;       // (2, NEL)
  OffsetArray<int, 1> internalMode;       // (NEL)
  OffsetArray<int, 1> internalMeshCount;  // (NEL)

  // Internal points and their fields: internalCount(b) points of body b, those its mode
  // places inside it (rebuilt with XINT in every cycle).
  OffsetArray<int, 1> internalCount;  // (NEL)
  OffsetArray<double, 3> XINT;     // (maxInternal, DIM, NEL)
  OffsetArray<double, 3> UINT;     // (maxInternal, DIM, NEL)
  OffsetArray<double, 4> GRADINT;  // (maxInternal, DIM, DIM, NEL): u_i,j
  OffsetArray<double, 4> SINT;     // (maxInternal, DIM, DIM, NEL): S_ij
  OffsetArray<double, 2> PINT;     // (maxInternal, NEL)

  // Contact groups: column g holds the code in row 0 and the members (body, node) in
  // rows 1..2*MAXMULTI.
  OffsetArray<int, 2> multiNode;  // (0..2*MAXMULTI, NMULTI)

  // Numbering of the unknowns of the current cycle.
  OffsetArray<int, 2> nodeClass;     // (NMAX, NEL)
  OffsetArray<int, 4> unknownNo;     // (0..NMAX+1, NEL, 3, DIM); -1 for a given value
  OffsetArray<int, 4> unknownFlag;   // (NMAX, NEL, 3, DIM); 1 = negated copy
  OffsetArray<int, 2> bodyUnknowns;  // (NEL, 3)
  int nUnknowns = 0;
  OffsetArray<int, 2> unknownTable;  // (nUnknowns, 0..4): contact flag, kind, direction, node, body

  // Materials.
  OffsetArray<double, 1> poisson, young, shear, lame, mu, muStar, stressRatio;  // (NEL)

  // Cell sides: sideNodes(j, 1, s) node and sideNodes(j, 2, s) body of the j-th node on side s.
  OffsetArray<int, 3> sideNodes;  // (max sideCount, 2, 4)

  // Homogenisation results: mean stress of the current cycle (S11, S12, S21, S22 at
  // 1..4) and the effective constants, 0 until the cycle that sets them.
  std::array<double, 5> cellStress{};
  // Load case 3: the cell mean of t1 x2 - t2 x1 over the boundaries, the difference of the
  // mean shear stresses sigma12 and sigma21 (zero for the exact solution).
  double shearMoment = 0.0;
  // Internal units: the run works with lengths and moduli multiplied by these powers of
  // ten (1 for decks in ordinary units); results are converted back to the deck's units
  // when they are written.
  double lengthScale = 1.0;
  double modulusScale = 1.0;
  // The cell's lower-left corner (origin[1], origin[2]) in the deck's units: internal
  // coordinates are measured from it, results are written in the deck's coordinates.
  std::array<double, 3> origin{};
  double A1111H = 0, A1122H = 0, A2211H = 0, A2222H = 0, A1212H = 0;
  double E11 = 0, E22 = 0, v12 = 0, G12 = 0;
  // The whole effective tensor in Voigt order (11, 22, 12), engineering shear: column j
  // of stiffness is the mean stress of load case j (under static conditions the columns
  // of compliance are the mean strains of the unit stresses, and stiffness is its
  // inverse). Row-major, [row][column].
  std::array<std::array<double, 3>, 3> stiffness{};
  std::array<std::array<double, 3>, 3> compliance{};
};

// The store of the run.
inline ModelStore store;

// Allocates NNOD(NEL) (nothing when NEL < 1).
void AllocateBodyCounts();
// Allocates and zeroes the model arrays from NEL, NMAX and DIM, and zeroes the
// incremental tensor of the current material.
void AllocateModel();
// Empties the store (a new run, or a test).
void ResetStore();

// Copies row NNOD(b) into row 0 and row 1 into row NNOD(b)+1 of a per-node array of
// shape (0..NMAX+1, DIM, NEL) for every body.
template <class T>
void CloseCyclic(OffsetArray<T, 3>& a) {
  for (int b = 1; b <= store.NEL; ++b) {
    const int n = store.NNOD(b);
    for (int d = 1; d <= a.extent(1); ++d) {
      a(0, d, b) = a(n, d, b);
      a(n + 1, d, b) = a(1, d, b);
    }
  }
}

}  // namespace bemhom
