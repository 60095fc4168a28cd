#pragma once

namespace peakprobe {

// Takes the data file, amplitude, centre, width and output file from the
// command line; any other number of arguments ends the run.
void nimm_Argumente(int argc, char** argv);

}  // namespace peakprobe
