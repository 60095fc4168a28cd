// Bad input of every kind, end to end against the real programs: each gives
// its clear message or the specified behaviour, nothing crashes, and a run
// that was going keeps every line it had written.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "files.h"
#include "ganzlauf.h"
#include "programs.h"

namespace haertung {
namespace {

using ganzlauf::Ganzlauf;
using ganzlauf::Strategie;

std::string Schrott(std::size_t laenge, unsigned saat) {
    std::mt19937 zufall(saat);
    std::string text(laenge, '\0');
    for (char& c : text) c = static_cast<char>(zufall() & 0xff);
    return text;
}

const std::string Gute_Strategie =
    "GAV-0.5 minimize simulator_name ./sim optidelay 0 individual_number 4 best 2 inbreeding 0 "
    "display 2 result_file erg.dat history_file hist.dat transfer_dir ./ tau0 0.3 tau1 0.3 "
    "init_var 1 auto_stop 2\n";
const std::string Gutes_Problem = "Kugel Parameter: 1 Name Start Unten Oben\nx 3 -10 10\n";

// --- configuration files that are refused ----------------------------------

struct Verweigerung {
    const char* fall;
    std::string problem, strategie;
    std::string meldung;  // what the console shows at its end
};

class Verweigert : public testing::TestWithParam<Verweigerung> {};

TEST_P(Verweigert, MitKlarerMeldungUndOhneAbsturz) {
    const auto& v = GetParam();
    support::ScratchDir dir;
    support::write_file(dir / "conditio.dat", v.problem);
    support::write_file(dir / "strateg.dat", v.strategie);
    const auto lauf = support::run(EVOLVO_PAUSELOG, dir.path(), "", 30);
    EXPECT_EQ(lauf.status, 0);
    const std::size_t schluss = lauf.out.size() > 400 ? lauf.out.size() - 400 : 0;
    EXPECT_NE(lauf.out.find(v.meldung, schluss), std::string::npos) << lauf.out.substr(schluss);
    EXPECT_FALSE(support::exists(dir / "o2s.msg")) << "no simulator may be started";
}

INSTANTIATE_TEST_SUITE_P(
    Konfiguration, Verweigert,
    testing::Values(
        Verweigerung{"binary junk as problem", Schrott(5000, 1), Gute_Strategie,
                     "\aFaulty problem file at the parameter count: a whole number expected!\n"},
        Verweigerung{"binary junk after a good count",
                     "Kugel Parameter: 2 a b c d\n" + Schrott(300, 2), Gute_Strategie,
                     "\aFaulty problem file at 0. parameter: "},
        Verweigerung{"binary junk as strategy", Gutes_Problem, Schrott(5000, 3),
                     "\aFaulty initialization file at header line!\n\n"},
        Verweigerung{"NUL inside a number",
                     "Kugel Parameter: 1 a b c d x 3" + std::string(1, '\0') + "5 -10 10\n",
                     Gute_Strategie, "name, start value, lower and upper bound expected!\n"},
        Verweigerung{"a line of two megabytes",
                     std::string(2 << 20, 'K') + " Parameter: 1 a b c d x 3 -10 10\n",
                     Gute_Strategie,
                     "\aFaulty problem file at the problem name: longer than 251 characters!\n"},
        Verweigerung{"an int of 1e999", Gutes_Problem,
                     "GAV-0.5 minimize simulator_name ./sim optidelay 1e999",
                     "\aFaulty initialization at \"optidelay\"!\n"},
        Verweigerung{"an int of nan", Gutes_Problem,
                     "GAV-0.5 minimize simulator_name ./sim optidelay nan",
                     "\aFaulty initialization at \"optidelay\"!\n"},
        Verweigerung{"a count of 1e9 in a short file", "Kugel Parameter: 999 a b c d x 3 -10 10\n",
                     Gute_Strategie,
                     "\aFaulty problem file at 1. parameter: name, start value, lower and upper "
                     "bound expected!\n"},
        Verweigerung{"only white space", " \n\t \n", " \n",
                     "\aFaulty problem file at the parameter count: a whole number expected!\n"}),
    [](const testing::TestParamInfo<Verweigerung>& info) {
        return support::case_name(info.param.fall);
    });

// --- runs with odd but valid numbers, and with a simulator that fails -------

class Lauf : public Ganzlauf {
protected:
    support::Result laufe(const std::string& simulator, int abbruch = 2) {
        Strategie s;
        s.abbruch = abbruch;
        schreibe_Strategie(s);
        schreibe_Simulator(simulator);
        return starte(EVOLVO_PAUSELOG, 60);
    }
};

TEST_F(Lauf, ZahlenAusserhalbDesBereichsLaufenNachDenRegeln) {
    schreibe_Problem({{"x", 3, -10, 10}});
    support::write_file(
        path("conditio.dat"),
        "Kugel Parameter: 3 a b c d\nunendlich 1e999 -inf inf\nnichts 1 nan 5\nx 2 -10 10\n");
    const auto lauf = laufe("--rest 1");
    EXPECT_EQ(lauf.status, 0) << lauf.out;
    EXPECT_NE(lauf.out.find("0. parameter: \"unendlich\" starting at INF in [-INF;INF]\n"),
              std::string::npos);
    EXPECT_NE(lauf.out.find("1. parameter: \"nichts\" starting at 1 in [NAN;5]\n"),
              std::string::npos);
    EXPECT_TRUE(exists("Status.Erg"));
    EXPECT_TRUE(Simulator_gestoppt());
}

TEST_F(Lauf, VerkehrteGrenzenSetzenDenParameterAufDieObere) {
    schreibe_Problem({{"x", 3, 10, -10}});
    const auto lauf = laufe("--mitte 0");
    EXPECT_EQ(lauf.status, 0) << lauf.out;
    const auto anfragen = Anfragen();
    ASSERT_GT(anfragen.size(), 3u);
    for (std::size_t k = 2; k < anfragen.size(); ++k) {
        if (anfragen[k].stop) continue;
        EXPECT_EQ(anfragen[k].parameter.at(0).wert, "-10") << "request " << k + 1;
    }
}

TEST_F(Lauf, EinSimulatorDessenAntwortNieVollstaendigWirdBeendetDenLaufOhneVerlust) {
    schreibe_Problem({{"x", 3, -10, 10}, {"y", 2, -10, 10}});
    // requests 1 and 2 are the parents; generations 1 to 3 give new bests
    const auto lauf = laufe(
        "--wert 1=50 --wert 2=60 --wert 3=40 --wert 5=30 --wert 7=20 --rest 99 "
        "--wortwert 9=kaputt",
        100);
    EXPECT_EQ(lauf.status, 255) << lauf.out;
    EXPECT_EQ(read("Errors.Msg"),
              "Run time problem executing the task \"Kugel\":\n"
              "Faulty transmission of an individual in 4. generation\n"
              "Answer file <tausch/s2o.dat> still incomplete after 10 readings\n"
              "Execution is stopped\n\n");
    const auto historie = ganzlauf::lies_Historie(read("historie.txt"), "Kugel");
    ASSERT_EQ(historie.size(), 3u) << "every new best kept";
    EXPECT_EQ(historie.back().wert, "20");
    const std::string ergebnis = read("ergebnis.erg");
    EXPECT_EQ(ergebnis.rfind("Present results of \"Kugel\" after 3 generations:", 0), 0u);
    EXPECT_NE(ergebnis.find("End of result printout\n"), std::string::npos) << "complete";
    EXPECT_TRUE(Simulator_gestoppt()) << "the stop message reached the simulator";
}

TEST_F(Lauf, ZusaetzlicheUndFehlendeTeileDerAntwort) {
    schreibe_Problem({{"x", 3, -10, 10}, {"y", 2, -10, 10}});
    const auto lauf = laufe("--anzahl 3=5 --anzahl 4=1");
    EXPECT_EQ(lauf.status, 0) << lauf.out;
    const auto anfragen = Anfragen();
    ASSERT_GT(anfragen.size(), 5u);
    EXPECT_EQ(anfragen[4].parameter.size(), 1u) << "the answer's smaller count holds from then on";
}

// --- peakprobe ---------------------------------------------------------------

struct Messfall {
    const char* fall;
    std::string daten;
    std::string ergebnis;  // the output file's line, or the part of it that is fixed
};

class Peakprobe : public testing::TestWithParam<Messfall> {};

TEST_P(Peakprobe, RechnetNachDenRegelnOhneAbsturz) {
    const auto& f = GetParam();
    support::ScratchDir dir;
    support::write_file(dir / "mess.dat", f.daten);
    const auto lauf = support::run(PEAKPROBE, dir.path(), "mess.dat 1 0 1 aus.dat", 30);
    EXPECT_EQ(lauf.status, 0);
    const std::string zeile = support::read_file(dir / "aus.dat");
    EXPECT_EQ(zeile.rfind("Mittlerer quadrat. Fehler: ", 0), 0u) << zeile;
    EXPECT_NE(zeile.find(f.ergebnis), std::string::npos) << zeile;
}

INSTANTIATE_TEST_SUITE_P(
    Messdaten, Peakprobe,
    testing::Values(
        // junk stops the conversion at once: 99 points of (0, 0), each off by A = 1
        Messfall{"binary junk", "\x01\x02garbage\xff", "Mittlerer quadrat. Fehler: 1.000000\n"},
        Messfall{"out of range", "0 1e999\n", "Mittlerer quadrat. Fehler: inf\n"},
        Messfall{"not a number", "nan nan\n", "nan\n"},
        Messfall{"a very long line", std::string(100000, '7') + " 1\n",
                 "Mittlerer quadrat. Fehler: 1.000000\n"}),
    [](const testing::TestParamInfo<Messfall>& info) {
        return support::case_name(info.param.fall);
    });

}  // namespace
}  // namespace haertung
