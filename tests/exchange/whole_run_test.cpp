// Whole runs of evolvo with the test simulator. They run the build whose
// pauses are only logged, so that a run costs no more than its work; the
// one run that depends on a pause really passing (an answer completed while
// evolvo waits to read it again) runs the shipped program. Populations are
// small and most runs are cut short by a stop file that the simulator lays
// when it takes a given request.
//
// With 2 parents among 4 individuals the requests fall as follows: 1 and 2 are
// the first parents (generation 0), and generation g sends 2g + 1 and 2g + 2.
#include <gmock/gmock.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "fixed_texts.h"
#include "whole_run.h"

namespace whole_run {

namespace {

const std::vector<ParameterDefinition> Plane = {{"x", 3, -10, 10}, {"y", 2, -10, 10}};
const std::vector<ParameterDefinition> Line = {{"x", 3, -10, 10}};

std::vector<std::string> names(const std::vector<ParameterDefinition>& parameters) {
    std::vector<std::string> result;
    for (const auto& p : parameters) result.push_back(p.name);
    return result;
}

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::vector<std::string> parameter_names(const LoggedRequest& r) {
    std::vector<std::string> result;
    for (const auto& p : r.parameters) result.push_back(p.name);
    return result;
}

void expect_same(const ListLine& l, const LoggedRequest& r) {
    EXPECT_EQ(l.kennzahl, r.kennzahl);
    EXPECT_EQ(l.mama, r.mama);
    EXPECT_EQ(l.papa, r.papa);
}

}  // namespace

// --- runs that end in order -------------------------------------------------

// --no-pause leaves out the first reading's pause and the one after the stop
// message, and nothing else: the same console and the same files.
TEST_F(WholeRun, NoPauseLeavesOutThePausesAndNothingElse) {
    write_problem(Plane);
    Strategy s;
    s.individual_number = 8;
    s.best = 2;
    s.auto_stop = 4;
    write_strategy(s);
    write_simulator("--center 1");
    const auto paused = run_with({"--seed", "5"});
    ASSERT_EQ(paused.status, 0) << paused.err;
    EXPECT_EQ(support::pause_lines(paused.err), "#pause 1\n#pause 4\n");
    const std::string history = read("history.txt"), result = read("result.erg"),
                      status = read("Status.Erg");
    for (const char* name : {"history.txt", "result.erg", "Status.Erg"})
        std::filesystem::remove(path(name));

    const auto quick = run_with({"--seed", "5", "--no-pause"});
    ASSERT_EQ(quick.status, 0) << quick.err;
    EXPECT_EQ(support::pause_lines(quick.err), "");
    EXPECT_EQ(quick.out, paused.out);
    EXPECT_EQ(read("history.txt"), history);
    EXPECT_EQ(read("result.erg"), result);
    EXPECT_EQ(read("Status.Erg"), status);
    EXPECT_TRUE(simulator_stopped());
}

TEST_F(WholeRun, ConvergesAndEndsByTheStoppingRule) {
    write_problem(Plane);
    Strategy s;
    s.individual_number = 12;
    s.best = 3;
    s.display = 3;
    s.auto_stop = 10;
    write_strategy(s);
    write_simulator("--center 1");

    const auto result = run(60);
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_TRUE(ends_with(result.out, support::StopMessage));
    EXPECT_TRUE(simulator_stopped());
    // Every answer is read whole at the first reading, so only the very first
    // waits for sleeptime.
    EXPECT_EQ(support::pause_lines(result.err), "#pause 1\n#pause 4\n");

    // Every new best is lower than the one before, and the start value 5 has
    // come down towards 0 (in trials the last best stayed below 0.03; a run
    // whose steps stall early can stop above that).
    const auto history = read_history(read("history.txt"), "Kugel");
    ASSERT_FALSE(history.empty());
    for (std::size_t k = 1; k < history.size(); ++k) {
        EXPECT_GT(history[k].generation, history[k - 1].generation);
        EXPECT_LT(std::stod(history[k].wert), std::stod(history[k - 1].wert));
    }
    for (const auto& h : history) EXPECT_EQ(h.sleeptime, 0);
    EXPECT_LT(std::stod(history.back().wert), 0.5);

    // The last new best, then 10 generations without one, then one offspring.
    const int generations = history.back().generation + s.auto_stop + 1;
    EXPECT_EQ(generation_headers(result.out), generations);
    EXPECT_EQ(evaluations(), 3 + (generations - 1) * 9 + 1);

    const auto status = read_result(read("Status.Erg"), "Kugel", names(Plane));
    EXPECT_EQ(status.generations, generations);
    ASSERT_EQ(status.parents.size(), 3u);
    for (std::size_t j = 1; j < status.parents.size(); ++j)
        EXPECT_LE(std::stod(status.parents[j - 1].wert), std::stod(status.parents[j].wert));
    const auto last = read_result(read("result.erg"), "Kugel", names(Plane));
    EXPECT_EQ(last.generations, history.back().generation);
    ASSERT_FALSE(last.parents.empty());
    EXPECT_EQ(last.parents[0].wert, history.back().wert);

    // The stop message carries slot 0 as the last report listed it.
    const auto logged = requests();
    ASSERT_FALSE(logged.empty());
    ASSERT_TRUE(logged.back().stop);
    EXPECT_TRUE(logged.back().parameters.empty());
    const auto listed = reports(result.out);
    ASSERT_EQ(listed.size(), static_cast<std::size_t>(generations - 1));
    ASSERT_FALSE(listed.back().list.empty());
    expect_same(listed.back().list[0], logged.back());
    EXPECT_FALSE(exists("Errors.Msg"));
}

TEST_F(WholeRun, AStopFileBeforeTheRunLeavesOneOffspring) {
    write_problem(Plane);
    write_strategy(Strategy{});
    // The answer to the first parent brings other parameters; a parent keeps
    // its own.
    write_simulator("--value 1=7 --value 2=8 --default-value 9 --set 1=0.5");
    support::write_file(path("stop"), "");

    const auto result = run();
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(ends_with(result.out, support::StopMessage));
    // The first answer is read after a second, and the stop message is given
    // four seconds before the program ends.
    EXPECT_EQ(support::pause_lines(result.err), "#pause 1\n#pause 4\n");
    EXPECT_TRUE(simulator_stopped());
    EXPECT_EQ(generation_headers(result.out), 1);
    EXPECT_TRUE(reports(result.out).empty());
    EXPECT_FALSE(exists("stop"));
    EXPECT_EQ(evaluations(), 3);

    const auto status = read_result(read("Status.Erg"), "Kugel", names(Plane));
    EXPECT_EQ(status.generations, 1);
    ASSERT_EQ(status.parents.size(), 2u);
    EXPECT_EQ(status.parents[0].wert, "7");
    EXPECT_EQ(status.parents[1].wert, "8");
    ASSERT_EQ(status.parents[0].parameters.size(), 2u);
    EXPECT_EQ(status.parents[0].parameters[0].value, "3");
    EXPECT_EQ(status.parents[0].parameters[0].step, "1.5");
    EXPECT_EQ(status.parents[0].parameters[1].value, "2");
    EXPECT_EQ(status.parents[0].parameters[1].step, "1");

    EXPECT_TRUE(read_history(read("history.txt"), "Kugel").empty());
    EXPECT_FALSE(exists("result.erg"));
}

TEST_F(WholeRun, TheStoppingRuleCountsGenerationsSinceTheLastBest) {
    write_problem(Plane);
    Strategy s;
    s.auto_stop = 3;
    write_strategy(s);
    // Only request 5, the first offspring of generation 2, is a new best.
    write_simulator("--default-value 10 --value 5=1");

    const auto result = run();
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(ends_with(result.out, support::StopMessage));
    EXPECT_TRUE(simulator_stopped());
    // 2 parents, generations 1 to 5 in full, the first offspring of 6.
    EXPECT_EQ(evaluations(), 2 + 5 * 2 + 1);
    EXPECT_EQ(generation_headers(result.out), 6);
    EXPECT_EQ(reports(result.out).size(), 5u);
    EXPECT_EQ(occurrences(result.out, "Absolute best value 10 in 0. generation\n\n"), 1);
    EXPECT_EQ(occurrences(result.out, "Absolute best value 1 in 2. generation\n\n"), 3);

    const auto history = read_history(read("history.txt"), "Kugel");
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].generation, 2);
    EXPECT_EQ(history[0].wert, "1");
    EXPECT_EQ(read_result(read("Status.Erg"), "Kugel", names(Plane)).generations, 6);
}

