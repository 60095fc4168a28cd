/*
 * Brings a run from its settings to evaluated first parents. init seeds the generator, reads the
 * two input files, chooses the strategy, starts the simulator and has the strategy's start
 * individuals evaluated; each step builds on what earlier ones left in the Laufzustand and in the
 * global Limits and Individuum. A simulator that cannot be started ends the run on the spot,
 * whereas a stop during the evaluation is handed back to the caller as a Stopgrund.
 */
#include "optimizer/start.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "base/population.h"
#include "base/protokoll.h"
#include "base/system.h"
#include "exchange/instanzen.h"
#include "exchange/sperre.h"
#include "optimizer/berichte.h"
#include "optimizer/bilanz.h"
#include "optimizer/journal.h"
#include "optimizer/konfiguration.h"
#include "optimizer/lauf.h"
#include "optimizer/optionen.h"
#include "optimizer/simulatorsuche.h"
#include "optimizer/strategie.h"

namespace evolvo {

namespace {

// Never returns, so callers need no error path after it. The message is flushed ahead of the wait,
// or it could sit in the buffer meanwhile.
[[noreturn]] void verweigere_Simulator(const std::string& grund) {
    std::fputs(Simulator_nicht_gestartet, stdout);
    std::fflush(stdout);
    if (!grund.empty()) melde(grund);
    warte(4);
    verlasse_Lauf(-1, grund);
}

void uebernimm_Fehlerregel(const Einstellungen& e) {
    Fehlerregel& regel = fehlerregel();
    regel.aktiv = e.Fehlerbehandlung;
    // Rounded up, because 0 stands for no time limit: 0.0004 s becomes 1 ms, where cutting off
    // would give 0.
    regel.Zeitgrenze_ms = static_cast<long long>(std::ceil(e.Zeitgrenze_s * 1000));
    regel.Wiederholungen = e.Wiederholungen;
    regel.stoppen = e.bei_Fehler_stoppen;
    erste_Lesung_ohne_Pause() = e.ohne_Pausen;
}

}  // namespace

void starte_Simulator(const Laufzustand& zustand) {
    // The command interpreter would only report a simulator it cannot run
    // by ending, so such a name is found beforehand.
    const std::string grund = Simulatorfehler(zustand.Simuname);
    if (!grund.empty()) verweigere_Simulator(grund);
    const Einstellungen& e = einstellungen();
    uebernimm_Fehlerregel(e);
    // Either way an empty string means success. The call with three arguments goes to another
    // overload, not back into this function.
    const std::string fehler =
        e.Instanzen > 0 ? starte_Instanzen(zustand.Transdir, e.Instanzen, zustand.sleeptime,
                                           e.Starter, zustand.Simuname)
                        : starte_Simulator(zustand.Transdir, zustand.Simuname, zustand.sleeptime);
    if (!fehler.empty()) verweigere_Simulator(fehler);
}

void schreibe_Kopfzeile(const Laufzustand& zustand) {
    schreibe_Historie(zustand, formatiere("Active problem: \"%s\":\n\n", zustand.Name_of_the_Game));
}

namespace {

// Step sizes are relative to the start value; a negative start would give a
// negative step size, which the step-size floor turns into almost nothing.
double erste_Streu(float init_var, const Kondition& k) { return init_var * std::fabs(k.Start); }

// Reached through erzeuge_Eltern, so only under the evolution strategy; covariance matrix
// adaptation scales its steps by the range, not by the start value. It only warns, and the run
// goes on.
void warne_bei_Start_null() {
    for (int i = 0; i < Parazahl; ++i)
        if (Limits[i].Start == 0)
            melde(
                formatiere("parameter \"%s\" starts at 0, so its step sizes, relative to the "
                           "start value, are 0 and it hardly moves; give it a start value away "
                           "from 0",
                           Limits[i].Name));
}

}  // namespace

// The first parent gets the start values exactly, the others values drawn around them. With Start
// 10 and init_var 0.2 the draw runs from 9.9 to 10.1, and every parent's step size is 2. The order
// of the draws is part of what a seed reproduces: moving one changes all later numbers.
void erzeuge_Eltern(float init_var, Zufallsgenerator& zufall) {
    warne_bei_Start_null();
    Indi& anfang = Individuum[0];
    anfang.Kennzahl = zufall.rand() % 9999;
    for (int i = 0; i < Parazahl; ++i) {
        anfang.Para[i] = Limits[i].Start;
        anfang.Streu[i] = erste_Streu(init_var, Limits[i]);
    }
    for (int k = 1; k < Bestenzahl; ++k) {
        Indi& ind = Individuum[k];
        ind.Kennzahl = zufall.rand() % 9999;
        for (int i = 0; i < Parazahl; ++i) {
            const Kondition& grenze = Limits[i];
            double p = zufall.Random(grenze.Start - init_var / 2, grenze.Start + init_var / 2);
            // The negated test is also true when p is not a number, which then ends up on the
            // lower bound; p <= grenze.Unten would let it through.
            if (!(p > grenze.Unten)) p = grenze.Unten;
            if (p > grenze.Oben) p = grenze.Oben;
            ind.Para[i] = p;
            ind.Streu[i] = erste_Streu(init_var, grenze);
        }
    }
}

// The strategy fills Individuum and says how many to evaluate: Bestenzahl under es, 1 under cma.
// Copies go to the evaluation, and nimm_Anfang decides what comes back from them: es takes the
// value alone, cma puts the whole individual into every parent slot.
Stopgrund bewerte_Eltern(Laufzustand& zustand) {
    static Indi kopien[Platzzahl];
    const int anzahl = strategie().beginne(zustand.Zufall);
    for (int k = 0; k < anzahl; ++k) kopien[k] = Individuum[k];
    const Stopgrund grund = bewerter().bewerte(
        zustand, kopien, anzahl, nullptr,
        [&zustand](int k, int parazahl, int pause) {
            Parazahl = parazahl;
            zustand.sleeptime = pause;
            // Must come before vermerke_Bewertung, which is handed Individuum[k]: until then its
            // value is still the not-a-number mark set by beginne.
            strategie().nimm_Anfang(k, kopien[k]);
            vermerke_Bewertung(zustand, Individuum[k]);
            std::printf("Parent result no. %d: %G\n", k, kopien[k].Wert);
            return Stopgrund::keiner;
        },
        nullptr);
    std::fflush(stdout);
    return grund;
}

namespace {

// A run with options names its seed, so that it can be repeated.
void zeige_Einstellungen(std::uint32_t saat) {
    const Einstellungen& e = einstellungen();
    if (!e.mit_Optionen) return;
    std::printf("Seed: %u\n", static_cast<unsigned>(saat));
    if (e.Instanzen > 0) std::printf("Simulator instances: %d\n", e.Instanzen);
}

}  // namespace

Stopgrund init(Laufzustand& zustand) {
    const Einstellungen& e = einstellungen();
    const std::uint32_t saat = e.mit_Saat ? e.Saat : static_cast<std::uint32_t>(uhrzeit());
    // This generator serves the strategies' draws; cma also seeds one of its own with the same
    // number, so one seed fixes both.
    zustand.Zufall.srand(saat);
    zeige_Banner(zustand);
    zeige_Einstellungen(saat);
    lies_Problemdatei(zustand);
    const float init_var = lies_Strategiedatei(zustand);
    // Needs both files read, since the cma constructor already works with Limits and the
    // population sizes. It must also precede any use of strategie(), which would otherwise set up
    // es with an init_var of 0.
    waehle_Strategie(e.Strategie, saat, init_var, zustand);
    belege_Plaetze();
    beginne_Journal(zustand);
    beginne_Bilanz(zustand);
    fange_Signale();
    belege_Transferdateien(zustand.Transdir);
    raeume_Transferdateien(zustand.Transdir);
    starte_Simulator(zustand);
    schreibe_Kopfzeile(zustand);
    // A stop among the parents ends the run as it stands.
    const Stopgrund grund = bewerte_Eltern(zustand);
    if (grund != Stopgrund::keiner) return grund;
    // Slot 0 holds the start point under either strategy, so its value is the first one to beat.
    // After a stop among the parents this is not reached and Bestwert stays as it was.
    zustand.Bestwert = Individuum[0].Wert;
    zustand.Bestgeneration = 0;
    return Stopgrund::keiner;
}

}  // namespace evolvo
