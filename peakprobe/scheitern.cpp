#include "peakprobe/scheitern.h"

#include <cstdio>

#include "peakprobe/system.h"

namespace peakprobe {

void scheitere(const char* meldung) {
    std::fputs(meldung, stdout);
    warte(Fehlerpause);
    beende(Fehlerstatus);
}

}  // namespace peakprobe