// The sphere around (1, 1) with a fixed seed, run twice: the creeping tail
// of improvements below --tol-fun 1e-3 no longer holds "auto_stop" off, so
// the run with it ends sooner. Up to its stop it is the same run: every new
// best is still recorded, and the first run's history begins with its own.
TEST_F(WholeRun, ToleranceEndsARunWhoseImprovementsFallBelowIt) {
    write_problem(Plane);
    Strategy s;
    s.individual_number = 20;
    s.best = 4;
    s.display = 1;
    s.auto_stop = 10;
    write_strategy(s);
    write_simulator("--center 1");
    const support::Result plain = run_with({"--seed", "3"}, 60);
    ASSERT_EQ(plain.status, 0) << plain.err;
    const std::string plain_history = read("history.txt");
    for (const char* name :
         {"history.txt", "result.erg", "Status.Erg", "requests.log", "stopped", "simulator.pid"})
        std::remove(path(name).c_str());

    const support::Result tolerant = run_with({"--seed", "3", "--tol-fun", "1e-3"}, 60);
    ASSERT_EQ(tolerant.status, 0) << tolerant.err;
    EXPECT_TRUE(simulator_stopped());
    const std::string history = read("history.txt");
    EXPECT_EQ(plain_history.rfind(history, 0), 0u) << history;
    const auto bests = read_history(history, "Kugel");
    ASSERT_GE(bests.size(), 2u);
    // The generation of the last best that beat the one before by more than
    // 1e-3 (the start's value is 5), then auto_stop generations, then one
    // offspring.
    int counted = 0;
    double so_far = 5;
    for (const HistoryLine& h : bests) {
        if (so_far - std::stod(h.wert) > 1e-3) counted = h.generation;
        so_far = std::stod(h.wert);
    }
    EXPECT_LT(counted, bests.back().generation) << "no improvement fell below the tolerance";
    EXPECT_EQ(generation_headers(tolerant.out), counted + s.auto_stop + 1);
    // In trials 26 generations against 69.
    EXPECT_LT(generation_headers(tolerant.out), generation_headers(plain.out) / 2);
    EXPECT_THAT(tolerant.err,
                ::testing::HasSubstr(formatted("the best found in generation %d\n", counted)));
    // The console names where the best value itself came from, also after a
    // best that did not count.
    std::map<std::string, int> found_in;
    for (const HistoryLine& h : bests) found_in[h.wert] = h.generation;
    int beyond_counted = 0;
    const std::regex absolute("Absolute best value (\\S+) in (\\d+)\\. generation");
    for (std::sregex_iterator m(tolerant.out.begin(), tolerant.out.end(), absolute), end; m != end;
         ++m) {
        EXPECT_EQ(std::stoi((*m)[2]), found_in[(*m)[1]]) << (*m)[0];
        if (std::stoi((*m)[2]) > counted) ++beyond_counted;
    }
    EXPECT_GT(beyond_counted, 0);
}

