#pragma once

namespace peakprobe {

// Takes the data file, amplitude, centre, width and output file from the
// command line; false, once said so, for any other number of arguments.
bool nimm_Argumente(int argc, char** argv);

// The help or the version line when the one argument is exactly "--help" or
// "--version", else nothing. Only then: any other command line, a name or
// number that starts with '-' included, is read as before.
const char* Auskunft(int argc, char** argv);

extern const char* const Hilfetext;
extern const char* const Versionszeile;

}  // namespace peakprobe
