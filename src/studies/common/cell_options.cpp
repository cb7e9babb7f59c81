/*
 * Translates option names and text values into the fields of a LayeredCell, and some of them back
 * into text. Tables of names and setter functions serve both the registration with CLI11 and the
 * setting of one option by name; dotted names such as layer2.E, interface1.kn or material.A.nu are
 * taken apart first. For a command line, AddCellOptions comes before parsing, CellArgumentsGiven
 * then restores the order in which the options were typed, and ApplyCellArguments applies them one
 * after another. Setters return an empty string on success and otherwise a one-line reason. Limits
 * that depend on the whole cell are left to the checks made when the deck is built.
 */
#include "studies/common/cell_options.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>

namespace bemhom {

namespace {

// Layers of a cell at the most (a guard against a mistyped number, not a limit of the
// method).
constexpr int kMaxLayers = 10000;

// Number and whole-number readers: the whole text must be the number.
bool ReadNumber(const std::string& text, double* v) {
  char* end = nullptr;
  *v = std::strtod(text.c_str(), &end);
  // end must have reached the terminator, so 1.5x is refused; empty text needs its own test
  // because end is at the terminator there too. The words nan and inf are read as numbers, so
  // range checks have to allow for them.
  return !text.empty() && end != nullptr && *end == '\0';
}

// Whole numbers are read within +-kLargestWhole (a guard against a mistyped number).
constexpr long kLargestWhole = 1000000;

bool ReadWhole(const std::string& text, int* v) {
  char* end = nullptr;
  const long w = std::strtol(text.c_str(), &end, 10);
  // strtol returns the largest or smallest long when the text overflows, which the range test
  // refuses as well. The range also makes the cast to int lossless. *v is left alone on failure.
  if (text.empty() || end == nullptr || *end != '\0' || w < -kLargestWhole || w > kLargestWhole) return false;
  *v = static_cast<int>(w);
  return true;
}

// Reads into a local first, so unreadable text leaves the target as it was. The range is not
// checked here.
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

// Separators at the ends or in a row yield empty parts: a,,b gives three, and empty text gives
// one. The result therefore has at least one part, and callers may read the first without a test.
std::vector<std::string> Split(const std::string& text, char by) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : text) {
    if (c == by) {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  parts.push_back(cur);
  return parts;
}

// "w" or "w:n" for each column (row): its extent and, optionally, its divisions.
std::string SetSpans(std::vector<BlockSpan>* spans, const std::string& value, const std::string& what) {
  // Collected apart from *spans, so a bad entry late in the list does not leave half of it behind.
  std::vector<BlockSpan> out;
  for (const std::string& part : Split(value, ',')) {
    const std::vector<std::string> sn = Split(part, ':');
    BlockSpan span;
    if (sn.size() > 2 || !ReadNumber(sn[0], &span.size))
      return what + " takes sizes, each with its divisions after a colon if wanted (0.5,0.5 or 0.5:16,0.5:16), not '" +
             value + "'";
    // An explicit 0 is refused because DivisionsOf takes 0 as not given. In 0.5:16,0.25 the first
    // span gets 16 divisions and the second keeps the default of BlockSpan. Sizes are checked for
    // sign later, in ResolveBlockLayout.
    if (sn.size() == 2 && (!ReadWhole(sn[1], &span.divisions) || span.divisions < 1))
      return what + ": the divisions after the colon must be a whole number of at least 1, not '" + sn[1] + "'";
    out.push_back(span);
  }
  if (out.size() > static_cast<std::size_t>(kMaxLayers)) return what + " takes at most " + std::to_string(kMaxLayers) + " entries";
  *spans = out;
  return "";
}

// "A,B/B,A": the material name of every block, rows bottom first.
std::string SetBlockNames(BlockGrid* grid, const std::string& value) {
  std::vector<std::vector<std::string>> names;
  // The rows may differ in length here; ResolveBlockLayout compares them with the columns, which
  // may be given after --blocks.
  for (const std::string& row : Split(value, '/')) {
    names.push_back(Split(row, ','));
    for (const std::string& n : names.back())
      if (n.empty() || n.find_first_of(" \t.=") != std::string::npos)
        return "--blocks takes material names, commas between the blocks of a row and / between the rows "
               "(A,B/B,A), not '" + value + "'";
  }
  grid->names = names;
  return "";
}

// Finds the material or adds it with default values, so E and nu can be set separately and in
// either order. The pointer leads into grid.materials and is meant to be used before another name
// is added.
BlockMaterial* MaterialNamed(BlockGrid& grid, const std::string& name) {
  for (auto& [n, m] : grid.materials)
    if (n == name) return &m;
  grid.materials.emplace_back(name, BlockMaterial{});
  return &grid.materials.back().second;
}

// The refused characters include the separators of the option syntax: the dot of material.A.E and
// the comma and slash of --blocks. A name holding one of them could not be told from its
// surroundings.
bool GoodMaterialName(const std::string& name) {
  return !name.empty() && name.size() <= 32 && name.find_first_of(" \t.,/=:") == std::string::npos;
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
  // An interface is known by the layer below it, so giving the same K again changes the existing
  // entry instead of adding a second one. K is not compared with the number of layers, which later
  // options may still change.
  for (InterfaceStiffness& f : cell.interfaces)
    if (f.below == n) return &f;
  cell.interfaces.push_back({n, 0.0, 0.0});
  return &cell.interfaces.back();
}

// The fields of interface K, named interfaceK.kn and interfaceK.kt.
std::string SetInterfaceField(LayeredCell& cell, const std::string& k, const std::string& field,
                              const std::string& value) {
  std::string why;
  // This may add the interface before the value or field is refused; SetCellOption works on a copy
  // of the cell, so the addition is then dropped.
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
  const std::size_t dot = name.find('.');
  // Refuses interface.kn, which has no number. The option names interface and interface-stiffness
  // have no dot and fail here too, which leaves them to the table of cell options.
  if (dot == std::string::npos || dot == prefix.size()) return false;
  *k = name.substr(prefix.size(), dot - prefix.size());
  *field = name.substr(dot + 1);
  // *k and *field have been overwritten by now even if this returns false, so they are to be read
  // only after true.
  for (char c : *k)
    if (c < '0' || c > '9') return false;
  return true;
}

// The name is without its leading dashes; the setter returns an empty string or the reason for a
// refusal.
struct CellOption {
  const char* name;
  Setter set;
};

// The options of the whole cell.
const std::vector<CellOption>& CellOptions() {
  // Built on the first call and kept until the program ends, so the pointers handed out by
  // FindCellOption stay valid.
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
         if (b == std::string::npos || v.find(',', b + 1) != std::string::npos)
           return "--interface-stiffness takes K,kn,kt, not '" + v + "'";
         const std::string k = v.substr(0, a);
         std::string why = SetInterfaceField(c, k, "kn", v.substr(a + 1, b - a - 1));
         if (why.empty()) why = SetInterfaceField(c, k, "kt", v.substr(b + 1));
         return why;
       }},
      {"internal",
       [](LayeredCell& c, const std::string& v) -> std::string {
         // CellOptionText turns the same codes back into words, so the two have to change
         // together.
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
         // A smaller number drops the upper layers with their values; a larger one adds layers
         // with default values on top.
         c.layers.resize(static_cast<std::size_t>(n));
         return "";
       }},
      {"singular-size",
       [](LayeredCell& c, const std::string& v) -> std::string {
         const std::string why = SetNumber(&c.singularSize, v, "--singular-size");
         if (!why.empty()) return why;
         // A negative size is reserved in the cell for the default innermost element and cannot be
         // typed. The negated test refuses nan as well.
         if (!(c.singularSize >= 0.0)) return "--singular-size must be 0 or positive, not '" + v + "'";
         return "";
       }},
      {"singular-growth",
       [](LayeredCell& c, const std::string& v) { return SetNumber(&c.singularGrowth, v, "--singular-growth"); }},
      {"bc",
       [](LayeredCell& c, const std::string& v) -> std::string {
         // The word is stored as typed and compared again where junction exponents are chosen, so
         // a new word needs a branch there too.
         if (v != "mixed" && v != "periodic" && v != "kinematic" && v != "static")
           return "--bc takes mixed, periodic, kinematic or static, not '" + v + "'";
         c.conditions = v;
         return "";
       }},
      {"columns", [](LayeredCell& c, const std::string& v) { return SetSpans(&c.blocks.columns, v, "--columns"); }},
      {"rows", [](LayeredCell& c, const std::string& v) { return SetSpans(&c.blocks.rows, v, "--rows"); }},
      {"blocks", [](LayeredCell& c, const std::string& v) { return SetBlockNames(&c.blocks, v); }},
      {"checkerboard",
       [](LayeredCell& c, const std::string& v) -> std::string {
         // The pattern is switched on after its number has been read. Of several pattern options
         // the last one holds, and --inclusion and --bricks share one fraction field. Ranges are
         // checked in ResolveBlockLayout, where the cell's width and height are known.
         const std::string why = SetWhole(&c.blocks.count, v, "--checkerboard");
         if (why.empty()) c.blocks.pattern = BlockPattern::kCheckerboard;
         return why;
       }},
      {"inclusion",
       [](LayeredCell& c, const std::string& v) -> std::string {
         const std::string why = SetNumber(&c.blocks.fraction, v, "--inclusion");
         if (why.empty()) c.blocks.pattern = BlockPattern::kInclusion;
         return why;
       }},
      {"bricks",
       [](LayeredCell& c, const std::string& v) -> std::string {
         const std::string why = SetNumber(&c.blocks.fraction, v, "--bricks");
         if (why.empty()) c.blocks.pattern = BlockPattern::kBricks;
         return why;
       }},
      {"height", [](LayeredCell& c, const std::string& v) { return SetNumber(&c.blocks.height, v, "--height"); }},
      {"density", [](LayeredCell& c, const std::string& v) { return SetNumber(&c.blocks.density, v, "--density"); }},
  };
  return options;
}