// --- a request that cannot be sent -------------------------------------------

struct BlockCase {
    const char* name;
    const char* file;           // the transfer file that becomes a directory
    int after;                  // requests answered before the failing one
    int generation;             // the generation of the failing request
    bool stop_message_visible;  // the request file still takes the stop message
};

void PrintTo(const BlockCase& c, std::ostream* out) {
    *out << c.file << " blocked after " << c.after << " requests";
}

class WholeRunBlockedFile : public WholeRun, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(WholeRunBlockedFile, EndsWithFailureBlockAndTriedStopMessage) {
    const BlockCase c = GetParam();
    write_problem(Plane);
    write_strategy(Strategy{});
    write_simulator("--default-value 10 --block " + std::to_string(c.after) + "=" + c.file);

    const auto result = run();
    EXPECT_EQ(result.status, 255);
    // Read the simulator's log only once it has ended.
    if (c.stop_message_visible) {
        EXPECT_TRUE(simulator_stopped());
    }
    EXPECT_EQ(read("Errors.Msg"), support::failed_transmission("Kugel", c.generation));
    // Only the first reading waits; a failed run ends without the stop pause.
    EXPECT_EQ(support::pause_lines(result.err), "#pause 1\n");
    EXPECT_EQ(evaluations(), c.after);
    EXPECT_EQ(generation_headers(result.out), c.generation);
    EXPECT_EQ(result.out.find("Program stop by user"), std::string::npos);
    EXPECT_FALSE(exists("Status.Erg"));
    if (!c.stop_message_visible) return;
    const auto request = lines(read(std::string(Transfer) + "o2s.dat"));
    ASSERT_EQ(request.size(), 5u);
    EXPECT_EQ(request[0], "Individuum mit 0 Parametern");
}

