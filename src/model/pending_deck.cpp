// Placeholders until the deck reader, the cell preparation and the geometry file are built.
#include "common/fatal.hpp"
#include "model/cell_preparation.hpp"
#include "model/deck_reader.hpp"
#include "output/geometry_file.hpp"

namespace bemhom {
namespace {
// The attribute lets the functions below that return a value end without a return statement. It
// holds only as long as StopRun does not come back.
[[noreturn]] void Missing() { StopRun("deck reader not built"); }
}  // namespace
bool OpenDeck(const std::string&) { Missing(); }
void OpenDeckFromText(const std::string&) { Missing(); }
// Does nothing rather than stopping the run, so closing is possible even when no deck was opened.
void CloseDeck() {}
void SizingStepA() { Missing(); }
int SizingStepB() { Missing(); }
void ReadDeckBody() { Missing(); }
void ComputeSegmentNormals() { Missing(); }
void PrepareCell() { Missing(); }
void CreateInternalResultArrays() { Missing(); }
void GenerateInternalPoints() { Missing(); }
std::string GeometryFileName(const std::string&) { Missing(); }
void OpenGeometryFile() { Missing(); }
void WriteGeometryInternalBlock() { Missing(); }
void WriteGeometryNodeBlock() { Missing(); }
void WriteGeometryBoundaryBlock() { Missing(); }
void WriteGeometryMaterialBlock() { Missing(); }
}  // namespace bemhom
