// Whole runs of evolvo with --strategy cma against the test simulator's test
// functions: each reaches its target with every parameter set sent within
// its bounds, a fixed parameter stays fixed, an optimum outside the box is
// approached from inside it, a parallel run and a resumed journal leave the
// files of the serial, uninterrupted run.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "whole_run.h"

namespace whole_run {

namespace {

// The line that says the file's sizes are not the method's; "tau0" and
// "tau1", which every file holds and cma never reads, go unmentioned.
std::string unused_sizes(int lambda, int mu) {
    return "evolvo: --strategy cma: \"individual_number\" and \"best\" are es settings and "
           "unused; it samples lambda = " +
           std::to_string(lambda) + " and selects mu = " + std::to_string(mu) + "\n";
}

// n parameters x1 .. xn in [-100, 100], starting at `start` + i (or at
// `start` alone when `shifted` is false).
std::vector<ParameterDefinition> box(int n, double start, bool shifted = true) {
    std::vector<ParameterDefinition> p;
    for (int i = 1; i <= n; ++i)
        p.push_back({"x" + std::to_string(i), shifted ? start + i : start, -100, 100});
    return p;
}

std::vector<std::string> names(const std::vector<ParameterDefinition>& p) {
    std::vector<std::string> n;
    for (const ParameterDefinition& d : p) n.push_back(d.name);
    return n;
}

// Standard error without the pause lines of the pause-logging build and
// without the summary at the end.
std::string messages(const std::string& err) {
    std::string kept;
    for (const std::string& line : lines(err))
        if (line.rfind("#pause ", 0) != 0 && line.rfind("evolvo: summary: ", 0) != 0)
            kept += line + "\n";
    return kept;
}

// The sizes of the method's defaults, written into the strategy file, where
// cma does not read them: the method's own are the same.
Strategy cma_strategy(int lambda, int mu, int auto_stop = 300) {
    Strategy s;
    s.individual_number = lambda + mu;
    s.best = mu;
    s.display = 2;
    s.init_var = "0.02";  // a step size of 4 on the range of 200
    s.auto_stop = auto_stop;
    return s;
}

class CmaRun : public WholeRun {
protected:
    // Every request the simulator logged lies within the problem's bounds.
    void expect_within(const std::vector<ParameterDefinition>& problem) {
        int checked = 0;
        for (const LoggedRequest& r : requests()) {
            if (r.stop) continue;
            ASSERT_EQ(r.parameters.size(), problem.size());
            for (std::size_t i = 0; i < problem.size(); ++i) {
                const double x = std::stod(r.parameters[i].value);
                EXPECT_GE(x, problem[i].lower) << "request " << r.number;
                EXPECT_LE(x, problem[i].upper) << "request " << r.number;
            }
            ++checked;
        }
        EXPECT_GT(checked, 0);
    }
};

struct TargetCase {
    std::string name;
    std::string function;
    int n;
    double start;  // x_i = start + i, or start for Rosenbrock
    int lambda, mu;
    std::string target;
};

void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

class CmaTarget : public CmaRun, public ::testing::WithParamInterface<TargetCase> {};

// The simulator creates the stop file at the first value below the target,
// so a run that ends by it has reached the target.
TEST_P(CmaTarget, ReachesTheTargetWithinTheBounds) {
    const TargetCase& c = GetParam();
    const std::vector<ParameterDefinition> problem = box(c.n, c.start, c.function != "rosenbrock");
    write_problem(problem);
    write_strategy(cma_strategy(c.lambda, c.mu));
    write_simulator("--function " + c.function + " --stop-below " + c.target);

    const support::Result r = run_with({"--strategy", "cma", "--seed", "1"}, 80);

    ASSERT_EQ(r.status, 0) << r.err;
    // The file's sizes are the method's: nothing to say of them.
    EXPECT_EQ(messages(r.err), "evolvo: stopped by the file \"stop\"\n");
    EXPECT_TRUE(simulator_stopped());
    expect_within(problem);
    const int n = evaluations();
    std::cout << c.name << ": " << n << " evaluations to " << c.target << "\n";
    // The first parent is the start alone; then lambda per generation.
    const int generations = generation_headers(r.out);
    EXPECT_GT(n, 1 + (generations - 1) * c.lambda);
    EXPECT_LE(n, 1 + generations * c.lambda);
    EXPECT_EQ(occurrences(r.out, "Parent result no. "), 1);
    for (const Report& report : reports(r.out))
        for (const ListLine& line : report.list) {
            EXPECT_EQ(line.mama, 0);
            EXPECT_EQ(line.papa, 0);
        }
}

// In four dimensions the ellipsoid's strong axes are narrower than the
// request's six digits can step: a run settles on a point of that grid next
// to the optimum, for 8 seeds between 1.3e-8 and 3.8e-7. (In 10 and 30
// dimensions runs reach 1e-8.)
INSTANTIATE_TEST_SUITE_P(
    Functions, CmaTarget,
    ::testing::Values(TargetCase{"rosenbrock_2", "rosenbrock", 2, 6, 6, 3, "1e-8"},
                      TargetCase{"rotated_ellipsoid_4", "ellipsoid", 4, 5, 8, 4, "1e-6"},
                      TargetCase{"sphere_5", "sphere", 5, 5, 8, 4, "1e-8"}),
    [](const auto& info) { return info.param.name; });

// Without a target the method's own rules end the run once it has
// converged, long before "auto_stop" would: six significant digits in the
// requests leave the sphere's values flat near the optimum.
TEST_F(CmaRun, EndsByTheMethodsOwnStoppingRule) {
    write_problem(box(3, 5));
    write_strategy(cma_strategy(7, 3, 300));
    write_simulator("--function sphere");

    const support::Result r = run_with({"--strategy", "cma", "--seed", "1"}, 80);

    ASSERT_EQ(r.status, 0) << r.err;
    const std::string last = lines(messages(r.err)).back();
    EXPECT_EQ(last.rfind("evolvo: stopped by the stopping rule \"", 0), 0u) << r.err;
    const int generations = generation_headers(r.out);
    EXPECT_NE(last.find("in generation " + std::to_string(generations) + ": "), std::string::npos)
        << last;
    EXPECT_LT(generations, 300);
    EXPECT_TRUE(simulator_stopped());
    const auto status = read_result(read("Status.Erg"), "Kugel", names(box(3, 5)));
    EXPECT_EQ(status.generations, generations);
    EXPECT_LT(std::stod(status.parents.at(0).wert), 1e-6);
}

// x2 has equal bounds: the method runs on x1 and x3, x2 is sent as it is,
// with no spread.
TEST_F(CmaRun, AParameterWithEqualBoundsStaysFixed) {
    const std::vector<ParameterDefinition> problem = {
        {"x1", 6, -100, 100}, {"x2", 2, 2, 2}, {"x3", 8, -100, 100}};
    write_problem(problem);
    write_strategy(cma_strategy(6, 3));
    write_simulator("--function sphere --stop-below 1e-8");

    const support::Result r = run_with({"--strategy", "cma", "--seed", "2"}, 60);

    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, ::testing::HasSubstr("stopped by the file \"stop\""));
    expect_within(problem);
    for (const LoggedRequest& q : requests()) {
        if (q.stop) continue;
        EXPECT_EQ(q.parameters[1].value, "2") << "request " << q.number;
        EXPECT_EQ(q.parameters[1].step, "0") << "request " << q.number;
        EXPECT_NE(q.parameters[0].step, "0") << "request " << q.number;
    }
}

// The sphere's optimum (1, 2) lies beyond x1's upper bound 0.5; the run starts
// next to that bound. The best within the box is (0.5, 2), value 0.25.
TEST_F(CmaRun, ApproachesAnOptimumOutsideTheBoxFromInside) {
    const std::vector<ParameterDefinition> problem = {{"x1", 0.4, -100, 0.5}, {"x2", 7, -100, 100}};
    write_problem(problem);
    write_strategy(cma_strategy(6, 3));
    write_simulator("--function sphere --stop-below 0.2500001");

    const support::Result r = run_with({"--strategy", "cma", "--seed", "3"}, 60);

    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, ::testing::HasSubstr("stopped by the file \"stop\""));
    expect_within(problem);
    int on_the_bound = 0;
    for (const LoggedRequest& q : requests())
        if (!q.stop && q.parameters[0].value == "0.5") ++on_the_bound;
    EXPECT_GT(on_the_bound, 0);
    EXPECT_LT(evaluations(), 2000);
    const ResultFile status = read_result(read("Status.Erg"), "Kugel", names(problem));
    ASSERT_EQ(status.parents.size(), 3u);
    EXPECT_NEAR(std::stod(status.parents[0].parameters[0].value), 0.5, 0.01);
    EXPECT_NEAR(std::stod(status.parents[0].parameters[1].value), 2, 0.1);
}