INSTANTIATE_TEST_SUITE_P(WholeRun, WholeRunBlockedFile,
                         ::testing::Values(
                             // request 7, the first offspring of generation 3
                             BlockCase{"NoticeFile", "o2s.msg", 6, 3, true},
                             // request 2, the second parent
                             BlockCase{"RequestFile", "o2s.dat", 1, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- answers that are read again -----------------------------------------------

// The run's pauses of less than 4 s waited as shipped, since the simulator
// completes the answer while evolvo really waits; the stop sequence's 4 s
// are only logged. One parameter, so that every answer read whole lowers
// sleeptime by 1; it starts at 1 and reaches 0 with the first answer.
//
// The answer to request 4 is announced with its header line only: the first
// reading breaks off, sleeptime becomes 2; after that pause (the simulator
// completes the file after 1 s) the answer is read whole: 1. Generation 1
// reports that 1 and its new best records it; request 5 is read after a pause
// of 1 and brings it back to 0, so generation 2 reports 0. The answer to
// request 8 comes without its value line: its parameter line is read in full
// before the break (0 stays 0), then +2, and whole after the pause: 1 again,
// which generation 3 reports and records with its new best.
TEST_F(WholeRun, TwoPartAnswersAreReadWholeAfterALongerRealPause) {
    write_problem(Line);
    write_strategy(Strategy{});
    write_simulator(
        "--default-value 10 --value 3=5 --value 4=3 --value 8=2 --stop-file 9 "
        "--two-part 4=1 --two-part 8=5");

    const auto result = run_real_below(4);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(support::pause_lines(result.err), "#pause 4\n");
    EXPECT_TRUE(ends_with(result.out, support::StopMessage));
    EXPECT_TRUE(simulator_stopped());
    EXPECT_EQ(evaluations(), 9);
    const auto listed = reports(result.out);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].sleeptime, 1);
    EXPECT_EQ(listed[1].sleeptime, 0);
    EXPECT_EQ(listed[2].sleeptime, 1);
    // The values come from the complete answers.
    const auto logged = requests();
    ASSERT_GE(logged.size(), 8u);
    ASSERT_FALSE(listed[0].list.empty());
    EXPECT_EQ(listed[0].list[0].wert, "3");
    expect_same(listed[0].list[0], logged[3]);
    ASSERT_FALSE(listed[2].list.empty());
    EXPECT_EQ(listed[2].list[0].wert, "2");
    expect_same(listed[2].list[0], logged[7]);

    const auto history = read_history(read("history.txt"), "Kugel");
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].generation, 1);
    EXPECT_EQ(history[0].wert, "3");
    EXPECT_EQ(history[0].sleeptime, 1);
    EXPECT_EQ(history[1].generation, 3);
    EXPECT_EQ(history[1].wert, "2");
    EXPECT_EQ(history[1].sleeptime, 1);
    EXPECT_FALSE(exists(std::string(Transfer) + "s2o.dat"));
}

// --- answers the run goes on with ------------------------------------------------

struct NanCase {
    const char* direction;
    const char* wert;  // the number beside the nan in generation 1
};

void PrintTo(const NanCase& c, std::ostream* out) { *out << c.direction << ", " << c.wert; }

