#include "gemeinsam.h"
#include "system.h"

namespace fuzz {

namespace {

void warte_nicht(int /*sekunden*/) {}
std::time_t feste_Uhrzeit() { return 1; }
void wirf_Ende(int status) { throw Ende{status}; }
int kein_Kommando(const char* /*zeile*/) { return 0; }

// Every file a target lets the code wait for is there before it looks; a
// wait for a change would never end.
void beobachte_nie(const char* /*verzeichnis*/, int /*millisekunden*/) {
    verletzt("no wait for a file that is not there", __FILE__, __LINE__);
}

}  // namespace

void ersetze_evolvo_Naht() {
    // From the real hooks, so that one added later is never left unset.
    evolvo::Systemzugang zugang = evolvo::echter_Systemzugang();
    zugang.warte = warte_nicht;
    zugang.uhrzeit = feste_Uhrzeit;
    zugang.beende = wirf_Ende;
    zugang.kommando = kein_Kommando;
    zugang.beobachte = beobachte_nie;
    evolvo::systemzugang() = zugang;
}

}  // namespace fuzz
