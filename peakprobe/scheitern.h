// How a run that cannot go on ends: a message, a pause that keeps it readable
// in a console that closes with the program, and the failure status.
#pragma once

namespace peakprobe {

constexpr int Fehlerpause = 5;  // seconds
constexpr int Fehlerstatus = -1;

[[noreturn]] void scheitere(const char* meldung);

}  // namespace peakprobe
