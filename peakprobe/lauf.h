#pragma once

namespace peakprobe {

// One whole run from the command line to the output file. Returns the exit
// status, -1 for a run that failed; only main ends the process.
int lauf(int argc, char** argv);

}  // namespace peakprobe
