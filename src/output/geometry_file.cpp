// The geometry file result/geom<suffix>: the echo of the model as the deck reader
// understood it, written by the deck-body reader in four blocks (internal point
// definitions; nodes and segments; boundary and contact codes; materials) after a
// two-line header written when the file is opened.
#include "output/geometry_file.hpp"

#include <string>

#include "common/fatal.hpp"
#include "common/fixed_format.hpp"
#include "common/run_file.hpp"
#include "model/element_geometry.hpp"
#include "model/model_store.hpp"
#include "output/deck_name.hpp"

// g++ 12 at -O3 warns falsely (-Wrestrict, inside std::string's operator+) about the
// literal-plus-string concatenations that lay out the lines of this file.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ == 12
#pragma GCC diagnostic ignored "-Wrestrict"
#endif

namespace bemhom {

namespace {

std::string E103(double v) { return Blanks(3) + FormatE(v, 10, 3); }

// The geometry file as the echo of the deck-body reader.
class GeometryFileWriter final : public GeometryEcho {
 public:
  void Open() override { OpenGeometryFile(); }
  void InternalBlock() override { WriteGeometryInternalBlock(); }
  void NodeBlock() override { WriteGeometryNodeBlock(); }
  void BoundaryBlock() override { WriteGeometryBoundaryBlock(); }
  void MaterialBlock() override { WriteGeometryMaterialBlock(); }
};

}  // namespace

GeometryEcho& GeometryFileEcho() {
  static GeometryFileWriter echo;
  return echo;
}

RunFile& GeometryFile() {
  static RunFile file;
  return file;
}

std::string GeometryFileName(const std::string& deckName60) {
  std::string field = deckName60;
  field.resize(60, ' ');
  // "result/geom", the deck name without its first four characters (19 of them), blanks.
  std::string name = "result/geom" + field.substr(4, 19) + std::string(30, ' ');
  // Left-adjust: leading blanks go to the end.
  const std::size_t first = name.find_first_not_of(' ');
  if (first != std::string::npos && first > 0) name = name.substr(first) + std::string(first, ' ');
  // ".txt" at the first blank unless the name already ends there in "txt".
  const std::size_t p = name.find(' ');
  if (p != std::string::npos && (p < 3 || name.compare(p - 3, 3, "txt") != 0)) name.replace(p, 4, ".txt");
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

void OpenGeometryFile() {
  RunFile& f = GeometryFile();
  const std::string name = GeometryFileName(deckName);
  if (!f.Open(name)) {
    StopRun("Cannot open the geometry file " + name + " (the directory result must exist)");
  }
  f.Line("");
  f.Line("Numero punti di Gauss Green:" + FormatI(12, 4));
  f.Line("Numero punti di Gauss BEM:" + FormatI(18, 4));
}

void WriteGeometryInternalBlock() {
  const ModelStore& m = store;
  std::string out = "\n\n*INTERNAL NODES\n";
  for (int k = 1; k <= m.NEL; ++k) {
    const int mode = m.internalMode(k);
    if (mode != 1 && mode != 2) continue;
    out += "\nElement nr." + FormatI(k, 4) + "\n";
    out += mode == 1 ? "\nInternal Points automatically generated\n" : "\n One central internal point\n";
  }
  GeometryFile().Write(out);
}

void WriteGeometryNodeBlock() {
  const ModelStore& m = store;
  RunFile& f = GeometryFile();
  f.Write("\n\n\n*NODE & *ELEMENT\n");
  for (int k = 1; k <= m.NEL; ++k) {
    const int n = m.NNOD(k);
    std::string out = "\n\nElement nr.:" + FormatI(k, 5) + "\n";
    out += "\n" + Blanks(5) + " node " + Blanks(8) + "x1" + Blanks(11) + "x2\n";
    auto nodeLine = [&](int i) {
      out += Blanks(1) + FormatI(i, 8) + Blanks(2) + E103(m.X(i, 1, k)) + E103(m.X(i, 2, k)) + "\n";
    };
    for (int i = 1; i <= n; ++i) nodeLine(i);
    nodeLine(0);
    nodeLine(n + 1);
    out += "\n" + Blanks(5) + " elem " + Blanks(8) + "x1" + Blanks(11) + "x2" + Blanks(11) + "y1" + Blanks(11) +
           "y2\n";
    for (int s = 1; s <= n; ++s) {
      out += Blanks(1) + FormatI(s, 8) + Blanks(2) + E103(m.elemEnds(s, 1, 1, k)) + E103(m.elemEnds(s, 1, 2, k)) +
             E103(m.elemEnds(s, 2, 1, k)) + E103(m.elemEnds(s, 2, 2, k)) + "\n";
    }
    out += "\n" + Blanks(5) + " elem " + Blanks(7) + "elle" + Blanks(10) + "n1" + Blanks(10) + "n2\n";
    for (int s = 1; s <= n; ++s) {
      out += Blanks(1) + FormatI(s, 8) + Blanks(2) + E103(ElemLengthOf(s, k)) + E103(ElemNormal1Of(s, k)) +
             E103(ElemNormal2Of(s, k)) + "\n";
    }
    f.Write(out);
  }
}

void WriteGeometryBoundaryBlock() {
  const ModelStore& m = store;
  RunFile& f = GeometryFile();
  f.Write("\n\n*BOUNDARY & *CONTACT\n");
  for (int k = 1; k <= m.NEL; ++k) {
    const int n = m.NNOD(k);
    std::string out = "\nElement nr.:" + FormatI(k, 5) + "\n";
    out += "\n" + Blanks(5) + " node " + Blanks(3) + "u1" + Blanks(4) + "u2" + Blanks(8) + "u1" + Blanks(11) +
           "u2\n";
    auto nodeLine = [&](int i) {
      out += Blanks(1) + FormatI(i, 8) + Blanks(4) + FormatI(m.KU(i, 1, k), 2) + Blanks(4) +
             FormatI(m.KU(i, 2, k), 2) + E103(m.U(i, 1, k)) + E103(m.U(i, 2, k)) + "\n";
    };
    for (int i = 1; i <= n; ++i) nodeLine(i);
    nodeLine(0);
    nodeLine(n + 1);
    out += "\n" + Blanks(5) + " elem " + Blanks(3) + "t1" + Blanks(4) + "t2" + Blanks(8) + "t1in" + Blanks(9) +
           "t2in" + Blanks(9) + "t2fin" + Blanks(8) + "t2fin\n";
    auto segmentLine = [&](int s) {
      out += Blanks(1) + FormatI(s, 8) + Blanks(4) + FormatI(m.KT(s, 1, k), 2) + Blanks(4) +
             FormatI(m.KT(s, 2, k), 2) + E103(m.T(s, 1, 1, k)) + E103(m.T(s, 2, 1, k)) + E103(m.T(s, 1, 2, k)) +
             E103(m.T(s, 2, 2, k)) + "\n";
    };
    segmentLine(0);
    for (int s = 1; s <= n; ++s) segmentLine(s);
    segmentLine(n + 1);
    f.Write(out);
  }
}

void WriteGeometryMaterialBlock() {
  const ModelStore& m = store;
  std::string out = "\n\n*MATERIAL\n";
  out += "\n" + Blanks(5) + "elem" + Blanks(6) + "Poisson" + Blanks(9) + "E" + Blanks(12) + "G" + Blanks(11) + "l\n";
  for (int k = 1; k <= m.NEL; ++k) {
    out += Blanks(5) + FormatI(k, 3) + Blanks(2) + E103(m.poisson(k)) + E103(m.young(k)) + E103(m.shear(k)) +
           E103(m.lame(k)) + "\n";
  }
  RunFile& f = GeometryFile();
  f.Write(out);
  f.Flush();
}

}  // namespace bemhom