// The options of one layer, named layerK.<field>.
struct LayerField {
  const char* field;
  const char* what;  // "the thickness of layer K" etc.
  // Takes the layer, the text of the value and the phrase that names the field in an error
  // message.
  std::function<std::string(Layer&, const std::string&, const std::string&)> set;
};

const std::vector<LayerField>& LayerFields() {
  // The order is also that of the values in --layer K h,E,nu,n: SetLayerValues matches them by
  // position, so moving an entry changes what the user's numbers mean.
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
  // K = 5 in a cell of three layers adds two. Resizing may move the layers, so the pointer
  // returned here holds until the number of layers changes again.
  if (cell.layers.size() < static_cast<std::size_t>(n)) cell.layers.resize(static_cast<std::size_t>(n));
  return &cell.layers[static_cast<std::size_t>(n - 1)];
}

// Splits "layer2.E" into "2" and "E"; false when `name` is not of that form.
bool SplitLayerName(const std::string& name, std::string* k, std::string* field) {
  if (name.rfind("layer", 0) != 0) return false;
  const std::size_t dot = name.find('.');
  // Refuses layer.E, where no number stands between the word and the dot. The option name layers
  // has no dot and is refused as well.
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

// Splits "material.A.E" into "A" and "E"; false when `name` is not of that form.
bool SplitMaterialName(const std::string& name, std::string* material, std::string* field) {
  if (name.rfind("material.", 0) != 0) return false;
  const std::size_t dot = name.rfind('.');
  // The prefix with its dot is 9 characters long, so the last dot must lie beyond index 9 for the
  // name to have a character. In material.A.E it is at 10; in material.E it is the prefix's own
  // dot at 8.
  if (dot <= 9) return false;
  *material = name.substr(9, dot - 9);
  *field = name.substr(dot + 1);
  return GoodMaterialName(*material) && (*field == "E" || *field == "nu");
}

std::string SetMaterialField(LayeredCell& cell, const std::string& material, const std::string& field,
                             const std::string& value) {
  // A field other than E is taken as nu, so callers must pass one of the two: SplitMaterialName
  // checks this and SetMaterialValues uses no others.
  BlockMaterial* m = MaterialNamed(cell.blocks, material);
  return SetNumber(field == "E" ? &m->young : &m->poisson, value,
                   std::string(field == "E" ? "the Young modulus" : "the Poisson ratio") + " of material " + material);
}

const CellOption* FindCellOption(const std::string& name) {
  for (const CellOption& o : CellOptions())
    if (name == o.name) return &o;
  return nullptr;
}

}  // namespace