class WholeRunNanAnswer : public WholeRun, public ::testing::WithParamInterface<NanCase> {};

// Request 3 answers nan, request 4 a number better than the parents' 10.
TEST_P(WholeRunNanAnswer, StandsBehindEveryNumber) {
    const NanCase c = GetParam();
    write_problem(Plane);
    Strategy s;
    s.direction = c.direction;
    write_strategy(s);
    write_simulator(std::string("--default-value 10 --value 3=nan --value 4=") + c.wert +
                    " --stop-file 5");

    const auto result = run();
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(simulator_stopped());
    EXPECT_EQ(evaluations(), 5);
    const auto listed = reports(result.out);
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_EQ(listed[0].list.size(), 2u);
    EXPECT_EQ(listed[0].list[0].wert, c.wert);
    EXPECT_EQ(listed[0].list[1].wert, "NAN");

    const auto history = read_history(read("history.txt"), "Kugel");
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].wert, c.wert);
    const auto status = read_result(read("Status.Erg"), "Kugel", names(Plane));
    EXPECT_EQ(status.generations, 2);
    ASSERT_EQ(status.parents.size(), 2u);
    EXPECT_EQ(status.parents[0].wert, c.wert);
    EXPECT_EQ(status.parents[1].wert, "NAN");
}

INSTANTIATE_TEST_SUITE_P(WholeRun, WholeRunNanAnswer,
                         ::testing::Values(NanCase{"minimize", "7"}, NanCase{"maximize", "12"}),
                         [](const auto& info) { return std::string(info.param.direction); });

struct InfinityCase {
    const char* direction;
    const char* infinity;  // the value item of answer 3, as the simulator writes it
    const char* wert;      // the number beside it in generation 1
};

void PrintTo(const InfinityCase& c, std::ostream* out) {
    *out << c.direction << ", " << c.infinity << " beside " << c.wert;
}

class WholeRunInfiniteAnswer : public WholeRun,
                               public ::testing::WithParamInterface<InfinityCase> {};

