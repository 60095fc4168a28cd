#include "common.h"
#include "peakprobe/system.h"

namespace fuzz {

namespace {

void skip_pause(int /*sekunden*/) {}

}  // namespace

void replace_peakprobe_seam() {
    // From the real hooks, so that one added later is never left unset.
    peakprobe::Systemzugang zugang = peakprobe::echter_Systemzugang();
    zugang.warte = skip_pause;
    peakprobe::systemzugang() = zugang;
}

}  // namespace fuzz