// "individual_number" 4 and "best" 2 are the evolution strategy's: the
// method takes its own lambda = 6 and mu = 3 for two parameters, said once.
TEST_F(CmaRun, SaysTheFilesSizesAreUnusedAndTakesTheMethods) {
    write_problem(box(2, 5));
    Strategy s;  // individual_number 4, best 2
    s.display = 1;
    write_strategy(s);
    write_simulator("--function sphere --stop-file 21");

    const support::Result r = run_with({"--strategy", "cma", "--seed", "4"});

    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(messages(r.err), unused_sizes(6, 3) + "evolvo: stopped by the file \"stop\"\n");
    EXPECT_EQ(evaluations(), 21);
    // 1 start, then 6 per generation: request 21 is the second of generation 4.
    EXPECT_EQ(generation_headers(r.out), 4);
    EXPECT_EQ(read_result(read("Status.Erg"), "Kugel", {"x1", "x2"}).parents.size(), 3u);
}

// --population 4: 4 samples and 2 parents a generation, whatever the file says.
TEST_F(CmaRun, TakesThePopulationTheUserGives) {
    write_problem(box(2, 5));
    write_strategy(cma_strategy(30, 10));
    write_simulator("--function sphere --stop-file 21");

    const support::Result r = run_with({"--strategy", "cma", "--seed", "4", "--population", "4"});

    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(messages(r.err), unused_sizes(4, 2) + "evolvo: stopped by the file \"stop\"\n");
    // 1 start, then 4 per generation: request 21 is the last of generation 5.
    EXPECT_EQ(generation_headers(r.out), 5);
    EXPECT_EQ(read_result(read("Status.Erg"), "Kugel", {"x1", "x2"}).parents.size(), 2u);
}

