#pragma once

namespace peakprobe {

// One whole run from the command line to the output file. Returns the exit
// status of a run that got through; a failing run ends through beende.
int lauf(int argc, char** argv);

}  // namespace peakprobe
