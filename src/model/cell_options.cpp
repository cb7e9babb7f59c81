/*
 * Reads the settings of a layered cell from text, either as a name with a value or as command-line
 * arguments. ApplyCellArgument handles the arguments and passes them to SetLayerValues or
 * SetCellOption; SetLayerValues in turn calls SetCellOption once per value. SetCellOption finds
 * the setter by the form of the name: an interface field, a layer field or an entry in the table
 * of cell options. Changes are made on a copy of the cell that replaces the original only on
 * success, and the result is an empty text or the reason for the refusal.
 */
#include "model/cell_options.hpp"

#include <cstdlib>
#include <functional>

namespace bemhom {

namespace {

// Layers of a cell at the most (a guard against a mistyped number, not a limit of the
// method).
constexpr int kMaxLayers = 10000;

// Number and whole-number readers: the whole text must be the number.
bool ReadNumber(const std::string& text, double* v) {
  char* end = nullptr;
  *v = std::strtod(text.c_str(), &end);
  return !text.empty() && end != nullptr && *end == '\0';
}

// Whole numbers are read within +-kLargestWhole (a guard against a mistyped number).
constexpr long kLargestWhole = 1000000;

bool ReadWhole(const std::string& text, int* v) {
  char* end = nullptr;
  const long w = std::strtol(text.c_str(), &end, 10);
  // An overflowing text comes back from strtol as a limit of long, which this range also refuses.
  if (text.empty() || end == nullptr || *end != '\0' || w < -kLargestWhole || w > kLargestWhole) return false;
  *v = static_cast<int>(w);
  return true;
}

// Writes *target only when the whole text is a number; otherwise the message names the setting by
// `what`.
std::string SetNumber(double* target, const std::string& value, const std::string& what) {
  double v = 0;
  if (!ReadNumber(value, &v)) return "not a number for " + what + ": '" + value + "'";
  *target = v;
  return "";
}

std::string SetWhole(int* target, const std::string& value, const std::string& what) {
  int v = 0;
  if (!ReadWhole(value, &v))
    return "not a whole number between -1000000 and 1000000 for " + what + ": '" + value + "'";
  *target = v;
  return "";
}

using Setter = std::function<std::string(LayeredCell&, const std::string&)>;

// Spring interface K (between layers K and K + 1) of the cell, added with kn = kt = 0
// (free faces) when the cell has none yet; nullptr with the reason when K is no number.
InterfaceStiffness* InterfaceOf(LayeredCell& cell, const std::string& k, std::string* why) {
  int n = 0;
  if (!ReadWhole(k, &n) || n < 1) {
    *why = "an interface number K >= 1 (between layers K and K + 1), not '" + k + "'";
    return nullptr;
  }
  // A K already listed is reused, so kn and kt set by separate options land in one entry and K
  // stays unique.
  for (InterfaceStiffness& f : cell.interfaces)
    if (f.below == n) return &f;
  cell.interfaces.push_back({n, 0.0, 0.0});
  return &cell.interfaces.back();
}

// The fields of interface K, named interfaceK.kn and interfaceK.kt.
std::string SetInterfaceField(LayeredCell& cell, const std::string& k, const std::string& field,
                              const std::string& value) {
  std::string why;
  InterfaceStiffness* f = InterfaceOf(cell, k, &why);
  if (f == nullptr) return why;
  if (field == "kn") return SetNumber(&f->kn, value, "the normal stiffness of interface " + k);
  if (field == "kt") return SetNumber(&f->kt, value, "the tangential stiffness of interface " + k);
  return "no option interface" + k + "." + field + " (an interface has kn and kt)";
}

// Splits "interface2.kn" into "2" and "kn"; false when `name` is not of that form.
bool SplitInterfaceName(const std::string& name, std::string* k, std::string* field) {
  const std::string prefix = "interface";
  if (name.rfind(prefix, 0) != 0) return false;
  // The first dot ends K. The names interface and interface-stiffness have no dot, so they are
  // left to CellOptions.
  const std::size_t dot = name.find('.');
  if (dot == std::string::npos || dot == prefix.size()) return false;
  *k = name.substr(prefix.size(), dot - prefix.size());
  *field = name.substr(dot + 1);
  // Digits only: a sign or space that strtol would take is not part of the form. The outputs are
  // already written when this fails.
  for (char c : *k)
    if (c < '0' || c > '9') return false;
  return true;
}

struct CellOption {
  const char* name;
  Setter set;
};

// The options of the whole cell.
const std::vector<CellOption>& CellOptions() {
  // Built on the first call and kept, so the pointers FindCellOption returns stay valid.
  static const std::vector<CellOption> options = {
      {"width", [](LayeredCell& c, const std::string& v) { return SetNumber(&c.width, v, "--width"); }},
      {"nx", [](LayeredCell& c, const std::string& v) { return SetWhole(&c.widthDivisions, v, "--nx"); }},
      {"interface",
       [](LayeredCell& c, const std::string& v) -> std::string {
         if (v == "layered") c.unilateral = false;
         else if (v == "unilateral") c.unilateral = true;
         else return "--interface takes layered or unilateral, not '" + v + "'";
         return "";
       }},
      {"interface-stiffness",
       [](LayeredCell& c, const std::string& v) -> std::string {
         // K,kn,kt: the spring interface between layers K and K + 1.
         const std::size_t a = v.find(','), b = a == std::string::npos ? a : v.find(',', a + 1);
         // Exactly two commas are needed. When the first is missing, b is npos too, so this test
         // covers that case.
         if (b == std::string::npos || v.find(',', b + 1) != std::string::npos)
           return "--interface-stiffness takes K,kn,kt, not '" + v + "'";
         const std::string k = v.substr(0, a);
         // For "2,1e3,5e2" a = 1 and b = 5, so K is 2, kn is 1e3 and kt is 5e2. This call adds the
         // interface if needed and the next one finds it.
         std::string why = SetInterfaceField(c, k, "kn", v.substr(a + 1, b - a - 1));
         if (why.empty()) why = SetInterfaceField(c, k, "kt", v.substr(b + 1));
         return why;
       }},
      {"internal",
       [](LayeredCell& c, const std::string& v) -> std::string {
         if (v == "none") c.internalMode = 0;
         else if (v == "central") c.internalMode = 2;
         else if (v == "grid") c.internalMode = 1;
         else return "--internal takes none, central or grid, not '" + v + "'";
         return "";
       }},
      {"grade", [](LayeredCell& c, const std::string& v) { return SetNumber(&c.grade, v, "--grade"); }},
      {"layers",
       [](LayeredCell& c, const std::string& v) -> std::string {
         int n = 0;
         const std::string why = SetWhole(&n, v, "--layers");
         if (!why.empty()) return why;
         if (n < 1 || n > kMaxLayers)
           return "--layers takes a number from 1 to " + std::to_string(kMaxLayers) + ", not " + std::to_string(n);
         // A smaller number cuts off the last layers with their values, and a larger one adds
         // default layers. So --layers 2 drops a layer 3 given before it.
         c.layers.resize(static_cast<std::size_t>(n));
         return "";
       }},
      {"singular-size",
       [](LayeredCell& c, const std::string& v) -> std::string {
         const std::string why = SetNumber(&c.singularSize, v, "--singular-size");
         if (!why.empty()) return why;
         // The value is already in c here, but SetCellOption passes in a copy, so a refused one
         // does not reach the caller's cell. The negated test also refuses NaN.
         if (!(c.singularSize >= 0.0)) return "--singular-size must be 0 or positive, not '" + v + "'";
         return "";
       }},
      {"singular-growth",
       [](LayeredCell& c, const std::string& v) { return SetNumber(&c.singularGrowth, v, "--singular-growth"); }},
  };
  return options;
}

// The options of one layer, named layerK.<field>.
struct LayerField {
  const char* field;
  const char* what;  // "the thickness of layer K" etc.
  std::function<std::string(Layer&, const std::string&, const std::string&)> set;
};

// The order h, E, nu, n is that of the values after --layer, which SetLayerValues matches by
// position.
const std::vector<LayerField>& LayerFields() {
  static const std::vector<LayerField> fields = {
      {"h", "the thickness", [](Layer& l, const std::string& v, const std::string& w) { return SetNumber(&l.thickness, v, w); }},
      {"E", "the Young modulus", [](Layer& l, const std::string& v, const std::string& w) { return SetNumber(&l.young, v, w); }},
      {"nu", "the Poisson ratio", [](Layer& l, const std::string& v, const std::string& w) { return SetNumber(&l.poisson, v, w); }},
      {"n", "the divisions", [](Layer& l, const std::string& v, const std::string& w) { return SetWhole(&l.divisions, v, w); }},
  };
  return fields;
}

// The layer K of the text `k` ("2"), or the reason there is none. The cell grows to K
// layers when it has fewer (the new ones with the default values).
Layer* LayerOf(LayeredCell& cell, const std::string& k, std::string* why) {
  int n = 0;
  if (!ReadWhole(k, &n)) {
    *why = "not a whole number between -1000000 and 1000000 for --layer: '" + k + "'";
    return nullptr;
  }
  if (n < 1 || n > kMaxLayers) {
    *why = "--layer takes a layer number from 1 to " + std::to_string(kMaxLayers) + ", not " + std::to_string(n);
    return nullptr;
  }
  // Grows but never shrinks: asking for layer 5 of a three-layer cell adds layers 4 and 5. The
  // pointer returned below holds until the layers are resized again.
  if (cell.layers.size() < static_cast<std::size_t>(n)) cell.layers.resize(static_cast<std::size_t>(n));
  return &cell.layers[static_cast<std::size_t>(n - 1)];
}

// Splits "layer2.E" into "2" and "E"; false when `name` is not of that form.
bool SplitLayerName(const std::string& name, std::string* k, std::string* field) {
  if (name.rfind("layer", 0) != 0) return false;
  const std::size_t dot = name.find('.');
  // "layer" has 5 characters, so a dot at position 5 means the number is missing. "layers" has no
  // dot and stays a cell option.
  if (dot == std::string::npos || dot == 5) return false;
  *k = name.substr(5, dot - 5);
  *field = name.substr(dot + 1);
  for (char c : *k)
    if (c < '0' || c > '9') return false;
  return true;
}

const LayerField* FindLayerField(const std::string& field) {
  for (const LayerField& f : LayerFields())
    if (field == f.field) return &f;
  return nullptr;
}

const CellOption* FindCellOption(const std::string& name) {
  for (const CellOption& o : CellOptions())
    if (name == o.name) return &o;
  return nullptr;
}

}  // namespace

// Three equal layers; the other settings are those LayeredCell starts with.
LayeredCell DefaultLayeredCell() {
  LayeredCell cell;
  cell.layers = {{1.0, 1.0, 0.3, 4}, {1.0, 1.0, 0.3, 4}, {1.0, 1.0, 0.3, 4}};
  return cell;
}

// Checks the name alone: layer0.h counts as an option here, yet SetCellOption refuses it because
// layers start at 1.
bool IsCellOption(const std::string& name) {
  std::string k, field;
  if (SplitInterfaceName(name, &k, &field)) return field == "kn" || field == "kt";
  if (SplitLayerName(name, &k, &field)) return FindLayerField(field) != nullptr;
  return FindCellOption(name) != nullptr;
}

std::string SetCellOption(LayeredCell& cell, const std::string& name, const std::string& value) {
  // A setter may add an interface or layers before it finds the value unreadable, so it must not
  // work on the caller's cell.
  LayeredCell trial = cell;
  std::string why;
  std::string k, field;
  if (SplitInterfaceName(name, &k, &field)) {
    why = SetInterfaceField(trial, k, field, value);
  } else if (SplitLayerName(name, &k, &field)) {
    const LayerField* f = FindLayerField(field);
    if (f == nullptr) return "no option " + name + " (a layer has h, E, nu and n)";
    Layer* layer = LayerOf(trial, k, &why);
    if (layer == nullptr) return why;
    why = f->set(*layer, value, std::string(f->what) + " of layer " + k);
  } else if (const CellOption* o = FindCellOption(name)) {
    why = o->set(trial, value);
  } else {
    return "no option " + name;
  }
  if (why.empty()) cell = trial;
  return why;
}

// Sets the four values of a layer as one step: if one is refused, cell keeps all its old values.
std::string SetLayerValues(LayeredCell& cell, const std::string& layer, const std::string& values) {
  LayeredCell trial = cell;
  std::string why;
  if (LayerOf(trial, layer, &why) == nullptr) return why;
  std::vector<std::string> parts;
  std::string cur;
  for (char c : values) {
    if (c == ',') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  // The last part has no comma after it, so it is added here; an empty text gives one empty part.
  parts.push_back(cur);
  if (parts.size() != LayerFields().size()) return "--layer " + layer + " needs h,E,nu,n, not '" + values + "'";
  for (std::size_t p = 0; p < parts.size(); ++p) {
    // For layer 2 and "1,5,0.3,4" the loop sets layer2.h = 1, layer2.E = 5, layer2.nu = 0.3 and
    // layer2.n = 4.
    why = SetCellOption(trial, "layer" + layer + "." + LayerFields()[p].field, parts[p]);
    if (!why.empty()) return why;
  }
  cell = trial;
  return "";
}

// Returns "?" when args[*i] is no cell option, so the caller can try it elsewhere.
std::string ApplyCellArgument(LayeredCell& cell, const std::vector<std::string>& args, std::size_t* i) {
  const std::string& opt = args[*i];
  if (opt.rfind("--", 0) != 0) return "?";
  const std::string name = opt.substr(2);
  const bool layer = name == "layer";
  // "layer" is tested apart because it takes two values and is not in CellOptions. Dotted names
  // such as --layer2.h are not taken on this route and give "?".
  if (!layer && FindCellOption(name) == nullptr) return "?";
  const std::size_t needed = layer ? 2 : 1;
  // With *i = 0, --layer needs positions 1 and 2, so three arguments are just enough.
  if (*i + needed >= args.size()) return "option " + opt + " needs a value";
  const std::string why =
      layer ? SetLayerValues(cell, args[*i + 1], args[*i + 2]) : SetCellOption(cell, name, args[*i + 1]);
  *i += needed;
  // *i now stands on the last value even if that was refused; after "?" or a missing value it has
  // not moved.
  return why;
}

}  // namespace bemhom
