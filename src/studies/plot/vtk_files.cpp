// VTK XML PolyData files of a run and their .pvd collection, built in memory from the
// model read from the deck and the full-digit fields of every load case. The plane
// fields go out as 3-vectors with a zero third component (points at x3 = 0), so that
// ParaView's Warp By Vector and Glyph filters take them as they are; the displacement
// gradient and the stress keep their four in-plane components, named as in the result
// file (the out-of-plane stress of plane strain is not part of the results).
#include "studies/plot/vtk_files.hpp"

#include <array>
#include <charconv>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/fatal.hpp"
#include "studies/common/svg_document.hpp"

namespace bemhom {

namespace {

// Text of one DataArray, one tuple per line.
class ArrayText {
 public:
  // The constructor writes the opening tag and the destructor the closing one, so each object
  // needs a scope that ends before the next tag is appended to the same string. That is why the
  // uses below stand in braces of their own or in a loop body. The string is held by reference and
  // must outlive the object.
  ArrayText(std::string& out, const std::string& attributes) : out_(out) {
    out_ += "        <DataArray " + attributes + " format=\"ascii\">\n";
  }
  ~ArrayText() { out_ += "        </DataArray>\n"; }
  // A copy would append a second closing tag when it is destroyed.
  ArrayText(const ArrayText&) = delete;
  ArrayText& operator=(const ArrayText&) = delete;

  // The number of values must equal the NumberOfComponents given in the attributes; nothing here
  // checks it.
  void Tuple(std::initializer_list<double> values) {
    out_ += "          ";
    bool first = true;
    for (double v : values) {
      if (!first) out_ += ' ';
      out_ += VtkNumber(v);
      first = false;
    }
    out_ += '\n';
  }
  // Breaks the line after every twelfth value and after the last one: 13 values give a line of 12
  // and a line of 1, while 12 values give one line and no empty one. An empty list writes nothing
  // between the tags.
  void Integers(const std::vector<long long>& values) {
    constexpr std::size_t kPerLine = 12;
    for (std::size_t i = 0; i < values.size(); ++i) {
      out_ += i % kPerLine == 0 ? "          " : " ";
      out_ += std::to_string(values[i]);
      if (i % kPerLine == kPerLine - 1 || i + 1 == values.size()) out_ += '\n';
    }
  }

 private:
  std::string& out_;
};

// The name goes into the attribute unescaped, so it must hold no quotes, ampersands or angle
// brackets; the callers pass literals.
std::string Float64(const std::string& name, int components) {
  return "type=\"Float64\" Name=\"" + name + "\" NumberOfComponents=\"" + std::to_string(components) + "\"";
}

// A 4-component array with the names of its components.
std::string Float64Named(const std::string& name, const char* const (&components)[4]) {
  std::string a = Float64(name, 4);
  for (int c = 0; c < 4; ++c) a += " ComponentName" + std::to_string(c) + "=\"" + components[c] + "\"";
  return a;
}

// The counts come before the data, so the caller must know them beforehand and then write exactly
// that many points and cells. Only the attribute that matches cellKind gets the cell count, the
// other stays 0; cellKind must therefore be the kind given to Cells later.
void Open(std::string& out, int points, const char* cellKind, int cells) {
  out += "<?xml version=\"1.0\"?>\n";
  out += "<VTKFile type=\"PolyData\" version=\"1.0\" byte_order=\"LittleEndian\" header_type=\"UInt64\">\n";
  out += "  <PolyData>\n";
  out += "    <Piece NumberOfPoints=\"" + std::to_string(points) + "\" NumberOfVerts=\"" +
         std::to_string(std::string(cellKind) == "Verts" ? cells : 0) + "\" NumberOfLines=\"" +
         std::to_string(std::string(cellKind) == "Lines" ? cells : 0) +
         "\" NumberOfStrips=\"0\" NumberOfPolys=\"0\">\n";
}

void Close(std::string& out) { out += "    </Piece>\n  </PolyData>\n</VTKFile>\n"; }

// The connectivity holds the point indices of the cells back to back, and offsets holds for each
// cell the position just past its last index. Cell i thus runs from offsets[i-1], or 0 for the
// first cell, up to offsets[i].
void Cells(std::string& out, const char* kind, const std::vector<long long>& connectivity,
           const std::vector<long long>& offsets) {
  out += std::string("      <") + kind + ">\n";
  {
    ArrayText a(out, "type=\"Int64\" Name=\"connectivity\"");
    a.Integers(connectivity);
  }
  {
    ArrayText a(out, "type=\"Int64\" Name=\"offsets\"");
    a.Integers(offsets);
  }
  out += std::string("      </") + kind + ">\n";
}

// The order must follow the tuples that InternalVtp writes: the row index of the matrix first,
// then the column index. Changing one without the other would mislabel the components.
constexpr const char* kGradientComponents[4] = {"u1,1", "u1,2", "u2,1", "u2,2"};
constexpr const char* kStressComponents[4] = {"S11", "S12", "S21", "S22"};

}  // namespace

// Unlike printf, to_chars does not depend on the locale, so the decimal sign is a point
// everywhere. 17 digits need at most 24 characters, as in -1.7976931348623157e+308, so the buffer
// suffices and the error code is not examined. 0.1 comes out as 0.10000000000000001 and 0.5 as
// 0.5.
std::string VtkNumber(double v) {
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 17);
  return std::string(buf, r.ptr);
}

