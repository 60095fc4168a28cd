// The exchange's own steps inside the test process: the request's format,
// the waiting with its pauses, the reading of an answer and sleeptime.
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>

#include "austausch.h"
#include "files.h"
#include "in_process.h"
#include "population.h"
#include "programs.h"
#include "system.h"

namespace evolvo {
namespace {

class Austausch : public support::InProcessTest {
protected:
    void SetUp() override {
        InProcessTest::SetUp();
        setze_Text(Transdir, "./");
        setze_Text(Errorfile, "Errors.Msg");
        Parazahl = Limitzahl = 3;
        for (int i = 0; i < Maxparazahl; ++i) Limits[i] = Kondition{"p", 0, -1, 1};
        setze_Text(Limits[0].Name, "Amplitude");
        ind.Para[0] = 1.0 / 3;
        ind.Para[1] = -25000000;
        ind.Para[2] = 0;
        ind.Streu[0] = 1e-7;
        ind.Streu[1] = 0.5;
        ind.Streu[2] = 123456789;
        ind.Kennzahl = 4711;
        ind.Mama = 12;
        ind.Papa = -3;
        ind.Alter = 0;
        ind.Wert = -1;
    }
    // The answer is there before empfange looks.
    void antworte(const std::string& text) {
        write("s2o.dat", text);
        write("s2o.msg", "irrelevant");
    }
    // Replaces the answer file at the n-th pause (counted from 1).
    void ersetze_bei_Pause(std::size_t n, const std::string& text) {
        on_pause = [this, n, text] {
            if (pauses.size() == n) write("s2o.dat", text);
        };
    }
    std::string Antwort3(double wert = 2.5) const {
        return support::answer(99, {{1, 0.1}, {2, 0.2}, {3, 0.3}}, wert, 5, 6, 7);
    }
    Indi ind{};
};

TEST_F(Austausch, DieAnfrageHatIhrFormat) {
    write("o2s.msg", "left over");
    EXPECT_EQ(verschicke(ind), 1);
    EXPECT_EQ(read("o2s.dat"),
              "Individuum mit 3 Parametern\n"
              "Amplitude 0.333333 1E-07\n"
              "p -2.5E+07 0.5\n"
              "p 0 1.23457E+08\n"
              "Kennzahl 4711\n"
              "Mama     12\n"
              "Papa     -3\n"
              "Alter    0\n");
    EXPECT_EQ(read("o2s.msg"), "");
}

TEST_F(Austausch, DieStopnachrichtHatFuenfZeilen) {
    Individuum[0] = ind;
    ASSERT_EQ(verschicke(ind), 1);  // a longer request before it leaves no tail behind
    sende_Stopnachricht();
    EXPECT_EQ(Parazahl, 0);
    EXPECT_EQ(read("o2s.dat"),
              "Individuum mit 0 Parametern\nKennzahl 4711\nMama     12\nPapa     -3\nAlter    0\n");
    EXPECT_TRUE(exists("o2s.msg"));
}

TEST_F(Austausch, DasPraefixStehtOhneTrennzeichenVorDenNamen) {
    setze_Text(Transdir, "lauf_");
    EXPECT_EQ(verschicke(ind), 1);
    EXPECT_TRUE(exists("lauf_o2s.dat"));
    EXPECT_TRUE(exists("lauf_o2s.msg"));
    EXPECT_EQ(Transfername("s2o.dat"), "lauf_s2o.dat");
}

TEST_F(Austausch, VerschickenScheitertOhneAnfrageOderNachricht) {
    setze_Text(Transdir, "fehlt/");
    EXPECT_EQ(verschicke(ind), 0);
    setze_Text(Transdir, "./");
    std::filesystem::create_directory(path("o2s.msg"));
    EXPECT_EQ(verschicke(ind), 0);
    EXPECT_EQ(read("o2s.dat").rfind("Individuum mit 3 Parametern\n", 0), 0u) << "the request stays";
}

TEST_F(Austausch, EineVorhandeneAntwortWirdSofortGenommen) {
    antworte(Antwort3() + "und was danach noch kommt 1 2 3\n");
    EXPECT_EQ(empfange(ind), 1);
    EXPECT_EQ(pauses, (std::vector<int>{0, 1}));
    EXPECT_EQ(sleeptime, 0) << "1, 0, 0, 0";
    EXPECT_EQ(ind.Kennzahl, 99);
    EXPECT_EQ(ind.Para[2], 3);
    EXPECT_EQ(ind.Streu[1], 0.2);
    EXPECT_EQ(ind.Mama, 5);
    EXPECT_EQ(ind.Papa, 6);
    EXPECT_EQ(ind.Alter, 7);
    EXPECT_EQ(ind.Wert, 2.5);
    EXPECT_FALSE(exists("s2o.msg"));
    EXPECT_FALSE(exists("s2o.dat"));
}

TEST_F(Austausch, ZwischenZweiBlickenOhnePauseWirdAufEineAenderungGewartet) {
    on_pause = [this] {
        if (pauses.size() == 3) antworte(Antwort3());
    };
    EXPECT_EQ(empfange(ind), 1);
    EXPECT_EQ(pauses, (std::vector<int>{0, 0, 0, 1}));
    EXPECT_EQ(watches, 2) << "after each look that found nothing";
}

TEST_F(Austausch, MitPausenVonSekundenWirdNichtAufAenderungenGewartet) {
    optidelay = 1000;
    on_pause = [this] {
        if (pauses.size() == 3) antworte(Antwort3());
    };
    EXPECT_EQ(empfange(ind), 1);
    EXPECT_EQ(watches, 0);
}

// A simulator in another thread answers while the exchange waits with a
// real watch on the directory, or with one that never reports a change, as
// on a network file system: the answer is found either way.
TEST_F(Austausch, DieAntwortKommtAuchOhneAenderungsmeldung) {
    using Beobachter = std::function<void(const char*, int)>;
    const Beobachter schweigend = [](const char*, int ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    };
    for (Beobachter beobachter : {schweigend, echter_Systemzugang().beobachte}) {
        SetUp();
        systemzugang().beobachte = beobachter;
        std::thread simulator([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            write("s2o.dat", Antwort3(6.25));
            write("s2o.msg", "");
        });
        const int ergebnis = empfange(ind);
        simulator.join();
        EXPECT_EQ(ergebnis, 1);
        EXPECT_EQ(ind.Wert, 6.25);
        TearDown();
    }
}

TEST(Verzeichnis, DesPraefixes) {
    EXPECT_EQ(Verzeichnis_von("./s2o.msg"), ".");
    EXPECT_EQ(Verzeichnis_von("s2o.msg"), ".");
    EXPECT_EQ(Verzeichnis_von("lauf_s2o.msg"), ".");
    EXPECT_EQ(Verzeichnis_von("/tmp/x/s2o.msg"), "/tmp/x");
    EXPECT_EQ(Verzeichnis_von("/s2o.msg"), "/");
}

TEST_F(Austausch, VorJedemBlickDiePauseAusOptidelay) {
    struct Fall {
        int optidelay, pause;
    };
    for (const Fall& f : {Fall{2500, 2}, Fall{999, 0}, Fall{1000, 1}, Fall{-5000, 0}}) {
        SetUp();
        optidelay = f.optidelay;
        on_pause = [this] {
            if (pauses.size() == 3) antworte(Antwort3());
        };
        EXPECT_EQ(empfange(ind), 1);
        EXPECT_EQ(pauses, (std::vector<int>{f.pause, f.pause, f.pause, 1})) << f.optidelay;
        TearDown();
    }
}

TEST_F(Austausch, EineUnvollstaendigeAntwortWirdSpaeterNeuGelesen) {
    Parazahl = Limitzahl = 5;
    sleeptime = 0;
    const std::vector<std::pair<double, double>> fuenf = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}};
    const std::string ganz = support::answer(1, fuenf, 8);
    antworte(ganz.substr(0, ganz.find("p2 ")));
    ersetze_bei_Pause(3, ganz);  // the look, sleeptime 0, then the longer pause
    EXPECT_EQ(empfange(ind), 1);
    EXPECT_EQ(pauses, (std::vector<int>{0, 0, 2}));
    EXPECT_EQ(sleeptime, 0);
    EXPECT_EQ(ind.Para[4], 5);
    EXPECT_EQ(ind.Wert, 8);
}

