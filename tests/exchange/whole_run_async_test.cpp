// Whole runs of evolvo with --strategy cma --asynchronous against the test
// simulator: a serial run writes what the synchronous one writes, a slow
// answer holds up no other instance, failures, time-outs and the stop file
// end or pass as in a synchronous run, and a run killed again and again and
// resumed each time leaves the files that its own journal, replayed, gives.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "whole_run.h"

namespace whole_run {

namespace {

std::vector<ParameterDefinition> box(int n) {
    std::vector<ParameterDefinition> p;
    for (int i = 1; i <= n; ++i) p.push_back({"x" + std::to_string(i), 5.0 + i, -100, 100});
    return p;
}

Strategy cma_strategy(int auto_stop) {
    Strategy s;
    s.individual_number = 10;
    s.best = 3;
    s.init_var = "0.02";
    s.auto_stop = auto_stop;
    return s;
}

struct Outcome {
    int status;
    std::string console, err, history, result, status_file, journal;
};

class AsyncRun : public WholeRun {
protected:
    void lay_out(int auto_stop, const std::string& simulator = "") {
        write_problem(box(3));
        write_strategy(cma_strategy(auto_stop));
        write_simulator("--function sphere " + simulator);
    }
    Outcome run_and_collect(const std::vector<std::string>& options,
                            const std::string& journal = "") {
        const support::Result r = run_with(options);
        Outcome o{r.status,
                  r.out,
                  r.err,
                  read("history.txt"),
                  read("result.erg"),
                  read("Status.Erg"),
                  journal.empty() ? "" : read(journal)};
        clear();
        return o;
    }
    void clear() {
        for (int pid : instance_pids()) kill(pid, SIGKILL);
        const int pid = std::atoi(read("simulator.pid").c_str());
        if (pid > 0) kill(pid, SIGKILL);
        EXPECT_TRUE(instances_gone());
        for (const char* name : {"history.txt", "result.erg", "Status.Erg", "requests.log",
                                 "requests.count", "stopped", "stop", "simulator.pid"})
            std::filesystem::remove(path(name));
        for (int k = 1; k <= 8; ++k)
            std::filesystem::remove(path("simulator." + std::to_string(k) + ".pid"));
    }
    // The request numbers (counted from 0 in the order of asking) of the
    // answers a journal recorded, in the order they were filed.
    std::vector<int> answers(const std::string& journal) const {
        std::vector<int> order;
        for (const std::string& line : lines(read(journal)))
            if (line.rfind("answer\t", 0) == 0) order.push_back(std::stoi(line.substr(7)));
        return order;
    }
};

const std::vector<std::string> Async = {"--strategy", "cma", "--seed", "57", "--asynchronous"};

std::vector<std::string> with(std::vector<std::string> options,
                              const std::vector<std::string>& more) {
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

// One simulator, serial or as the one instance of --parallel 1: each
// request is asked for once the one before is filed, so that every
// generation's samples come from the distribution of its start, as in a
// synchronous run, draw for draw.
class AsyncOnOne : public AsyncRun,
                   public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(AsyncOnOne, WritesWhatTheSynchronousRunWrites) {
    lay_out(4);
    const Outcome sync = run_and_collect(with({"--strategy", "cma", "--seed", "57"}, GetParam()));
    const Outcome async = run_and_collect(with(Async, GetParam()));
    ASSERT_EQ(sync.status, 0) << sync.err;
    EXPECT_EQ(async.status, 0) << async.err;
    EXPECT_GT(generation_headers(sync.console), 5);
    EXPECT_EQ(async.console, sync.console);
    EXPECT_EQ(async.history, sync.history);
    EXPECT_EQ(async.result, sync.result);
    EXPECT_EQ(async.status_file, sync.status_file);
}

INSTANTIATE_TEST_SUITE_P(Simulators, AsyncOnOne,
                         ::testing::Values(std::vector<std::string>{},
                                           std::vector<std::string>{"--parallel", "1"}),
                         [](const auto& info) {
                             return info.param.empty() ? "serial" : "parallel1";
                         });

// The simulator's request 6 is held for 20 seconds; the stop file comes
// with request 60, long before: while that one request was out, the other
// two instances answered some 50 requests asked for after it.
TEST_F(AsyncRun, ASlowAnswerHoldsUpNoOtherInstance) {
    lay_out(300, "--late 6=20000 --stop-while-late 1 --stop-file 60");
    const Outcome o = run_and_collect(with(Async, {"--parallel", "3", "--journal", "run.journal"}),
                                      "run.journal");
    EXPECT_EQ(o.status, 0) << o.console;
    const std::vector<int> order = answers("run.journal");
    EXPECT_GE(order.size(), 55u);
    // The first request never answered, and the answers to later ones.
    std::vector<bool> answered(order.size() + 1);
    for (int k : order)
        if (k >= 0 && k < static_cast<int>(answered.size()))
            answered[static_cast<std::size_t>(k)] = true;
    int slow = 0;
    while (answered[static_cast<std::size_t>(slow)]) ++slow;
    int later = 0;
    for (int k : order) later += k > slow ? 1 : 0;
    EXPECT_GE(later, 50) << "request " << slow << " held up the others";
    EXPECT_THAT(o.journal, ::testing::HasSubstr("\nasynchronous\t3\t*"));
    EXPECT_THAT(o.err, ::testing::HasSubstr("stopped by the file \"stop\""));
}

// A hung request times out, its instance is started again and the request
// sent again, and the run ends by "auto_stop" as ever. On one instance, so
// that the run waits for it: with more, the others would end the run first.
TEST_F(AsyncRun, ATimeOutSendsTheRequestAgain) {
    lay_out(4, "--hang 7");
    const Outcome o = run_and_collect(with(
        Async, {"--parallel", "1", "--timeout", "1", "--retries", "1", "--on-failure", "nan"}));
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_THAT(o.err, ::testing::HasSubstr("stopped by \"auto_stop\""));
    EXPECT_THAT(read("Errors.Msg"),
                ::testing::HasSubstr("attempt 1 of 2: sent again to a fresh instance"));
}

TEST_F(AsyncRun, EveryAnswerFailingStopsTheRun) {
    lay_out(300, "--fail-all 1");
    const Outcome o = run_and_collect(with(
        Async, {"--parallel", "2", "--timeout", "5", "--retries", "0", "--on-failure", "nan"}));
    EXPECT_EQ(o.status, 3) << o.console;
    EXPECT_THAT(o.err, ::testing::HasSubstr("every offspring of generation 1 failed"));
}

// The mode and the simulators' number belong to the journal's run.
TEST_F(AsyncRun, AResumeInAnotherModeIsRefused) {
    lay_out(300, "--stop-file 30");
    ASSERT_EQ(run_and_collect(with(Async, {"--parallel", "2", "--journal", "run.journal"})).status,
              0);
    std::vector<std::string> kept = lines(read("run.journal"));
    kept.pop_back();  // the end record: a journal of a run still to finish
    kept.pop_back();  // the stop record
    std::string text;
    for (const std::string& line : kept) text += line + "\n";
    support::write_file(path("run.journal"), text);
    const support::Result serial = run_with({"--resume", "run.journal", "--asynchronous"});
    EXPECT_EQ(serial.status, 1);
    EXPECT_THAT(serial.err,
                ::testing::HasSubstr("--resume: the journal's run is asynchronous on 2 simulators; "
                                     "resume it with --asynchronous and --parallel 2"));
    const support::Result sync = run_with({"--resume", "run.journal", "--parallel", "2"});
    EXPECT_EQ(sync.status, 1);
    EXPECT_EQ(read("run.journal"), text);
}

TEST_F(AsyncRun, IsRefusedUnderEs) {
    lay_out(300);
    const support::Result r = run_with({"--asynchronous"});
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, ::testing::HasSubstr("--asynchronous needs --strategy cma"));
}

// A coarse tolerance (100) brings the method's rule, and so the restart,
// early. The answers still out from before it are filed in the journal but
// not learnt from; the journal, replayed, is the run again.
TEST_F(AsyncRun, ARestartIsReplayedFromTheJournal) {
    lay_out(100000);
    const std::vector<std::string> options = with(
        Async, {"--parallel", "3", "--population", "10", "--restarts", "1", "--tol-fun", "100"});
    const Outcome whole =
        run_and_collect(with(options, {"--journal", "run.journal"}), "run.journal");
    ASSERT_EQ(whole.status, 0) << whole.err;
    EXPECT_THAT(whole.err, ::testing::HasSubstr("--strategy cma: restart 1 of 1 after generation"));
    EXPECT_THAT(whole.journal, ::testing::HasSubstr("\nrestart\t"));
    std::vector<std::string> kept = lines(whole.journal);
    kept.pop_back();
    std::string text;
    for (const std::string& line : kept) text += line + "\n";
    support::write_file(path("replay.journal"), text);
    const Outcome replayed =
        run_and_collect({"--resume", "replay.journal", "--asynchronous", "--parallel", "3",
                         "--population", "10", "--restarts", "1", "--tol-fun", "100"},
                        "replay.journal");
    EXPECT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_EQ(replayed.journal, whole.journal);
    EXPECT_EQ(replayed.history, whole.history);
    EXPECT_EQ(replayed.result, whole.result);
    EXPECT_EQ(replayed.status_file, whole.status_file);
}

// Two live runs may file their answers in different orders; a run killed
// again and again and resumed each time must be the run its own journal
// records: replayed from it (without its end, so that the replay runs up
// to the recorded stop), it writes the same files, byte for byte.
TEST_F(AsyncRun, KilledAtRandomAndResumedIsTheRunItsJournalRecords) {
    lay_out(12);
    // The kills fall anywhere within the time a whole run takes here.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(run_and_collect(with(Async, {"--parallel", "3"})).status, 0);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    std::mt19937 random(2026);
    std::uniform_int_distribution<long long> pause_us(0, took.count() / 5);
    std::vector<std::string> options = with(Async, {"--parallel", "3", "--journal", "run.journal"});
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int kills = 0;
    for (bool done = false; !done && std::chrono::steady_clock::now() < limit;) {
        {
            support::Started evolvo(EVOLVO_PAUSELOG, dir.path(), options);
            std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
            done = !evolvo.kill_now();
            if (!done) ++kills;
        }
        for (int pid : instance_pids()) kill(pid, SIGKILL);
        EXPECT_TRUE(instances_gone());
        if (read("run.journal").find("\tstrateg.dat\t") == std::string::npos)
            std::filesystem::remove(path("run.journal"));
        else
            options = {"--resume", "run.journal", "--asynchronous", "--parallel", "3"};
    }
    ASSERT_GT(kills, 3);
    if (read("run.journal").find("\nend\t") == std::string::npos) {
        const support::Result last =
            run_with({"--resume", "run.journal", "--asynchronous", "--parallel", "3"});
        ASSERT_EQ(last.status, 0) << last.err;
    }
    const Outcome killed{0,
                         "",
                         "",
                         read("history.txt"),
                         read("result.erg"),
                         read("Status.Erg"),
                         read("run.journal")};
    clear();
    const std::string whole = killed.journal;
    ASSERT_THAT(whole, ::testing::HasSubstr("\nend\t"));
    std::vector<std::string> kept = lines(whole);
    kept.pop_back();
    std::string text;
    for (const std::string& line : kept) text += line + "\n";
    support::write_file(path("replay.journal"), text);
    const Outcome replayed = run_and_collect(
        {"--resume", "replay.journal", "--asynchronous", "--parallel", "3"}, "replay.journal");
    EXPECT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_EQ(replayed.journal, whole);
    EXPECT_EQ(replayed.history, killed.history);
    EXPECT_EQ(replayed.result, killed.result);
    EXPECT_EQ(replayed.status_file, killed.status_file);
    EXPECT_GT(answers("run.journal").size(), 40u);
}

}  // namespace

}  // namespace whole_run