std::string BoundaryVtp(const PlotModel& model, const CycleResult& result) {
  const std::size_t nel = model.bodies.size();
  // Displacements and tractions come from the results but coordinates from the model, so the
  // counts must agree body by body or values would land on the wrong nodes. The loop ends at the
  // first mismatch, because the next body would overwrite the flag, and it does not start when the
  // body counts differ, which keeps the index within result.bodies.
  bool matches = result.bodies.size() == nel;
  for (std::size_t b = 0; matches && b < nel; ++b)
    matches = result.bodies[b].nodes.size() == model.bodies[b].nodes.size();
  if (!matches)
    StopRun("The results of cycle " + std::to_string(result.cycle) + " do not match the bodies and nodes of the deck");

  int points = 0;
  for (const PlotBody& b : model.bodies) points += static_cast<int>(b.nodes.size());
  std::string out;
  // An estimate that only saves reallocations; the string still grows when the text is longer.
  out.reserve(static_cast<std::size_t>(points) * 300 + 2000);
  Open(out, points, "Lines", static_cast<int>(nel));

  out += "      <PointData Vectors=\"u\">\n";
  // The three node vectors differ only in the member they read, so one loop with member pointers
  // writes them all. They follow the order of the Points array below, body after body, which is
  // what ties a value to its point.
  const struct {
    const char* name;
    std::array<double, 2> NodeResult::*field;
  } vectors[] = {{"u", &NodeResult::u}, {"t_prec", &NodeResult::tPrec}, {"t_suc", &NodeResult::tSuc}};
  for (const auto& v : vectors) {
    ArrayText a(out, Float64(v.name, 3));
    for (const BodyResult& b : result.bodies)
      for (const NodeResult& n : b.nodes) a.Tuple({(n.*v.field)[0], (n.*v.field)[1], 0.0});
  }
  {
    ArrayText a(out, "type=\"Int32\" Name=\"node\"");
    // Node numbers start again at 1 in each body: bodies of 3 and 2 nodes give 1 2 3 1 2.
    std::vector<long long> numbers;
    for (const PlotBody& b : model.bodies)
      for (std::size_t i = 0; i < b.nodes.size(); ++i) numbers.push_back(static_cast<long long>(i + 1));
    a.Integers(numbers);
  }
  out += "      </PointData>\n";

  // Cell data hold one value per polyline, in the order of the bodies, to match the line count
  // given to Open.
  out += "      <CellData Scalars=\"body\">\n";
  {
    ArrayText a(out, "type=\"Int32\" Name=\"body\"");
    std::vector<long long> numbers;
    for (std::size_t b = 0; b < nel; ++b) numbers.push_back(static_cast<long long>(b + 1));
    a.Integers(numbers);
  }
  {
    ArrayText a(out, Float64("E", 1));
    for (const PlotBody& b : model.bodies) a.Tuple({b.young});
  }
  {
    ArrayText a(out, Float64("nu", 1));
    for (const PlotBody& b : model.bodies) a.Tuple({b.poisson});
  }
  out += "      </CellData>\n";

  out += "      <Points>\n";
  {
    ArrayText a(out, Float64("Points", 3));
    for (const PlotBody& b : model.bodies)
      for (const auto& p : b.nodes) a.Tuple({p[0], p[1], 0.0});
  }
  out += "      </Points>\n";

  // Each body a closed polyline: its nodes in order and the first one again.
  std::vector<long long> connectivity, offsets;
  // Index of the body's first point in the common point list. The closing entry repeats a point,
  // so a body of n nodes adds n + 1 entries to the connectivity but moves this index by n only.
  // Bodies of 3 and 4 nodes give connectivity 0 1 2 0 3 4 5 6 3 and offsets 4 9.
  long long first = 0;
  for (const PlotBody& b : model.bodies) {
    const long long n = static_cast<long long>(b.nodes.size());
    for (long long i = 0; i < n; ++i) connectivity.push_back(first + i);
    // A body without nodes has no point to close on. It still gets an offset, equal to the one
    // before it, so that the number of cells stays the number of bodies.
    if (n > 0) connectivity.push_back(first);
    offsets.push_back(static_cast<long long>(connectivity.size()));
    first += n;
  }
  Cells(out, "Lines", connectivity, offsets);
  Close(out);
  return out;
}

