#include "start.h"

#include <cstdio>
#include <string>

#include "austausch.h"
#include "berichte.h"
#include "konfiguration.h"
#include "population.h"
#include "protokoll.h"
#include "system.h"
#include "zufall.h"

namespace evolvo {

void starte_Simulator() {
    // Only a command interpreter that cannot run at all counts as a failure;
    // whether the simulator really came up shows in its answers.
    if (kommando(std::string(Simuname) + ">/dev/null&\n") == -1) {
        std::fputs(Simulator_nicht_gestartet, stdout);
        warte(4);
        beende(-1);
    }
}

void schreibe_Kopfzeile() {
    schreibe_Historie(formatiere("Active problem: \"%s\":\n\n", Name_of_the_Game));
}

void erzeuge_Eltern(float init_var) {
    Indi& anfang = Individuum[0];
    anfang.Kennzahl = rand() % 9999;
    for (int i = 0; i < Parazahl; ++i) {
        anfang.Para[i] = Limits[i].Start;
        anfang.Streu[i] = init_var * Limits[i].Start;
    }
    for (int k = 1; k < Bestenzahl; ++k) {
        Indi& ind = Individuum[k];
        ind.Kennzahl = rand() % 9999;
        for (int i = 0; i < Parazahl; ++i) {
            const Kondition& grenze = Limits[i];
            double p = Random(grenze.Start - init_var / 2, grenze.Start + init_var / 2);
            if (!(p > grenze.Unten)) p = grenze.Unten;
            if (p > grenze.Oben) p = grenze.Oben;
            ind.Para[i] = p;
            ind.Streu[i] = init_var * grenze.Start;
        }
    }
}

void bewerte_Eltern() {
    static Indi kopie;
    for (int k = 0; k < Bestenzahl; ++k) {
        kopie = Individuum[k];
        lasse_bewerten(kopie);
        // A parent keeps what it was built with; only the value comes back.
        Individuum[k].Wert = kopie.Wert;
        std::printf("Parent result no. %d: %G\n", k, kopie.Wert);
    }
    std::fflush(stdout);
}

int init() {
    srand(static_cast<std::uint32_t>(uhrzeit()));
    zeige_Banner();
    lies_Problemdatei();
    const float init_var = lies_Strategiedatei();
    starte_Simulator();
    schreibe_Kopfzeile();
    erzeuge_Eltern(init_var);
    bewerte_Eltern();
    Bestwert = Individuum[0].Wert;
    Bestgeneration = 0;
    return 1;
}

}  // namespace evolvo
