// The run clock: wall-clock seconds since its first reading, shown in the console lines
// and written to the log and result files at the stages of a cycle.
#pragma once

namespace bemhom {

// Wall-clock seconds since the first reading of the run (which returns 0).
float ReadClock();
// Forgets the first reading (a new run, or a test).
void ResetClock();

}  // namespace bemhom
