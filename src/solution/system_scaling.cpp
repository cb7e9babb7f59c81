// Scaling of the final system before the sparse solve: the traction columns of elements
// much shorter than the cell are scaled up to the size of the others, and the rows are
// equilibrated by powers of two when their largest coefficients spread widely; the
// solution is unscaled after the solve. Called by the analysis driver around the solve.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

#include "model/element_geometry.hpp"
#include "model/model_store.hpp"
#include "solution/final_system.hpp"
#include "solution/system_arrays.hpp"

namespace bemhom {

namespace {

// Factors of the scaled columns (empty when no column is scaled).
std::vector<double> columnScale;

// Rows whose largest coefficients lie within this factor of each other are left as built
// (the rows of ordinary cells lie within a factor of about 20).
constexpr double kRowSpreadLeft = 1024.0;

}  // namespace

void ScaleShortElementColumns() {
  const ModelStore& m = store;
  FinalSystem& s = finalSystem;
  columnScale.clear();
  const double W = m.X(m.cornerLR.node, 1, m.cornerLR.body) - m.X(m.cornerLL.node, 1, m.cornerLL.body);
  const double H = m.X(m.cornerUR.node, 2, m.cornerUR.body) - m.X(m.cornerLR.node, 2, m.cornerLR.body);
  const double reference = 1e-3 * std::max(std::fabs(W), std::fabs(H));
  if (!(reference > 0.0)) return;
  const int n = m.nUnknowns;
  std::vector<double> scale(static_cast<std::size_t>(n) + 1, 1.0);
  bool any = false;
  for (int e = 1; e <= n; ++e) {
    const int kind = m.unknownTable(e, 1);
    if (kind < 2) continue;
    const int node = m.unknownTable(e, 3);
    const int b = m.unknownTable(e, 4);
    const double prec = ElemLengthOf(node == 1 ? m.NNOD(b) : node - 1, b);
    const double suc = ElemLengthOf(node, b);
    const double L = kind == 2 ? prec : kind == 3 ? suc : std::max(prec, suc);
    if (L > 0.0 && L < reference) {
      scale[static_cast<std::size_t>(e)] = reference / L;
      any = true;
    }
  }
  if (!any) return;
  for (long long k = 1; k <= s.nNonzeros; ++k) {
    const int col = s.sysCol(k);
    if (col >= 1 && col <= n) s.sysValue(k) *= scale[static_cast<std::size_t>(col)];
  }
  columnScale = std::move(scale);
}

bool EquilibrateRows() {
  FinalSystem& s = finalSystem;
  const int n = store.nUnknowns;
  std::vector<double> largest(static_cast<std::size_t>(n) + 1, 0.0);
  for (long long k = 1; k <= s.nNonzeros; ++k) {
    const int row = s.sysRow(k);
    if (row >= 1 && row <= n) largest[row] = std::max(largest[row], std::fabs(s.sysValue(k)));
  }
  // The power of two that brings the row's largest coefficient into [0.5, 1): exact, so
  // the scaled system holds the same digits as the one built.
  double lo = std::numeric_limits<double>::infinity(), hi = 0.0;
  std::vector<int> shift(static_cast<std::size_t>(n) + 1, 0);
  for (int r = 1; r <= n; ++r) {
    if (!(largest[r] > 0.0) || !std::isfinite(largest[r])) continue;
    lo = std::min(lo, largest[r]);
    hi = std::max(hi, largest[r]);
    std::frexp(largest[r], &shift[r]);
    shift[r] = -shift[r];
  }
  if (!(hi > kRowSpreadLeft * lo)) return false;
  for (long long k = 1; k <= s.nNonzeros; ++k) {
    const int row = s.sysRow(k);
    if (row >= 1 && row <= n) s.sysValue(k) = std::ldexp(s.sysValue(k), shift[row]);
  }
  for (int r = 1; r <= n; ++r) s.sysRhs(r) = std::ldexp(s.sysRhs(r), shift[r]);
  return true;
}

void UnscaleSolution() {
  FinalSystem& s = finalSystem;
  if (columnScale.empty()) return;
  const int n = store.nUnknowns;
  for (int e = 1; e <= n && e < static_cast<int>(columnScale.size()); ++e) s.sysSolution(e) *= columnScale[static_cast<std::size_t>(e)];
  columnScale.clear();
}

}  // namespace bemhom