TEST_F(Austausch, DieSchlafzeitSteigtJeAbbruchUmZwei) {
    sleeptime = 1;
    const std::string ganz = Antwort3();
    antworte(ganz.substr(0, ganz.find("p1 ")));  // one line in full, then the break
    ersetze_bei_Pause(3, ganz);
    EXPECT_EQ(empfange(ind), 1);
    // look; 1; one line read in full (0), then the break (2); 2; now whole: 1, 0, 0
    EXPECT_EQ(pauses, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(sleeptime, 0);
}

TEST_F(Austausch, EineAntwortDieNieVollstaendigWirdGibtNachZehnLesungenAuf) {
    sleeptime = 0;
    antworte("Antwort zu Kennzahl 1 mit 3 Parametern\np0 1");
    EXPECT_EQ(empfange(ind), 0);
    std::vector<int> erwartet = {0};
    for (int lesung = 0; lesung < Lesegrenze; ++lesung) erwartet.push_back(2 * lesung);
    EXPECT_EQ(pauses, erwartet);
    EXPECT_EQ(sleeptime, 2 * Lesegrenze);
}

struct Antwortfall {
    const char* fall;
    std::string antwort;
    bool vollstaendig;
};

class Antwortlesen : public Austausch, public testing::WithParamInterface<Antwortfall> {};

TEST_P(Antwortlesen, NurEineAntwortBisZumWertGiltAlsVollstaendig) {
    const auto& f = GetParam();
    std::FILE* datei = fmemopen(const_cast<char*>(f.antwort.data()), f.antwort.size(), "r");
    ASSERT_NE(datei, nullptr);
    EXPECT_EQ(lies_Antwort(datei, ind), f.vollstaendig) << f.antwort;
    std::fclose(datei);
}

INSTANTIATE_TEST_SUITE_P(
    Austausch, Antwortlesen,
    testing::Values(
        Antwortfall{"whole",
                    "a b c 1 d 3 e\nx 1 2\ny 3 4\nz 5 6\nMama 1\nPapa 2\nAlter 3\nWert 4\n", true},
        Antwortfall{"all on one line", "a b c 1 d 3 e x 1 2 y 3 4 z 5 6 M 1 P 2 A 3 W 4", true},
        Antwortfall{"numbers as words", "1 2 3 1 4 3 5 6 1 2 7 3 4 8 5 6 9 1 9 2 9 3 9 4", true},
        Antwortfall{"value missing", "a b c 1 d 3 e x 1 2 y 3 4 z 5 6 M 1 P 2 A 3 W", false},
        Antwortfall{"value no number", "a b c 1 d 3 e x 1 2 y 3 4 z 5 6 M 1 P 2 A 3 W vier", false},
        Antwortfall{"age no whole number", "a b c 1 d 3 e x 1 2 y 3 4 z 5 6 M 1 P 2 A 3.5 W 4",
                    false},
        Antwortfall{"mother missing", "a b c 1 d 3 e x 1 2 y 3 4 z 5 6 P 2 A 3 W 4", false},
        Antwortfall{"parameter line cut", "a b c 1 d 3 e x 1 2 y 3", false},
        Antwortfall{"parameter no number", "a b c 1 d 3 e x 1 2 y drei 4 z 5 6 M 1 P 2 A 3 W 4",
                    false},
        Antwortfall{"empty", "", false}),
    [](const testing::TestParamInfo<Antwortfall>& info) {
        return support::case_name(info.param.fall);
    });

TEST_F(Austausch, NanUndInfSindWerte) {
    for (const char* wort : {"nan", "-inf", "NAN", "inf"}) {
        antworte(std::string("a b c 1 d 3 e x 1 2 y 3 4 z 5 6 M 1 P 2 A 3 Wert ") + wort + "\n");
        EXPECT_EQ(empfange(ind), 1) << wort;
        EXPECT_TRUE(std::isnan(ind.Wert) || std::isinf(ind.Wert)) << wort;
    }
}

TEST_F(Austausch, EineAndereParameterzahlGiltFuerDenRestDesLaufs) {
    antworte(support::answer(1, {{7, 0.7}, {8, 0.8}}, 3));
    EXPECT_EQ(empfange(ind), 1);
    EXPECT_EQ(Parazahl, 2);
    EXPECT_EQ(ind.Para[1], 8);
    EXPECT_EQ(ind.Para[2], 0) << "untouched";
}

TEST_F(Austausch, UeberzaehligeParameterWerdenGelesenUndVerworfen) {
    Parazahl = Limitzahl = 2;
    ind.Para[2] = -42;
    antworte(support::answer(1, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}, 9));
    EXPECT_EQ(empfange(ind), 1);
    EXPECT_EQ(Parazahl, 2);
    EXPECT_EQ(ind.Para[1], 2);
    EXPECT_EQ(ind.Para[2], -42) << "nothing stored beyond the problem's parameters";
    EXPECT_EQ(ind.Wert, 9);
}

