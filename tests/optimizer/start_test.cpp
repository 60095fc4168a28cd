// Start-up: the simulator's command line, the history heading, the first
// parents and their evaluation, with a test that plays the simulator.
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <ostream>
#include <string>

#include "base/population.h"
#include "base/system.h"
#include "exchange/austausch.h"
#include "in_process.h"
#include "optimizer/start.h"

namespace evolvo {
namespace {

// The spread the tests expect around each start value is the start value itself at init_var 1, and
// zero at init_var 0.
const std::string GoodProblem =
    "Glocke Parameter: 3 Name Start Unten Oben\n"
    "a 2 0 10\n"
    "m 0.5 0.4 0.6\n"  // narrower than the spread: the clamps show
    "s 20 0 10\n";     // start outside its bounds

// The defaults give four parents. The arguments are the three settings the tests vary; a test that
// needs another one changed, such as minimize, writes the whole line itself.
std::string strategy(const std::string& parents = "4", const std::string& init_var = "1",
                     const std::string& transfer = "./") {
    return "GAV-0.5 maximize simulator_name ./sim optidelay 0 individual_number 10 best " +
           parents +
           " inbreeding 0 display 3 result_file erg.dat history_file hist.dat transfer_dir " +
           transfer + " tau0 0.1 tau1 0.1 init_var " + init_var + " auto_stop 2\n";
}

class Startup : public support::InProcessTest {
protected:
    // The files have to be in place before init reads them. The played simulator looks its answer
    // up by the number of requests so far, and the current one is already counted: the first
    // request gets values[0] = 5, the second values[1] = 9. A fifth request would make at() throw.
    void SetUp() override {
        InProcessTest::SetUp();
        write("conditio.dat", GoodProblem);
        write("strateg.dat", strategy());
        write("hist.dat", "Active problem: \"earlier\":\n\n");
        play_simulator(
            [this](const evolvo::sim::Request&) { return values.at(requests.size() - 1); });
    }
    // For starts that are expected to succeed. Tests in which init ends the run or hands up a
    // signal capture the output themselves.
    std::string init_output() {
        testing::internal::CaptureStdout();
        EXPECT_EQ(init(zustand), Stopgrund::keiner);
        return testing::internal::GetCapturedStdout();
    }
    Laufzustand zustand;
    // The largest value stands in slot 1 and not in slot 0, so a start that took the best parent's
    // value for the value of slot 0 would be noticed.
    std::vector<double> values = {5, 9, 7, 1};
};

// With exec the shell is replaced by the simulator, so the process started is the simulator itself
// and no shell is left waiting in between.
TEST_F(Startup, StartsTheSimulatorItselfThroughTheCommandInterpreter) {
    init_output();
    EXPECT_EQ(commands, std::vector<std::string>{"/bin/sh -c exec ./sim"});
}

TEST_F(Startup, AppendsTheHeadingToTheHistory) {
    init_output();
    EXPECT_EQ(read("hist.dat"), "Active problem: \"earlier\":\n\nActive problem: \"Glocke\":\n\n");
}

// The first parents for the seed 1 (the seam's clock says 1): slot 0 at the
// start values, the others drawn around them, one Kennzahl and then one
// number per parameter each, clamped to the bounds.
struct FirstParent {
    int kennzahl;
    double para[3];
};

void PrintTo(const FirstParent& p, std::ostream* os) { *os << "Kennzahl " << p.kennzahl; }

TEST_F(Startup, BuildsTheFirstParentsInTheOrderOfTheirDraws) {
    init_output();
    // The numbers are compared exactly. A draw added, left out or moved shifts the ones after it,
    // so a change to the order shows up here even if the parents still look plausible. Slot 0
    // keeps the start of 20 for the third parameter although its upper bound is 10; the drawn
    // parents are clamped to 10.
    const FirstParent expected[] = {
        {1, {2, 0.5, 20}},
        {7261, {1.9120914334543901, 0.46458326975310527, 10}},
        {88, {2.3927579577013458, 0.4, 10}},    // m drawn below its lower bound
        {4061, {2.2638477736747338, 0.6, 10}},  // m drawn above its upper bound
    };
    const double start[] = {2, 0.5, 20};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("slot " + std::to_string(k) + ", " + testing::PrintToString(expected[k]));
        EXPECT_EQ(Individuum[k].Kennzahl, expected[k].kennzahl);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(Individuum[k].Para[i], expected[k].para[i]) << "parameter " << i;
            EXPECT_EQ(Individuum[k].Streu[i], start[i]) << "from the start, not from the draw";
        }
        EXPECT_EQ(Individuum[k].Mama, 0);
        EXPECT_EQ(Individuum[k].Papa, 0);
        EXPECT_EQ(Individuum[k].Alter, 0);
    }
    EXPECT_EQ(Individuum[1].Para[2], 10) << "a start outside the bounds is clamped";
    EXPECT_EQ(Individuum[4].Kennzahl, 0) << "only Bestenzahl parents";
}

