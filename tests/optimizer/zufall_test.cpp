/*
 * Pins a 15-bit pseudo-random generator, and the uniform and normal draws built on it, to fixed
 * values. The draws share one global, Zufallszustand, which a step takes to state * 69069 + 5
 * modulo 2^32, so each test sets the state first. Saat_fuer runs that step backwards, which lets a
 * test choose the next raw output and reach the edge values 0, 32766 and 32767 directly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "zufall.h"

namespace evolvo {
namespace {

// The seed after which the next raw output is the given one.
std::uint32_t Saat_fuer(int ausgabe) {
    std::uint32_t inverses = 69069u;  // Newton: inverse of an odd number modulo 2^32
    // 69069 is its own inverse modulo 8, so the start has 3 right bits; each round doubles them:
    // 6, 12, 24, 48.
    for (int i = 0; i < 5; ++i) inverses *= 2u - 69069u * inverses;
    const std::uint32_t naechster = static_cast<std::uint32_t>(ausgabe) << 16;
    return (naechster - 5u) * inverses;
}

TEST(Zufall, DieFolgeNachDerSaatEinsIstDieDokumentierte) {
    for (bool gesaet : {false, true}) {
        Zufallszustand = 1;  // the state before any seeding
        if (gesaet) srand(1);
        for (int erwartet : {1, 7261, 13503, 15223, 8047}) EXPECT_EQ(rand(), erwartet);
    }
}

TEST(Zufall, DieAusgabeHatFuenfzehnBit) {
    srand(123456789u);
    for (int i = 0; i < 100000; ++i) {
        const int r = rand();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
    }
}

TEST(Zufall, DerBruchteilFaltet32767AufNull) {
    struct Fall {
        int ausgabe;
        double bruchteil;
    };
    for (const Fall& f :
         {Fall{0, 0.0}, Fall{32767, 0.0}, Fall{32766, 32766 / 32767.0}, Fall{1, 1 / 32767.0}}) {
        srand(Saat_fuer(f.ausgabe));
        EXPECT_EQ(Bruchteil(), f.bruchteil) << f.ausgabe;
    }
    srand(0);
    EXPECT_EQ(rand(), 0);
}

TEST(Zufall, RandomGleichverteiltZwischenDenEnden) {
    srand(1);
    // The first output after seed 1 is 1, a fraction of 1/32767.
    EXPECT_DOUBLE_EQ(Random(10, 20), 10 + 10 / 32767.0);
    EXPECT_NEAR(10 + 10 / 32767.0, 10.000305, 1e-6);
    // 32766 gives the largest fraction, as 32767 folds to 0, so the upper end stays out of reach.
    srand(Saat_fuer(32766));
    EXPECT_LT(Random(10, 20), 20.0);
    EXPECT_EQ(Random(3.5, 3.5), 3.5);
}

TEST(Zufall, NRandNachDerSaatEins) {
    srand(1);
    EXPECT_NEAR(nRand(0, 1), 4.48765, 5e-6);
    EXPECT_EQ(Zufallszustand, 1u * 69069u * 69069u + 5u * 69069u + 5u);
}

TEST(Zufall, NRandMitStreuungNullGibtDenMittelwert) {
    srand(99);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(nRand(2.5, 0), 2.5);
}

TEST(Zufall, NRandBeiU1NullGibtDenMittelwertNachZweiSchritten) {
    srand(Saat_fuer(0));
    EXPECT_EQ(nRand(7, 100), 7.0);
    srand(Saat_fuer(32767));
    EXPECT_EQ(nRand(-1, 3), -1.0);
    // The early return must still use up two draws, or the sequence after it would shift.
    std::uint32_t nach_zwei = Saat_fuer(32767);
    for (int i = 0; i < 2; ++i) nach_zwei = nach_zwei * 69069u + 5u;
    EXPECT_EQ(Zufallszustand, nach_zwei);
}

TEST(Zufall, SchritteJeZiehung) {
    srand(42);
    Random(-1e9, 1e9);
    const std::uint32_t nach_random = Zufallszustand;
    srand(42);
    rand();
    EXPECT_EQ(nach_random, Zufallszustand);
    srand(42);
    nRand(0, 1e-300);
    const std::uint32_t nach_nrand = Zufallszustand;
    srand(42);
    rand();
    rand();
    EXPECT_EQ(nach_nrand, Zufallszustand);
}

TEST(Zufall, NRandHatMittelUndStreuung) {
    srand(2024);
    double summe = 0, quadrate = 0;
    const int n = 200000;
    for (int i = 0; i < n; ++i) {
        const double x = nRand(1, 2);
        summe += x;
        quadrate += x * x;
    }
    const double mittel = summe / n;
    // The mean's standard error is 2 / sqrt(200000), about 0.0045, so 0.03 leaves ample room.
    EXPECT_NEAR(mittel, 1, 0.03);
    EXPECT_NEAR(std::sqrt(quadrate / n - mittel * mittel), 2, 0.03);
}

}  // namespace
}  // namespace evolvo
