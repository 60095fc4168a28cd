#pragma once

namespace peakprobe {

// Writes the mean in Qsum to the output file, created or emptied. Returns the
// outcome of closing it, 0 or -1; a file that cannot be created ends the run.
int schreibe_Ergebnis();

}  // namespace peakprobe
