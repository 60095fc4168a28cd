// Whole runs: the real evolvo (its pause-logging build) against the test
// simulator in a scratch directory, then the real evolvo-plot with the real
// gnuplot on what the run left there. Without gnuplot the drawing cases
// report themselves skipped.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "plot/seam.h"
#include "whole_run.h"

namespace plot_test {

namespace {

using whole_run::ParameterDefinition;
using whole_run::Strategy;

const std::vector<ParameterDefinition> Plane = {{"x", 3, -10, 10}, {"y", 2, -10, 10}};

struct Png {
    bool signature = false;
    unsigned width = 0, height = 0;
    std::size_t size = 0;
};

unsigned big_endian(const std::string& bytes, std::size_t at) {
    unsigned n = 0;
    for (std::size_t i = at; i < at + 4; ++i) n = n << 8 | static_cast<unsigned char>(bytes[i]);
    return n;
}

// The signature and the header chunk's width and height.
Png png(const std::string& path) {
    const std::string bytes = support::read_file(path);
    Png p;
    p.size = bytes.size();
    if (bytes.size() < 24) return p;
    p.signature =
        bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0 && bytes.compare(12, 4, "IHDR") == 0;
    p.width = big_endian(bytes, 16);
    p.height = big_endian(bytes, 20);
    return p;
}

void expect_picture(const std::string& path, unsigned width, unsigned height) {
    const Png p = png(path);
    EXPECT_TRUE(p.signature) << path;
    EXPECT_EQ(p.width, width) << path;
    EXPECT_EQ(p.height, height) << path;
    // A picture with axes, labels and points, and no more than such a picture.
    EXPECT_GT(p.size, 8000u) << path;
    EXPECT_LT(p.size, 1000000u) << path;
}

// The evolvo-plot process of a --watch case, ended when the case ends.
class Watcher {
public:
    Watcher(const std::string& dir, const std::string& out) {
        pid_ = fork();
        if (pid_ != 0) return;
        std::freopen(out.c_str(), "w", stdout);
        std::freopen((out + ".err").c_str(), "w", stderr);
        execl(EVOLVO_PLOT, EVOLVO_PLOT, "--watch", "--interval", "1", dir.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    ~Watcher() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;
    int pid() const { return pid_; }
    // Its exit status once it ended within the seconds, -1 otherwise.
    int ends_within(int seconds) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < limit) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

private:
    int pid_ = -1;
};

bool appears_within(const std::string& path, int seconds) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!support::exists(path)) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class PlotRun : public whole_run::WholeRun {
protected:
    void SetUp() override {
        WholeRun::SetUp();
        if (evolvo::plot::real_seam().find_program("gnuplot").empty())
            GTEST_SKIP() << "gnuplot is not installed (Debian: apt-get install gnuplot-nox)";
    }
    // A run of the plane problem that finds new best values for some
    // generations, then stops by "auto_stop"; the fourth answer is nan.
    void run_evolvo(std::vector<std::string> options) {
        write_problem(Plane, "Ebene");
        Strategy s;
        s.individual_number = 10;
        s.best = 3;
        s.display = 3;
        s.auto_stop = 6;
        write_strategy(s);
        write_simulator("--center 1 --value 4=nan");
        options.insert(options.begin(), {"--seed", "7"});
        const support::Result r = run_with(options);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
    }
    support::Result plot(const std::vector<std::string>& args) {
        return support::run(EVOLVO_PLOT, dir.path(), args, 60);
    }
    std::string pictures(const std::vector<std::string>& names) const {
        std::string text;
        for (const std::string& n : names) text += path(n) + "\n";
        return text;
    }
};

TEST_F(PlotRun, SerialRunWithItsJournal) {
    run_evolvo({"--journal", "run.journal"});
    const support::Result r = plot({dir.path()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, pictures({"best.png", "evaluations.png", "parameters.png"}));
    // gnuplot's own warnings would show here too.
    EXPECT_EQ(r.err, "evolvo-plot: evaluations.png: 1 evaluation not drawn, not a finite number\n");
    expect_picture(path("best.png"), 900, 600);
    expect_picture(path("evaluations.png"), 900, 600);
    expect_picture(path("parameters.png"), 900, 640);
    EXPECT_FALSE(exists("best.png.part"));
}

TEST_F(PlotRun, ParallelRunWithItsJournal) {
    run_evolvo({"--parallel", "4", "--journal", "run.journal"});
    const support::Result r = plot({"--output", path("transfer"), dir.path()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, path("transfer/best.png") + "\n" + path("transfer/evaluations.png") + "\n" +
                         path("transfer/parameters.png") + "\n");
    expect_picture(path("transfer/best.png"), 900, 600);
    expect_picture(path("transfer/evaluations.png"), 900, 600);
    expect_picture(path("transfer/parameters.png"), 900, 640);
}

TEST_F(PlotRun, HistoryOfTwoRuns) {
    run_evolvo({"--journal", "first.journal"});
    const support::Result second = run_with({"--seed", "8"});
    ASSERT_EQ(second.status, 0) << second.err;
    support::Result r = plot({dir.path()});
    ASSERT_EQ(r.status, 0) << r.err;
    // The journal is the first run's, so the last run has its best values only.
    EXPECT_EQ(r.out, pictures({"best.png"}));
    EXPECT_EQ(r.err, "evolvo-plot: " + path("history.txt") +
                         ": 2 runs in the history file; drawing the last, run 2 (--run N for "
                         "another)\n"
                         "evolvo-plot: " +
                         path("first.journal") +
                         ": the journal of another run, not drawn with run 2 of " +
                         path("history.txt") + "\n");
    r = plot({"--run", "1", dir.path()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, pictures({"best.png", "evaluations.png", "parameters.png"}));
    r = plot({"--run", "3", dir.path()});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "evolvo-plot: " + path("history.txt") + ": 2 runs in the history file, no run 3\n");
}

// evolvo-sim's evaluation log, as the real evolvo-sim writes it, in a serial
// run and one log per instance in a parallel run.
class PlotRunEvolvoSim : public PlotRun, public ::testing::WithParamInterface<bool> {};

TEST_P(PlotRunEvolvoSim, EvaluationLogs) {
    const bool parallel = GetParam();
    write_problem(Plane, "Ebene");
    Strategy s;
    s.individual_number = 10;
    s.best = 3;
    s.auto_stop = 6;
    write_strategy(s);
    support::write_file(path("evolvo-sim.cfg"),
                        "command echo {{x}} {{y}} | awk '{ print ($1 - 1)^2 + ($2 - 1)^2 }'\n"
                        "value stdout line 1 word 1\n");
    support::write_file(path("simulator.sh"),
                        std::string("#!/bin/sh\nexec '") + EVOLVO_SIM + "'\n");
    ASSERT_EQ(chmod(path("simulator.sh").c_str(), 0755), 0);
    std::vector<std::string> options = {"--seed", "7"};
    if (parallel) options.insert(options.end(), {"--parallel", "4"});
    const support::Result run = run_with(options);
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(exists("evolvo-sim.csv"), !parallel);
    ASSERT_EQ(exists("evolvo-sim.4.csv"), parallel);
    const support::Result r = plot({dir.path()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, pictures({"best.png", "evaluations.png", "parameters.png"}));
    EXPECT_EQ(r.err, "");
    expect_picture(path("evaluations.png"), 900, 600);
    expect_picture(path("parameters.png"), 900, 640);
}

INSTANTIATE_TEST_SUITE_P(Runs, PlotRunEvolvoSim, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "parallel" : "serial"; });

// Observation rules add a column per observation to the log; they are drawn
// as no parameters: parameters.png has the two panels of x and y.
TEST_F(PlotRun, ObservationColumnsOfTheLogAreNoParameters) {
    write_problem(Plane, "Ebene");
    Strategy s;
    s.individual_number = 10;
    s.best = 3;
    s.auto_stop = 6;
    write_strategy(s);
    support::write_file(path("evolvo-sim.cfg"),
                        "command echo {{x}} {{y}}\n"
                        "observation px 1 1 stdout line 1 word 1\n"
                        "observation py 1 1 stdout line 1 word 2\n");
    support::write_file(path("simulator.sh"),
                        std::string("#!/bin/sh\nexec '") + EVOLVO_SIM + "'\n");
    ASSERT_EQ(chmod(path("simulator.sh").c_str(), 0755), 0);
    const support::Result run = run_with({"--seed", "7"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string log = read("evolvo-sim.csv");
    ASSERT_EQ(log.substr(0, log.find('\n')),
              "Kennzahl,x,y,obs:px,obs:py,value,exit_status,seconds,failure");
    const support::Result r = plot({dir.path()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, pictures({"best.png", "evaluations.png", "parameters.png"}));
    EXPECT_EQ(r.err, "");
    expect_picture(path("parameters.png"), 900, 640);
}

// A configuration that is a device is refused at the bound of its first
// line, as evolvo-sim refuses it, instead of being read without end: the
// run's pictures are drawn and one line says why the fit's are not.
TEST_F(PlotRun, ADeviceAsTheConfigurationIsRefusedAtOnce) {
    run_evolvo({"--journal", "run.journal"});
    ASSERT_EQ(symlink("/dev/zero", path("evolvo-sim.cfg").c_str()), 0);
    // Far below the default limit, which a reading without end would reach.
    const support::Result r = support::run(EVOLVO_PLOT, dir.path(), {dir.path()}, 20);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, pictures({"best.png", "evaluations.png", "parameters.png"}));
    EXPECT_EQ(r.err, "evolvo-plot: " + path("evolvo-sim.cfg") +
                         ":1: the line is longer than 65536 bytes; the fit pictures are left out "
                         "and the evaluation log is looked for as evolvo-sim.csv\n"
                         "evolvo-plot: evaluations.png: 1 evaluation not drawn, not a finite "
                         "number\n");
    expect_picture(path("best.png"), 900, 600);
    expect_picture(path("evaluations.png"), 900, 600);
    // No more than a line of the device was held: a reading that took it
    // whole until memory ran short grew by gigabytes in those seconds.
    rusage children{};
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &children), 0);
    EXPECT_LT(children.ru_maxrss, 512L * 1024) << "kilobytes at the most";
}

TEST_F(PlotRun, WatchEndedBySigterm) {
    run_evolvo({"--journal", "run.journal"});
    // The journal's end would end the watch at once; a run still going has
    // its lock file naming a live process.
    ASSERT_EQ(std::remove(path("run.journal").c_str()), 0);
    support::write_file(path("transfer/evolvo.lock"),
                        "process " + std::to_string(getpid()) + " in " + dir.path() + "\n");
    Watcher w(dir.path(), path("watch.out"));
    ASSERT_TRUE(appears_within(path("best.png"), 20));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(w.ends_within(0), -1) << "the watch ended before the signal";
    ASSERT_EQ(kill(w.pid(), SIGTERM), 0);
    EXPECT_EQ(w.ends_within(10), 0);
    EXPECT_EQ(read("watch.out"), pictures({"best.png"}));
    EXPECT_EQ(read("watch.out.err"), "");
}

TEST_F(PlotRun, WatchEndsWhenTheRunHasEnded) {
    run_evolvo({});
    support::write_file(path("transfer/evolvo.lock"),
                        "process " + std::to_string(getpid()) + " in " + dir.path() + "\n");
    Watcher w(dir.path(), path("watch.out"));
    ASSERT_TRUE(appears_within(path("best.png"), 20));
    ASSERT_EQ(std::remove(path("transfer/evolvo.lock").c_str()), 0);
    EXPECT_EQ(w.ends_within(10), 0);
    EXPECT_EQ(read("watch.out"), pictures({"best.png"}));
}

// The faults of a whole program, each one line and exit status 2, whether or
// not gnuplot is installed.
class PlotRunFaults : public whole_run::WholeRun {};

TEST_F(PlotRunFaults, DirectoryWithoutAHistoryFile) {
    write_problem(Plane);
    write_strategy(Strategy{});
    const support::Result r = support::run(EVOLVO_PLOT, dir.path(), std::vector<std::string>{"."});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    const bool gnuplot = !evolvo::plot::real_seam().find_program("gnuplot").empty();
    EXPECT_EQ(r.err, gnuplot ? "evolvo-plot: ./history.txt: no history file to draw\n"
                             : "evolvo-plot: gnuplot is not on PATH (Debian: apt-get install "
                               "gnuplot-nox)\n");
}

TEST_F(PlotRunFaults, NoGnuplotOnPath) {
    const support::Result r =
        support::run("/usr/bin/env", dir.path(),
                     std::vector<std::string>{"PATH=/nonexistent", EVOLVO_PLOT, "."});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "evolvo-plot: gnuplot is not on PATH (Debian: apt-get install gnuplot-nox)\n");
}

TEST_F(PlotRunFaults, UsageError) {
    const support::Result r =
        support::run(EVOLVO_PLOT, dir.path(), std::vector<std::string>{"--run", "x", "."});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "evolvo-plot: --run: 'x' is not a run number from 1 (evolvo-plot --help for the "
              "usage)\n");
}

TEST_F(PlotRunFaults, HelpAndVersion) {
    support::Result r =
        support::run(EVOLVO_PLOT, dir.path(), std::vector<std::string>{"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "evolvo-plot 0.1.0\n");
    r = support::run(EVOLVO_PLOT, dir.path(), std::vector<std::string>{"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Usage: evolvo-plot [OPTION]... RUN_DIR\n", 0), 0u) << r.out;
}

}  // namespace

}  // namespace plot_test
