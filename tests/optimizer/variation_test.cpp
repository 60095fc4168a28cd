#include <cmath>
#include <cstdint>
#include <limits>
#include <set>

#include "in_process.h"
#include "population.h"
#include "variation.h"
#include "zufall.h"

namespace evolvo {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

class Variation : public support::InProcessTest {
protected:
    // Parents in slots 0 and 1 with one parameter in [unten, oben].
    void zwei_Eltern(double unten, double oben, double para, double streu) {
        Parazahl = Limitzahl = 1;
        Bestenzahl = 2;
        Limits[0] = Kondition{"x", para, unten, oben};
        for (int k = 0; k < 2; ++k) {
            Individuum[k].Para[0] = para;
            Individuum[k].Streu[0] = streu;
            Individuum[k].Kennzahl = 100 + k;
        }
    }
    static std::uint32_t nach_Schritten(std::uint32_t zustand, int schritte) {
        while (schritte-- > 0) zustand = zustand * 69069u + 5u;
        return zustand;
    }
    Indi kind{};
};

TEST_F(Variation, ZeugeNimmtFuenfMalParazahlPlusDreiSchritte) {
    for (int parazahl : {0, 1, 3, 7}) {
        for (int inzucht : {0, 1}) {
            Parazahl = Limitzahl = parazahl;
            Inzucht = inzucht;
            for (int j = 0; j < parazahl; ++j) Limits[j] = Kondition{"p", 0, -1, 1};
            srand(777);
            zeuge(kind, 0, inzucht ? 0 : 1);
            EXPECT_EQ(Zufallszustand, nach_Schritten(777, 5 * parazahl + 3))
                << parazahl << " parameters, inbreeding " << inzucht;
        }
    }
}

TEST_F(Variation, WaehleZiehtVerschiedeneElternOhneInzucht) {
    Bestenzahl = 2;
    std::set<std::pair<int, int>> gesehen;
    for (int i = 0; i < 200; ++i) {
        int paar[2];
        waehle(paar);
        ASSERT_NE(paar[0], paar[1]);
        gesehen.insert({paar[0], paar[1]});
    }
    EXPECT_EQ(gesehen.size(), 2u);  // 0,1 and 1,0
}

TEST_F(Variation, MitInzuchtUndEinemElternteilIstBeidesPlatzNull) {
    Bestenzahl = 1;
    Inzucht = 1;
    int paar[2] = {-1, -1};
    srand(5);
    waehle(paar);
    EXPECT_EQ(paar[0], 0);
    EXPECT_EQ(paar[1], 0);
    EXPECT_EQ(Zufallszustand, nach_Schritten(5, 2));
}

TEST_F(Variation, WaehleKehrtAuchBeiZuWenigenElternZurueck) {
    for (int besten : {-3, 0, 1}) {
        Bestenzahl = besten;
        Inzucht = 0;
        int paar[2] = {-1, -1};
        waehle(paar);
        EXPECT_EQ(paar[0], 0);
        EXPECT_EQ(paar[1], 0);
    }
}

TEST_F(Variation, OhneLernrateBleibtDieSchrittweiteInIhrenGrenzen) {
    struct Fall {
        double streu, erwartet;
    };
    const Fall faelle[] = {{0.5, 0.5},   {2, 2},    {5, 4},     {7, 4},
                           {1e-9, 1e-7}, {0, 1e-7}, {-3, 1e-7}, {NaN, 4}};
    for (const Fall& f : faelle) {
        zwei_Eltern(-2, 2, 0, f.streu);
        zeuge(kind, 0, 1);
        EXPECT_EQ(kind.Streu[0], f.erwartet) << f.streu;
    }
}

TEST_F(Variation, EngeUndVerkehrteGrenzen) {
    zwei_Eltern(3, 3, 3, 1);
    zeuge(kind, 0, 1);
    EXPECT_EQ(kind.Para[0], 3);
    EXPECT_EQ(kind.Streu[0], 1e-7);
    zwei_Eltern(5, 1, 3, 1);
    zeuge(kind, 0, 1);
    EXPECT_EQ(kind.Para[0], 1);
    EXPECT_EQ(kind.Streu[0], 1e-7);
}

TEST_F(Variation, ParameterBleibenImmerInIhrenGrenzen) {
    zwei_Eltern(-1, 1, 0.9, 100);
    tau0 = tau1 = 3;
    for (int i = 0; i < 2000; ++i) {
        zeuge(kind, 0, 1);
        ASSERT_GE(kind.Para[0], -1);
        ASSERT_LE(kind.Para[0], 1);
        ASSERT_GE(kind.Streu[0], 1e-7);
        ASSERT_LE(kind.Streu[0], 2);
    }
}

TEST_F(Variation, EinParameterDerKeineZahlIstLandetAufDerUnterenGrenze) {
    zwei_Eltern(-1, 1, NaN, 0.5);
    zeuge(kind, 0, 1);
    EXPECT_EQ(kind.Para[0], -1);
}

TEST_F(Variation, DieMutationsabweichungIstEinfachGenau) {
    zwei_Eltern(-100, 100, 0, 1.0 / 3);
    srand(4242);
    zeuge(kind, 0, 1);
    // coin, g, d, then the mutation deviate with the (unchanged) step size
    srand(4242);
    for (int i = 0; i < 5; ++i) rand();
    const double abweichung = nRand(0, 1.0 / 3);
    EXPECT_EQ(kind.Para[0], static_cast<double>(static_cast<float>(abweichung)));
    EXPECT_NE(kind.Para[0], abweichung);
}

TEST_F(Variation, DieSchrittweitenabweichungenSindEinfachGenau) {
    zwei_Eltern(-100, 100, 0, 1);
    tau0 = 0.3f;
    tau1 = 0.2f;
    srand(31337);
    zeuge(kind, 0, 1);
    srand(31337);
    rand();  // the coin
    const float g = static_cast<float>(nRand(0, tau0));
    const float d = static_cast<float>(nRand(0, tau1));
    EXPECT_EQ(kind.Streu[0], std::exp(static_cast<double>(d) + g) * 1.0);
}

TEST_F(Variation, RekombinationNimmtParameterUndSchrittweiteVomSelbenElternteil) {
    Parazahl = Limitzahl = 40;
    Bestenzahl = 2;
    for (int j = 0; j < 40; ++j) {
        Limits[j] = Kondition{"p", 0, -1000, 1000};
        Individuum[0].Para[j] = -500;
        Individuum[0].Streu[j] = 1e-7;
        Individuum[1].Para[j] = 500;
        Individuum[1].Streu[j] = 2e-7;
    }
    zeuge(kind, 0, 1);
    int von_a = 0;
    for (int j = 0; j < 40; ++j) {
        const bool a = std::fabs(kind.Para[j] + 500) < 1e-3;
        von_a += a;
        EXPECT_EQ(kind.Streu[j], a ? 1e-7 : 2e-7) << j;
    }
    EXPECT_GT(von_a, 0);
    EXPECT_LT(von_a, 40);
}

TEST_F(Variation, AbstammungUndWert) {
    zwei_Eltern(-1, 1, 0, 0.1);
    Individuum[0].Kennzahl = 4711;
    Individuum[1].Kennzahl = 815;
    kind.Wert = 12.5;
    kind.Alter = 9;
    zeuge(kind, 1, 0);
    EXPECT_EQ(kind.Mama, 815);
    EXPECT_EQ(kind.Papa, 4711);
    EXPECT_EQ(kind.Alter, 0);
    EXPECT_EQ(kind.Wert, 12.5);
    EXPECT_GE(kind.Kennzahl, 0);
    EXPECT_LE(kind.Kennzahl, 9998);
}

TEST_F(Variation, OhneParameterNurAbstammung) {
    Parazahl = 0;
    Bestenzahl = 1;
    Individuum[0].Kennzahl = 7;
    kind.Para[0] = 123;
    zeuge(kind, 0, 0);
    EXPECT_EQ(kind.Para[0], 123);
    EXPECT_EQ(kind.Mama, 7);
    EXPECT_EQ(kind.Papa, 7);
}

}  // namespace
}  // namespace evolvo
