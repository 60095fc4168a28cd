#include "argumente.h"

#include <cstdlib>

#include "scheitern.h"
#include "zustand.h"

namespace peakprobe {

namespace {

constexpr int Argumentzahl = 5;

// Not validated on purpose: a caller passing a text that is no number gets
// the curve with a 0 there, never a refusal.
float zahl_aus(const char* text) { return static_cast<float>(std::strtod(text, nullptr)); }

}  // namespace

void nimm_Argumente(int argc, char** argv) {
    if (argc != Argumentzahl + 1) scheitere("Falsche Anzahl von Parametern!!\n");
    Reinfilename = argv[1];
    Ampli = zahl_aus(argv[2]);
    Mitte = zahl_aus(argv[3]);
    sigma = zahl_aus(argv[4]);
    Rausfilename = argv[5];
}

}  // namespace peakprobe
