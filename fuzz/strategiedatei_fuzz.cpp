// The strategy file strateg.dat as the user writes it, behind a valid
// problem file.
#include <cstdint>
#include <cstring>

#include "gemeinsam.h"
#include "konfiguration.h"
#include "population.h"

namespace {

// Three parameters, each with a start value, a lower and an upper bound. pruefe_Strategie expects
// exactly three, so a row added here needs a change there too.
constexpr const char* Problem =
    "Glockenkurve\n"
    "Parameterzahl 3\n"
    "Name Start Unten Oben\n"
    "Amplitude 1.0 0.0 10.0\n"
    "Mitte 0.0 -5.0 5.0\n"
    "Breite 1.0 0.01 4.0\n";

// Taking the array by reference keeps its full size N, so the search for the null byte ends at the
// buffer's end even when there is none.
template <std::size_t N>
bool abgeschlossen(const char (&text)[N]) {
    return std::memchr(text, '\0', N) != nullptr;
}

void pruefe_Strategie() {
    using namespace evolvo;
    PRUEFE(groesser == -1 || groesser == 1);
    PRUEFE(Indizahl <= Platzzahl);
    PRUEFE(Bestenzahl >= 1 && Bestenzahl < Indizahl);
    // A single best individual is accepted only when Inzucht is nonzero.
    PRUEFE(Bestenzahl >= 2 || Inzucht != 0);
    PRUEFE(anzuzeigen <= Platzzahl);
    PRUEFE(abgeschlossen(Simuname) && abgeschlossen(Ergebfile) && abgeschlossen(Histofile) &&
           abgeschlossen(Transdir));
    PRUEFE(Parazahl == 3 && Limitzahl == 3);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::richte_ein(argc, argv);
    // Written once, since only strateg.dat changes from input to input.
    fuzz::schreibe_Datei("conditio.dat", Problem);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    fuzz::schreibe_Datei("strateg.dat", daten, groesse);
    // The settings are globals that outlast a call, so what the previous input set must be cleared
    // first.
    evolvo::setze_Anfangszustand();
    fuzz::ersetze_evolvo_Naht();
    try {
        evolvo::zeige_Banner();
        evolvo::lies_Problemdatei();
    } catch (const fuzz::Ende&) {
        fuzz::verletzt("the fixed problem file is read", __FILE__, __LINE__);
    }
    try {
        evolvo::lies_Strategiedatei();
        pruefe_Strategie();
    } catch (const fuzz::Ende& ende) {
        // A faulty configuration file ends the program with status 0.
        PRUEFE(ende.status == 0);
    }
    return 0;
}
