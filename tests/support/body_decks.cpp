/*
 * Writes complete analysis decks as text, one starred section after another. Each body is given by
 * its corner nodes with the divisions between them, counter-clockwise from the lower left, and the
 * contact sections then refer to the node numbers that follow from those divisions. A change in
 * the corner order or the divisions therefore has to be carried into the contact lines. Both
 * builders close an outline by repeating the first corner under a number one past the body's node
 * count.
 */
#include "support/body_decks.hpp"

#include <sstream>

namespace bemhom::testing {

std::string GridDeck(const std::vector<double>& xs, const std::vector<double>& ys,
                     const std::vector<std::vector<BodyMaterial>>& mats, int n) {
  // There is one more bound than there are columns or rows, so xs = {0, 1, 3} gives nc = 2.
  const int nc = static_cast<int>(xs.size()) - 1, nr = static_cast<int>(ys.size()) - 1;
  auto body = [&](int i, int j) { return j * nc + i + 1; };
  std::ostringstream d;
  // Seventeen significant digits let a double be read back exactly, so a bound shared by two
  // bodies stays the same number in both.
  d.precision(17);
  d << "Grid of bodies\n*NEL\n" << nc * nr << "\n*NNOD\n";
  for (int b = 1; b <= nc * nr; ++b) d << b << " " << 4 * n << "\n";
  d << "*DIM\n2\n";
  for (int j = 0; j < nr; ++j)
    for (int i = 0; i < nc; ++i) {
      const double x0 = xs[static_cast<std::size_t>(i)], x1 = xs[static_cast<std::size_t>(i) + 1];
      const double y0 = ys[static_cast<std::size_t>(j)], y1 = ys[static_cast<std::size_t>(j) + 1];
      d << "*NODE\n" << body(i, j) << "\n1 " << x0 << " " << y0 << "\n" << n << "\n" << n + 1 << " " << x1 << " "
        << y0 << "\n" << n << "\n" << 2 * n + 1 << " " << x1 << " " << y1 << "\n" << n << "\n" << 3 * n + 1 << " "
        << x0 << " " << y1 << "\n" << n << "\n" << 4 * n + 1 << " " << x0 << " " << y0 << "\n0\n";
    }
  d << "*NINTERNAL\n0 0 0\n*LAYERED\n";
  for (int j = 0; j < nr; ++j)
    for (int i = 0; i < nc; ++i) {
      // The right side of a body (up) on the left side of its right neighbour (down from
      // its upper-left corner), the upper side (leftwards) on the lower side of the body
      // above.
      if (i + 1 < nc)
        d << "*CONTACT\n" << body(i, j) << " " << body(i + 1, j) << "\n" << n + 1 << " " << 2 * n + 1 << " "
          << 4 * n + 1 << " " << 3 * n + 1 << "\n0 0 0 0\n";
      if (j + 1 < nr)
        d << "*CONTACT\n" << body(i, j) << " " << body(i, j + 1) << "\n" << 2 * n + 1 << " " << 3 * n + 1 << " "
          << n + 1 << " 1\n0 0 0 0\n";
    }
  d << "*MATERIAL\n";
  for (int j = 0; j < nr; ++j)
    for (int i = 0; i < nc; ++i) {
      const BodyMaterial& m = mats[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)];
      d << body(i, j) << " " << m.poisson << " " << m.young << "\n";
    }
  return d.str();
}

// Counter-clockwise from the lower-left corner, with the divisions of the four sides.
std::string TeeDeck(const BodyMaterial& lower, const BodyMaterial& left, const BodyMaterial& right, int n) {
  std::ostringstream d;
  // Node counts are perimeters in divisions: body 1 is 2 by 1 units, so 2 (2 n + n) = 6 n.
  d << "T junction\n*NEL\n3\n*NNOD\n1 " << 6 * n << "\n2 " << 4 * n << "\n3 " << 4 * n << "\n*DIM\n2\n";
  auto body = [&](int b, double x0, double y0, double x1, double y1, int nx, int ny) {
    d << "*NODE\n" << b << "\n1 " << x0 << " " << y0 << "\n" << nx << "\n" << nx + 1 << " " << x1 << " " << y0 << "\n"
      << ny << "\n" << nx + ny + 1 << " " << x1 << " " << y1 << "\n" << nx << "\n" << 2 * nx + ny + 1 << " " << x0 << " "
      << y1 << "\n" << ny << "\n" << 2 * nx + 2 * ny + 1 << " " << x0 << " " << y0 << "\n0\n";
  };
  body(1, 0, 0, 2, 1, 2 * n, n);
  body(2, 0, 1, 1, 2, n, n);
  body(3, 1, 1, 2, 2, n, n);
  d << "*NINTERNAL\n0 0 0\n*LAYERED\n";
  // Body 1 has its upper side from node 3 n + 1 at (2, 1) to 5 n + 1 at (0, 1), so 4 n + 1 is the
  // junction (1, 1). This contact takes the right half, the next one the left half.
  d << "*CONTACT\n1 3\n" << 3 * n + 1 << " " << 4 * n + 1 << " " << n + 1 << " 1\n0 0 0 0\n";
  d << "*CONTACT\n1 2\n" << 4 * n + 1 << " " << 5 * n + 1 << " " << n + 1 << " 1\n0 0 0 0\n";
  d << "*CONTACT\n2 3\n" << n + 1 << " " << 2 * n + 1 << " 1 " << 3 * n + 1 << "\n0 0 0 0\n";
  d << "*MATERIAL\n1 " << lower.poisson << " " << lower.young << "\n2 " << left.poisson << " " << left.young << "\n3 "
    << right.poisson << " " << right.young << "\n";
  return d.str();
}

}  // namespace bemhom::testing
