#include "peakprobe/lauf.h"

#include <cstdio>

#include "peakprobe/argumente.h"
#include "peakprobe/ergebnis.h"
#include "peakprobe/fehlersumme.h"
#include "peakprobe/messdaten.h"
#include "peakprobe/scheitern.h"

namespace peakprobe {

// The output file is opened only after the whole computation, so a run that
// fails leaves an earlier result neither emptied nor half-written.
int lauf(int argc, char** argv) {
    if (const char* text = Auskunft(argc, argv)) {
        std::fputs(text, stdout);
        return 0;
    }
    if (!nimm_Argumente(argc, argv) || !lies_Messdaten()) return Fehlerstatus;
    summiere();
    mittle();
    return schreibe_Ergebnis();
}

}  // namespace peakprobe
