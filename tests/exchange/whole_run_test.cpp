// Whole runs of the shipped evolvo with the test simulator. Every run pays the
// real pauses (the first reading after 1 s, 4 s at the stop), so populations
// are small and most runs are cut short by a stop file that the simulator lays
// when it takes a given request.
//
// With 2 parents among 4 individuals the requests fall as follows: 1 and 2 are
// the first parents (generation 0), and generation g sends 2g + 1 and 2g + 2.
#include <ostream>
#include <string>
#include <vector>

#include "ganzlauf.h"

namespace ganzlauf {

namespace {

const std::vector<Parameterdefinition> Ebene = {{"x", 3, -10, 10}, {"y", 2, -10, 10}};
const std::vector<Parameterdefinition> Gerade = {{"x", 3, -10, 10}};

std::vector<std::string> Namen(const std::vector<Parameterdefinition>& parameter) {
    std::vector<std::string> namen;
    for (const auto& p : parameter) namen.push_back(p.name);
    return namen;
}

bool endet_mit(const std::string& text, const std::string& ende) {
    return text.size() >= ende.size() &&
           text.compare(text.size() - ende.size(), ende.size(), ende) == 0;
}

std::vector<std::string> Parameternamen(const Anfrage& a) {
    std::vector<std::string> namen;
    for (const auto& p : a.parameter) namen.push_back(p.name);
    return namen;
}

void erwarte_gleich(const Listenzeile& l, const Anfrage& a) {
    EXPECT_EQ(l.kennzahl, a.kennzahl);
    EXPECT_EQ(l.mama, a.mama);
    EXPECT_EQ(l.papa, a.papa);
}

}  // namespace

// --- runs that end in order -------------------------------------------------

TEST_F(Ganzlauf, KonvergiertUndEndetDurchDieStoppregel) {
    schreibe_Problem(Ebene);
    Strategie s;
    s.indizahl = 12;
    s.bestenzahl = 3;
    s.anzeige = 3;
    s.abbruch = 10;
    schreibe_Strategie(s);
    schreibe_Simulator("--mitte 1");

    const auto lauf = starte(60);
    EXPECT_EQ(lauf.status, 0) << lauf.out;
    EXPECT_TRUE(endet_mit(lauf.out, Stopblock));

    // Every new best is lower than the one before, and the start value 5 has
    // come down towards 0 (in trials the last best stayed below 0.03; a run
    // whose steps stall early can stop above that).
    const auto historie = lies_Historie(read("historie.txt"), "Kugel");
    ASSERT_FALSE(historie.empty());
    for (std::size_t k = 1; k < historie.size(); ++k) {
        EXPECT_GT(historie[k].generation, historie[k - 1].generation);
        EXPECT_LT(std::stod(historie[k].wert), std::stod(historie[k - 1].wert));
    }
    for (const auto& h : historie) EXPECT_EQ(h.schlafzeit, 0);
    EXPECT_LT(std::stod(historie.back().wert), 0.5);

    // The last new best, then 10 generations without one, then one offspring.
    const int generationen = historie.back().generation + s.abbruch + 1;
    EXPECT_EQ(Generationskoepfe(lauf.out), generationen);
    EXPECT_EQ(Bewertungen(), 3 + (generationen - 1) * 9 + 1);

    const auto status = lies_Ergebnis(read("Status.Erg"), "Kugel", Namen(Ebene));
    EXPECT_EQ(status.generationen, generationen);
    ASSERT_EQ(status.eltern.size(), 3u);
    for (std::size_t j = 1; j < status.eltern.size(); ++j)
        EXPECT_LE(std::stod(status.eltern[j - 1].wert), std::stod(status.eltern[j].wert));
    const auto zuletzt = lies_Ergebnis(read("ergebnis.erg"), "Kugel", Namen(Ebene));
    EXPECT_EQ(zuletzt.generationen, historie.back().generation);
    ASSERT_FALSE(zuletzt.eltern.empty());
    EXPECT_EQ(zuletzt.eltern[0].wert, historie.back().wert);

    // The stop message carries slot 0 as the last report listed it.
    const auto anfragen = Anfragen();
    ASSERT_FALSE(anfragen.empty());
    ASSERT_TRUE(anfragen.back().stop);
    EXPECT_TRUE(anfragen.back().parameter.empty());
    const auto berichte = Berichte(lauf.out);
    ASSERT_EQ(berichte.size(), static_cast<std::size_t>(generationen - 1));
    ASSERT_FALSE(berichte.back().liste.empty());
    erwarte_gleich(berichte.back().liste[0], anfragen.back());
    EXPECT_TRUE(Simulator_gestoppt());
    EXPECT_FALSE(exists("Errors.Msg"));
}

TEST_F(Ganzlauf, EineStopdateiVorDemLaufLaesstNurEinenNachkommen) {
    schreibe_Problem(Ebene);
    schreibe_Strategie(Strategie{});
    // The answer to the first parent brings other parameters; a parent keeps
    // its own.
    schreibe_Simulator("--wert 1=7 --wert 2=8 --rest 9 --setze 1=0.5");
    support::write_file(path("stop"), "");

    const auto lauf = starte();
    EXPECT_EQ(lauf.status, 0);
    EXPECT_TRUE(endet_mit(lauf.out, Stopblock));
    EXPECT_EQ(Generationskoepfe(lauf.out), 1);
    EXPECT_TRUE(Berichte(lauf.out).empty());
    EXPECT_FALSE(exists("stop"));
    EXPECT_EQ(Bewertungen(), 3);

    const auto status = lies_Ergebnis(read("Status.Erg"), "Kugel", Namen(Ebene));
    EXPECT_EQ(status.generationen, 1);
    ASSERT_EQ(status.eltern.size(), 2u);
    EXPECT_EQ(status.eltern[0].wert, "7");
    EXPECT_EQ(status.eltern[1].wert, "8");
    ASSERT_EQ(status.eltern[0].parameter.size(), 2u);
    EXPECT_EQ(status.eltern[0].parameter[0].wert, "3");
    EXPECT_EQ(status.eltern[0].parameter[0].streu, "1.5");
    EXPECT_EQ(status.eltern[0].parameter[1].wert, "2");
    EXPECT_EQ(status.eltern[0].parameter[1].streu, "1");

    EXPECT_TRUE(lies_Historie(read("historie.txt"), "Kugel").empty());
    EXPECT_FALSE(exists("ergebnis.erg"));
    EXPECT_TRUE(Simulator_gestoppt());
}

TEST_F(Ganzlauf, DieStoppregelZaehltGenerationenSeitDemLetztenBestwert) {
    schreibe_Problem(Ebene);
    Strategie s;
    s.abbruch = 3;
    schreibe_Strategie(s);
    // Only request 5, the first offspring of generation 2, is a new best.
    schreibe_Simulator("--rest 10 --wert 5=1");

    const auto lauf = starte();
    EXPECT_EQ(lauf.status, 0);
    EXPECT_TRUE(endet_mit(lauf.out, Stopblock));
    // 2 parents, generations 1 to 5 in full, the first offspring of 6.
    EXPECT_EQ(Bewertungen(), 2 + 5 * 2 + 1);
    EXPECT_EQ(Generationskoepfe(lauf.out), 6);
    EXPECT_EQ(Berichte(lauf.out).size(), 5u);
    EXPECT_EQ(Anzahl(lauf.out, "Absolute best value 10 in 0. generation\n\n"), 1);
    EXPECT_EQ(Anzahl(lauf.out, "Absolute best value 1 in 2. generation\n\n"), 3);

    const auto historie = lies_Historie(read("historie.txt"), "Kugel");
    ASSERT_EQ(historie.size(), 1u);
    EXPECT_EQ(historie[0].generation, 2);
    EXPECT_EQ(historie[0].wert, "1");
    EXPECT_EQ(lies_Ergebnis(read("Status.Erg"), "Kugel", Namen(Ebene)).generationen, 6);
    EXPECT_TRUE(Simulator_gestoppt());
}

// --- a request that cannot be sent -------------------------------------------

struct Sperrfall {
    const char* datei;            // the transfer file that becomes a directory
    int nach;                     // requests answered before the failing one
    int generation;               // the generation of the failing request
    bool Stopnachricht_sichtbar;  // the request file still takes the stop message
};

void PrintTo(const Sperrfall& f, std::ostream* aus) {
    *aus << f.datei << " blocked after " << f.nach << " requests";
}

class Sperre : public Ganzlauf, public ::testing::WithParamInterface<Sperrfall> {};

TEST_P(Sperre, EndetMitFehlerblockUndVersuchterStopnachricht) {
    const Sperrfall fall = GetParam();
    schreibe_Problem(Ebene);
    schreibe_Strategie(Strategie{});
    schreibe_Simulator("--rest 10 --sperre " + std::to_string(fall.nach) + "=" + fall.datei);

    const auto lauf = starte();
    EXPECT_EQ(lauf.status, 255);
    EXPECT_EQ(read("Errors.Msg"),
              "Run time problem executing the task \"Kugel\":\n"
              "Faulty transmission of an individual in " +
                  std::to_string(fall.generation) + ". generation\nExecution is stopped\n\n");
    EXPECT_EQ(Bewertungen(), fall.nach);
    EXPECT_EQ(Generationskoepfe(lauf.out), fall.generation);
    EXPECT_EQ(lauf.out.find("Program stop by user"), std::string::npos);
    EXPECT_FALSE(exists("Status.Erg"));
    if (!fall.Stopnachricht_sichtbar) return;
    const auto zeilen = Zeilen(read(std::string(Transfer) + "o2s.dat"));
    ASSERT_EQ(zeilen.size(), 5u);
    EXPECT_EQ(zeilen[0], "Individuum mit 0 Parametern");
    EXPECT_TRUE(Simulator_gestoppt());
}

INSTANTIATE_TEST_SUITE_P(Ganzlauf, Sperre,
                         ::testing::Values(
                             // request 7, the first offspring of generation 3
                             Sperrfall{"o2s.msg", 6, 3, true},
                             // request 2, the second parent
                             Sperrfall{"o2s.dat", 1, 0, false}),
                         [](const auto& info) {
                             return std::string(info.param.datei[4] == 'm' ? "Nachrichtendatei"
                                                                           : "Anfragedatei");
                         });

// --- answers that are read again -----------------------------------------------

struct Teilfall {
    const char* name;
    int erste_zeilen;  // lines of the answer there at the first reading
};

void PrintTo(const Teilfall& f, std::ostream* aus) { *aus << f.erste_zeilen << " lines at first"; }

class ZweiteiligeAntwort : public Ganzlauf, public ::testing::WithParamInterface<Teilfall> {};

// One parameter. sleeptime: 1 before the first answer, 0 after it. The answer
// to request 4 breaks off at the first reading: +2 (after the lowering for a
// parameter line read before the break), so 2; after the 2 s pause it is read
// whole: 1. Generation 1 reports that 1, and its new best records it; request
// 5 is read after a pause of 1 and brings it back to 0.
TEST_P(ZweiteiligeAntwort, WirdNachLaengererPauseGanzGelesen) {
    schreibe_Problem(Gerade);
    schreibe_Strategie(Strategie{});
    schreibe_Simulator("--rest 10 --wert 3=5 --wert 4=3 --stopdatei 7 --zweiteilig 4=" +
                       std::to_string(GetParam().erste_zeilen));

    const auto lauf = starte();
    EXPECT_EQ(lauf.status, 0);
    EXPECT_EQ(Bewertungen(), 7);
    const auto berichte = Berichte(lauf.out);
    ASSERT_EQ(berichte.size(), 2u);
    EXPECT_EQ(berichte[0].schlafzeit, 1);
    EXPECT_EQ(berichte[1].schlafzeit, 0);
    // The value comes from the complete answer.
    ASSERT_FALSE(berichte[0].liste.empty());
    EXPECT_EQ(berichte[0].liste[0].wert, "3");
    erwarte_gleich(berichte[0].liste[0], Anfragen()[3]);

    const auto historie = lies_Historie(read("historie.txt"), "Kugel");
    ASSERT_EQ(historie.size(), 1u);
    EXPECT_EQ(historie[0].generation, 1);
    EXPECT_EQ(historie[0].wert, "3");
    EXPECT_EQ(historie[0].schlafzeit, 1);
    EXPECT_FALSE(exists(std::string(Transfer) + "s2o.dat"));
    EXPECT_TRUE(Simulator_gestoppt());
}

INSTANTIATE_TEST_SUITE_P(Ganzlauf, ZweiteiligeAntwort,
                         ::testing::Values(Teilfall{"NurKopfzeile", 1},
                                           // header, parameter, Mama, Papa, Alter
                                           Teilfall{"OhneWert", 5}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- answers the run goes on with ------------------------------------------------

struct Nanfall {
    const char* richtung;
    const char* wert;  // the number beside the nan in generation 1
};

void PrintTo(const Nanfall& f, std::ostream* aus) { *aus << f.richtung << ", " << f.wert; }

class NanAntwort : public Ganzlauf, public ::testing::WithParamInterface<Nanfall> {};

// Request 3 answers nan, request 4 a number better than the parents' 10.
TEST_P(NanAntwort, StehtHinterJederZahl) {
    const Nanfall fall = GetParam();
    schreibe_Problem(Ebene);
    Strategie s;
    s.richtung = fall.richtung;
    schreibe_Strategie(s);
    schreibe_Simulator(std::string("--rest 10 --wert 3=nan --wert 4=") + fall.wert +
                       " --stopdatei 5");

    const auto lauf = starte();
    EXPECT_EQ(lauf.status, 0);
    EXPECT_EQ(Bewertungen(), 5);
    const auto berichte = Berichte(lauf.out);
    ASSERT_EQ(berichte.size(), 1u);
    ASSERT_EQ(berichte[0].liste.size(), 2u);
    EXPECT_EQ(berichte[0].liste[0].wert, fall.wert);
    EXPECT_EQ(berichte[0].liste[1].wert, "NAN");

    const auto historie = lies_Historie(read("historie.txt"), "Kugel");
    ASSERT_EQ(historie.size(), 1u);
    EXPECT_EQ(historie[0].wert, fall.wert);
    const auto status = lies_Ergebnis(read("Status.Erg"), "Kugel", Namen(Ebene));
    EXPECT_EQ(status.generationen, 2);
    ASSERT_EQ(status.eltern.size(), 2u);
    EXPECT_EQ(status.eltern[0].wert, fall.wert);
    EXPECT_EQ(status.eltern[1].wert, "NAN");
    EXPECT_TRUE(Simulator_gestoppt());
}

INSTANTIATE_TEST_SUITE_P(Ganzlauf, NanAntwort,
                         ::testing::Values(Nanfall{"minimize", "7"}, Nanfall{"maximize", "12"}),
                         [](const auto& info) { return std::string(info.param.richtung); });

struct Anzahlfall {
    int angesagt;     // parameters the answer to request 3 announces and carries
    int gespeichert;  // parameters the run goes on with
};

void PrintTo(const Anzahlfall& f, std::ostream* aus) {
    *aus << f.angesagt << " announced, " << f.gespeichert << " kept";
}

class AndereParameterzahl : public Ganzlauf, public ::testing::WithParamInterface<Anzahlfall> {};

// Request 3 becomes the best of generation 1; the stop comes after request 5.
TEST_P(AndereParameterzahl, GiltFuerDenRestDesLaufs) {
    const Anzahlfall fall = GetParam();
    schreibe_Problem(Ebene);
    schreibe_Strategie(Strategie{});
    schreibe_Simulator("--rest 10 --wert 3=1 --stopdatei 5 --anzahl 3=" +
                       std::to_string(fall.angesagt));

    const auto lauf = starte();
    EXPECT_EQ(lauf.status, 0);
    const auto anfragen = Anfragen();
    ASSERT_EQ(anfragen.size(), 6u);
    std::vector<std::string> namen = Namen(Ebene);
    namen.resize(fall.gespeichert);
    EXPECT_EQ(Parameternamen(anfragen[3]), namen);
    EXPECT_EQ(Parameternamen(anfragen[4]), namen);

    // The items behind the parameter part are still found in their places.
    const auto berichte = Berichte(lauf.out);
    ASSERT_EQ(berichte.size(), 1u);
    ASSERT_FALSE(berichte[0].liste.empty());
    EXPECT_EQ(berichte[0].liste[0].wert, "1");
    erwarte_gleich(berichte[0].liste[0], anfragen[2]);

    const auto status = lies_Ergebnis(read("Status.Erg"), "Kugel", namen);
    ASSERT_EQ(status.eltern.size(), 2u);
    EXPECT_EQ(status.eltern[0].wert, "1");
    for (int i = 0; i < fall.gespeichert; ++i) {
        EXPECT_EQ(status.eltern[0].parameter[i].wert, anfragen[2].parameter[i].wert);
        EXPECT_EQ(status.eltern[0].parameter[i].streu, anfragen[2].parameter[i].streu);
    }
    EXPECT_TRUE(Simulator_gestoppt());
}

INSTANTIATE_TEST_SUITE_P(Ganzlauf, AndereParameterzahl,
                         ::testing::Values(Anzahlfall{4, 2}, Anzahlfall{1, 1}),
                         [](const auto& info) {
                             return "angesagt" + std::to_string(info.param.angesagt);
                         });

TEST_F(Ganzlauf, EinNachkommeLebtMitDenParameternDerAntwortWeiter) {
    schreibe_Problem(Ebene);
    schreibe_Strategie(Strategie{});
    schreibe_Simulator("--rest 10 --wert 3=1 --setze 3=0.25 --stopdatei 5");

    const auto lauf = starte();
    EXPECT_EQ(lauf.status, 0);
    const auto anfragen = Anfragen();
    ASSERT_GE(anfragen.size(), 3u);
    const auto status = lies_Ergebnis(read("Status.Erg"), "Kugel", Namen(Ebene));
    ASSERT_EQ(status.eltern.size(), 2u);
    EXPECT_EQ(status.eltern[0].wert, "1");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(status.eltern[0].parameter[i].wert, "0.25");
        EXPECT_EQ(status.eltern[0].parameter[i].streu, anfragen[2].parameter[i].streu);
    }
    EXPECT_TRUE(Simulator_gestoppt());
}

// --- a simulator that falls silent -------------------------------------------------

// The exchange has no time-out: evolvo waits until it is ended from outside.
TEST_F(Ganzlauf, OhneAntwortWartetEvolvoOhneEnde) {
    schreibe_Problem(Ebene);
    schreibe_Strategie(Strategie{});
    schreibe_Simulator("--rest 10 --stumm 3");

    const auto lauf = starte(3);
    EXPECT_EQ(lauf.status, 124) << "ended by the time limit";
    EXPECT_EQ(Bewertungen(), 3);
    EXPECT_EQ(Generationskoepfe(lauf.out), 1);
    EXPECT_FALSE(exists("Errors.Msg"));
    EXPECT_FALSE(exists("Status.Erg"));
}

}  // namespace ganzlauf
