// evolvo-fit with a model whose table has no end: its curve.txt is a link
// to a named pipe that a writer beside the fit fills with rising rows for as
// long as anyone reads it. The reading counts against the run's time limit,
// and a signal ends it. The test takes the orphans of everything it starts
// (PR_SET_CHILD_SUBREAPER), so that "nothing is left" is a plain fact: no
// child remains to be reaped.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "files.h"

namespace {

namespace fs = std::filesystem;

const char* const awk_curve =
    "awk -v A={{Amplitude}} -v M={{Mitte}} -v s={{Breite}} -f \"$EVOLVO_SIM_HOME/curve.awk\" "
    "\"$EVOLVO_SIM_HOME/messdaten.dat\" > curve.txt";

const char* const endless_link =
    "ln -s \"$EVOLVO_SIM_HOME/endless.fifo\" curve.txt; : {{Amplitude}} {{Mitte}} {{Breite}}";

// A started program in dir, its standard output and error in files there.
pid_t start(const std::string& dir, const char* program, const char* argument) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        if (!freopen("out.txt", "w", stdout) || !freopen("err.txt", "w", stderr)) _exit(126);
        execl(program, program, argument, static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

class EndlessTable : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
        for (const auto& e :
             fs::directory_iterator(fs::path(EVOLVO_SOURCE_DIR) / "examples" / "gaussfit"))
            if (e.is_regular_file())
                fs::copy(e.path(), fs::path(dir_.path()) / e.path().filename());
        ASSERT_EQ(mkfifo((dir_ / "endless.fifo").c_str(), 0644), 0);
        // "reading" appears once a reader has opened the pipe; the writer
        // ends at its first line after the reader has gone.
        writer_ = fork();
        if (writer_ == 0) {
            if (chdir(dir_.path().c_str()) != 0) _exit(126);
            execl("/bin/sh", "sh", "-c",
                  "{ : > reading; i=0; while echo $i $i; do i=$((i + 1)); done; } "
                  ">endless.fifo 2>/dev/null",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(writer_, 0);
    }
    void TearDown() override {
        for (pid_t p : {fit_, writer_})
            if (p > 0) kill(p, SIGKILL);
        nothing_left();
        prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
    void configure(const std::string& command, const std::string& limit_line) {
        support::write_file(dir_ / "fit.cfg",
                            "command " + command + "\n" + limit_line +
                                "output curve.txt\n"
                                "series curve.txt 1 2 measured messdaten.dat 1 2\n"
                                "log evolvo-fit.csv\nwork_dir evolvo-fit.work\n");
    }
    void start_fit() {
        fit_ = start(dir_.path(), EVOLVO_FIT, "fit.cfg");
        ASSERT_GT(fit_, 0);
    }
    // evolvo-fit's exit status, or -1 when it did not end within a minute.
    int fit_status() {
        int raw = 0;
        for (int i = 0; i < 60000; ++i) {
            if (waitpid(fit_, &raw, WNOHANG) == fit_) {
                fit_ = -1;
                return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return -1;
    }
    // True when every process the test started, and all they started, has
    // ended within five seconds and been reaped here.
    bool nothing_left() {
        for (int i = 0; i < 5000; ++i) {
            pid_t p = 0;
            while ((p = waitpid(-1, nullptr, WNOHANG)) > 0)
                if (p == writer_) writer_ = -1;
            if (p < 0 && errno == ECHILD) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    bool reading() const { return support::exists(dir_ / "reading"); }
    std::string err() const { return support::read_file(dir_ / "err.txt"); }
    std::string log() const { return support::read_file(dir_ / "evolvo-fit.csv"); }

    support::ScratchDir dir_;
    pid_t writer_ = -1;
    pid_t fit_ = -1;
};

TEST_F(EndlessTable, AtTheStartPointFailsTheRunAtItsTimeLimitAndTheFit) {
    configure(endless_link, "time_limit 0.5\n");
    start_fit();
    EXPECT_EQ(fit_status(), 1);
    const std::string why = "curve.txt: the extraction ran past the time limit of 0.5 s";
    EXPECT_EQ(err(), "evolvo-fit: evaluation 1: " + why +
                         "; taken as failed\n"
                         "evolvo-fit: the model failed at the start point: " +
                         why + "; no estimate after 1 model run\n");
    EXPECT_NE(log().find("," + why + "\n"), std::string::npos) << log();
    EXPECT_FALSE(support::exists(dir_ / "evolvo-fit.erg"));
    EXPECT_TRUE(nothing_left());
}

// The first trial point's run (the fifth) reads the pipe: that step counts as
// one that went too far, and the fit goes on to the optimum it reaches
// without the failure.
TEST_F(EndlessTable, AtATrialPointFailsThatRunAndTheFitGoesOn) {
    configure(std::string("if [ $EVOLVO_SIM_KENNZAHL = 5 ]; then ") + endless_link + "; else " +
                  awk_curve + "; fi",
              "time_limit 1\n");
    start_fit();
    EXPECT_EQ(fit_status(), 0) << err();
    EXPECT_NE(err().find("evolvo-fit: evaluation 5: curve.txt: the extraction ran past the time "
                         "limit of 1 s; taken as failed\n"),
              std::string::npos)
        << err();
    const std::string result = support::read_file(dir_ / "evolvo-fit.erg");
    const size_t at = result.find("Amplitude:");
    ASSERT_NE(at, std::string::npos) << result;
    EXPECT_NEAR(std::atof(result.c_str() + at + 10), 4.222261, 5e-6) << result;
    EXPECT_TRUE(nothing_left());
}

// A signal while the table is read, with no time limit to end the reading:
// the fit ends at once with 128 + N, no result file, and nothing left.
class EndlessTableSignal : public EndlessTable, public ::testing::WithParamInterface<int> {};

TEST_P(EndlessTableSignal, EndsTheReadingAndTheFit) {
    const int signal = GetParam();
    configure(endless_link, "");
    start_fit();
    for (int i = 0; i < 20000 && !reading(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(reading()) << err();
    ASSERT_EQ(kill(fit_, signal), 0);
    EXPECT_EQ(fit_status(), 128 + signal);
    EXPECT_EQ(err(), "evolvo-fit: ended by signal " + std::to_string(signal) +
                         " after 1 model run; no result file\n");
    EXPECT_NE(log().find(",evolvo-fit was told to end\n"), std::string::npos) << log();
    EXPECT_FALSE(support::exists(dir_ / "evolvo-fit.erg"));
    EXPECT_TRUE(nothing_left());
}

INSTANTIATE_TEST_SUITE_P(Signals, EndlessTableSignal, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

}  // namespace
