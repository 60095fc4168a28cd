// The strategy file strateg.dat as the user writes it, behind a valid
// problem file.
#include <cstdint>
#include <cstring>

#include "base/population.h"
#include "base/system.h"
#include "common.h"
#include "optimizer/konfiguration.h"

namespace {

// Three parameters, each with a start value, a lower and an upper bound. The last check in
// check_strategy relies on the count of three.
constexpr const char* ProblemFile =
    "Glockenkurve\n"
    "Parameterzahl 3\n"
    "Name Start Unten Oben\n"
    "Amplitude 1.0 0.0 10.0\n"
    "Mitte 0.0 -5.0 5.0\n"
    "Breite 1.0 0.01 4.0\n";

// N comes from the array type, so a text that fills its buffer without a null byte is reported and
// not read past its end.
template <std::size_t N>
bool terminated(const char (&text)[N]) {
    return std::memchr(text, '\0', N) != nullptr;
}

void check_strategy(const evolvo::Laufzustand& zustand) {
    using namespace evolvo;
    FUZZ_CHECK(zustand.groesser == -1 || zustand.groesser == 1);
    FUZZ_CHECK(Indizahl <= Platzzahl);
    FUZZ_CHECK(Bestenzahl >= 1 && Bestenzahl < Indizahl);
    // One best individual passes only with a nonzero Inzucht; from two on, Inzucht may have any
    // value.
    FUZZ_CHECK(Bestenzahl >= 2 || zustand.Zucht.Inzucht != 0);
    FUZZ_CHECK(zustand.anzuzeigen <= Platzzahl);
    FUZZ_CHECK(terminated(zustand.Simuname) && terminated(zustand.Ergebfile) &&
               terminated(zustand.Histofile) && terminated(zustand.Transdir));
    FUZZ_CHECK(Parazahl == 3 && Limitzahl == 3);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::set_up(argc, argv);
    fuzz::write_file("conditio.dat", ProblemFile);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::write_file("strateg.dat", data, size);
    // Sizes such as Indizahl and Parazahl are globals and need this reset, while the Laufzustand
    // below is new for each input.
    evolvo::setze_Anfangszustand();
    fuzz::replace_evolvo_seam();
    evolvo::Laufzustand zustand;
    try {
        evolvo::zeige_Banner(zustand);
        evolvo::lies_Problemdatei(zustand);
    } catch (const evolvo::Laufende&) {
        // The problem text is fixed, so an end of the run here can't be the input's doing and
        // counts as a failure, unlike the end caught below.
        fuzz::broken("the fixed problem file is read", __FILE__, __LINE__);
    }
    try {
        evolvo::lies_Strategiedatei(zustand);
        check_strategy(zustand);
    } catch (const evolvo::Laufende& end) {
        // A faulty configuration file leaves the run with status 1.
        FUZZ_CHECK(end.status == 1);
    }
    return 0;
}
