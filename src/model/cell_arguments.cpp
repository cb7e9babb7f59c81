/*
 * Collects the command-line settings of a layered cell and turns them into a LayeredCell. Apply
 * reads one option at a time; most settings go straight into cell_, while the layers, their count
 * and the singular size are kept apart because their defaults depend on the other options. Build
 * then works on a copy and hands it over only when CheckLayeredCell reports no problem, so the
 * options may come in any order.
 */
#include "model/cell_arguments.hpp"

#include <algorithm>
#include <cstdlib>

namespace bemhom {

namespace {

constexpr int kMaxLayers = 10000;

// The whole text must be a number, so "1.5x" fails; v is overwritten even then.
bool Number(const std::string& text, double* v) {
  char* end = nullptr;
  *v = std::strtod(text.c_str(), &end);
  return !text.empty() && end != nullptr && *end == '\0';
}

bool Whole(const std::string& text, int* v) {
  char* end = nullptr;
  const long x = std::strtol(text.c_str(), &end, 10);
  // strtol caps values too large for a long at its limits, so overflow is refused by this range
  // too.
  if (text.empty() || *end != '\0' || x < -1000000 || x > 1000000) return false;
  *v = static_cast<int>(x);
  return true;
}

std::string NotNumber(const std::string& what, const std::string& text) {
  return "not a number for " + what + ": '" + text + "'";
}

std::string NotWhole(const std::string& what, const std::string& text) {
  return "not a whole number for " + what + ": '" + text + "'";
}

}  // namespace

std::string CellArguments::Apply(const std::vector<std::string>& args, std::size_t* i) {
  const std::string& opt = args[*i];
  static const char* kNames[] = {"--width", "--nx", "--layers", "--layer", "--interface", "--internal",
                                 "--grade", "--singular-size", "--singular-growth"};
  // An unknown option leaves *i where it was, so the caller can try it elsewhere.
  if (std::find(std::begin(kNames), std::end(kNames), opt) == std::end(kNames)) return "?";
  if (*i + 1 >= args.size()) return "option " + opt + " needs a value";
  const std::string v = args[++*i];
  if (opt == "--width") {
    if (!Number(v, &cell_.width)) return NotNumber(opt, v);
  } else if (opt == "--nx") {
    if (!Whole(v, &cell_.widthDivisions)) return NotWhole(opt, v);
  } else if (opt == "--layers") {
    if (!Whole(v, &layerCount_)) return NotWhole(opt, v);
    if (layerCount_ < 1 || layerCount_ > kMaxLayers)
      return "--layers takes a number from 1 to " + std::to_string(kMaxLayers) + ", not " + std::to_string(layerCount_);
  } else if (opt == "--layer") {
    int k = 0;
    if (!Whole(v, &k)) return NotWhole(opt, v);
    if (k < 1 || k > kMaxLayers)
      return "--layer takes a layer number from 1 to " + std::to_string(kMaxLayers) + ", not " + std::to_string(k);
    if (*i + 1 >= args.size()) return "option --layer needs a value";
    const std::string values = args[++*i];
    // Starting with one part, three commas give four parts; an empty part is kept and later
    // refused as no number.
    std::vector<std::string> parts(1);
    for (char c : values) {
      if (c == ',') {
        parts.emplace_back();
      } else {
        parts.back() += c;
      }
    }
    const std::string K = std::to_string(k);
    if (parts.size() != 4) return "--layer " + K + " needs h,E,nu,n, not '" + values + "'";
    // Repeating --layer for the same k overwrites that entry.
    Layer& l = given_[k];
    if (!Number(parts[0], &l.thickness)) return NotNumber("the thickness of layer " + K, parts[0]);
    if (!Number(parts[1], &l.young)) return NotNumber("the Young modulus of layer " + K, parts[1]);
    if (!Number(parts[2], &l.poisson)) return NotNumber("the Poisson ratio of layer " + K, parts[2]);
    if (!Whole(parts[3], &l.divisions)) return NotWhole("the divisions of layer " + K, parts[3]);
  } else if (opt == "--interface") {
    if (v != "layered" && v != "unilateral") return "--interface takes layered or unilateral, not '" + v + "'";
    cell_.unilateral = v == "unilateral";
  } else if (opt == "--internal") {
    if (v == "none") {
      cell_.internalMode = 0;
    } else if (v == "central") {
      cell_.internalMode = 2;
    } else if (v == "grid") {
      cell_.internalMode = 1;
    } else {
      return "--internal takes none, central or grid, not '" + v + "'";
    }
  } else if (opt == "--grade") {
    if (!Number(v, &cell_.grade)) return NotNumber(opt, v);
  } else if (opt == "--singular-size") {
    if (!Number(v, &singularSize_)) return NotNumber(opt, v);
    // Written this way round so that NaN, which strtod accepts, is refused as well.
    if (!(singularSize_ >= 0.0)) return "--singular-size must be 0 or positive";
  } else {
    if (!Number(v, &cell_.singularGrowth)) return NotNumber(opt, v);
    // Keeps a later DefaultGrading call from replacing this value.
    growthGiven_ = true;
  }
  return "";
}

std::string CellArguments::Build(LayeredCell* cell) const {
  LayeredCell c = cell_;
  const int highest = given_.empty() ? 0 : given_.rbegin()->first;
  // Without --layers, naming layer 5 makes 5 layers, while naming none or only layer 2 makes 3.
  const int count = layerCount_ == 0 ? std::max(3, highest) : layerCount_;
  if (highest > count)
    return "--layer " + std::to_string(highest) + " names a layer beyond --layers " + std::to_string(count);
  c.layers.assign(static_cast<std::size_t>(count), Layer{1.0, 1.0, 0.3, 4});
  // Layers not named keep the defaults; keys start at 1, positions at 0.
  for (const auto& [k, l] : given_) c.layers[static_cast<std::size_t>(k) - 1] = l;
  // Comes after the layers are in place because DefaultSingularSize is given the whole cell. A
  // sizeFraction_ of twice kDefaultSingularFraction doubles the default size.
  c.singularSize =
      singularSize_ >= 0.0 ? singularSize_ : DefaultSingularSize(c) * (sizeFraction_ / kDefaultSingularFraction);
  const std::string problem = CheckLayeredCell(c);
  if (!problem.empty()) return problem;
  *cell = c;
  return "";
}

}  // namespace bemhom
