// How a run that cannot go on ends: a message, a pause that keeps it readable
// in a console that closes with the program, and the failure status, which
// the caller hands up to main.
#pragma once

namespace peakprobe {

constexpr int Fehlerpause = 5;  // seconds
constexpr int Fehlerstatus = -1;

// Shows the message, pauses and returns false, for the caller to pass up.
bool scheitere(const char* meldung);

}  // namespace peakprobe
