// Placeholders until the numbering, the element integration and the final system are built.
#include "common/fatal.hpp"
#include "integration/contact_numbering.hpp"
#include "integration/element_integration.hpp"
#include "integration/unknown_numbering.hpp"
#include "solution/final_system.hpp"

namespace bemhom {
namespace {
[[noreturn]] void Missing() { StopRun("system assembly not built"); }
}  // namespace
void NumberUnknowns() { Missing(); }
void MatchGroupSides(int, int, std::vector<SideRecord>&) { Missing(); }
void NumberGroup(int, int&) { Missing(); }
void FreeTerm(int, int) { Missing(); }
void IntegrateNode(int, int, const std::array<double, 2>&, const std::array<double, 2>&,
                   const std::array<double, 2>&) {
  Missing();
}
void CountNonzeros() { Missing(); }
void BuildSystem(float&) { Missing(); }
}  // namespace bemhom