TEST_F(Startup, EvaluatesEveryParentAndTakesTheValueOfSlotZero) {
    const std::string out = init_output();
    EXPECT_NE(out.find("Parent result no. 0: 5\nParent result no. 1: 9\n"
                       "Parent result no. 2: 7\nParent result no. 3: 1\n"),
              std::string::npos)
        << out;
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(support::values(requests[0]), (std::vector<double>{2, 0.5, 20}));
    EXPECT_EQ(support::names(requests[0]), (std::vector<std::string>{"a", "m", "s"}));
    EXPECT_EQ(Individuum[1].Wert, 9);
    EXPECT_EQ(zustand.Bestwert, 5) << "slot 0, even though slot 1 is better when maximizing";
    EXPECT_EQ(zustand.Bestgeneration, 0);
}

TEST_F(Startup, FromTheAnswerAParentKeepsOnlyTheValue) {
    // Takes the place of the fixture's simulator and gives each request the same answer: number
    // 1234, two parameters where three were sent, and the value 42. The data is written before the
    // empty s2o.msg, so whoever sees the message finds the answer complete.
    on_pause = [this] {
        if (!exists("o2s.msg")) return;
        std::remove(path("o2s.msg").c_str());
        write("s2o.dat", support::answer(1234, {{-1, -2}, {-3, -4}}, 42, 7, 8, 9));
        write("s2o.msg", "");
    };
    init_output();
    EXPECT_EQ(Individuum[0].Para[0], 2);
    EXPECT_EQ(Individuum[0].Streu[1], 0.5);
    EXPECT_NE(Individuum[0].Kennzahl, 1234);
    EXPECT_EQ(Individuum[0].Mama, 0);
    EXPECT_EQ(Individuum[0].Wert, 42);
    EXPECT_EQ(Parazahl, 2) << "the answer's count holds for the rest of the run";
}

// With nothing to spread, the clamp still applies to the drawn parents: in slot 2 the start of 20
// becomes 10, while slot 0 is sent as given.
TEST_F(Startup, WithoutSpreadStartValuesAndStepSizeZero) {
    write("strateg.dat", strategy("3", "0"));
    init_output();
    EXPECT_EQ(Individuum[0].Para[2], 20);
    EXPECT_EQ(Individuum[2].Para[0], 2);
    EXPECT_EQ(Individuum[2].Para[2], 10);
    EXPECT_EQ(Individuum[2].Streu[0], 0);
}

TEST_F(Startup, ASingleParent) {
    write(
        "strateg.dat",
        "GAV-0.5 minimize simulator_name ./sim optidelay 0 individual_number 2 best 1 inbreeding 1 "
        "display 3 result_file erg.dat history_file hist.dat transfer_dir ./ tau0 0.1 tau1 0.1 "
        "init_var 1 auto_stop 2\n");
    const std::string out = init_output();
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_EQ(out.find("Parent result no. 1"), std::string::npos);
}

