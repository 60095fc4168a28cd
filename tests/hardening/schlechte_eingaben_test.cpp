// Bad input of every kind, end to end against the real programs: each gives
// its clear message or runs by the program's rules, nothing crashes, and a run
// that was going keeps every line it had written.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "austausch.h"
#include "files.h"
#include "programs.h"
#include "whole_run.h"

namespace hardening {
namespace {

using whole_run::Strategy;
using whole_run::WholeRun;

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

class Hardening : public WholeRun {
protected:
    support::Result run_with(const std::string& simulator, int auto_stop = 2) {
        Strategy s;
        s.auto_stop = auto_stop;
        write_strategy(s);
        write_simulator(simulator);
        return run(60);
    }
};

TEST_F(Hardening, NumbersOutOfRangeRunByTheRules) {
    write_problem({{"x", 3, -10, 10}});
    support::write_file(
        path("conditio.dat"),
        "Kugel Parameter: 3 a b c d\nunendlich 1e999 -inf inf\nnichts 1 nan 5\nx 2 -10 10\n");
    const auto result = run_with("--default-value 1");
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_NE(result.out.find("0. parameter: \"unendlich\" starting at INF in [-INF;INF]\n"),
              std::string::npos);
    EXPECT_NE(result.out.find("1. parameter: \"nichts\" starting at 1 in [NAN;5]\n"),
              std::string::npos);
    EXPECT_TRUE(exists("Status.Erg"));
    EXPECT_TRUE(simulator_stopped());
}

TEST_F(Hardening, ReversedBoundsSetTheParameterToTheUpperOne) {
    write_problem({{"x", 3, 10, -10}});
    const auto result = run_with("--center 0");
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_TRUE(simulator_stopped());
    const auto logged = requests();
    ASSERT_GT(logged.size(), 3u);
    for (std::size_t k = 2; k < logged.size(); ++k) {
        if (logged[k].stop) continue;
        EXPECT_EQ(logged[k].parameters.at(0).value, "-10") << "request " << k + 1;
    }
}

TEST_F(Hardening, ASimulatorWhoseAnswerNeverCompletesEndsTheRunWithoutLoss) {
    write_problem({{"x", 3, -10, 10}, {"y", 2, -10, 10}});
    // requests 1 and 2 are the parents; generations 1 to 3 give new bests
    const auto result = run_with(
        "--value 1=50 --value 2=60 --value 3=40 --value 5=30 --value 7=20 --default-value 99 "
        "--word-value 9=kaputt",
        100);
    EXPECT_EQ(result.status, 255) << result.out;
    const std::string answer_file = std::string(Transfer) + "s2o.dat";
    EXPECT_EQ(read("Errors.Msg"),
              whole_run::formatted(evolvo::Fehlerblock_Aufgabe, "Kugel") +
                  whole_run::formatted(evolvo::Fehlerblock_Generation, 4) +
                  whole_run::formatted(evolvo::Antwort_unvollstaendig, answer_file.c_str(), 10) +
                  evolvo::Fehlerblock_Schluss);
    // After the first answer sleeptime is 0. Request 9 is read at once and then
    // nine times more, each time after 2 s: the break adds 2 and the two
    // parameter lines read in full before it take 2 off again. The failure
    // ends the run without the stop pause.
    EXPECT_EQ(support::pause_lines(result.err),
              "#pause 1\n#pause 2\n#pause 2\n#pause 2\n#pause 2\n#pause 2\n#pause 2\n"
              "#pause 2\n#pause 2\n#pause 2\n");
    const auto history = whole_run::read_history(read("history.txt"), "Kugel");
    ASSERT_EQ(history.size(), 3u) << "every new best kept";
    EXPECT_EQ(history.back().wert, "20");
    const std::string result_file = read("result.erg");
    EXPECT_EQ(result_file.rfind("Present results of \"Kugel\" after 3 generations:", 0), 0u);
    EXPECT_NE(result_file.find("End of result printout\n"), std::string::npos) << "complete";
    EXPECT_TRUE(simulator_stopped()) << "the stop message reached the simulator";
}

TEST_F(Hardening, ExtraAndMissingPartsOfTheAnswer) {
    write_problem({{"x", 3, -10, 10}, {"y", 2, -10, 10}});
    const auto result = run_with("--count 3=5 --count 4=1");
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_TRUE(simulator_stopped());
    const auto logged = requests();
    ASSERT_GT(logged.size(), 5u);
    EXPECT_EQ(logged[4].parameters.size(), 1u) << "the answer's smaller count holds from then on";
}

// --- peakprobe ---------------------------------------------------------------

struct MeasurementCase {
    const char* name;
    std::string data;
    std::string output;  // the output file's line, or the part of it that is fixed
};

void PrintTo(const MeasurementCase& c, std::ostream* out) { *out << c.name; }

class HardeningPeakprobe : public testing::TestWithParam<MeasurementCase> {};

TEST_P(HardeningPeakprobe, ComputesByTheRulesWithoutCrashing) {
    const auto& c = GetParam();
    support::ScratchDir dir;
    support::write_file(dir / "mess.dat", c.data);
    const auto result = support::run(PEAKPROBE, dir.path(), "mess.dat 1 0 1 aus.dat", 30);
    EXPECT_EQ(result.status, 0);
    const std::string line = support::read_file(dir / "aus.dat");
    EXPECT_EQ(line.rfind("Mittlerer quadrat. Fehler: ", 0), 0u) << line;
    EXPECT_NE(line.find(c.output), std::string::npos) << line;
}

INSTANTIATE_TEST_SUITE_P(
    Measurements, HardeningPeakprobe,
    testing::Values(
        // junk stops the conversion at once: 99 points of (0, 0), each off by A = 1
        MeasurementCase{"binary junk", "\x01\x02garbage\xff",
                        "Mittlerer quadrat. Fehler: 1.000000\n"},
        MeasurementCase{"out of range", "0 1e999\n", "Mittlerer quadrat. Fehler: inf\n"},
        MeasurementCase{"not a number", "nan nan\n", "nan\n"},
        MeasurementCase{"a very long line", std::string(100000, '7') + " 1\n",
                        "Mittlerer quadrat. Fehler: 1.000000\n"}),
    [](const testing::TestParamInfo<MeasurementCase>& info) {
        return support::case_name(info.param.name);
    });

}  // namespace
}  // namespace hardening
