// Whole runs with several simulator instances side by side. A run with
// --parallel N must be the serial run with the same seed: the same history,
// result files and console, apart from the line that names the instances.
// The simulator's answers depend only on the request (--center), so which
// instance answers does not matter.
//
// With 3 parents among 10 individuals, requests 1 to 3 are the first
// parents, and generation g hands out requests 7g - 3 to 7g + 3.
#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "fixed_texts.h"
#include "whole_run.h"

namespace whole_run {

namespace {

const std::vector<ParameterDefinition> Plane = {{"x", 3, -10, 10}, {"y", 2, -10, 10}};

// What a run leaves behind that a parallel run must repeat byte for byte.
struct Outcome {
    int status;
    std::string console, err, history, result, status_file;
};

std::string without_line(const std::string& text, const std::string& line) {
    std::string result = text;
    const auto at = result.find(line);
    if (at != std::string::npos) result.erase(at, line.size());
    return result;
}

struct IdentityCase {
    std::string name;
    int instances;
    int auto_stop;
    std::string simulator;
    std::string stop_line;  // the reason evolvo names on standard error
};

void PrintTo(const IdentityCase& c, std::ostream* os) { *os << c.name; }

class ParallelIdentity : public WholeRun, public ::testing::WithParamInterface<IdentityCase> {
protected:
    void lay_out(const IdentityCase& c) {
        write_problem(Plane);
        Strategy s;
        s.individual_number = 10;
        s.best = 3;
        s.display = 3;
        s.auto_stop = c.auto_stop;
        write_strategy(s);
        write_simulator(c.simulator);
    }
    // Clears what the run before left, so that both runs start alike.
    Outcome run_and_collect(const std::vector<std::string>& options) {
        const support::Result r = run_with(options);
        Outcome o{r.status,          r.out, r.err, read("history.txt"), read("result.erg"),
                  read("Status.Erg")};
        for (const char* name : {"history.txt", "result.erg", "Status.Erg", "requests.log",
                                 "requests.count", "stopped", "stop", "simulator.pid"})
            std::filesystem::remove(path(name));
        return o;
    }
};

TEST_P(ParallelIdentity, WritesWhatTheSerialRunWrites) {
    const IdentityCase& c = GetParam();
    lay_out(c);
    const Outcome serial = run_and_collect({"--seed", "12345"});
    const Outcome parallel =
        run_and_collect({"--seed", "12345", "--parallel", std::to_string(c.instances)});
    EXPECT_TRUE(instances_gone());

    ASSERT_EQ(serial.status, 0) << serial.err;
    EXPECT_EQ(parallel.status, 0) << parallel.err;
    EXPECT_EQ(serial.console.rfind(support::Banner + "Seed: 12345\n", 0), 0u);
    EXPECT_THAT(serial.err, ::testing::HasSubstr(c.stop_line));
    EXPECT_THAT(parallel.err, ::testing::HasSubstr(c.stop_line));
    // The stop falls inside a generation: its header is out, its report not.
    EXPECT_EQ(generation_headers(serial.console),
              static_cast<int>(reports(serial.console).size()) + 1);
    EXPECT_GT(reports(serial.console).size(), 2u);

    EXPECT_EQ(parallel.history, serial.history);
    EXPECT_EQ(parallel.result, serial.result);
    EXPECT_EQ(parallel.status_file, serial.status_file);
    const std::string instances_line = "Simulator instances: " + std::to_string(c.instances) + "\n";
    EXPECT_THAT(parallel.console, ::testing::HasSubstr("Seed: 12345\n" + instances_line));
    EXPECT_EQ(without_line(parallel.console, instances_line), serial.console);
}

// Request 27 is the third of generation 4: the stop file comes while
// offspring of that generation are still out with other instances.
INSTANTIATE_TEST_SUITE_P(
    InstancesAndEndings, ParallelIdentity,
    ::testing::Values(IdentityCase{"auto_stop_1", 1, 3, "--center 0.5", "stopped by \"auto_stop\""},
                      IdentityCase{"auto_stop_3", 3, 3, "--center 0.5", "stopped by \"auto_stop\""},
                      IdentityCase{"auto_stop_8", 8, 3, "--center 0.5", "stopped by \"auto_stop\""},
                      IdentityCase{"stop_file_1", 1, 100, "--center 0.5 --stop-file 27",
                                   "stopped by the file \"stop\""},
                      IdentityCase{"stop_file_3", 3, 100, "--center 0.5 --stop-file 27",
                                   "stopped by the file \"stop\""},
                      IdentityCase{"stop_file_8", 8, 100, "--center 0.5 --stop-file 27",
                                   "stopped by the file \"stop\""}),
    [](const auto& info) { return info.param.name; });

// --- an instance that ends while its request is out -------------------------

struct EndingCase {
    std::string name;
    std::string simulator;
    std::string how;  // as evolvo names it
};

void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class ParallelInstanceEnd : public WholeRun, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(ParallelInstanceEnd, EndsTheRunTheFailedTransmissionWay) {
    const EndingCase& c = GetParam();
    write_problem(Plane);
    Strategy s;
    s.individual_number = 10;
    s.best = 3;
    write_strategy(s);
    write_simulator("--center 0.5 " + c.simulator);

    const support::Result r = run_with({"--parallel", "3"});

    EXPECT_EQ(r.status, 255) << r.err;
    const std::string naming =
        "Simulator instance [1-3] \\(process [0-9]+\\) " + c.how + " while its request was out\n";
    EXPECT_THAT(r.err, ::testing::ContainsRegex("evolvo: " + naming));
    const std::string log = read("Errors.Msg");
    EXPECT_THAT(log, ::testing::HasSubstr("Run time problem executing the task \"Kugel\":\n"
                                          "Faulty transmission of an individual in 1. "
                                          "generation\n"));
    EXPECT_THAT(log, ::testing::ContainsRegex(naming + "Execution is stopped\n"));
    EXPECT_EQ(instance_pids().size(), 3u);
    EXPECT_TRUE(instances_gone());
}

// Request 8 is the fifth offspring of generation 1.
INSTANTIATE_TEST_SUITE_P(
    Endings, ParallelInstanceEnd,
    ::testing::Values(EndingCase{"exit", "--exit-after 8", "ended with exit status 5"},
                      EndingCase{"kill", "--kill-after 8", "was killed by signal 9 \\(Killed\\)"}),
    [](const auto& info) { return info.param.name; });

// A signal stops a parallel run; instances that neither take their stop
// message nor SIGTERM are killed after the grace. Instance 2 sends the signal
// to evolvo, its parent, as it starts.
TEST_F(WholeRun, ParallelRunStoppedBySignalLeavesNoInstance) {
    write_problem(Plane);
    Strategy s;
    s.individual_number = 10;
    s.best = 3;
    write_strategy(s);
    write_simulator("--center 0.5 --mute 1 --ignore-stop 1");
    std::filesystem::rename(path("simulator.sh"), path("deaf_simulator.sh"));
    support::write_file(path("simulator.sh"),
                        "#!/bin/sh\ntrap '' TERM\n"
                        "[ \"$EVOLVO_INSTANCE\" = 2 ] && kill -TERM $PPID\n"
                        "exec '" +
                            path("deaf_simulator.sh") + "'\n");
    std::filesystem::permissions(path("simulator.sh"), std::filesystem::perms::owner_all);

    const support::Result r = run_with({"--parallel", "3"});

    EXPECT_EQ(r.status, 128 + 15) << r.err;
    EXPECT_THAT(r.err, ::testing::HasSubstr("evolvo: stopped by signal 15"));
    EXPECT_EQ(instance_pids().size(), 3u);
    EXPECT_TRUE(instances_gone(1));
    EXPECT_THAT(read("requests.log"), ::testing::HasSubstr("ignored stop parameters 0"));
}

// Even an evolvo killed outright takes its instances with it. Instance 3,
// the last one started, kills evolvo, its parent, as it starts.
TEST_F(WholeRun, ParallelInstancesEndWithAKilledEvolvo) {
    write_problem(Plane);
    Strategy s;
    s.individual_number = 10;
    s.best = 3;
    write_strategy(s);
    write_simulator("--center 0.5 --mute 1");
    std::filesystem::rename(path("simulator.sh"), path("muted_simulator.sh"));
    // Instance 3 kills only once the other two are running.
    const std::string script =
        "#!/bin/sh\n"
        "if [ \"$EVOLVO_INSTANCE\" = 3 ]; then\n"
        "  for i in $(seq 500); do\n"
        "    [ -e simulator.1.pid ] && [ -e simulator.2.pid ] && break\n"
        "    sleep 0.01\n"
        "  done\n"
        "  kill -KILL $PPID\n"
        "fi\n"
        "exec '" +
        path("muted_simulator.sh") + "'\n";
    support::write_file(path("simulator.sh"), script);
    std::filesystem::permissions(path("simulator.sh"), std::filesystem::perms::owner_all);

    const support::Result r = run_with({"--parallel", "3"});

    EXPECT_EQ(r.status, 128 + 9) << "evolvo should have been killed";
    EXPECT_GE(instance_pids().size(), 2u);
    EXPECT_TRUE(instances_gone());
}

// Every instance is started through the launcher, in evolvo's working
// directory, with its own prefix in the environment.
TEST_F(WholeRun, ParallelInstancesStartThroughTheLauncher) {
    write_problem(Plane);
    Strategy s;
    s.individual_number = 10;
    s.best = 3;
    write_strategy(s);
    write_simulator("--center 0.5 --stop-file 12");
    support::write_file(path("launch.sh"),
                        "#!/bin/sh\nflag=$1\nshift\n"
                        "echo \"$EVOLVO_INSTANCE of $EVOLVO_INSTANCES at $EVOLVO_TRANSFER in "
                        "$(pwd -P): $flag $*\" >>launches.log\nexec \"$@\"\n");
    std::filesystem::permissions(path("launch.sh"), std::filesystem::perms::owner_all);

    const support::Result r =
        run_with({"--parallel", "3", "--launcher", path("launch.sh") + "  --nodes=1 "});

    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> launches = lines(read("launches.log"));
    std::sort(launches.begin(), launches.end());
    const std::string where = std::filesystem::canonical(dir.path()).string();
    EXPECT_EQ(
        launches,
        (std::vector<std::string>{
            "1 of 3 at transfer/evolvo.1/ in " + where + ": --nodes=1 " + path("simulator.sh"),
            "2 of 3 at transfer/evolvo.2/ in " + where + ": --nodes=1 " + path("simulator.sh"),
            "3 of 3 at transfer/evolvo.3/ in " + where + ": --nodes=1 " + path("simulator.sh")}));
    EXPECT_EQ(instance_pids().size(), 3u);
    EXPECT_TRUE(instances_gone());
}

// The one difference to a serial run: the rest of a generation is bred when
// an answer changes the parameter count, so the change holds from the next
// generation on. From answer 5 (generation 1) on, the simulator answers with
// one parameter of two; the answers of generation 1 that come later still
// carry the two their requests had.
TEST_F(WholeRun, ParallelParameterCountChangesFromTheNextGeneration) {
    write_problem(Plane);
    Strategy s;
    s.individual_number = 10;
    s.best = 3;
    write_strategy(s);
    write_simulator(
        "--center 0.5 --count 5=1 --count 6=1 --count 7=1 --count 8=1 --count 9=1 --count 10=1 "
        "--stop-file 14");

    const support::Result r = run_with({"--parallel", "3"});

    EXPECT_EQ(r.status, 0) << r.err;
    int two = 0, one = 0;
    for (const LoggedRequest& request : requests()) {
        if (request.stop) continue;
        (request.parameters.size() == 2 ? two : one) += 1;
        EXPECT_EQ(request.parameters.size(), request.number <= 10 ? 2u : 1u)
            << "request " << request.number;
    }
    EXPECT_EQ(two, 10);  // the first parents and all of generation 1
    EXPECT_GE(one, 4);   // generation 2 up to the stop file
    EXPECT_TRUE(instances_gone());
}

// --- failed evaluations -------------------------------------------------------

class ParallelFailures : public WholeRun {
protected:
    void lay_out(int auto_stop, const std::string& simulator) {
        write_problem(Plane);
        Strategy s;
        s.individual_number = 10;
        s.best = 3;
        s.auto_stop = auto_stop;
        write_strategy(s);
        write_simulator("--center 0.5 " + simulator);
    }
};

// One instance: the order of the requests, and so
// which of them crash, hang or are killed, is the serial one. With seed
// 12345, offspring 9801 and 1720 (generation 1) and 3159 (generation 2) have
// x > 3 and crash on both attempts; request 8 (7734) hangs and is timed out,
// request 15 is killed; both are answered on their second attempt.
TEST_F(ParallelFailures, CrashesAHangAndAKillDoNotCostTheRun) {
    lay_out(3, "--crash-above 3 --hang 8 --kill-after 15");

    const support::Result r =
        run_with({"--seed", "12345", "--parallel", "1", "--timeout", "1"}, 60);

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, ::testing::HasSubstr("Seed: 12345\nSimulator instances: 1\n"));
    EXPECT_THAT(r.err, ::testing::HasSubstr("stopped by \"auto_stop\""));
    const std::string log = read("Errors.Msg");
    for (const char* line :
         {"Generation 1, Kennzahl 9801, simulator instance 1 ended with exit status 6, attempt "
          "1 of 2: sent again to a fresh instance\n",
          "Generation 1, Kennzahl 9801, simulator instance 1 ended with exit status 6, attempt "
          "2 of 2: filed as nan\n",
          "Generation 1, Kennzahl 7734, simulator instance 1 timed out after 1 s, attempt 1 of "
          "2: sent again to a fresh instance\n",
          "Generation 2, Kennzahl 3159, simulator instance 1 ended with exit status 6, attempt "
          "2 of 2: filed as nan\n"}) {
        EXPECT_THAT(log, ::testing::HasSubstr(line));
        EXPECT_THAT(r.err, ::testing::HasSubstr(std::string("evolvo: ") + line));
    }
    EXPECT_THAT(log, ::testing::ContainsRegex("simulator instance 1 was killed by signal 9 "
                                              "\\(Killed\\), attempt 1 of 2: sent again"));
    EXPECT_EQ(occurrences(log, "Generation "), 8) << log;
    EXPECT_EQ(lines(r.err).back(),
              "evolvo: failed evaluations: 8 attempts failed, 3 evaluations given up");
    // Every generation's report is there and the history is whole: the
    // failed offspring rank behind every number and never lead.
    EXPECT_EQ(generation_headers(r.out), static_cast<int>(reports(r.out).size()) + 1);
    EXPECT_GT(reports(r.out).size(), 3u);
    EXPECT_THAT(read("result.erg"), ::testing::Not(::testing::HasSubstr("nan")));
    EXPECT_TRUE(exists("Status.Erg"));
    EXPECT_FALSE(read("history.txt").empty());
    EXPECT_TRUE(instances_gone());
}

TEST_F(ParallelFailures, WithStopTheFirstFailureAfterTheRetriesEndsTheRun) {
    lay_out(100, "--crash-above 3");

    const support::Result r =
        run_with({"--seed", "12345", "--parallel", "1", "--on-failure", "stop"}, 60);

    EXPECT_EQ(r.status, 255) << r.err;
    EXPECT_THAT(read("Errors.Msg"),
                ::testing::HasSubstr("Faulty transmission of an individual in 1. generation\n"
                                     "Generation 1, Kennzahl 9801, simulator instance 1 ended "
                                     "with exit status 6, attempt 2 of 2: the run stops\n"
                                     "Execution is stopped\n"));
    EXPECT_EQ(lines(r.err).back(),
              "evolvo: failed evaluations: 2 attempts failed, 0 evaluations given up");
    EXPECT_EQ(generation_headers(r.out), 1);
    EXPECT_TRUE(instances_gone());
}

// Parents and offspring all fail: the run stops after generation 1, in
// order, instead of running until auto_stop.
TEST_F(ParallelFailures, ASimulatorFailingEveryRequestStopsAfterOneGeneration) {
    lay_out(100, "--fail-all 1");

    const support::Result r = run_with({"--parallel", "3", "--retries", "0"}, 60);

    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_THAT(r.out, ::testing::HasSubstr("Program stop by user or stopping condition.\n"));
    EXPECT_THAT(r.err, ::testing::HasSubstr(
                           "evolvo: stopped because every offspring of generation 1 failed: the "
                           "simulator fails on every parameter set, see the error log\n"));
    EXPECT_EQ(lines(r.err).back(),
              "evolvo: failed evaluations: 10 attempts failed, 10 evaluations given up");
    EXPECT_EQ(generation_headers(r.out), 1);
    EXPECT_TRUE(exists("Status.Erg"));
    EXPECT_EQ(occurrences(read("requests.log"), "stop parameters 0"), 3);
    EXPECT_TRUE(instances_gone());
}

// Without the failure options an answer is awaited without end, as before:
// the run is still waiting when the test ends it.
TEST_F(ParallelFailures, WithoutTheOptionsASilentSimulatorIsAwaitedWithoutEnd) {
    lay_out(100, "--mute 2");

    const support::Result r = run_with({"--parallel", "2"}, 4);

    EXPECT_EQ(r.status, 124) << "evolvo should still have been waiting, until the time limit";
    EXPECT_FALSE(exists("Errors.Msg"));
    EXPECT_TRUE(instances_gone());
}

}  // namespace

}  // namespace whole_run