TEST_F(Startup, ASignalWhileTheParentsAreOutIsHandedUpAndTheStopLeftToTheLoop) {
    // The copy is needed because on_pause is replaced next; calling on_pause from inside the new
    // function would call that function again. While requests is empty the pause answers the first
    // parent. From then on each pause only sets the signal, so the second parent stays unanswered.
    const auto answer_request = on_pause;
    // The first parent is answered; the signal comes while the second is out.
    on_pause = [this, answer_request] {
        if (requests.empty())
            answer_request();
        else
            setze_Signal(SIGTERM);
    };
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const Stopgrund grund = init(zustand);
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    // The signal outlives the call to init, so it is cleared for the tests that follow. This comes
    // before the checks because a failing ASSERT leaves the test at once.
    setze_Signal(0);
    EXPECT_EQ(grund, Stopgrund::Signal);
    EXPECT_FALSE(exists("Status.Erg")) << "the stop sequence is the loop's";
    ASSERT_FALSE(requests.empty());
    // A count of zero parameters is what marks the stop message, as in the test with the
    // unwritable history below.
    for (const auto& request : requests) EXPECT_NE(request.count, 0) << "no stop message yet";
    EXPECT_EQ(std::count(pauses.begin(), pauses.end(), 4), 0) << "no stop pause yet";
}

TEST_F(Startup, NoCommandInterpreterEndsWithMinusOne) {
    start_fails = true;
    testing::internal::CaptureStdout();
    // Here init does not return; exit_status hands back the status the run ended with.
    EXPECT_EQ(exit_status([this] { init(zustand); }), -1);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string message = "\n\n\aSpecified simulator couldn't be started!!\n";
    ASSERT_GE(out.size(), message.size());
    // Only the end of the output is compared, so whatever is printed before the failed start does
    // not matter.
    EXPECT_EQ(out.substr(out.size() - message.size()), message);
    EXPECT_EQ(pauses, std::vector<int>{4});
    // The simulator is started before the heading is appended, so a failed start leaves the
    // history as it was.
    EXPECT_EQ(read("hist.dat"), "Active problem: \"earlier\":\n\n");
    EXPECT_TRUE(requests.empty());
}

TEST_F(Startup, ASimulatorThatEndsWhileItsRequestIsOutEndsTheRunAtOnce) {
    // A wait status holds the exit code in its second byte: 2 << 8 = 512 is a normal end with code
    // 2, and the zero low bits mean that no signal ended the process. Since this also replaces the
    // answering function, the request stays out.
    on_pause = [this] { simulator_status = 2 << 8; };  // exit status 2
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(exit_status([this] { init(zustand); }), -1);
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("evolvo: The simulator (process 4242) ended with exit status 2 while its "
                       "request was out"),
              std::string::npos)
        << err;
    EXPECT_NE(read("Errors.Msg").find("Faulty transmission of an individual in 0. generation\n"),
              std::string::npos);
}

TEST_F(Startup, AnUnwritableHistorySendsTheSimulatorTheStopMessage) {
    std::filesystem::remove(path("hist.dat"));
    // A directory of the same name makes opening the file for writing fail whatever the user's
    // rights are; a write-protected file would not stop root.
    std::filesystem::create_directory(path("hist.dat"));
    testing::internal::CaptureStdout();
    // The status is 1 here, not the -1 of a failed start or transmission. The simulator is already
    // running by now, so it has to be told to stop before the run ends.
    EXPECT_EQ(exit_status([this] { init(zustand); }), 1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("\aFile <hist.dat> couldn't be written!!\n"), std::string::npos);
    EXPECT_EQ(read("o2s.dat"),
              "Individuum mit 0 Parametern\nKennzahl 0\nMama     0\nPapa     0\nAlter    0\n");
    ASSERT_EQ(requests.size(), 1u) << "the stop message, seen by the simulator during the pause";
    EXPECT_EQ(requests[0].count, 0);
    EXPECT_EQ(pauses.back(), 5);
}

TEST_F(Startup, AParentThatCannotBeSentEndsWithMinusOne) {
    // The directory fehlt/ is never created, so the request for the first parent cannot be
    // written. The whole of Errors.Msg is compared, including the task's name from conditio.dat.
    write("strateg.dat", strategy("4", "1", "fehlt/"));
    testing::internal::CaptureStdout();
    EXPECT_EQ(exit_status([this] { init(zustand); }), -1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(read("Errors.Msg"),
              "Run time problem executing the task \"Glocke\":\n"
              "Faulty transmission of an individual in 0. generation\n"
              "Execution is stopped\n\n");
}

}  // namespace
}  // namespace evolvo
