// Placeholders until the cycle update, the internal fields and the result files are built.
#include "common/fatal.hpp"
#include "fields/internal_fields.hpp"
#include "output/result_files.hpp"
#include "solution/cycle_update.hpp"

namespace bemhom {
namespace {
// StopRun must not return either: control coming back out of a [[noreturn]] function is undefined
// behaviour.
[[noreturn]] void Missing() { StopRun("cycle update not built"); }
}  // namespace
void UpdateBoundary() { Missing(); }
void ClearEndSegments() { Missing(); }
void BodyStressIntegral(int, double*) { Missing(); }
void CellAverageAndConstants() { Missing(); }
void ComputeInternalFields(float&) { Missing(); }
// The output arguments are left unwritten, since the run ends before control gets back to the
// caller.
void InternalPointFields(int, const double*, double*, double&, double*, double*) { Missing(); }
std::string DisplacementFileName(const std::string&) { Missing(); }
std::string HomogenisationFileName(const std::string&) { Missing(); }
void OpenDisplacementFile() { Missing(); }
void OpenHomogenisationFile() { Missing(); }
// No return statement is needed here despite the reference result, because Missing never hands
// control back.
RunFile& DisplacementFile() { Missing(); }
RunFile& HomogenisationFile() { Missing(); }
void WriteCycleResults() { Missing(); }
}  // namespace bemhom