// Each point is also a cell of its own, hence the same count twice in Open. All arrays walk the
// bodies and their points in the same order, and a new array must do so too.
std::string InternalVtp(const CycleResult& result) {
  int points = 0;
  for (const BodyResult& b : result.bodies) points += static_cast<int>(b.internal.size());
  std::string out;
  out.reserve(static_cast<std::size_t>(points) * 600 + 2000);
  Open(out, points, "Verts", points);

  out += "      <PointData Vectors=\"u\" Scalars=\"pressure\">\n";
  {
    ArrayText a(out, Float64("u", 3));
    for (const BodyResult& b : result.bodies)
      for (const InternalResult& q : b.internal) a.Tuple({q.u[0], q.u[1], 0.0});
  }
  {
    ArrayText a(out, Float64Named("grad_u", kGradientComponents));
    for (const BodyResult& b : result.bodies)
      for (const InternalResult& q : b.internal) a.Tuple({q.grad[0][0], q.grad[0][1], q.grad[1][0], q.grad[1][1]});
  }
  {
    ArrayText a(out, Float64Named("stress", kStressComponents));
    for (const BodyResult& b : result.bodies)
      for (const InternalResult& q : b.internal)
        a.Tuple({q.stress[0][0], q.stress[0][1], q.stress[1][0], q.stress[1][1]});
  }
  {
    ArrayText a(out, Float64("pressure", 1));
    for (const BodyResult& b : result.bodies)
      for (const InternalResult& q : b.internal) a.Tuple({q.pressure});
  }
  {
    ArrayText a(out, "type=\"Int32\" Name=\"body\"");
    std::vector<long long> numbers;
    // Repeats the body number once per point: bodies with 2 and 3 points give 1 1 2 2 2, and a
    // body without points adds nothing.
    for (std::size_t b = 0; b < result.bodies.size(); ++b)
      numbers.insert(numbers.end(), result.bodies[b].internal.size(), static_cast<long long>(b + 1));
    a.Integers(numbers);
  }
  out += "      </PointData>\n";

  out += "      <Points>\n";
  {
    ArrayText a(out, Float64("Points", 3));
    for (const BodyResult& b : result.bodies)
      for (const InternalResult& q : b.internal) a.Tuple({q.x[0], q.x[1], 0.0});
  }
  out += "      </Points>\n";

  std::vector<long long> connectivity, offsets;
  // Cell i holds point i alone and ends at i + 1: three points give connectivity 0 1 2 and offsets
  // 1 2 3.
  for (long long i = 0; i < points; ++i) {
    connectivity.push_back(i);
    offsets.push_back(i + 1);
  }
  Cells(out, "Verts", connectivity, offsets);
  Close(out);
  return out;
}

std::vector<NamedText> VtkFilesOfRun(const PlotModel& model, const std::string& stem,
                                     const std::vector<CycleResult>& cycles) {
  // The first place is kept for the collection, whose text is complete only after the loop.
  std::vector<NamedText> files(1);
  std::string pvd = "<?xml version=\"1.0\"?>\n";
  pvd += "<VTKFile type=\"Collection\" version=\"1.0\" byte_order=\"LittleEndian\" header_type=\"UInt64\">\n";
  pvd += "  <Collection>\n";
  for (const CycleResult& c : cycles) {
    const std::string k = std::to_string(c.cycle);
    const std::string boundary = stem + "-cycle" + k + "-boundary.vtp";
    files.emplace_back(boundary, BoundaryVtp(model, c));
    // The file name is escaped here because it stands in an XML attribute, while the list keeps it
    // as it is for writing. No folder is added, so the collection has to lie beside the files it
    // names.
    pvd += "    <DataSet timestep=\"" + k + "\" part=\"0\" name=\"boundary\" file=\"" + Escape(boundary) + "\"/>\n";
    bool internal = false;
    for (const BodyResult& b : c.bodies) internal = internal || !b.internal.empty();
    if (internal) {
      const std::string points = stem + "-cycle" + k + "-internal.vtp";
      files.emplace_back(points, InternalVtp(c));
      pvd += "    <DataSet timestep=\"" + k + "\" part=\"1\" name=\"internal points\" file=\"" + Escape(points) + "\"/>\n";
    }
  }
  pvd += "  </Collection>\n</VTKFile>\n";
  files.front() = {stem + ".pvd", pvd};
  return files;
}

}  // namespace bemhom