// An infinity is no result: filed as nan, it stands behind the number in the
// list, the history and Status.Erg, and the summary names the same best.
TEST_P(WholeRunInfiniteAnswer, IsFiledAsAFailedEvaluation) {
    const InfinityCase c = GetParam();
    write_problem(Plane);
    Strategy s;
    s.direction = c.direction;
    write_strategy(s);
    write_simulator(std::string("--default-value 10 --word-value 3=") + c.infinity +
                    " --value 4=" + c.wert + " --stop-file 5");

    const auto result = run();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(simulator_stopped());
    const auto listed = reports(result.out);
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_EQ(listed[0].list.size(), 2u);
    EXPECT_EQ(listed[0].list[0].wert, c.wert);
    EXPECT_EQ(listed[0].list[1].wert, "NAN");
    const auto history = read_history(read("history.txt"), "Kugel");
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].wert, c.wert);
    const auto status = read_result(read("Status.Erg"), "Kugel", names(Plane));
    ASSERT_EQ(status.parents.size(), 2u);
    EXPECT_EQ(status.parents[0].wert, c.wert);
    EXPECT_EQ(status.parents[1].wert, "NAN");
    EXPECT_NE(result.err.find("evolvo: summary: best value " + std::string(c.wert) +
                              " in generation 1 (Kennzahl " +
                              std::to_string(listed[0].list[0].kennzahl) + ")\n"),
              std::string::npos)
        << result.err;
    for (const std::string& text :
         {result.out, result.err, read("history.txt"), read("result.erg"), read("Status.Erg")})
        EXPECT_EQ(text.find("INF"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(WholeRun, WholeRunInfiniteAnswer,
                         ::testing::Values(InfinityCase{"minimize", "-inf", "7"},
                                           InfinityCase{"minimize", "inf", "7"},
                                           InfinityCase{"maximize", "inf", "12"},
                                           InfinityCase{"maximize", "-INF", "12"}),
                         [](const auto& info) {
                             return std::string(info.param.direction) +
                                    (info.param.infinity[0] == '-' ? "Minus" : "Plus");
                         });

struct CountCase {
    int announced;  // parameters the answer to request 3 announces and carries
    int kept;       // parameters the run goes on with
};

void PrintTo(const CountCase& c, std::ostream* out) {
    *out << c.announced << " announced, " << c.kept << " kept";
}

class WholeRunOtherCount : public WholeRun, public ::testing::WithParamInterface<CountCase> {};

// Request 3 becomes the best of generation 1; the stop comes after request 5.
TEST_P(WholeRunOtherCount, HoldsForTheRestOfTheRun) {
    const CountCase c = GetParam();
    write_problem(Plane);
    write_strategy(Strategy{});
    write_simulator("--default-value 10 --value 3=1 --stop-file 5 --count 3=" +
                    std::to_string(c.announced));

    const auto result = run();
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(simulator_stopped());
    const auto logged = requests();
    ASSERT_EQ(logged.size(), 6u);
    std::vector<std::string> kept = names(Plane);
    kept.resize(c.kept);
    EXPECT_EQ(parameter_names(logged[3]), kept);
    EXPECT_EQ(parameter_names(logged[4]), kept);

    // The items behind the parameter part are still found in their places.
    const auto listed = reports(result.out);
    ASSERT_EQ(listed.size(), 1u);
    ASSERT_FALSE(listed[0].list.empty());
    EXPECT_EQ(listed[0].list[0].wert, "1");
    expect_same(listed[0].list[0], logged[2]);

    const auto status = read_result(read("Status.Erg"), "Kugel", kept);
    ASSERT_EQ(status.parents.size(), 2u);
    EXPECT_EQ(status.parents[0].wert, "1");
    for (int i = 0; i < c.kept; ++i) {
        EXPECT_EQ(status.parents[0].parameters[i].value, logged[2].parameters[i].value);
        EXPECT_EQ(status.parents[0].parameters[i].step, logged[2].parameters[i].step);
    }
}

INSTANTIATE_TEST_SUITE_P(WholeRun, WholeRunOtherCount,
                         ::testing::Values(CountCase{4, 2}, CountCase{1, 1}), [](const auto& info) {
                             return "announced" + std::to_string(info.param.announced);
                         });

TEST_F(WholeRun, AnOffspringLivesOnWithTheParametersOfItsAnswer) {
    write_problem(Plane);
    write_strategy(Strategy{});
    write_simulator("--default-value 10 --value 3=1 --set 3=0.25 --stop-file 5");

    const auto result = run();
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(simulator_stopped());
    const auto logged = requests();
    ASSERT_GE(logged.size(), 3u);
    const auto status = read_result(read("Status.Erg"), "Kugel", names(Plane));
    ASSERT_EQ(status.parents.size(), 2u);
    EXPECT_EQ(status.parents[0].wert, "1");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(status.parents[0].parameters[i].value, "0.25");
        EXPECT_EQ(status.parents[0].parameters[i].step, logged[2].parameters[i].step);
    }
}

// --- a simulator that falls silent -------------------------------------------------

// The exchange has no time-out: evolvo waits until it is ended from outside,
// and a signal then runs the stop sequence.
TEST_F(WholeRun, WithoutAnAnswerEvolvoWaitsUntilASignalStopsIt) {
    write_problem(Plane);
    write_strategy(Strategy{});
    write_simulator("--default-value 10 --mute 3");

    const auto result = run(2);
    EXPECT_EQ(result.status, 124) << "ended by the time limit";
    EXPECT_EQ(support::pause_lines(result.err), "#pause 1\n#pause 4\n")
        << "it waits without pausing, then stops";
    EXPECT_NE(result.err.find("evolvo: stopped by signal 15 (Terminated)\n"), std::string::npos)
        << result.err;
    EXPECT_EQ(evaluations(), 3);
    EXPECT_EQ(generation_headers(result.out), 1);
    EXPECT_FALSE(exists("Errors.Msg"));
    EXPECT_TRUE(exists("Status.Erg"));
    // The time limit's signal reaches the simulator too, so the stop message
    // may find it gone; it is sent all the same.
    EXPECT_EQ(read(std::string(Transfer) + "o2s.dat").rfind("Individuum mit 0 Parametern\n", 0),
              0u);
}

}  // namespace whole_run
