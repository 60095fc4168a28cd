#include "lauf.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "austausch.h"
#include "berichte.h"
#include "instanzen.h"
#include "journal.h"
#include "optionen.h"
#include "population.h"
#include "protokoll.h"
#include "start.h"
#include "strategie.h"
#include "system.h"

namespace evolvo {

bool Stopdatei_gefunden() {
    std::FILE* f = std::fopen("stop", "r");
    if (!f) return false;
    std::fclose(f);
    std::remove("stop");
    return true;
}

bool Abbruch_erreicht() { return Generation - Bestgeneration > Abbruch; }

namespace {

std::string Grundzeile(Stopgrund grund) {
    switch (grund) {
        case Stopgrund::Stopdatei:
            return "stopped by the file \"stop\"";
        case Stopgrund::Abbruch:
            return formatiere(
                "stopped by \"auto_stop\": %d generations without a new best, the "
                "best found in generation %d",
                Generation - Bestgeneration - 1, Bestgeneration);
        case Stopgrund::Fehlschlaege:
            return formatiere(
                "stopped because every offspring of generation %d failed: the simulator "
                "fails on every parameter set, see the error log",
                Generation);
        case Stopgrund::Journal:
            return "stopped: the journal could not be written";
        case Stopgrund::Signal:
            break;
    }
    const int nummer = empfangenes_Signal();
    return formatiere("stopped by signal %d (%s)", nummer, strsignal(nummer));
}

}  // namespace

bool Stop_verlangt(Stopgrund& grund) {
    // A replayed run stops where its journal says; the stop file was not
    // there at the replayed moments of the first run.
    if (Journalstop(grund)) return true;
    if (!im_Nachspielen() && Stopdatei_gefunden())
        grund = Stopgrund::Stopdatei;
    else if (Abbruch_erreicht())
        grund = Stopgrund::Abbruch;
    else if (empfangenes_Signal())
        grund = Stopgrund::Signal;
    else
        return false;
    return true;
}

void stoppe(Stopgrund grund) {
    vermerke_Stop(grund);
    setze_Text(Ergebfile, "Status.Erg");
    setze_Grabsteine();
    sende_Stopnachricht();
    vermerke_Ende();
    std::fputs(Stopmeldung, stdout);
    std::fflush(stdout);
    melde(Grundzeile(grund));
    warte(4);
    if (grund == Stopgrund::Fehlschlaege) beende(Fehlschlagstatus);
    if (grund == Stopgrund::Journal) beende(1);
    beende(grund == Stopgrund::Signal ? 128 + empfangenes_Signal() : 0);
}

namespace {

void erzeuge_Nachkommen(int platz) {
    static Indi kind;
    strategie().erzeuge(kind, platz - Bestenzahl);
    if (!bewerte(kind)) stoppe(Stopgrund::Signal);
    reihe_ein(kind, platz);
}

void nach_jedem_Nachkommen() {
    Stopgrund grund;
    if (Stop_verlangt(grund)) stoppe(grund);
}

// The offspring do not depend on one another's values: all are bred first,
// with the draws of the serial run, and filed in the same order.
void erzeuge_Nachkommen_nebeneinander() {
    static Indi kinder[Platzzahl];
    const int anzahl = Indizahl - Bestenzahl;
    for (int j = 0; j < anzahl; ++j) strategie().erzeuge(kinder[j], j);
    const int aufgegeben = aufgegebene_Bewertungen();
    const bool fertig = bewerte_alle(kinder, anzahl, [](int j) {
        reihe_ein(kinder[j], Bestenzahl + j);
        nach_jedem_Nachkommen();
    });
    if (!fertig) stoppe(Stopgrund::Signal);
    // Failures that pile up would only burn the budget.
    if (anzahl > 0 && aufgegebene_Bewertungen() - aufgegeben == anzahl)
        stoppe(Stopgrund::Fehlschlaege);
}

void generation() {
    ++Generation;
    std::printf("\n\nGeneration: %d          (Program stop: create file \"stop\"!)\n", Generation);
    std::fflush(stdout);
    if (!Instanzen().empty()) {
        erzeuge_Nachkommen_nebeneinander();
    } else {
        for (int platz = Bestenzahl; platz < Indizahl; ++platz) {
            erzeuge_Nachkommen(platz);
            nach_jedem_Nachkommen();
        }
    }
    std::fputs("\n", stdout);
    strategie().erfahre(Individuum + Bestenzahl, Indizahl - Bestenzahl);
    ersetze_Eltern();
    berichte();
}

}  // namespace

int lauf() {
    if (!init()) beende(0);
    for (;;) generation();
}

int lauf(int argc, char** argv) {
    const Optionsbefund befund = lies_Optionen(argc, argv, einstellungen());
    if (!befund.weiter) beende(befund.status);
    bereite_Journal_vor();
    return lauf();
}

}  // namespace evolvo