// --- the same files in parallel and after a resume ----------------------------

struct Outcome {
    int status;
    std::string console, history, result, status_file, journal;
};

class CmaIdentity : public CmaRun {
protected:
    void lay_out(int auto_stop, const std::string& simulator) {
        write_problem(box(3, 5));
        write_strategy(cma_strategy(7, 3, auto_stop));
        write_simulator("--function sphere " + simulator);
    }
    Outcome run_and_collect(const std::vector<std::string>& options,
                            const std::string& journal = "") {
        const support::Result r = run_with(options);
        Outcome o{r.status,
                  r.out,
                  read("history.txt"),
                  read("result.erg"),
                  read("Status.Erg"),
                  journal.empty() ? "" : read(journal)};
        clear();
        return o;
    }
    void clear() {
        const int pid = std::atoi(read("simulator.pid").c_str());
        if (pid > 0) kill(pid, SIGKILL);
        for (const char* name : {"history.txt", "result.erg", "Status.Erg", "requests.log",
                                 "requests.count", "stopped", "stop", "simulator.pid"})
            std::filesystem::remove(path(name));
    }
};

struct ParallelCase {
    std::string name;
    int auto_stop;
    std::string simulator;
};

void PrintTo(const ParallelCase& c, std::ostream* os) { *os << c.name; }

class CmaParallel : public CmaIdentity, public ::testing::WithParamInterface<ParallelCase> {};

TEST_P(CmaParallel, WritesWhatTheSerialRunWrites) {
    const ParallelCase& c = GetParam();
    lay_out(c.auto_stop, c.simulator);
    const Outcome serial = run_and_collect({"--strategy", "cma", "--seed", "77"});
    // --population 7: the serial run's lambda, which two instances would raise to 8.
    const Outcome parallel = run_and_collect(
        {"--strategy", "cma", "--seed", "77", "--parallel", "2", "--population", "7"});
    ASSERT_EQ(serial.status, 0);
    EXPECT_EQ(parallel.status, 0);
    EXPECT_TRUE(instances_gone());
    EXPECT_GT(generation_headers(serial.console), 3);
    EXPECT_EQ(parallel.history, serial.history);
    EXPECT_EQ(parallel.result, serial.result);
    EXPECT_EQ(parallel.status_file, serial.status_file);
    const std::string instances_line = "Simulator instances: 2\n";
    EXPECT_THAT(parallel.console, ::testing::HasSubstr("Seed: 77\n" + instances_line));
    const std::string rest = parallel.console;
    EXPECT_EQ(rest.substr(0, rest.find(instances_line)) +
                  rest.substr(rest.find(instances_line) + instances_line.size()),
              serial.console);
}

