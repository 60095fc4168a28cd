#include "base/system.h"
#include "common.h"

namespace fuzz {

namespace {

void skip_pause(int /*sekunden*/) {}
std::time_t fixed_time() { return 1; }

// Every file a target lets the code wait for is there before it looks; a
// wait for a change would never end.
void never_watch(const char* /*verzeichnis*/, int /*millisekunden*/) {
    broken("no wait for a file that is not there", __FILE__, __LINE__);
}

}  // namespace

void replace_evolvo_seam() {
    // From the real hooks, so that one added later is never left unset.
    evolvo::Systemzugang zugang = evolvo::echter_Systemzugang();
    zugang.warte = skip_pause;
    zugang.uhrzeit = fixed_time;
    zugang.beobachte = never_watch;
    evolvo::systemzugang() = zugang;
}

}  // namespace fuzz
