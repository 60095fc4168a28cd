// peakprobe's command line, formed by whatever simulator runs it: the input
// split into arguments, one a line, behind the program name. Only names in
// the scratch directory are tried, so a run never touches a file outside it.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gemeinsam.h"
#include "lauf.h"
#include "scheitern.h"
#include "zustand.h"

namespace {

constexpr const char* Datenfile = "messdaten.txt";
constexpr const char* Messdaten = "0 0.1\n0.5 1.9\n1 2.3\n1.5 1.2\n2 0.4\n";
constexpr std::size_t Hoechste_Argumentzahl = 64;

// A last line end closes the last argument, it does not open an empty one.
std::vector<std::string> zerlege(const std::uint8_t* daten, std::size_t groesse) {
    std::vector<std::string> argumente{"peakprobe"};
    std::string arg;
    for (std::size_t k = 0; k < groesse; ++k) {
        if (daten[k] != '\n') {
            arg.push_back(static_cast<char>(daten[k]));
            continue;
        }
        argumente.push_back(arg);
        arg.clear();
    }
    if (!arg.empty()) argumente.push_back(arg);
    return argumente;
}

int starte(std::vector<std::string>& argumente) {
    std::vector<char*> argv;
    for (std::string& arg : argumente) argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    return peakprobe::lauf(static_cast<int>(argumente.size()), argv.data());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::richte_ein(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    if (std::memchr(daten, '/', groesse)) return 0;
    std::vector<std::string> argumente = zerlege(daten, groesse);
    if (argumente.size() > Hoechste_Argumentzahl) return 0;
    // A run may have written its result over the data file.
    fuzz::schreibe_Datei(Datenfile, Messdaten);
    peakprobe::setze_zurueck();
    fuzz::ersetze_peakprobe_Naht();
    try {
        const int status = starte(argumente);
        PRUEFE(argumente.size() == 6);
        PRUEFE(status == 0);
        PRUEFE(peakprobe::Messdatzahl >= 1);
        PRUEFE(fuzz::lies_Datei(argumente[5].c_str()).rfind("Mittlerer quadrat. Fehler: ", 0) == 0);
    } catch (const fuzz::Ende& ende) {
        PRUEFE(ende.status == peakprobe::Fehlerstatus);
    }
    // Every output goes again, so the scratch directory does not fill up.
    if (argumente.size() == 6) std::remove(argumente[5].c_str());
    return 0;
}
