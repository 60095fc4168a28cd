// The problem file conditio.dat as the user writes it: any bytes at all.
#include <cstdint>
#include <cstring>

#include "gemeinsam.h"
#include "konfiguration.h"
#include "population.h"

namespace {

template <std::size_t N>
bool abgeschlossen(const char (&text)[N]) {
    return std::memchr(text, '\0', N) != nullptr;
}

void pruefe_Problem() {
    using namespace evolvo;
    PRUEFE(Parazahl >= 1 && Parazahl <= Maxparazahl);
    PRUEFE(Limitzahl == Parazahl);
    PRUEFE(abgeschlossen(Name_of_the_Game));
    for (int i = 0; i < Limitzahl; ++i) PRUEFE(abgeschlossen(Limits[i].Name));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::richte_ein(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    fuzz::schreibe_Datei("conditio.dat", daten, groesse);
    evolvo::setze_Anfangszustand();
    fuzz::ersetze_evolvo_Naht();
    try {
        evolvo::zeige_Banner();
        evolvo::lies_Problemdatei();
        pruefe_Problem();
    } catch (const fuzz::Ende& ende) {
        // A faulty configuration file ends the program with status 0.
        PRUEFE(ende.status == 0);
    }
    return 0;
}
