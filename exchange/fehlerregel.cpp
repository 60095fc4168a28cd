// The failure rule: what a simulator that ends, an answer left incomplete
// or a request out too long does to the run and to the request.
#include <cmath>

#include "base/protokoll.h"
#include "base/system.h"
#include "exchange/instanzen.h"
#include "exchange/instanzen_intern.h"

namespace evolvo {

Fehlerregel& fehlerregel() {
    static Fehlerregel regel;
    return regel;
}

namespace {

int Fehlversuchzahl = 0;
int Aufgabezahl = 0;

}  // namespace

namespace intern {

// What has gone wrong with the simulator, empty while nothing has. The
// deadline covers the simulator's own time: it is looked at only while the
// answer's message file is not there.
std::string Fehlerart(Instanz& instanz) {
    int status = 0;
    if (ist_geendet(instanz, status)) return Endtext(status);
    if (instanz.Auftrag >= 0 && instanz.Frist > 0 && jetzt() >= instanz.Frist)
        return formatiere("timed out after %g s", fehlerregel().Zeitgrenze_ms / 1000.0);
    return "";
}

// Without the failure rule a simulator that ends leaves its requests without
// an answer for ever: the run ends the failed-transmission way.
[[noreturn]] void brich_ab_Ende(const Laufzustand& zustand, const Instanz& instanz, int pid,
                                const std::string& art) {
    brich_ab_Uebertragung(
        zustand,
        formatiere("%s (process %d) %s %s\n", Grossname(instanz).c_str(), pid, art.c_str(),
                   instanz.Auftrag >= 0 ? "while its request was out" : "before its stop message"));
}

// The last word of a run under the failure rule, however it ends.
void melde_Fehlerzahl() {
    melde(formatiere("failed evaluations: %d attempts failed, %d evaluations given up",
                     Fehlversuchzahl, Aufgabezahl));
}

}  // namespace intern

namespace {

using intern::Antwortlage;
using intern::Stapel;

std::string Massnahme(const Instanz& instanz, const Antwortlage& lage) {
    if (lage.Versuch <= fehlerregel().Wiederholungen)
        return instanz.eigenes_Verzeichnis ? "sent again to a fresh instance"
                                           : "sent again to a fresh simulator";
    return fehlerregel().stoppen ? "the run stops" : "filed as nan";
}

void gib_auf(Stapel& stapel, int j) {
    Antwortlage& lage = stapel.lagen[j];
    stapel.stuecke[j].Wert = std::nan("");
    lage.Parazahl_danach = -1;
    lage.Lesungen.clear();
    lage.da = true;
    lage.aufgegeben = true;
    ++Aufgabezahl;
    ++stapel.aufgegeben;
}

}  // namespace

namespace intern {

// One line for every failure; the request goes again to the simulator,
// restarted, or is given up.
void scheitere(Instanz& instanz, Stapel& stapel, const std::string& art) {
    const int j = instanz.Auftrag;
    Antwortlage& lage = stapel.lagen[j];
    ++Fehlversuchzahl;
    stapel.stuecke[j] = lage.Anfrage;
    lage.Lesungen.clear();
    const std::string zeile = formatiere(
        "Generation %d, Kennzahl %d, %s %s, attempt %d of %d: %s\n", stapel.zustand.Generation,
        lage.Anfrage.Kennzahl, Name(instanz).c_str(), art.c_str(), lage.Versuch,
        fehlerregel().Wiederholungen + 1, Massnahme(instanz, lage).c_str());
    const bool nochmal = lage.Versuch <= fehlerregel().Wiederholungen;
    if (!nochmal && fehlerregel().stoppen) brich_ab_Uebertragung(stapel.zustand, zeile);
    protokolliere_Fehler(stapel.zustand.Errorfile, zeile);
    erneuere(instanz, stapel.zustand);
    if (nochmal)
        sende(instanz, stapel, j);
    else
        gib_auf(stapel, j);
}

// A simulator that ended with no request out is started again, not counted.
void pruefe_Instanz(Instanz& instanz, Stapel& stapel) {
    const int pid = instanz.pid;
    const std::string art = Fehlerart(instanz);
    if (art.empty()) return;
    if (!fehlerregel().aktiv) brich_ab_Ende(stapel.zustand, instanz, pid, art);
    if (instanz.Auftrag >= 0) return scheitere(instanz, stapel, art);
    protokolliere_Fehler(stapel.zustand.Errorfile,
                         formatiere("%s %s with no request out: started again\n",
                                    Grossname(instanz).c_str(), art.c_str()));
    erneuere(instanz, stapel.zustand);
}

}  // namespace intern

int Fehlversuche() { return Fehlversuchzahl; }
int aufgegebene_Bewertungen() { return Aufgabezahl; }

}  // namespace evolvo