// Request 40 is the fifth of generation 6 (1 start, 7 per generation).
INSTANTIATE_TEST_SUITE_P(Endings, CmaParallel,
                         ::testing::Values(ParallelCase{"auto_stop", 4, ""},
                                           ParallelCase{"stop_file", 300, "--stop-file 40"}),
                         [](const auto& info) { return info.param.name; });

// Four instances raise the method's 7 for three parameters to 8, said on
// standard error; a serial run given that population writes the same files.
TEST_F(CmaIdentity, FitsTheSamplesToTheInstancesAndSaysSo) {
    lay_out(300, "--stop-file 33");
    const support::Result r = run_with({"--strategy", "cma", "--seed", "77", "--parallel", "4"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(messages(r.err),
              unused_sizes(8, 4) +
                  "evolvo: --strategy cma: lambda = 8, the method's 7 raised to a multiple of "
                  "--parallel 4; mu = 4\n" +
                  "evolvo: stopped by the file \"stop\"\n");
    // 1 start, then 8 per generation: request 33 is the last of generation 4.
    EXPECT_EQ(generation_headers(r.out), 4);
    const Outcome parallel{r.status,           r.out, read("history.txt"), read("result.erg"),
                           read("Status.Erg"), ""};
    clear();
    const Outcome serial =
        run_and_collect({"--strategy", "cma", "--seed", "77", "--population", "8"});
    ASSERT_EQ(serial.status, 0);
    EXPECT_EQ(parallel.history, serial.history);
    EXPECT_EQ(parallel.result, serial.result);
    EXPECT_EQ(parallel.status_file, serial.status_file);
}

// Killed while request 30 (in generation 5) is out, then resumed: the
// replay must rebuild the method's state from the recorded values alone.
TEST_F(CmaIdentity, AResumedJournalWritesWhatTheUninterruptedRunWrites) {
    lay_out(4, "");
    const Outcome whole = run_and_collect(
        {"--strategy", "cma", "--seed", "31", "--journal", "whole.journal"}, "whole.journal");
    ASSERT_EQ(whole.status, 0);
    EXPECT_THAT(whole.journal, ::testing::HasSubstr("\nstrategy\tcma\t*"));

    write_simulator("--function sphere --late 30=30000");
    {
        support::Started evolvo(EVOLVO_PAUSELOG, dir.path(),
                                {"--strategy", "cma", "--seed", "31", "--journal", "run.journal"});
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (occurrences(read("requests.log"), "request ") < 30 &&
               std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(occurrences(read("requests.log"), "request "), 30);
        EXPECT_TRUE(evolvo.kill_now());
    }
    clear();
    EXPECT_EQ(occurrences(read("run.journal"), "\neval\t"), 29);

    write_simulator("--function sphere");
    const Outcome resumed = run_and_collect({"--resume", "run.journal"}, "run.journal");
    EXPECT_EQ(resumed.status, 0);
    EXPECT_EQ(resumed.history, whole.history);
    EXPECT_EQ(resumed.result, whole.result);
    EXPECT_EQ(resumed.status_file, whole.status_file);
    EXPECT_EQ(resumed.journal, whole.journal);
}

// --- restarts ------------------------------------------------------------------

// Four-dimensional Rastrigin: one run of the method settles in a local
// minimum; restarts with growing populations find the global one (the
// simulator creates the stop file below 1e-8).
TEST_F(CmaRun, RestartsFindWhatOneRunMisses) {
    write_problem({{"x1", 3.1, -5.12, 5.12},
                   {"x2", -2.2, -5.12, 5.12},
                   {"x3", 1.3, -5.12, 5.12},
                   {"x4", -4.1, -5.12, 5.12}});
    Strategy s = cma_strategy(8, 4, 100000);
    s.init_var = "0.3";
    write_strategy(s);
    write_simulator("--function rastrigin --stop-below 1e-8");

    const support::Result once = run_with({"--strategy", "cma", "--seed", "11"}, 80);
    ASSERT_EQ(once.status, 0) << once.err;
    EXPECT_THAT(messages(once.err), ::testing::HasSubstr("stopped by the stopping rule"));
    EXPECT_FALSE(exists("stop"));
    std::filesystem::remove(path("history.txt"));

    const support::Result again =
        run_with({"--strategy", "cma", "--seed", "11", "--restarts", "8"}, 80);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_THAT(messages(again.err),
                ::testing::HasSubstr("evolvo: --strategy cma: restart 1 of 8 after generation "));
    EXPECT_THAT(messages(again.err), ::testing::HasSubstr(": lambda = 16, mu = 8, from a fresh "
                                                          "point in the bounds\n"));
    EXPECT_THAT(messages(again.err), ::testing::HasSubstr("evolvo: stopped by the file \"stop\""));
    // The file's sizes are the method's first ones (8 and 4): the restarts'
    // larger populations are said in their own lines, the file never again.
    EXPECT_EQ(occurrences(again.err, "\"individual_number\""), 0) << again.err;
    EXPECT_EQ(occurrences(again.err, "tau0"), 0) << again.err;
    const std::string best = "evolvo: summary: best value ";
    const auto at = again.err.find(best);
    ASSERT_NE(at, std::string::npos) << again.err;
    EXPECT_LT(std::stod(again.err.substr(at + best.size())), 1e-8);
}

// After the restart the method samples 68 a generation, more than the 100
// slots hold beside its 34 parents: all are evaluated, the best filed for
// the reports, and side by side the files are the serial run's. A coarse
// tolerance (100) brings the restart and the end early: the run is about
// the sizes, not the optimum.
TEST_F(CmaIdentity, ARestartBeyondThePopulationsSlotsRunsSideBySideAsSerially) {
    lay_out(100000, "");
    const std::vector<std::string> options = {"--strategy",   "cma", "--seed",     "1",
                                              "--population", "34",  "--restarts", "1",
                                              "--tol-fun",    "100"};
    const Outcome serial = run_and_collect(options);
    std::vector<std::string> parallel_options = options;
    parallel_options.insert(parallel_options.end(), {"--parallel", "4"});
    const Outcome parallel = run_and_collect(parallel_options);
    ASSERT_EQ(serial.status, 0);
    EXPECT_EQ(parallel.status, 0);
    EXPECT_EQ(parallel.history, serial.history);
    EXPECT_EQ(parallel.result, serial.result);
    EXPECT_EQ(parallel.status_file, serial.status_file);
    EXPECT_TRUE(instances_gone());
}

// Killed while the restarted method's requests are out (request 1000 is in
// generation 22, the ninth since the restart), then resumed: the replay
// restarts at the same generation from the same point.
TEST_F(CmaIdentity, AResumeOfARestartedRunWritesWhatTheUninterruptedRunWrites) {
    lay_out(100000, "");
    const std::vector<std::string> options = {"--strategy",   "cma", "--seed",     "1",
                                              "--population", "34",  "--restarts", "1",
                                              "--tol-fun",    "100"};
    std::vector<std::string> whole_options = options;
    whole_options.insert(whole_options.end(), {"--journal", "whole.journal"});
    const Outcome whole = run_and_collect(whole_options, "whole.journal");
    ASSERT_EQ(whole.status, 0);
    ASSERT_THAT(whole.journal, ::testing::HasSubstr("\nrestart\t13\t68\t*"));

    write_simulator("--function sphere --late 1000=30000");
    {
        std::vector<std::string> first = options;
        first.insert(first.end(), {"--journal", "run.journal"});
        support::Started evolvo(EVOLVO_PAUSELOG, dir.path(), first);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(40);
        while (occurrences(read("requests.log"), "request ") < 1000 &&
               std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(occurrences(read("requests.log"), "request "), 1000);
        EXPECT_TRUE(evolvo.kill_now());
    }
    clear();
    EXPECT_THAT(read("run.journal"), ::testing::HasSubstr("\nrestart\t13\t68\t*"));

    write_simulator("--function sphere");
    const Outcome resumed = run_and_collect(
        {"--resume", "run.journal", "--population", "34", "--restarts", "1", "--tol-fun", "100"},
        "run.journal");
    EXPECT_EQ(resumed.status, 0);
    EXPECT_EQ(resumed.history, whole.history);
    EXPECT_EQ(resumed.result, whole.result);
    EXPECT_EQ(resumed.status_file, whole.status_file);
    EXPECT_EQ(resumed.journal, whole.journal);
}

// The journal does not record the rule at the bounds, as it does not record
// --population: a resume given the journal's rule replays it, and one given
// the other rule (here the default, fold) is refused at the first request
// that differs. The sphere's optimum lies beyond the box's lower bounds, so
// the rules part there.
TEST_F(CmaIdentity, AResumeFollowsTheBoundHandlingItIsGiven) {
    write_problem({{"x1", 10, 5, 50}, {"x2", 12, 5, 50}, {"x3", 14, 5, 50}});
    write_strategy(cma_strategy(7, 3, 4));
    write_simulator("--function sphere --stop-file 60");
    const Outcome whole = run_and_collect({"--strategy", "cma", "--seed", "3", "--bound-handling",
                                           "penalty", "--journal", "run.journal"},
                                          "run.journal");
    ASSERT_EQ(whole.status, 0);
    // Without its stop and end records the run is still to be resumed.
    std::vector<std::string> kept = lines(whole.journal);
    kept.resize(kept.size() - 2);
    std::string text;
    for (const std::string& line : kept) text += line + "\n";
    support::write_file(path("run.journal"), text);
    write_simulator("--function sphere");

    const support::Result folded = run_with({"--resume", "run.journal"});
    EXPECT_EQ(folded.status, 1);
    EXPECT_THAT(folded.err, ::testing::HasSubstr("with another request than the journal holds; "
                                                 "it is not this run"));
    clear();
    support::write_file(path("run.journal"), text);
    // The journal's run, replayed whole, then the run goes on live.
    const support::Result resumed =
        run_with({"--resume", "run.journal", "--bound-handling", "penalty"});
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_THAT(resumed.err, ::testing::HasSubstr("evaluations replayed from run.journal"));
    EXPECT_EQ(read("history.txt").rfind(whole.history, 0), 0u) << read("history.txt");
    EXPECT_EQ(read("run.journal").rfind(text, 0), 0u);
    clear();
}

TEST_F(CmaIdentity, AResumeRefusesAnotherStrategyThanTheJournals) {
    lay_out(4, "--stop-file 10");
    ASSERT_EQ(run_and_collect({"--strategy", "cma", "--journal", "cma.journal"}).status, 0);
    // Without its stop and end records, as a crash in the stop sequence
    // leaves it, the run is still to be resumed.
    std::vector<std::string> kept = lines(read("cma.journal"));
    kept.resize(kept.size() - 2);
    std::string text;
    for (const std::string& line : kept) text += line + "\n";
    support::write_file(path("cma.journal"), text);
    write_simulator("--function sphere");
    const support::Result r = run_with({"--resume", "cma.journal", "--strategy", "es"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "evolvo: --resume: --strategy es differs from the journal's strategy cma\n");
    EXPECT_FALSE(exists("requests.log"));
}

// An es journal holds no strategy record, with --strategy es or without.
TEST_F(CmaIdentity, AnEsJournalStaysAsItWas) {
    lay_out(3, "");
    const Outcome plain =
        run_and_collect({"--seed", "5", "--journal", "plain.journal"}, "plain.journal");
    const Outcome es = run_and_collect(
        {"--strategy", "es", "--seed", "5", "--journal", "es.journal"}, "es.journal");
    ASSERT_EQ(plain.status, 0);
    EXPECT_EQ(es.journal, plain.journal);
    EXPECT_EQ(es.history, plain.history);
    EXPECT_EQ(es.status_file, plain.status_file);
    EXPECT_EQ(es.console, plain.console);
    EXPECT_THAT(plain.journal, ::testing::Not(::testing::HasSubstr("strategy")));
}

}  // namespace

}  // namespace whole_run
