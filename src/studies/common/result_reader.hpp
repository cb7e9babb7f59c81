// Reader of the displacement file result/spost<suffix> of a finished run: the three
// cycle blocks with, per body, the boundary displacements and tractions node by node and
// the internal-point fields. Used by the picture tool (bemhom-plot), which checks a
// whole run before drawing anything of it.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace bemhom {

// One boundary node of one body in one cycle: displacement, and the traction at the end
// of the element that ends there (t_prec) and at the start of the one that starts there
// (t_suc).
struct NodeResult {
  std::array<double, 2> u{};
  std::array<double, 2> tPrec{};
  std::array<double, 2> tSuc{};
};

// One internal point: coordinates, displacement, gradient u_i,j (grad[i-1][j-1]),
// stress S_ij and pressure.
struct InternalResult {
  std::array<double, 2> x{};
  std::array<double, 2> u{};
  std::array<std::array<double, 2>, 2> grad{};
  std::array<std::array<double, 2>, 2> stress{};
  double pressure = 0.0;
};

struct BodyResult {
  std::vector<NodeResult> nodes;         // nodes 1..NNOD at 0..NNOD-1
  std::vector<InternalResult> internal;  // points 1..c at 0..c-1
};

struct CycleResult {
  int cycle = 0;
  std::vector<BodyResult> bodies;  // bodies 1..NEL at 0..NEL-1
};

// What the file must hold, known from the deck: the node count of every body and the
// internal-point count of every body in every cycle (cycle c, body b at
// [c-1][b-1]), or an empty `internal` when the counts are not known (the reader then
// takes the rows it finds, checking that the three internal tables agree).
struct ResultLayout {
  std::vector<int> nodes;
  std::vector<std::vector<int>> internal;
};

inline constexpr int kResultCycles = 3;

// Parses the text of a displacement file. `fileLabel` names the file in messages.
// Anything short of three complete cycle blocks laid out as the result writer lays
// them out (a missing cycle, a body block cut short, a node or row missing, an
// unreadable, too wide (asterisks) or non-finite number, text after the third block)
// stops with one line naming the file and the line.
std::vector<CycleResult> ParseResultText(const std::string& text, const std::string& fileLabel,
                                         const ResultLayout& layout);

// Reads and parses the file at `path` (labelled by `path` in messages); a missing or
// unreadable file stops with a message naming it.
std::vector<CycleResult> ReadResultFile(const std::string& path, const ResultLayout& layout);

// The layout of the run of the model in the store: its node counts, and the
// internal-point counts the result writer uses (by internalMode: 1 the grid count
// keyDivisions(1) x keyDivisions(2) / 4, 2 one point, 3 80 points, 4 the mesh count;
// any other mode repeats the count of the body written before, across cycles too,
// starting from 0).
ResultLayout LayoutOfStoredModel();

// Reads a value written in the files' E notation (also plain decimals and C exponents).
// Returns false, with the reason in `why`, for asterisks, non-finite values and text
// that is not a number.
bool ParseResultNumber(const std::string& token, double* value, std::string* why);

}  // namespace bemhom