TEST_F(Austausch, EineRiesigeAngekuendigteZahlBleibtSicher) {
    Parazahl = Limitzahl = 2;
    antworte("a b c 1 d 2147483647 e x 1 2 y 3 4 M 1 P 2 A 3 W 4");
    EXPECT_EQ(empfange(ind), 0) << "the announced lines never come";
    EXPECT_EQ(Parazahl, 2);
}

TEST_F(Austausch, EineZahlUnterEinsWirdNichtGenommen) {
    for (const char* zahl : {"0", "-7"}) {
        Parazahl = 3;
        antworte(std::string("a b c 1 d ") + zahl + " e Mama 1 Papa 2 Alter 3 Wert 6.5");
        EXPECT_EQ(empfange(ind), 1) << zahl;
        EXPECT_EQ(Parazahl, 3) << zahl;
        EXPECT_EQ(ind.Wert, 6.5) << zahl;
    }
}

TEST_F(Austausch, EinKopfOhneZahlenLaesstKennzahlUndParazahl) {
    antworte("Antwort ohne jede Zahl hier\nx 1 2\ny 3 4\nz 5 6\nMama 1\nPapa 2\nAlter 3\nWert 4\n");
    EXPECT_EQ(empfange(ind), 0) << "the words shift into the parameter part";
    EXPECT_EQ(ind.Kennzahl, 4711);
    EXPECT_EQ(Parazahl, 3);
}

TEST_F(Austausch, EinAbbruchBeimEmpfangBeendetDenLaufMitStopnachricht) {
    setze_Text(Name_of_the_Game, "Glocke");
    Generation = 4;
    antworte("unvollstaendig");
    EXPECT_EQ(exit_status([this] { lasse_bewerten(ind); }), -1);
    EXPECT_EQ(read("Errors.Msg"),
              "Run time problem executing the task \"Glocke\":\n"
              "Faulty transmission of an individual in 4. generation\n"
              "Answer file <./s2o.dat> still incomplete after 10 readings\n"
              "Execution is stopped\n\n");
    EXPECT_EQ(read("o2s.dat").rfind("Individuum mit 0 Parametern\n", 0), 0u);
}

}  // namespace
}  // namespace evolvo
