// evolvo-fit with a model whose table has no end: its curve.txt is a link
// to a named pipe that a writer beside the fit fills with rising rows for as
// long as anyone reads it. The reading counts against the run's time limit,
// and a signal ends it; so it does where the pipe's writer holds it open and
// never writes, for evolvo-fit and evolvo-sim alike. The test takes the orphans of everything it
// starts (PR_SET_CHILD_SUBREAPER), so that "nothing is left" is a plain fact: no child remains to
// be reaped.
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
#include <vector>

#include "files.h"

namespace {

namespace fs = std::filesystem;

const char* const awk_curve =
    "awk -v A={{Amplitude}} -v M={{Mitte}} -v s={{Breite}} -f \"$EVOLVO_SIM_HOME/curve.awk\" "
    "\"$EVOLVO_SIM_HOME/messdaten.dat\" > curve.txt";

const char* const endless_link =
    "ln -s \"$EVOLVO_SIM_HOME/endless.fifo\" curve.txt; : {{Amplitude}} {{Mitte}} {{Breite}}";

// A started program in dir, its standard output and error in files there.
pid_t start(const std::string& dir, const char* program, std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), program);
    arguments.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        if (!freopen("out.txt", "w", stdout) || !freopen("err.txt", "w", stderr)) _exit(126);
        execv(program, const_cast<char* const*>(arguments.data()));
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
        for (pid_t p : {fit_, writer_, silent_})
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
    void start_fit(const char* option = nullptr) {
        fit_ = option ? start(dir_.path(), EVOLVO_FIT, {option, "fit.cfg"})
                      : start(dir_.path(), EVOLVO_FIT, {"fit.cfg"});
        ASSERT_GT(fit_, 0);
    }
    // evolvo-sim on its own, as evolvo starts it, on the same configuration.
    void start_sim() {
        std::filesystem::copy_file(dir_ / "fit.cfg", dir_ / "evolvo-sim.cfg",
                                   std::filesystem::copy_options::overwrite_existing);
        fit_ = start(dir_.path(), EVOLVO_SIM, {});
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
    // A writer that opens silent.fifo, says "holding" once a reader has
    // opened it too, and then holds it open without a byte.
    void hold_silent_fifo() {
        ASSERT_EQ(mkfifo((dir_ / "silent.fifo").c_str(), 0644), 0);
        silent_ = fork();
        if (silent_ == 0) {
            if (chdir(dir_.path().c_str()) != 0) _exit(126);
            execl("/bin/sh", "sh", "-c", "exec 3>silent.fifo; : > holding; exec sleep 600",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        ASSERT_GT(silent_, 0);
    }
    bool held() const {
        for (int i = 0; i < 20000 && !support::exists(dir_ / "holding"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return support::exists(dir_ / "holding");
    }
    // The writers are the test's own: they go before the count (the endless
    // one waits for a reader that never comes).
    bool nothing_left_but_the_writers() {
        for (pid_t p : {writer_, silent_})
            if (p > 0) kill(p, SIGKILL);
        silent_ = -1;
        return nothing_left();
    }
    std::string err() const { return support::read_file(dir_ / "err.txt"); }
    std::string log() const { return support::read_file(dir_ / "evolvo-fit.csv"); }

    support::ScratchDir dir_;
    pid_t writer_ = -1;
    pid_t silent_ = -1;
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

// A FIFO held open by a writer that never writes, as the measured data or
// as the model's output: SIGTERM ends the waiting reading and the program,
// and the time limit ends the reading of an output.
struct SilentCase {
    const char* name;
    bool sim;                // evolvo-sim instead of evolvo-fit
    const char* what;        // the pipe as "measured" data, model "output" or "--start" file
    const char* limit_line;  // "" for none
    bool signal;             // SIGTERM once the pipe is held, else wait for the end
    int status;
    const char* err;  // evolvo-fit's standard error
};

void PrintTo(const SilentCase& c, std::ostream* os) { *os << c.name; }

class SilentFifo : public EndlessTable, public ::testing::WithParamInterface<SilentCase> {};

TEST_P(SilentFifo, EndsTheWaitingReading) {
    const SilentCase& c = GetParam();
    const std::string what = c.what;
    const bool measured = what == "measured", output = what == "output";
    hold_silent_fifo();
    const std::string link =
        "ln -s \"$EVOLVO_SIM_HOME/silent.fifo\" curve.txt; : {{Amplitude}} "
        "{{Mitte}} {{Breite}}";
    support::write_file(dir_ / "fit.cfg",
                        std::string("command ") + (output ? link : awk_curve) + "\n" +
                            c.limit_line + "output curve.txt\nseries curve.txt 1 2 measured " +
                            (measured ? "silent.fifo" : "messdaten.dat") +
                            " 1 2\nlog evolvo-fit.csv\nwork_dir evolvo-fit.work\n" +
                            (what == "problem" ? "problem_file silent.fifo\n" : ""));
    if (c.sim)
        start_sim();
    else
        start_fit(what == "--start" ? "--start=silent.fifo" : nullptr);
    if (c.signal) {
        ASSERT_TRUE(held()) << err();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // well into the wait
        ASSERT_EQ(kill(fit_, SIGTERM), 0);
    }
    EXPECT_EQ(fit_status(), c.status) << err();
    EXPECT_EQ(err(), c.err);
    EXPECT_FALSE(support::exists(dir_ / "evolvo-fit.erg"));
    EXPECT_TRUE(nothing_left_but_the_writers());
}

INSTANTIATE_TEST_SUITE_P(
    Table, SilentFifo,
    ::testing::Values(
        SilentCase{"fit_measured_data", false, "measured", "", true, 143,
                   "evolvo-fit: ended by signal 15 before the first model run; no result file\n"},
        SilentCase{"fit_output", false, "output", "", true, 143,
                   "evolvo-fit: ended by signal 15 after 1 model run; no result file\n"},
        SilentCase{"fit_output_time_limit", false, "output", "time_limit 0.5\n", false, 1,
                   "evolvo-fit: evaluation 1: curve.txt: the extraction ran past the time limit "
                   "of 0.5 s; taken as failed\n"
                   "evolvo-fit: the model failed at the start point: curve.txt: the extraction "
                   "ran past the time limit of 0.5 s; no estimate after 1 model run\n"},
        SilentCase{"fit_start_file", false, "--start", "", true, 143,
                   "evolvo-fit: ended by signal 15 before the first model run; no result file\n"},
        SilentCase{"sim_measured_data", true, "measured", "", true, 143, ""},
        SilentCase{"sim_problem_file", true, "problem", "", true, 143, ""}),
    [](const ::testing::TestParamInfo<SilentCase>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Signals, EndlessTableSignal, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

}  // namespace
