// The generation report, the history file and the result file.
#include <sys/stat.h>

#include <filesystem>
#include <limits>
#include <string>

#include "berichte.h"
#include "in_process.h"
#include "population.h"

namespace evolvo {
namespace {

class Berichte : public support::InProcessTest {
protected:
    void SetUp() override {
        InProcessTest::SetUp();
        setze_Text(Name_of_the_Game, "Glocke");
        setze_Text(Histofile, "hist.dat");
        setze_Text(Ergebfile, "erg.dat");
        setze_Text(Errorfile, "Errors.Msg");
        groesser = 1;
        Indizahl = 4;
        Bestenzahl = 2;
        anzuzeigen = 3;
        Parazahl = Limitzahl = 2;
        Limits[0] = Kondition{"A", 1, 0, 10};
        Limits[1] = Kondition{"ein_sehr_langer_Parametername", 1, 0, 10};
        for (int j = 0; j < 4; ++j) {
            Individuum[j].Kennzahl = 10 + j;
            Individuum[j].Mama = 20 + j;
            Individuum[j].Papa = 30 + j;
            Individuum[j].Wert = 0.5 * (j + 1);
            Individuum[j].Para[0] = j;
            Individuum[j].Para[1] = 1.25;
            Individuum[j].Streu[0] = 0.001;
            Individuum[j].Streu[1] = 2e-7;
        }
        Generation = 3;
        Bestwert = 1;
        Bestgeneration = 1;
        sleeptime = 2;
    }
    std::string berichte_aus() {
        testing::internal::CaptureStdout();
        berichte();
        return testing::internal::GetCapturedStdout();
    }
    const std::string Liste =
        "Present 3 best individuals:       (sleep time: 2)\n"
        "      10: from   20 and   30,  Value = 0.5\n"
        "      11: from   21 and   31,  Value = 1\n"
        "      12: from   22 and   32,  Value = 1.5\n"
        "========================================\n";
    const std::string Ergebnis =
        "Present results of \"Glocke\" after 3 generations:\n\n"
        "Coefficients of the individual no. 0: \n"
        "=================================================================\n"
        "Value: 0.5\n"
        "Parameter name     /    Value +/- remaining variation range:\n"
        "                      A:     0  +/-  0.001\n"
        "ein_sehr_langer_Parametername:     1.25  +/-  2E-07\n"
        "\n"
        "Coefficients of the individual no. 1: \n"
        "=================================================================\n"
        "Value: 1\n"
        "Parameter name     /    Value +/- remaining variation range:\n"
        "                      A:     1  +/-  0.001\n"
        "ein_sehr_langer_Parametername:     1.25  +/-  2E-07\n"
        "\n"
        "===============================================\n"
        "End of result printout\n";
};

TEST_F(Berichte, NeuerBestwertGehtInHistorieUndErgebnisdatei) {
    write("hist.dat", "Active problem: \"Glocke\":\n\n");
    EXPECT_EQ(berichte_aus(), Liste + "New best values in file 'erg.dat'.\n");
    EXPECT_EQ(Bestwert, 0.5);
    EXPECT_EQ(Bestgeneration, 3);
    EXPECT_EQ(read("hist.dat"),
              "Active problem: \"Glocke\":\n\nGen =    3,  Val = 0.5;    present sleep time 2\n");
    EXPECT_EQ(read("erg.dat"), Ergebnis);
}

TEST_F(Berichte, OhneNeuenBestwertDerBisherBeste) {
    Bestwert = 0.5;  // equal is no improvement
    write("erg.dat", "earlier result\n");
    EXPECT_EQ(berichte_aus(), Liste + "Absolute best value 0.5 in 1. generation\n\n");
    EXPECT_FALSE(exists("hist.dat"));
    EXPECT_EQ(read("erg.dat"), "earlier result\n");
}

TEST_F(Berichte, DieRichtungEntscheidetUeberDenNeuenBestwert) {
    struct Fall {
        int richtung;
        double bester, bisher;
        bool neu;
    };
    const double NaN = std::numeric_limits<double>::quiet_NaN();
    for (const Fall& f :
         {Fall{-1, 12, 10, true}, Fall{-1, 8, 10, false}, Fall{1, 8, 10, true},
          Fall{1, 12, 10, false}, Fall{1, NaN, 10, false}, Fall{-1, 3, NaN, true}}) {
        groesser = f.richtung;
        Individuum[0].Wert = f.bester;
        Bestwert = f.bisher;
        Bestgeneration = 1;
        berichte_aus();
        EXPECT_EQ(Bestgeneration, f.neu ? 3 : 1)
            << f.richtung << " " << f.bester << " " << f.bisher;
    }
}

TEST_F(Berichte, OhneAnzeigeNurKopfUndTrennlinie) {
    anzuzeigen = 0;
    Bestwert = 0.1;
    EXPECT_EQ(berichte_aus(),
              "Present 0 best individuals:       (sleep time: 2)\n"
              "========================================\n"
              "Absolute best value 0.1 in 1. generation\n\n");
}

TEST_F(Berichte, UnschreibbareHistorieBeendetDenLaufMitStopnachricht) {
    std::filesystem::create_directory(path("hist.dat"));
    std::string aus;
    testing::internal::CaptureStdout();
    const int status = exit_status([] { berichte(); });
    aus = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(aus, Liste + "\aFile <hist.dat> couldn't be written!!\n");
    EXPECT_EQ(pauses, std::vector<int>{5});
    EXPECT_EQ(Bestwert, 0.5);
    EXPECT_FALSE(exists("erg.dat"));
    EXPECT_EQ(read("o2s.dat").rfind("Individuum mit 0 Parametern\n", 0), 0u);
    EXPECT_TRUE(exists("o2s.msg"));
}

TEST_F(Berichte, DieErgebnisdateiWirdGanzErsetzt) {
    write("erg.dat", std::string(100000, 'x'));
    setze_Grabsteine();
    EXPECT_EQ(read("erg.dat"), Ergebnis);
    int dateien = 0;
    for (const auto& e : std::filesystem::directory_iterator(path("")))
        dateien += !e.is_directory();
    EXPECT_EQ(dateien, 1) << "no temporary file may be left behind";
}

TEST_F(Berichte, EinVerzeichnisAlsErgebnisdateiBleibtUnberuehrt) {
    std::filesystem::create_directory(path("erg.dat"));
    setze_Grabsteine();
    EXPECT_TRUE(std::filesystem::is_directory(path("erg.dat")));
    EXPECT_TRUE(std::filesystem::is_empty(path("erg.dat")));
    const auto eintraege = std::distance(std::filesystem::directory_iterator(path("")),
                                         std::filesystem::directory_iterator());
    EXPECT_EQ(eintraege, 1) << "no temporary file may be left behind";
}

TEST_F(Berichte, ErgebnisdateiInFehlendemVerzeichnisWirdStillUebergangen) {
    setze_Text(Ergebfile, "fehlt/erg.dat");
    setze_Grabsteine();
    EXPECT_FALSE(exists("fehlt"));
}

TEST_F(Berichte, EineVerknuepfungAlsErgebnisdateiBleibtErhalten) {
    write("ziel.dat", "old\n");
    std::filesystem::create_symlink("ziel.dat", path("erg.dat"));
    setze_Grabsteine();
    EXPECT_TRUE(std::filesystem::is_symlink(path("erg.dat")));
    EXPECT_EQ(read("ziel.dat"), Ergebnis);
}

TEST_F(Berichte, DieErgebnisdateiBekommtUeblicheRechte) {
    const mode_t alt = umask(022);
    setze_Grabsteine();
    umask(alt);
    struct stat info;
    ASSERT_EQ(stat(path("erg.dat").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

}  // namespace
}  // namespace evolvo
