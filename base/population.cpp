#include "base/population.h"

#include <algorithm>
#include <cmath>

namespace evolvo {

Indi Individuum[Platzzahl];
Kondition Limits[Maxparazahl];

int Indizahl;
int Bestenzahl;
int Parazahl;
int Limitzahl;

namespace {

// The initial values, set during static initialisation so that the program
// starts in the same state that setze_Anfangszustand restores for tests.
const bool angefangen = (setze_Anfangszustand(), true);

}  // namespace

void setze_Anfangszustand() {
    (void)angefangen;
    std::fill(std::begin(Individuum), std::end(Individuum), Indi{});
    std::fill(std::begin(Limits), std::end(Limits), Kondition{});
    Indizahl = 500;
    Bestenzahl = 10;
    Parazahl = 0;
    Limitzahl = 0;
}

bool ist_besser(double a, double b, int groesser) {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return groesser * a < groesser * b;
}

int vergleiche(const void* a, const void* b, int groesser) {
    const double wa = static_cast<const Indi*>(a)->Wert;
    const double wb = static_cast<const Indi*>(b)->Wert;
    // Values that are not numbers go behind every number, so that the order
    // stays a strict weak one and any sort stays safe.
    const bool na = std::isnan(wa), nb = std::isnan(wb);
    if (na || nb) return na == nb ? 0 : (na ? 1 : -1);
    // Between numbers, the rule of the direction sign. Comparing the products
    // both ways (rather than testing the values for equality) gives the same
    // answers for the signs +1 and -1 and stays consistent for any sign.
    const double ka = groesser * wa, kb = groesser * wb;
    if (ka > kb) return 1;
    if (ka < kb) return -1;
    return 0;
}

namespace {

// A whole copy as far as anything can read it: no count of parameters ever
// exceeds Limitzahl (nor Parazahl, which an answer never raises beyond it),
// and the rest of the arrays is never looked at. A long
// run copies records at every filing and generation change.
void kopiere(Indi& ziel, const Indi& quelle) {
    if (&ziel == &quelle) return;
    const auto n =
        static_cast<std::size_t>(std::clamp(std::max(Limitzahl, Parazahl), 0, Maxparazahl));
    std::copy(quelle.Para, quelle.Para + n, ziel.Para);
    std::copy(quelle.Streu, quelle.Streu + n, ziel.Streu);
    ziel.Kennzahl = quelle.Kennzahl;
    ziel.Mama = quelle.Mama;
    ziel.Papa = quelle.Papa;
    ziel.Alter = quelle.Alter;
    ziel.Wert = quelle.Wert;
}

}  // namespace

void reihe_ein(const Indi& kind, int platz) { kopiere(Individuum[platz], kind); }

void ersetze_Eltern(int groesser) {
    for (int i = Bestenzahl; i < Indizahl; ++i) kopiere(Individuum[i - Bestenzahl], Individuum[i]);
    const int kinder = Indizahl - Bestenzahl;
    if (kinder < 2) return;
    // The same sort over the slots' numbers makes the same comparisons and
    // so the same order, ties included, and moves each record once instead
    // of at every step.
    static int reihe[Platzzahl];
    static Indi sortiert[Platzzahl];
    for (int i = 0; i < kinder; ++i) reihe[i] = i;
    std::sort(reihe, reihe + kinder, [groesser](int a, int b) {
        return vergleiche(&Individuum[a], &Individuum[b], groesser) < 0;
    });
    for (int i = 0; i < kinder; ++i) kopiere(sortiert[i], Individuum[reihe[i]]);
    for (int i = 0; i < kinder; ++i) kopiere(Individuum[i], sortiert[i]);
}

}  // namespace evolvo
