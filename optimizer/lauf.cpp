#include "lauf.h"

#include <cstdio>

#include "austausch.h"
#include "berichte.h"
#include "population.h"
#include "start.h"
#include "system.h"
#include "variation.h"

namespace evolvo {

bool Stopdatei_gefunden() {
    std::FILE* f = std::fopen("stop", "r");
    if (!f) return false;
    std::fclose(f);
    std::remove("stop");
    return true;
}

bool Abbruch_erreicht() { return Generation - Bestgeneration > Abbruch; }

void stoppe() {
    setze_Text(Ergebfile, "Status.Erg");
    setze_Grabsteine();
    sende_Stopnachricht();
    std::fputs(Stopmeldung, stdout);
    warte(4);
    beende(0);
}

namespace {

void erzeuge_Nachkommen(int platz) {
    static Indi kind;
    int paar[2];
    waehle(paar);
    zeuge(kind, paar[0], paar[1]);
    lasse_bewerten(kind);
    reihe_ein(kind, platz);
}

void generation() {
    ++Generation;
    std::printf("\n\nGeneration: %d          (Program stop: create file \"stop\"!)\n", Generation);
    std::fflush(stdout);
    for (int platz = Bestenzahl; platz < Indizahl; ++platz) {
        erzeuge_Nachkommen(platz);
        if (Stopdatei_gefunden() || Abbruch_erreicht()) stoppe();
    }
    std::fputs("\n", stdout);
    ersetze_Eltern();
    berichte();
}

}  // namespace

int lauf() {
    if (!init()) beende(0);
    for (;;) generation();
}

}  // namespace evolvo
