/*
 * Checks how individuals are compared, filed into slots and moved up at a change of generation.
 * The tests work on shared state: parents occupy the first slots, offspring are filed behind them,
 * and ersetze_Eltern puts the sorted offspring at the front. The direction in groesser has to be
 * set before anything is compared or sorted: 1 puts small values first, -1 large ones.
 */
#include <cmath>
#include <limits>
#include <vector>

#include "in_process.h"
#include "population.h"

namespace evolvo {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

class Population : public support::InProcessTest {
protected:
    // Files offspring with the given values behind Bestenzahl parents.
    void fuelle(int eltern, const std::vector<double>& werte) {
        // Both counts must be set before ersetze_Eltern runs. fuelle(1, {3, 7, 5}) gives Indizahl
        // 4 and puts the offspring into slots 1 to 3.
        Bestenzahl = eltern;
        Indizahl = eltern + static_cast<int>(werte.size());
        for (std::size_t k = 0; k < werte.size(); ++k) {
            Indi kind{};
            kind.Wert = werte[k];
            kind.Kennzahl = static_cast<int>(k) + 1;
            reihe_ein(kind, eltern + static_cast<int>(k));
        }
    }
    // The range is half open: Werte(0, 3) reads slots 0, 1 and 2.
    std::vector<double> Werte(int von, int bis) {
        std::vector<double> w;
        for (int i = von; i < bis; ++i) w.push_back(Individuum[i].Wert);
        return w;
    }
};

struct Vergleich {
    int richtung;
    double a, b;
    int erwartet;
};

// NaN ranks behind every number in both directions, even behind -inf, and two NaN are equal.
// Sorting needs such a consistent order, which plain < on NaN does not give.
TEST_F(Population, VergleicheOrdnetNachRichtungUndStelltNaNHintan) {
    const double inf = std::numeric_limits<double>::infinity();
    const Vergleich faelle[] = {
        {1, 3, 7, -1},   {1, 7, 3, 1},     {1, 5, 5, 0},     {-1, 3, 7, 1},    {-1, 7, 3, -1},
        {-1, 5, 5, 0},   {1, -inf, 3, -1}, {-1, inf, 3, -1}, {1, inf, inf, 0}, {1, NaN, 3, 1},
        {1, 3, NaN, -1}, {-1, NaN, 3, 1},  {-1, 3, NaN, -1}, {1, NaN, NaN, 0}, {1, NaN, -inf, 1},
    };
    for (const auto& f : faelle) {
        groesser = f.richtung;
        Indi a{}, b{};
        a.Wert = f.a;
        b.Wert = f.b;
        EXPECT_EQ(vergleiche(&a, &b), f.erwartet) << f.richtung << ": " << f.a << " vs " << f.b;
    }
}

// Better means strictly better, so a tie is no new best. A number beats NaN, but NaN beats
// nothing.
TEST_F(Population, EinNeuerBestwertFolgtDerselbenOrdnung) {
    groesser = -1;
    EXPECT_TRUE(ist_besser(12, 10));
    EXPECT_FALSE(ist_besser(8, 10));
    EXPECT_FALSE(ist_besser(10, 10));
    groesser = 1;
    EXPECT_TRUE(ist_besser(8, 10));
    EXPECT_FALSE(ist_besser(12, 10));
    EXPECT_TRUE(ist_besser(12, NaN));
    EXPECT_FALSE(ist_besser(NaN, 12));
    EXPECT_FALSE(ist_besser(NaN, NaN));
}

TEST_F(Population, GenerationswechselSortiertDieBestenNachVorn) {
    groesser = -1;
    fuelle(1, {3, 7, 5});
    ersetze_Eltern();
    EXPECT_EQ(Werte(0, 3), (std::vector<double>{7, 5, 3}));
    groesser = 1;
    fuelle(1, {3, 7, 5});
    ersetze_Eltern();
    EXPECT_EQ(Werte(0, 3), (std::vector<double>{3, 5, 7}));
}

// The 15 offspring lie in slots 5 to 19 and are sorted into 0 to 14. Slots 15 to 19 keep the last
// five as filed, 90 down to 86.
TEST_F(Population, HinterDemSortiertenBlockBleibenDieLetztenNachkommen) {
    groesser = 1;
    std::vector<double> werte;
    for (int k = 0; k < 15; ++k) werte.push_back(100 - k);  // worst first
    fuelle(5, werte);
    ersetze_Eltern();
    EXPECT_EQ(Werte(0, 5), (std::vector<double>{86, 87, 88, 89, 90}));
    EXPECT_EQ(Werte(15, 20), (std::vector<double>{90, 89, 88, 87, 86}));
}

// Two offspring fill only slots 0 and 1; the old parents 1002 to 1009 stay in place.
TEST_F(Population, BeiWenigerNachkommenAlsElternBleibenAlteEltern) {
    groesser = 1;
    for (int i = 0; i < 10; ++i) Individuum[i].Wert = 1000 + i;
    fuelle(10, {5, 4});
    ersetze_Eltern();
    EXPECT_EQ(Werte(0, 2), (std::vector<double>{4, 5}));
    EXPECT_EQ(Werte(2, 10), (std::vector<double>{1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009}));
}

// The offspring takes the slot although 50 is worse than 1: parents do not compete with offspring.
TEST_F(Population, EinEinzigerNachkommeWirdElternplatzNull) {
    groesser = 1;
    Individuum[0].Wert = 1;
    fuelle(1, {50});
    ersetze_Eltern();
    EXPECT_EQ(Individuum[0].Wert, 50);
}

TEST_F(Population, SortierenMitVielenNaNBleibtSicher) {
    groesser = 1;
    std::vector<double> werte;
    // Every third value is NaN, 33 of 99; the others lie between 0 and 10 and so repeat often.
    for (int k = 0; k < 99; ++k) werte.push_back(k % 3 == 0 ? NaN : (k * 37) % 11);
    fuelle(1, werte);
    ersetze_Eltern();
    for (int i = 0; i + 1 < 99; ++i)
        EXPECT_LE(vergleiche(&Individuum[i], &Individuum[i + 1]), 0) << "slot " << i;
    EXPECT_TRUE(std::isnan(Individuum[98].Wert));
    EXPECT_FALSE(std::isnan(Individuum[0].Wert));
}

TEST_F(Population, EinreihenKopiertDenGanzenDatensatz) {
    Parazahl = 2;
    Indi kind{};
    kind.Para[0] = 1.5;
    kind.Streu[1] = 0.25;
    kind.Kennzahl = 17;
    kind.Mama = 3;
    kind.Papa = 4;
    kind.Alter = 5;
    kind.Wert = 9;
    reihe_ein(kind, 7);
    kind.Para[0] = -1;  // the slot must not share the scratch record's storage
    const Indi& platz = Individuum[7];
    EXPECT_EQ(platz.Para[0], 1.5);
    EXPECT_EQ(platz.Streu[1], 0.25);
    EXPECT_EQ(platz.Kennzahl, 17);
    EXPECT_EQ(platz.Mama, 3);
    EXPECT_EQ(platz.Papa, 4);
    EXPECT_EQ(platz.Alter, 5);
    EXPECT_EQ(platz.Wert, 9);
}

// Other tests change these variables, so the values hold only if each test starts from a fresh
// state.
TEST_F(Population, DerAnfangszustandIstDerDerTabelle) {
    EXPECT_EQ(Indizahl, 500);
    EXPECT_EQ(Bestenzahl, 10);
    EXPECT_EQ(Inzucht, 0);
    EXPECT_EQ(anzuzeigen, 10);
    EXPECT_EQ(sleeptime, 1);
    EXPECT_EQ(Generation, 0);
    EXPECT_EQ(groesser, 0);
    EXPECT_EQ(Individuum[99].Wert, 0);
    EXPECT_STREQ(Ergebfile, "");
}

}  // namespace
}  // namespace evolvo
