/*
 * Prints the message and pauses; the constant false lets callers return the call directly.
 */
#include "peakprobe/scheitern.h"

#include <cstdio>

#include "peakprobe/system.h"

namespace peakprobe {

bool scheitere(const char* meldung) {
    std::fputs(meldung, stdout);
    warte(Fehlerpause);
    return false;
}

}  // namespace peakprobe
