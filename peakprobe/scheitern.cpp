#include "scheitern.h"

#include <cstdio>

#include "system.h"

namespace peakprobe {

void scheitere(const char* meldung) {
    std::fputs(meldung, stdout);
    warte(Fehlerpause);
    beende(Fehlerstatus);
}

}  // namespace peakprobe
