// Bad input of every kind, end to end against the real programs: each gives
// its clear message or the specified behaviour, nothing crashes, and a run
// that was going keeps every line it had written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files.h"
#include "ganzlauf.h"
#include "programs.h"

namespace haertung {
namespace {

using ganzlauf::Ganzlauf;
using ganzlauf::Strategie;

// --- runs with odd but valid numbers, and with a simulator that fails -------

class Lauf : public Ganzlauf {
protected:
    // Adds the strategy and the simulator's options to a problem that the test has written before,
    // then runs the program to its end.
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
    // 1e999 is beyond the largest double, about 1.8e308, and is expected to act as INF. The nan
    // stays as a limit that is no number, and the run must still end normally.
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
    // The lower limit is 10 and the upper -10, so "the upper one" is the smaller number.
    schreibe_Problem({{"x", 3, 10, -10}});
    const auto lauf = laufe("--mitte 0");
    EXPECT_EQ(lauf.status, 0) << lauf.out;
    const auto anfragen = Anfragen();
    // Without enough requests the loop would check nothing and the test would pass empty. It
    // starts at index 2, behind the two parents, and skips stop messages, which are no individuals
    // to judge.
    ASSERT_GT(anfragen.size(), 3u);
    for (std::size_t k = 2; k < anfragen.size(); ++k) {
        if (anfragen[k].stop) continue;
        EXPECT_EQ(anfragen[k].parameter.at(0).wert, "-10") << "request " << k + 1;
    }
}

// Two requests make a generation after the parents: 3 and 4 are the first, 5 and 6 the second, 7
// and 8 the third. The broken answer to request 9 therefore falls into generation 4, and the
// history holds 40, 30 and 20, but not the parent's 50.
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
    // ASSERT, because back() on an empty history would be undefined.
    ASSERT_EQ(historie.size(), 3u) << "every new best kept";
    EXPECT_EQ(historie.back().wert, "20");
    const std::string ergebnis = read("ergebnis.erg");
    EXPECT_EQ(ergebnis.rfind("Present results of \"Kugel\" after 3 generations:", 0), 0u);
    EXPECT_NE(ergebnis.find("End of result printout\n"), std::string::npos) << "complete";
    EXPECT_TRUE(Simulator_gestoppt()) << "the stop message reached the simulator";
}

// The problem has two parameters; answer 3 announces five, answer 4 only one. Index 4 is request
// 5, the first one sent after the short answer.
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
    // The description also becomes the test's name.
    const char* fall;
    std::string daten;
    std::string ergebnis;  // the output file's line, or the part of it that is fixed
};

class Peakprobe : public testing::TestWithParam<Messfall> {};

// The heading is checked apart from the expected part, because the case "not a number" gives only
// "nan\n": a C library may print such a value with a minus sign, and both forms end alike.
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
        // googletest takes only letters, digits and underscores in a name, and the descriptions
        // contain blanks.
        return support::case_name(info.param.fall);
    });

}  // namespace
}  // namespace haertung
