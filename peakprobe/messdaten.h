#pragma once

namespace peakprobe {

// Reads up to 99 (x, y) pairs from the data file into Messdat and sets
// Messdatzahl; a file that cannot be read or holds no complete pair ends
// the run.
void lies_Messdaten();

}  // namespace peakprobe