LayeredCell DefaultLayeredCell() {
  LayeredCell cell;
  cell.layers = {{1.0, 1.0, 0.3, 4}, {1.0, 1.0, 0.3, 4}, {1.0, 1.0, 0.3, 4}};
  return cell;
}

// Tries the forms of a name in the same order as SetCellOption but changes nothing. It judges the
// form alone: layer0.E counts as an option here, and LayerOf refuses its number when it is set.
bool IsCellOption(const std::string& name) {
  std::string k, field;
  if (SplitMaterialName(name, &k, &field)) return true;
  if (SplitInterfaceName(name, &k, &field)) return field == "kn" || field == "kt";
  if (SplitLayerName(name, &k, &field)) return FindLayerField(field) != nullptr;
  return FindCellOption(name) != nullptr;
}

std::string SetCellOption(LayeredCell& cell, const std::string& name, const std::string& value) {
  // Setters may change the cell before they find a fault, for instance by adding a layer or
  // storing kn before kt fails. Working on a copy makes the whole step count or none of it.
  LayeredCell trial = cell;
  std::string why;
  std::string k, field;
  if (SplitMaterialName(name, &k, &field)) {
    why = SetMaterialField(trial, k, field, value);
  } else if (SplitInterfaceName(name, &k, &field)) {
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

std::string SetLayerValues(LayeredCell& cell, const std::string& layer, const std::string& values) {
  LayeredCell trial = cell;
  std::string why;
  // Called for its check of the number, and to grow the trial cell; the layer itself is set field
  // by field below.
  if (LayerOf(trial, layer, &why) == nullptr) return why;
  const std::vector<std::string> parts = Split(values, ',');
  if (parts.size() != LayerFields().size()) return "--layer " + layer + " needs h,E,nu,n, not '" + values + "'";
  // The values go through SetCellOption under their dotted names, so --layer 2 0.5,10,0.3,8 acts
  // like layer2.h, layer2.E, layer2.nu and layer2.n in turn. The first refusal leaves the caller's
  // cell unchanged.
  for (std::size_t p = 0; p < parts.size(); ++p) {
    why = SetCellOption(trial, "layer" + layer + "." + LayerFields()[p].field, parts[p]);
    if (!why.empty()) return why;
  }
  cell = trial;
  return "";
}

std::string SetMaterialValues(LayeredCell& cell, const std::string& name, const std::string& values) {
  if (!GoodMaterialName(name))
    return "--material takes a name (no blank, dot, comma, slash, colon or =) and E,nu, not '" + name + "'";
  const std::vector<std::string> parts = Split(values, ',');
  if (parts.size() != 2) return "--material " + name + " needs E,nu, not '" + values + "'";
  // Both values go into the copy, so a good E is not kept when nu is unreadable.
  LayeredCell trial = cell;
  for (std::size_t p = 0; p < 2; ++p) {
    const std::string why = SetMaterialField(trial, name, p == 0 ? "E" : "nu", parts[p]);
    if (!why.empty()) return why;
  }
  cell = trial;
  return "";
}

// Applies the option at *i and moves *i to the last argument it used, so a caller's loop increment
// reaches the next option. The result "?" means that this is no cell option, with *i unmoved;
// other text is an error.
std::string ApplyCellArgument(LayeredCell& cell, const std::vector<std::string>& args, std::size_t* i) {
  const std::string& opt = args[*i];
  if (opt.rfind("--", 0) != 0) return "?";
  const std::string name = opt.substr(2);
  const bool layer = name == "layer", material = name == "material";
  if (!layer && !material && FindCellOption(name) == nullptr) return "?";
  const std::size_t needed = layer || material ? 2 : 1;
  // With --nx 8 as the only arguments, 0 + 1 is below 2 and the value exists; with --nx alone, 1
  // reaches the size and the value is missing.
  if (*i + needed >= args.size()) return "option " + opt + " needs a value";
  const std::string why = layer      ? SetLayerValues(cell, args[*i + 1], args[*i + 2])
                          : material ? SetMaterialValues(cell, args[*i + 1], args[*i + 2])
                                     : SetCellOption(cell, name, args[*i + 1]);
  *i += needed;
  return why;
}

// take_all keeps the values of a repeated option instead of letting CLI11 refuse or reduce them.
// The pointers in the set belong to app, so the set must not be used after app is gone.
CellOptionSet AddCellOptions(CLI::App& app) {
  CellOptionSet set;
  for (const CellOption& o : CellOptions())
    set.options.push_back(app.add_option(std::string("--") + o.name)->expected(1)->take_all());
  set.options.push_back(app.add_option("--layer")->expected(2)->take_all());
  set.options.push_back(app.add_option("--material")->expected(2)->take_all());
  return set;
}

std::vector<std::string> CellArgumentsGiven(const CLI::App& app, const CellOptionSet& set) {
  // CLI11 keeps the values of each option apart and the order of the options value by
  // value: the values are taken back in that order.
  std::map<const CLI::Option*, std::size_t> taken;
  std::vector<std::string> args;
  for (const CLI::Option* o : app.parse_order()) {
    // Options of the application that are not cell options, such as --out, are passed over.
    if (std::find(set.options.begin(), set.options.end(), o) == set.options.end()) continue;
    const std::size_t k = taken[o]++;
    const bool pair = o->get_name() == "--layer" || o->get_name() == "--material";
    // For options with two values the name goes before the first of each pair: --layer 2
    // 0.5,1,0.3,4 comes by twice, with k = 0 and k = 1, and yields the name once followed by both
    // values.
    if (!pair || k % 2 == 0) args.push_back(o->get_name());
    if (k < o->results().size()) args.push_back(o->results()[k]);
  }
  // An odd number of values means that a pair is incomplete, and the list built above would then
  // be misaligned.
  for (const CLI::Option* o : set.options) {
    if (o->get_name() == "--layer" && o->results().size() % 2 != 0)
      throw UsageError{"option --layer needs two values: K and h,E,nu,n"};
    if (o->get_name() == "--material" && o->results().size() % 2 != 0)
      throw UsageError{"option --material needs two values: NAME and E,nu"};
  }
  return args;
}

// Applies the arguments in order, so a later option overrides an earlier one. A refusal throws
// UsageError with the earlier arguments already in the cell.
void ApplyCellArguments(LayeredCell& cell, const std::vector<std::string>& args) {
  std::string layersGiven;   // the value of the last --layers
  std::string beyondLayer;   // the highest --layer K, as written
  int highestLayer = 0;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // ApplyCellArgument moves i on to the value, so the place of the option itself is kept for the
    // tests below.
    const std::size_t at = i;
    const std::string why = ApplyCellArgument(cell, args, &i);
    if (why == "?") throw UsageError{"unknown option '" + args[i] + "'"};
    if (!why.empty()) throw UsageError{why};
    if (args[at] == "--layers") layersGiven = args[at + 1];
    if (args[at] == "--layer") {
      // atoi is enough here because LayerOf has already accepted the text as a whole number in
      // range.
      const int k = std::atoi(args[at + 1].c_str());
      if (k > highestLayer) {
        highestLayer = k;
        beyondLayer = args[at + 1];
      }
    }
  }
  // Tested after the loop because the order would otherwise decide silently: --layers 2 before
  // --layer 3 would grow the cell to three layers, and after it would cut the third layer off.
  if (!layersGiven.empty() && highestLayer > std::atoi(layersGiven.c_str()))
    throw UsageError{"--layer " + beyondLayer + " names a layer beyond --layers " + layersGiven +
                     " (give --layers " + std::to_string(highestLayer) + ", or leave --layers out: --layer K adds the layers up to K)"};
}

// Returns 0 for a name that is not of the form layerK.field; layers count from 1.
int LayerOfOption(const std::string& name) {
  std::string k, field;
  if (!SplitLayerName(name, &k, &field)) return 0;
  return std::atoi(k.c_str());
}

namespace {

// The fewest significant digits that read back to `v`.
std::string ShortestText(double v) {
  char buf[40];
  // Tries one digit more at a time: 0.1 stops at the first, while one third needs 16. Seventeen
  // digits are enough for a finite double, so the last try reads back exactly.
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  return buf;
}

}  // namespace

// The reverse of SetCellOption for the names handled below. An empty result means that there is no
// text to show: the layer does not exist, the size is the default one, or the name is not among
// them.
std::string CellOptionText(const LayeredCell& cell, const std::string& name) {
  std::string k, field;
  if (SplitLayerName(name, &k, &field)) {
    const int n = std::atoi(k.c_str());
    if (n < 1 || static_cast<std::size_t>(n) > cell.layers.size()) return "";
    const Layer& l = cell.layers[static_cast<std::size_t>(n - 1)];
    if (field == "h") return ShortestText(l.thickness);
    if (field == "E") return ShortestText(l.young);
    if (field == "nu") return ShortestText(l.poisson);
    if (field == "n") return std::to_string(l.divisions);
    return "";
  }
  if (name == "width") return ShortestText(cell.width);
  if (name == "nx") return std::to_string(cell.widthDivisions);
  if (name == "interface") return cell.unilateral ? "unilateral" : "layered";
  if (name == "internal") return cell.internalMode == 0 ? "none" : cell.internalMode == 1 ? "grid" : "central";
  if (name == "grade") return ShortestText(cell.grade);
  if (name == "layers") return std::to_string(cell.layers.size());
  // A negative size stands for the cell's default innermost element, which has no
  // value of its own to write.
  if (name == "singular-size") return cell.singularSize < 0.0 ? "" : ShortestText(cell.singularSize);
  if (name == "singular-growth") return ShortestText(cell.singularGrowth);
  return "";
}

}  // namespace bemhom
