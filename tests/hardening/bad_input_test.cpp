// Bad input of every kind, end to end against the real programs: each gives
// its clear message or runs by the program's rules, nothing crashes, and a run
// that was going keeps every line it had written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files.h"
#include "fixed_texts.h"
#include "programs.h"
#include "whole_run.h"

namespace hardening {
namespace {

using whole_run::Strategy;
using whole_run::WholeRun;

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

// nan or infinity would reach every request and make every value nan:
// refused, like reversed bounds, before the simulator is started. A
// subnormal number is held and runs by the rules.
TEST_F(Hardening, NumbersOutOfRangeAreRefusedBeforeTheSimulatorStarts) {
    write_problem({{"x", 3, -10, 10}});
    support::write_file(
        path("conditio.dat"),
        "Kugel Parameter: 3 a b c d\nklein 4.9e-324 -1e308 1e308\nnichts 1 nan 5\nx 2 -10 10\n");
    const auto result = run_with("--default-value 1");
    EXPECT_EQ(result.status, 1) << result.out;
    EXPECT_NE(result.out.find("0. parameter: \"klein\" starting at 4.94066E-324 in "
                              "[-1E+308;1E+308]\n\aFaulty problem file at 1. parameter: lower "
                              "bound of \"nichts\" is not a finite number!\n"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(result.err,
              "evolvo: conditio.dat:3: 1. parameter \"nichts\": its lower bound must be a finite "
              "number, found \"nan\"\n#pause 5\n");
    EXPECT_FALSE(exists("simulator.pid")) << "no simulator may be started";
    EXPECT_FALSE(exists("Status.Erg"));
}

// Reversed bounds would pin the parameter to its upper bound for the whole
// run: refused before the simulator is started.
TEST_F(Hardening, ReversedBoundsAreRefusedBeforeTheSimulatorStarts) {
    write_problem({{"x", 3, 10, -10}});
    const auto result = run_with("--center 0");
    EXPECT_EQ(result.status, 1) << result.out;
    EXPECT_NE(result.out.find("\aFaulty problem file at 0. parameter: lower bound of \"x\" above "
                              "its upper bound!\n"),
              std::string::npos)
        << result.out;
    EXPECT_EQ(support::pause_lines(result.err), "#pause 5\n");
    EXPECT_FALSE(exists("simulator.pid")) << "no simulator may be started";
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
    EXPECT_EQ(
        read("Errors.Msg"),
        support::failed_transmission(
            "Kugel", 4, "Answer file <" + answer_file + "> still incomplete after 10 readings\n"));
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

// strateg.dat read within the bounds every program reads it with: an endless
// stream, or a word that runs past a line's bound, is refused at once at its
// line, before the simulator is started.
TEST_F(Hardening, AStrategyFileBeyondItsBoundsIsRefusedAtOnce) {
    struct Case {
        const char* name;
        std::string text;  // strateg.dat; empty: /dev/zero
        std::string console, err;
    };
    const Case cases[] = {
        {"/dev/zero", "", "\aFaulty initialization file at header line!\n\n",
         "evolvo: strateg.dat:1: the line is longer than 65536 bytes\n#pause 5\n"},
        {"a 2 MiB word", "GAV-0.5\nminimize\nsimulator_name " + std::string(2 << 20, 'a') + "\n",
         "\aFaulty initialization at \"simulator_name\"!\n",
         "evolvo: strateg.dat:3: the line is longer than 65536 bytes\n#pause 5\n"},
    };
    write_problem({{"x", 3, -10, 10}});
    write_simulator("--default-value 1");
    for (const Case& c : cases) {
        std::filesystem::remove(path("strateg.dat"));
        if (c.text.empty())
            ASSERT_EQ(symlink("/dev/zero", path("strateg.dat").c_str()), 0);
        else
            support::write_file(path("strateg.dat"), c.text);
        const auto result = run(20);
        EXPECT_EQ(result.status, 1) << c.name << "\n" << result.err;
        EXPECT_NE(result.out.find(c.console), std::string::npos) << c.name << "\n" << result.out;
        EXPECT_EQ(result.err, c.err) << c.name;
        EXPECT_FALSE(exists("simulator.pid")) << c.name << ": no simulator may be started";
    }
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
