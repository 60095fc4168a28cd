// peakprobe's measured-data file, written by whoever runs the evaluator: the
// whole run from the command line to the output file, with the input as the
// data file.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "gemeinsam.h"
#include "lauf.h"
#include "scheitern.h"
#include "zustand.h"

namespace {

constexpr const char* Datenfile = "messdaten.txt";
constexpr const char* Ausgabe = "ergebnis.txt";

int starte(std::vector<std::string> argumente) {
    std::vector<char*> argv;
    for (std::string& arg : argumente) argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    return peakprobe::lauf(static_cast<int>(argumente.size()), argv.data());
}

void pruefe_Ergebnis() {
    PRUEFE(peakprobe::Messdatzahl >= 1 &&
           peakprobe::Messdatzahl <= peakprobe::Hoechste_Messdatzahl);
    PRUEFE(!(peakprobe::Qsum < 0));
    PRUEFE(fuzz::lies_Datei(Ausgabe).rfind("Mittlerer quadrat. Fehler: ", 0) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::richte_ein(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    fuzz::schreibe_Datei(Datenfile, daten, groesse);
    std::remove(Ausgabe);
    peakprobe::setze_zurueck();
    fuzz::ersetze_peakprobe_Naht();
    try {
        PRUEFE(starte({"peakprobe", Datenfile, "2.5", "0.5", "1.5", Ausgabe}) == 0);
        pruefe_Ergebnis();
    } catch (const fuzz::Ende& ende) {
        // With a readable data file and a writable output the only failure
        // left is a file without a complete pair.
        PRUEFE(ende.status == peakprobe::Fehlerstatus);
        PRUEFE(peakprobe::Messdatzahl == 0);
        PRUEFE(!fuzz::gibt_es(Ausgabe));
    }
    return 0;
}
