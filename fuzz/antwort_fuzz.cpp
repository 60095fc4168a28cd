// The simulator's answer s2o.dat: an outside program writes it, so it may
// hold anything. Each input is read twice from the same run state: once by
// lies_Antwort from memory, once by the whole of empfange from the file, and
// both readings must agree.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "austausch.h"
#include "gemeinsam.h"
#include "population.h"

namespace {

constexpr int Grenzen[] = {1, 2, 3, 10, evolvo::Maxparazahl};

// The first byte of an input picks the run state the answer meets.
void setze_Zustand(std::uint8_t wahl) {
    evolvo::setze_Anfangszustand();
    fuzz::ersetze_evolvo_Naht();
    evolvo::Limitzahl = Grenzen[wahl % 5];
    evolvo::Parazahl = 1 + (wahl / 5) % evolvo::Limitzahl;
    evolvo::sleeptime = wahl / 64;
}

void pruefe_Zustand() {
    PRUEFE(evolvo::Parazahl >= 1 && evolvo::Parazahl <= evolvo::Limitzahl);
    PRUEFE(evolvo::sleeptime >= 0);
}

bool lies_aus_Speicher(std::vector<char>& text, evolvo::Indi& ind) {
    // An empty buffer is no stream for every C library; an empty file is.
    std::FILE* f =
        text.empty() ? std::fopen("/dev/null", "r") : ::fmemopen(text.data(), text.size(), "r");
    PRUEFE(f != nullptr);
    const bool vollstaendig = evolvo::lies_Antwort(f, ind);
    std::fclose(f);
    return vollstaendig;
}

int empfange_aus_Datei(const std::vector<char>& text, evolvo::Indi& ind) {
    fuzz::schreibe_Datei("s2o.dat", std::string(text.begin(), text.end()));
    fuzz::schreibe_Datei("s2o.msg", "");
    const int ergebnis = evolvo::empfange(ind);
    PRUEFE(!fuzz::gibt_es("s2o.msg"));
    PRUEFE(ergebnis == 0 || !fuzz::gibt_es("s2o.dat"));
    std::remove("s2o.dat");
    return ergebnis;
}

// Bit for bit, so that two values that are not numbers compare equal too.
bool gleich(double a, double b) {
    std::uint64_t x = 0, y = 0;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

bool gleich(const evolvo::Indi& a, const evolvo::Indi& b) {
    for (int i = 0; i < evolvo::Maxparazahl; ++i)
        if (!gleich(a.Para[i], b.Para[i]) || !gleich(a.Streu[i], b.Streu[i])) return false;
    return a.Kennzahl == b.Kennzahl && a.Mama == b.Mama && a.Papa == b.Papa && a.Alter == b.Alter &&
           gleich(a.Wert, b.Wert);
}

evolvo::Indi aus_Speicher, aus_Datei;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::richte_ein(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* daten, std::size_t groesse) {
    if (groesse == 0) return 0;
    std::vector<char> text(daten + 1, daten + groesse);

    setze_Zustand(daten[0]);
    aus_Speicher = evolvo::Indi{};
    const bool vollstaendig = lies_aus_Speicher(text, aus_Speicher);
    pruefe_Zustand();
    const int parazahl = evolvo::Parazahl;

    setze_Zustand(daten[0]);
    aus_Datei = evolvo::Indi{};
    const int ergebnis = empfange_aus_Datei(text, aus_Datei);
    pruefe_Zustand();

    PRUEFE((ergebnis == 1) == vollstaendig);
    PRUEFE(evolvo::Parazahl == parazahl);
    PRUEFE(gleich(aus_Speicher, aus_Datei));
    return 0;
}
