#pragma once

namespace peakprobe {

// Writes the mean in Qsum to the output file, created or emptied. Returns the
// outcome of closing it, 0 or -1; -1 too, once said so, for a file that
// cannot be created.
int schreibe_Ergebnis();

}  // namespace peakprobe
