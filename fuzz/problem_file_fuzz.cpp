// The problem file conditio.dat as the user writes it: any bytes at all.
#include <cstdint>
#include <cstring>

#include "base/population.h"
#include "base/system.h"
#include "common.h"
#include "optimizer/konfiguration.h"

namespace {

template <std::size_t N>
bool terminated(const char (&text)[N]) {
    return std::memchr(text, '\0', N) != nullptr;
}

void check_problem() {
    using namespace evolvo;
    FUZZ_CHECK(Parazahl >= 1 && Parazahl <= Maxparazahl);
    FUZZ_CHECK(Limitzahl == Parazahl);
    FUZZ_CHECK(terminated(Name_of_the_Game));
    for (int i = 0; i < Limitzahl; ++i) FUZZ_CHECK(terminated(Limits[i].Name));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::set_up(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::write_file("conditio.dat", data, size);
    evolvo::setze_Anfangszustand();
    fuzz::replace_evolvo_seam();
    try {
        evolvo::zeige_Banner();
        evolvo::lies_Problemdatei();
        check_problem();
    } catch (const evolvo::Laufende& end) {
        // A faulty configuration file leaves the run with status 1.
        FUZZ_CHECK(end.status == 1);
    }
    return 0;
}
