#include "optimizer/lauf.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/population.h"
#include "base/protokoll.h"
#include "base/system.h"
#include "exchange/austausch.h"
#include "exchange/instanzen.h"
#include "optimizer/berichte.h"
#include "optimizer/bilanz.h"
#include "optimizer/journal.h"
#include "optimizer/optionen.h"
#include "optimizer/start.h"
#include "optimizer/strategie.h"

namespace evolvo {

bool Stopdatei_gefunden() {
    std::FILE* f = std::fopen("stop", "r");
    if (!f) return false;
    std::fclose(f);
    std::remove("stop");
    return true;
}

// A restart begins the count anew: the new population needs its time to
// reach the best of the one before.
bool Abbruch_erreicht(const Laufzustand& zustand) {
    return zustand.Generation - std::max(zustand.Bestgeneration, zustand.Neustartgeneration) >
           zustand.Abbruch;
}

namespace {

const char* Regelbeschreibung(const char* regel) {
    const std::string r = regel ? regel : "";
    if (r == "tolfun")
        return "the recent best values and this generation's lie within the tolerance";
    if (r == "tolx") return "the step size no longer moves any parameter";
    if (r == "stagnation") return "the best and median values have stopped improving";
    if (r == "conditioncov") return "the search distribution's condition number passed 1e14";
    if (r == "noeffectaxis") return "a step along a principal axis no longer changes the mean";
    if (r == "noeffectcoord") return "a step in a coordinate no longer changes the mean";
    return "the method has converged";
}

std::string Grundzeile(Stopgrund grund, const Laufzustand& zustand) {
    switch (grund) {
        case Stopgrund::Stopdatei:
            return "stopped by the file \"stop\"";
        case Stopgrund::Stopdatei_beim_Warten:
            return "stopped by the file \"stop\", while waiting for the simulator; the answers "
                   "still out are not filed";
        case Stopgrund::Abbruch:
            return formatiere(
                "stopped by \"auto_stop\": %d generations without a new best, the "
                "best found in generation %d",
                zustand.Generation - zustand.Bestgeneration - 1, zustand.Bestgeneration);
        case Stopgrund::Fehlschlaege:
            return formatiere(
                "stopped because every offspring of generation %d failed: the simulator "
                "fails on every parameter set, see the error log",
                zustand.Generation);
        case Stopgrund::Journal:
            return "stopped: the journal could not be written";
        case Stopgrund::Verweigert:
            return "stopped: the journal is not this run's";
        case Stopgrund::Regel:
            return formatiere(
                "stopped by the stopping rule \"%s\" of --strategy cma in "
                "generation %d: %s",
                strategie().erfuellte_Regel(), zustand.Generation,
                Regelbeschreibung(strategie().erfuellte_Regel()));
        case Stopgrund::keiner:
        case Stopgrund::Signal:
            break;
    }
    const int nummer = empfangenes_Signal();
    return formatiere("stopped by signal %d (%s)", nummer, strsignal(nummer));
}

}  // namespace

Stopgrund Stoptest(const Laufzustand& zustand) {
    // A replayed run stops where its journal says; the stop file was not
    // there at the replayed moments of the first run.
    Stopgrund grund;
    if (Journalstop(grund)) return grund;
    if (!im_Nachspielen() && Stopdatei_gefunden()) return Stopgrund::Stopdatei;
    // With restarts left, "auto_stop" starts the strategy again at the end
    // of the generation instead.
    if (Abbruch_erreicht(zustand) && !strategie().kann_neu_starten()) return Stopgrund::Abbruch;
    if (empfangenes_Signal()) return Stopgrund::Signal;
    return Stopgrund::keiner;
}

void belege_Plaetze() {
    const Plaetze plaetze = strategie().Platzbedarf();
    Bestenzahl = plaetze.Bestenzahl;
    Indizahl = plaetze.Indizahl;
}

Bewerter& bewerter() { return mit_Journal(Simulatoren()); }

namespace {

long long Stopdatei_gesehen = -1;

bool Stopdatei_da() { return access("stop", F_OK) == 0; }

}  // namespace

// A simulator that hangs would otherwise keep the stop file from being
// seen. A file that has stood for a second while no answer came ends the
// wait; an answer that comes meanwhile is filed first and the stop test
// after it takes the file, as ever.
Stopgrund Stop_beim_Warten() {
    if (im_Nachspielen() || !Stopdatei_da()) {
        Stopdatei_gesehen = -1;
        return Stopgrund::keiner;
    }
    const long long jetzt = systemzugang().millisekunden();
    if (Stopdatei_gesehen < 0) Stopdatei_gesehen = jetzt;
    if (jetzt - Stopdatei_gesehen < 1000) return Stopgrund::keiner;
    std::remove("stop");
    return Stopgrund::Stopdatei_beim_Warten;
}

namespace {

// What the resume changed goes back: the journal was not this run's.
int verweigere_Fortsetzung(const Laufzustand& zustand) {
    stelle_Dateien_wieder_her();
    sende_Stopnachricht(zustand);
    return 1;
}

int Endstatus(Stopgrund grund) {
    switch (grund) {
        case Stopgrund::Fehlschlaege:
            return Fehlschlagstatus;
        case Stopgrund::Journal:
        case Stopgrund::Verweigert:
            return 1;
        case Stopgrund::Signal:
            return 128 + empfangenes_Signal();
        case Stopgrund::keiner:
        case Stopgrund::Stopdatei:
        case Stopgrund::Stopdatei_beim_Warten:
        case Stopgrund::Abbruch:
        case Stopgrund::Regel:
            break;
    }
    return 0;
}

}  // namespace

int stoppe(Stopgrund grund, Laufzustand& zustand) {
    if (grund == Stopgrund::Verweigert) return verweigere_Fortsetzung(zustand);
    vermerke_Stop(grund);
    setze_Text(zustand.Ergebfile, "Status.Erg");
    setze_Grabsteine(zustand);
    sende_Stopnachricht(zustand);
    vermerke_Ende(zustand.Generation);
    std::fputs(Stopmeldung, stdout);
    std::fflush(stdout);
    melde(Grundzeile(grund, zustand));
    melde_Bilanz(zustand);
    int status = Endstatus(grund);
    // A run that never got a number has found nothing, whatever ended it.
    if (status == 0 && !hat_endlichen_Wert()) {
        melde(
            "no evaluation gave a finite value: the simulator answers nan or no number at all "
            "(see its messages and the error log)");
        status = Fehlschlagstatus;
    }
    if (!einstellungen().ohne_Pausen) warte(4);
    return status;
}

namespace {

// Each offspring is bred just before it is sent, so that a stop after one
// of them leaves the rest unbred, as in a run that breeds, sends and files
// one at a time; with several simulators the whole generation is bred first,
// with the same draws.
std::vector<Indi>& Nachkommen() {
    static std::vector<Indi> kinder(Platzzahl);
    return kinder;
}

// A batch larger than the offspring slots (cma's restarts) is filed into
// them at its end, the best first, for the report and the next parents.
void lege_Beste_ab(const std::vector<Indi>& kinder, int anzahl, int groesser) {
    std::vector<int> reihe(static_cast<std::size_t>(anzahl));
    for (int j = 0; j < anzahl; ++j) reihe[static_cast<std::size_t>(j)] = j;
    std::stable_sort(reihe.begin(), reihe.end(), [&](int a, int b) {
        return vergleiche(&kinder[static_cast<std::size_t>(a)],
                          &kinder[static_cast<std::size_t>(b)], groesser) < 0;
    });
    for (int platz = Bestenzahl; platz < Indizahl; ++platz)
        reihe_ein(
            kinder[static_cast<std::size_t>(reihe[static_cast<std::size_t>(platz - Bestenzahl)])],
            platz);
}

void beginne_Generation(Laufzustand& zustand) {
    ++zustand.Generation;
    std::printf("\n\nGeneration: %d          (Program stop: create file \"stop\"!)\n",
                zustand.Generation);
    std::fflush(stdout);
}

// A generation's offspring all filed: the strategy learns from them, the
// best become the parents, the report is printed, and the method's rules
// may restart it or end the run.
Stopgrund schliesse_Generation(Laufzustand& zustand, const std::vector<Indi>& kinder, int anzahl) {
    if (Bestenzahl + anzahl > Indizahl) lege_Beste_ab(kinder, anzahl, zustand.groesser);
    std::fputs("\n", stdout);
    strategie().erfahre(kinder.data(), anzahl);
    ersetze_Eltern(zustand.groesser);
    berichte(zustand);
    // The method's own rules look at whole generations: it has learned from
    // this one, and its best are the parents the stop sequence writes.
    const char* regel = strategie().erfuellte_Regel();
    if (!regel && !(Abbruch_erreicht(zustand) && strategie().kann_neu_starten()))
        return Stopgrund::keiner;
    if (!strategie().starte_neu(regel ? regel : "auto_stop", zustand.Generation))
        return Stopgrund::Regel;
    belege_Plaetze();
    zustand.Neustartgeneration = zustand.Generation;
    vermerke_Neustart(zustand.Generation, strategie().Nachkommenzahl());
    return Stopgrund::keiner;
}

// Each offspring is bred just before it is sent, so that a stop after one
// of them leaves the rest unbred, as in a run that breeds, sends and files
// one at a time; with several simulators the whole generation is bred first,
// with the same draws. The reason to stop, when one came.
Stopgrund generation(Laufzustand& zustand) {
    beginne_Generation(zustand);
    const int anzahl = strategie().Nachkommenzahl();
    std::vector<Indi>& kinder = Nachkommen();
    if (static_cast<int>(kinder.size()) < anzahl) kinder.resize(static_cast<std::size_t>(anzahl));
    const bool in_Plaetzen = Bestenzahl + anzahl <= Indizahl;
    const Stopgrund grund = bewerter().bewerte(
        zustand, kinder.data(), anzahl,
        [&](int j) { strategie().erzeuge(kinder[static_cast<std::size_t>(j)], j, zustand.Zufall); },
        [&](int j, int parazahl, int pause) {
            Parazahl = parazahl;
            zustand.sleeptime = pause;
            const Indi& kind = kinder[static_cast<std::size_t>(j)];
            if (in_Plaetzen) reihe_ein(kind, Bestenzahl + j);
            vermerke_Bewertung(zustand, kind);
            return Stoptest(zustand);
        },
        Stop_beim_Warten);
    if (grund != Stopgrund::keiner) return grund;
    return schliesse_Generation(zustand, kinder, anzahl);
}

// The asynchronous run: a generation is the next lambda answers in the
// order they come, whichever requests they answer.
struct Fortlauf {
    int gefuellt = 0;
    int aufgegeben = 0;
    long long naechste_Folge = 0;
};

Auftrag frage_Strategie(Laufzustand& zustand, Fortlauf& lauf) {
    Auftrag neu;
    neu.Folge = lauf.naechste_Folge++;
    strategie().frage(neu.Stueck, neu.Folge, zustand.Zufall);
    return neu;
}

// An answer the strategy has let go (a restart since its request) counts
// for the summary and the stop tests, not for the generation.
Stopgrund nimm_Eingang(Laufzustand& zustand, Fortlauf& lauf, const Auftrag& antwort,
                       bool aufgegeben) {
    if (!strategie().nimm_Antwort(antwort.Folge)) {
        vermerke_Bewertung(zustand, antwort.Stueck);
        return Stoptest(zustand);
    }
    const int anzahl = strategie().Nachkommenzahl();
    std::vector<Indi>& kinder = Nachkommen();
    if (static_cast<int>(kinder.size()) < anzahl) kinder.resize(static_cast<std::size_t>(anzahl));
    const int j = lauf.gefuellt++;
    kinder[static_cast<std::size_t>(j)] = antwort.Stueck;
    if (Bestenzahl + anzahl <= Indizahl) reihe_ein(antwort.Stueck, Bestenzahl + j);
    if (aufgegeben) ++lauf.aufgegeben;
    vermerke_Bewertung(zustand, antwort.Stueck);
    Stopgrund grund = Stoptest(zustand);
    if (grund != Stopgrund::keiner || lauf.gefuellt < anzahl) return grund;
    // Failures that pile up would only burn the budget, as in a generation
    // of a synchronous run.
    if (lauf.aufgegeben == anzahl) return Stopgrund::Fehlschlaege;
    lauf.gefuellt = lauf.aufgegeben = 0;
    grund = schliesse_Generation(zustand, kinder, anzahl);
    if (grund == Stopgrund::keiner) beginne_Generation(zustand);
    return grund;
}

Stopgrund fortlaufend(Laufzustand& zustand) {
    beginne_Generation(zustand);
    Fortlauf lauf;
    return bewerter().bewerte_fortlaufend(
        zustand, {}, [&] { return frage_Strategie(zustand, lauf); },
        [&](const Auftrag& antwort, int parazahl, int pause, bool aufgegeben) {
            Parazahl = parazahl;
            zustand.sleeptime = pause;
            return nimm_Eingang(zustand, lauf, antwort, aufgegeben);
        },
        Stop_beim_Warten);
}

int bis_zum_Stop(Laufzustand& zustand) {
    Stopgrund grund = init(zustand);
    while (grund == Stopgrund::keiner)
        grund = einstellungen().Asynchron ? fortlaufend(zustand) : generation(zustand);
    return stoppe(grund, zustand);
}

// Whichever way the run is left, the steps at its end are taken here, once.
template <typename Schritt>
int bis_zum_Ende(Schritt schritt) {
    int status;
    try {
        status = schritt();
    } catch (const Laufende& ende) {
        status = ende.status;
    }
    return schliesse_ab(status);
}

int mit_Optionen(int argc, char** argv) {
    const Optionsbefund befund = lies_Optionen(argc, argv, einstellungen());
    if (!befund.weiter) return befund.status;
    bereite_Journal_vor();
    Laufzustand zustand;
    return bis_zum_Stop(zustand);
}

}  // namespace

int lauf() {
    Laufzustand zustand;
    return lauf(zustand);
}

int lauf(Laufzustand& zustand) {
    return bis_zum_Ende([&zustand] { return bis_zum_Stop(zustand); });
}

int lauf(int argc, char** argv) {
    return bis_zum_Ende([argc, argv] { return mit_Optionen(argc, argv); });
}

}  // namespace evolvo
