// Failures that users once met in silence, end to end against the real
// program: each now says on standard error what went wrong and ends with a
// status that tells it, while the console keeps what it always showed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "files.h"
#include "processes.h"
#include "programs.h"
#include "whole_run.h"

namespace hardening {
namespace {

using whole_run::ParameterDefinition;
using whole_run::Strategy;
using whole_run::WholeRun;

const std::vector<ParameterDefinition> Plane = {{"x", 3, -10, 10}, {"y", 2, -10, 10}};
const std::vector<std::string> PlaneNames = {"x", "y"};
const std::string Stop_notice =
    "\n\n*******************************************\n"
    "Program stop by user or stopping condition.\n"
    "Simulator will also be stopped.\n"
    "*******************************************\n\n";

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool contains(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

// Standard error without the pause lines of the pause-logging build and
// without the summary at the end, which its own tests check.
std::string notices(const std::string& err) {
    std::string result;
    for (const std::string& line : whole_run::lines(err))
        if (line.rfind("#pause ", 0) != 0 && line.rfind("evolvo: summary: ", 0) != 0)
            result += line + "\n";
    return result;
}

std::string real_path(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? resolved : path;
}

class LoudFailure : public WholeRun {
protected:
    // strateg.dat as write_strategy left it, with one item's value replaced.
    void set_item(const std::string& item, const std::string& value) {
        std::string text;
        for (const std::string& line : whole_run::lines(read("strateg.dat")))
            text += (line.rfind(item + " ", 0) == 0 ? item + " " + value : line) + "\n";
        support::write_file(path("strateg.dat"), text);
    }

    void prepare(const std::string& simulator, int auto_stop = 3) {
        Strategy s;
        s.auto_stop = auto_stop;
        write_strategy(s);
        write_simulator(simulator);
    }

    // The simulator ended through the stop message, the last thing it logged.
    void expect_stopped_simulator() {
        EXPECT_TRUE(simulator_stopped());
        const auto logged = requests();
        ASSERT_FALSE(logged.empty());
        EXPECT_TRUE(logged.back().stop);
    }

    std::vector<std::string> listing(const std::string& folder) const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(path(folder)))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }
    std::vector<std::string> transfer_files() const { return listing(Transfer); }

    // The files a run leaves: all named, none half-written beside them.
    void expect_only(const std::string& folder, std::vector<std::string> expected) {
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listing(folder), expected) << "in " << folder;
    }

    // The run stopped as a signal asks: the stop sequence complete.
    void expect_signal_stop(const std::string& console, const std::string& err,
                            const std::string& reason) {
        EXPECT_TRUE(ends_with(console, Stop_notice)) << console;
        EXPECT_EQ(notices(err), reason);
        const auto status = whole_run::read_result(read("Status.Erg"), "Kugel", PlaneNames);
        EXPECT_EQ(status.generations, 2);
        EXPECT_EQ(status.parents.size(), 2u);
        expect_stopped_simulator();
        EXPECT_FALSE(exists(std::string(Transfer) + "evolvo.lock"));
    }

    support::ScratchDir output;  // where started programs write, outside the run
};

// --- refusals at the start ------------------------------------------------------

enum class Prepared { Nothing, PlainFile, Directory };

struct StartupCase {
    const char* name;
    const char* item;  // of strateg.dat
    const char* value;
    Prepared prepared;  // what the test puts under that name
    const char* console_end;
    const char* notice;  // standard error without the pauses
    int status;
    const char* pauses;
    bool simulator_started;
};

void PrintTo(const StartupCase& c, std::ostream* out) { *out << c.name; }

class LoudFailureStartup : public LoudFailure, public testing::WithParamInterface<StartupCase> {};

TEST_P(LoudFailureStartup, SaysWhyAndEndsWithItsStatus) {
    const StartupCase& c = GetParam();
    write_problem(Plane);
    prepare("--default-value 10");
    set_item(c.item, c.value);
    if (c.prepared == Prepared::PlainFile) {
        support::write_file(path(c.value), "#!/bin/sh\nexit 0\n");
        ASSERT_EQ(chmod(path(c.value).c_str(), 0644), 0);
    }
    if (c.prepared == Prepared::Directory) {
        ASSERT_EQ(mkdir(path(c.value).c_str(), 0755), 0);
    }

    const auto result = run();
    EXPECT_EQ(result.status, c.status);
    EXPECT_TRUE(ends_with(result.out, c.console_end)) << result.out;
    EXPECT_EQ(notices(result.err), c.notice);
    EXPECT_EQ(support::pause_lines(result.err), c.pauses);
    if (c.simulator_started) {
        expect_stopped_simulator();
    } else {
        EXPECT_FALSE(exists("simulator.pid")) << "no simulator may be started";
    }
}

const char* const Not_started = "\n\n\aSpecified simulator couldn't be started!!\n";

INSTANTIATE_TEST_SUITE_P(
    LoudFailure, LoudFailureStartup,
    testing::Values(
        StartupCase{"missing simulator", "simulator_name", "./missing.sh", Prepared::Nothing,
                    Not_started, "evolvo: simulator ./missing.sh: not found\n", 255, "#pause 4\n",
                    false},
        StartupCase{"simulator without run bit", "simulator_name", "./plain.sh",
                    Prepared::PlainFile, Not_started,
                    "evolvo: simulator ./plain.sh: not an executable file\n", 255, "#pause 4\n",
                    false},
        StartupCase{"simulator a directory", "simulator_name", "./simulators", Prepared::Directory,
                    Not_started, "evolvo: simulator ./simulators: is a directory\n", 255,
                    "#pause 4\n", false},
        StartupCase{"bare simulator name not in PATH", "simulator_name", "evolvo_missing_simulator",
                    Prepared::Nothing, Not_started,
                    "evolvo: simulator evolvo_missing_simulator (looked up in PATH): not found\n",
                    255, "#pause 4\n", false},
        StartupCase{"simulator name with terminal bytes", "simulator_name", "./sim\x1b[31mred\x07",
                    Prepared::Nothing, Not_started,
                    "evolvo: simulator ./sim\\x1b[31mred\\x07: not found\n", 255, "#pause 4\n",
                    false},
        StartupCase{"bare simulator name with terminal bytes", "simulator_name",
                    "sim\x1b]0;title\x07", Prepared::Nothing, Not_started,
                    "evolvo: simulator sim\\x1b]0;title\\x07 (looked up in PATH): not found\n", 255,
                    "#pause 4\n", false},
        StartupCase{"history file a directory", "history_file", "histories", Prepared::Directory,
                    "\aFile <histories> couldn't be written!!\n",
                    "evolvo: history file histories couldn't be written: Is a directory\n", 1,
                    "#pause 5\n", true}),
    [](const testing::TestParamInfo<StartupCase>& info) {
        return support::case_name(info.param.name);
    });

// --- the limit of open files ------------------------------------------------------

struct DescriptorCase {
    const char* name;
    int limit;  // ulimit -n for evolvo alone
    std::vector<std::string> options;
    const char* refusal;  // the line's beginning and end, or null when the run fits
    const char* refusal_end;
};

void PrintTo(const DescriptorCase& c, std::ostream* out) { *out << c.name; }

class LoudFailureDescriptors : public LoudFailure,
                               public testing::WithParamInterface<DescriptorCase> {};

// Each simulator is watched through a descriptor of its own. A run that
// would be left without one to open its transfer files with (it used to
// look for them in a loop and file nothing) is refused before any simulator
// starts, naming the limit; a run that fits goes as it always did.
TEST_P(LoudFailureDescriptors, ARunBeyondTheLimitOfOpenFilesIsRefusedAtTheStart) {
    const DescriptorCase& c = GetParam();
    write_problem(Plane);
    prepare("--center 1");
    std::vector<std::string> args = {
        "-c", "ulimit -n " + std::to_string(c.limit) + " && exec \"$0\" \"$@\"", EVOLVO_PAUSELOG};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto result = support::run("/bin/sh", dir.path(), args, 60);
    if (!c.refusal) {
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_TRUE(ends_with(result.out, Stop_notice)) << result.out;
        EXPECT_FALSE(contains(result.err, "too many open files")) << result.err;
        EXPECT_TRUE(exists("Status.Erg"));
        return;
    }
    EXPECT_EQ(result.status, 255) << result.err;
    EXPECT_TRUE(ends_with(result.out, Not_started)) << result.out;
    const std::string told = notices(result.err);
    EXPECT_EQ(told.rfind(c.refusal, 0), 0u) << told;
    EXPECT_TRUE(ends_with(told, c.refusal_end)) << told;
    EXPECT_EQ(whole_run::lines(told).size(), 1u) << told;
    EXPECT_EQ(support::pause_lines(result.err), "#pause 4\n");
    EXPECT_TRUE(instance_pids().empty()) << "no simulator may be started";
    EXPECT_FALSE(exists("simulator.pid")) << "no simulator may be started";
    EXPECT_FALSE(exists("Status.Erg"));
}

INSTANTIATE_TEST_SUITE_P(
    LoudFailure, LoudFailureDescriptors,
    testing::Values(
        DescriptorCase{"sixteen instances under twenty",
                       20,
                       {"--parallel", "16"},
                       "evolvo: too many open files: the run needs 18 more file descriptors for "
                       "16 simulator instances, and the limit of open files (ulimit -n 20) "
                       "leaves ",
                       "; raise the limit or start fewer instances\n"},
        DescriptorCase{"two instances under twenty", 20, {"--parallel", "2"}, nullptr, nullptr},
        DescriptorCase{"a serial run under twenty", 20, {}, nullptr, nullptr},
        // Under a sanitizer the limit leaves room for its own pipe: fewer
        // descriptors would make its checks report what is no fault.
        DescriptorCase{"eight instances under ten",
                       10,
                       {"--parallel", "8"},
                       "evolvo: too many open files: the run needs 10 more file descriptors for "
                       "8 simulator instances, and the limit of open files (ulimit -n 10) "
                       "leaves ",
                       "; raise the limit or start fewer instances\n"}),
    [](const testing::TestParamInfo<DescriptorCase>& info) {
        return support::case_name(info.param.name);
    });

// --- the error log on standard error too ----------------------------------------

struct ErrorLogCase {
    const char* name;
    const char* simulator;
    bool log_blocked;     // Errors.Msg is a directory
    const char* notices;  // standard error without the pauses
};

void PrintTo(const ErrorLogCase& c, std::ostream* out) { *out << c.name; }

class LoudFailureErrorLog : public LoudFailure, public testing::WithParamInterface<ErrorLogCase> {};

TEST_P(LoudFailureErrorLog, EveryLineOfTheBlockShowsOnStandardError) {
    const ErrorLogCase& c = GetParam();
    write_problem(Plane);
    prepare(c.simulator, 100);
    if (c.log_blocked) {
        ASSERT_EQ(mkdir(path("Errors.Msg").c_str(), 0755), 0);
    }

    const auto result = run(60);
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(notices(result.err), c.notices);
    EXPECT_EQ(result.out.find("evolvo:"), std::string::npos) << "the console keeps its own";
    if (c.log_blocked) return;
    // The log holds the same lines, without the lead and with its empty line.
    std::string logged;
    for (const std::string& line : whole_run::lines(c.notices)) logged += line.substr(8) + "\n";
    EXPECT_EQ(read("Errors.Msg"), logged + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    LoudFailure, LoudFailureErrorLog,
    testing::Values(
        // request 7, the first offspring of generation 3, cannot be announced
        ErrorLogCase{"failed transmission", "--default-value 10 --block 6=o2s.msg", false,
                     "evolvo: Run time problem executing the task \"Kugel\":\n"
                     "evolvo: Faulty transmission of an individual in 3. generation\n"
                     "evolvo: Execution is stopped\n"},
        // request 3, the first offspring of generation 1
        ErrorLogCase{"answer never complete", "--default-value 10 --word-value 3=kaputt", false,
                     "evolvo: Run time problem executing the task \"Kugel\":\n"
                     "evolvo: Faulty transmission of an individual in 1. generation\n"
                     "evolvo: Answer file <transfer/s2o.dat> still incomplete after 10 readings\n"
                     "evolvo: Execution is stopped\n"},
        ErrorLogCase{"error log unwritable", "--default-value 10 --block 6=o2s.msg", true,
                     "evolvo: Run time problem executing the task \"Kugel\":\n"
                     "evolvo: Faulty transmission of an individual in 3. generation\n"
                     "evolvo: Execution is stopped\n"
                     "evolvo: Errors.Msg couldn't be written: Is a directory\n"}),
    [](const testing::TestParamInfo<ErrorLogCase>& info) {
        return support::case_name(info.param.name);
    });

// --- notices of a run that goes on --------------------------------------------------

// An answer from an earlier run that was left in place would be taken for the
// first request's.
TEST_F(LoudFailure, TransferFilesOfAnEarlierRunAreRemovedUnread) {
    write_problem(Plane);
    prepare("--default-value 10 --value 5=1");
    const std::string t = Transfer;
    support::write_file(path(t + "o2s.dat"),
                        "Individuum mit 2 Parametern\nx 3 1.5\ny 2 1\n"
                        "Kennzahl 1 Mama 0 Papa 0 Alter 0\n");
    support::write_file(path(t + "o2s.msg"), "");
    support::write_file(path(t + "s2o.dat"),
                        "Individuum mit 2 Parametern\nx 3 1.5\ny 2 1\n"
                        "Kennzahl 1 Mama 0 Papa 0 Alter 0\nWert -1000\n");
    support::write_file(path(t + "s2o.msg"), "");

    const auto result = run();
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(notices(result.err),
              "evolvo: removed transfer files left by an earlier run: transfer/o2s.dat "
              "transfer/o2s.msg "
              "transfer/s2o.dat transfer/s2o.msg\n"
              "evolvo: stopped by \"auto_stop\": 3 generations without a new best, the best "
              "found in generation 2\n");
    EXPECT_EQ(result.out.find("-1000"), std::string::npos) << result.out;
    EXPECT_TRUE(contains(result.out, "Absolute best value 10 in 0. generation\n"));
    const auto best = whole_run::read_result(read("result.erg"), "Kugel", PlaneNames);
    EXPECT_EQ(best.generations, 2);
    ASSERT_FALSE(best.parents.empty());
    EXPECT_EQ(best.parents[0].wert, "1");
    expect_stopped_simulator();
    EXPECT_EQ(evaluations(), 2 + 5 * 2 + 1);
}

// The first step sizes are init_var (0.5) times the size of the start value.
TEST_F(LoudFailure, StepSizesAreAlwaysPositiveAndAZeroStartIsNamed) {
    write_problem({{"negativ", -2, -10, 10}, {"null", 0, -10, 10}});
    support::write_file(path("stop"), "");
    prepare("--default-value 10");

    const auto result = run();
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(notices(result.err),
              "evolvo: parameter \"null\" starts at 0, so its step sizes, relative to the start "
              "value, are 0 and it hardly moves; give it a start value away from 0\n"
              "evolvo: stopped by the file \"stop\"\n");
    const auto logged = requests();
    ASSERT_FALSE(logged.empty());
    ASSERT_EQ(logged[0].parameters.size(), 2u);
    EXPECT_EQ(logged[0].parameters[0].value, "-2");
    EXPECT_EQ(logged[0].parameters[0].step, "1");
    EXPECT_EQ(logged[0].parameters[1].value, "0");
    EXPECT_EQ(logged[0].parameters[1].step, "0");
}

TEST_F(LoudFailure, AStartOutsideTheBoundsIsKeptByTheFirstIndividualOnly) {
    write_problem({{"x", 20, -10, 10}, {"y", -0.5, 0.25, 1e6}});
    support::write_file(path("stop"), "");
    prepare("--default-value 10");

    const auto result = run();
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(notices(result.err),
              "evolvo: parameter \"x\" starts at 20 outside its bounds [-10;10]; only the first "
              "individual keeps it, the others are clamped\n"
              "evolvo: parameter \"y\" starts at -0.5 outside its bounds [0.25;1E+06]; only the "
              "first individual keeps it, the others are clamped\n"
              "evolvo: stopped by the file \"stop\"\n");
    const auto logged = requests();
    ASSERT_GE(logged.size(), 3u);
    EXPECT_EQ(logged[0].parameters[0].value, "20");
    EXPECT_EQ(logged[0].parameters[1].value, "-0.5");
    for (std::size_t k = 1; k < 3; ++k) {
        EXPECT_LE(std::stod(logged[k].parameters[0].value), 10) << "request " << k + 1;
        EXPECT_GE(std::stod(logged[k].parameters[1].value), 0.25) << "request " << k + 1;
    }
    expect_stopped_simulator();
}

TEST_F(LoudFailure, AnAnswerForAnotherKennzahlIsNamedAndFiled) {
    write_problem(Plane);
    prepare("--default-value 10 --value 3=1 --wrong-id 3");

    const auto result = run();
    EXPECT_EQ(result.status, 0) << result.out;
    const auto logged = requests();
    ASSERT_GE(logged.size(), 3u);
    const int asked = logged[2].kennzahl;
    EXPECT_EQ(notices(result.err),
              "evolvo: the answer in transfer/s2o.dat is for Kennzahl " +
                  std::to_string(asked + 1000) + ", the request was for " + std::to_string(asked) +
                  "\n"
                  "evolvo: stopped by \"auto_stop\": 3 generations without a new best, the best "
                  "found in generation 1\n");
    // filed as it came: the new best of generation 1 carries the answer's number
    const auto reports = whole_run::reports(result.out);
    ASSERT_FALSE(reports.empty());
    ASSERT_FALSE(reports[0].list.empty());
    EXPECT_EQ(reports[0].list[0].wert, "1");
    EXPECT_EQ(reports[0].list[0].kennzahl, asked + 1000);
    expect_stopped_simulator();
}

struct OutOfRangeIdCase {
    const char* name;
    std::string written;  // the Kennzahl item of answer 3
    std::string named;    // as the line on standard error names it
};

void PrintTo(const OutOfRangeIdCase& c, std::ostream* out) { *out << c.name; }

class LoudFailureOutOfRangeId : public LoudFailure,
                                public testing::WithParamInterface<OutOfRangeIdCase> {};

// A Kennzahl no 32-bit integer holds is named as written, not as the number
// it would wrap to, and the offspring keeps the request's.
TEST_P(LoudFailureOutOfRangeId, IsNamedAsWrittenAndTheRequestsIsKept) {
    const OutOfRangeIdCase& c = GetParam();
    write_problem(Plane);
    prepare("--default-value 10 --value 3=1 --id-word 3=" + c.written);

    const auto result = run();
    EXPECT_EQ(result.status, 0) << result.err;
    const auto logged = requests();
    ASSERT_GE(logged.size(), 3u);
    const int asked = logged[2].kennzahl;
    EXPECT_EQ(notices(result.err),
              "evolvo: the answer in transfer/s2o.dat is for Kennzahl " + c.named +
                  ", beyond the range of a Kennzahl; filed with Kennzahl " + std::to_string(asked) +
                  "\n"
                  "evolvo: stopped by \"auto_stop\": 3 generations without a new best, the best "
                  "found in generation 1\n");
    const auto reports = whole_run::reports(result.out);
    ASSERT_FALSE(reports.empty());
    ASSERT_FALSE(reports[0].list.empty());
    EXPECT_EQ(reports[0].list[0].wert, "1");
    EXPECT_EQ(reports[0].list[0].kennzahl, asked);
    expect_stopped_simulator();
}

INSTANTIATE_TEST_SUITE_P(
    LoudFailure, LoudFailureOutOfRangeId,
    testing::Values(
        OutOfRangeIdCase{"twenty digits", "99999999999999999999", "99999999999999999999"},
        OutOfRangeIdCase{"just beyond", "2147483648", "2147483648"},
        OutOfRangeIdCase{"below", "-2147483649", "-2147483649"},
        OutOfRangeIdCase{"wraps to one", "4294967297", "4294967297"},
        OutOfRangeIdCase{"seventy digits", std::string(70, '7'), std::string(60, '7') + "..."}),
    [](const testing::TestParamInfo<OutOfRangeIdCase>& info) {
        return support::case_name(info.param.name);
    });

TEST_F(LoudFailure, AStopFileIsNamedAsTheReason) {
    write_problem(Plane);
    prepare("--default-value 10 --stop-file 4");

    const auto result = run();
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_TRUE(ends_with(result.out, Stop_notice));
    EXPECT_EQ(notices(result.err), "evolvo: stopped by the file \"stop\"\n");
    EXPECT_EQ(support::pause_lines(result.err), "#pause 1\n#pause 4\n");
    expect_stopped_simulator();
}

// --- signals -------------------------------------------------------------------------

// The shipped program, for its pauses are where a signal must cut in. The
// simulator takes request 5, the first offspring of generation 2, and never
// answers: evolvo waits until it is told to stop.
class LoudFailureSignal : public LoudFailure {
protected:
    void SetUp() override {
        LoudFailure::SetUp();
        write_problem(Plane);
        prepare("--default-value 10 --mute 5", 100);
    }
    std::string console() const { return support::read_file(output / "stdout"); }
    std::string errors() const { return support::read_file(output / "stderr"); }
};

const char* const Stopped_by_term = "evolvo: stopped by signal 15 (Terminated)\n";

struct SignalCase {
    int number;
    const char* reason;  // on standard error
};

void PrintTo(const SignalCase& c, std::ostream* out) { *out << "signal " << c.number; }

class LoudFailureSignalSent : public LoudFailureSignal,
                              public testing::WithParamInterface<SignalCase> {};

// Sent to evolvo alone, as kill(1) does; its simulator hears of it only
// through the stop message.
TEST_P(LoudFailureSignalSent, WhileWaitingForAnAnswerRunsTheStopSequence) {
    const SignalCase& c = GetParam();
    Started evolvo(EVOLVO_PROGRAM, dir.path(), output.path());
    ASSERT_TRUE(request_logged(dir.path(), 5, 20)) << errors();
    ASSERT_TRUE(evolvo.running());
    ASSERT_EQ(kill(evolvo.pid(), c.number), 0);
    // The pause of 4 s after the stop notice is cut short too.
    EXPECT_EQ(evolvo.wait(3.5), 128 + c.number) << console();
    expect_signal_stop(console(), errors(), c.reason);
    const auto request = whole_run::lines(read(std::string(Transfer) + "o2s.dat"));
    ASSERT_FALSE(request.empty());
    EXPECT_EQ(request[0], "Individuum mit 0 Parametern");
    // no new best before request 5, so no result file yet
    expect_only(".", {"conditio.dat", "strateg.dat", "simulator.sh", "transfer", "Status.Erg",
                      "history.txt", "requests.log", "simulator.pid", "stopped"});
    expect_only(Transfer, {"o2s.dat"});
}

INSTANTIATE_TEST_SUITE_P(
    LoudFailure, LoudFailureSignalSent,
    testing::Values(SignalCase{SIGTERM, Stopped_by_term},
                    SignalCase{SIGINT, "evolvo: stopped by signal 2 (Interrupt)\n"},
                    SignalCase{SIGHUP, "evolvo: stopped by signal 1 (Hangup)\n"}),
    [](const testing::TestParamInfo<SignalCase>& info) {
        return std::string(sigabbrev_np(info.param.number));
    });

// The terminal sends its interrupt to the whole foreground group; the
// simulator, started in the background, ignores it and must still end
// through the stop message.
TEST_F(LoudFailureSignal, CtrlCInATerminalRunsTheStopSequence) {
    TerminalSession terminal(EVOLVO_PROGRAM, dir.path(), output.path());
    ASSERT_TRUE(terminal.started()) << std::strerror(errno);
    ASSERT_TRUE(request_logged(dir.path(), 5, 20)) << terminal.screen();
    terminal.type("\x03");
    EXPECT_EQ(terminal.wait(10), 128 + SIGINT) << terminal.screen();
    const std::string screen = terminal.screen();
    EXPECT_TRUE(contains(screen, "Program stop by user or stopping condition.")) << screen;
    EXPECT_TRUE(contains(screen, "evolvo: stopped by signal 2 (Interrupt)")) << screen;
    const auto status = whole_run::read_result(read("Status.Erg"), "Kugel", PlaneNames);
    EXPECT_EQ(status.generations, 2);
    expect_stopped_simulator();
}

// A shell starts background jobs with the interrupt ignored; they must not
// stop when the user interrupts the job in the foreground.
TEST_F(LoudFailureSignal, AnInterruptIgnoredAtTheStartStaysIgnored) {
    Started evolvo(EVOLVO_PROGRAM, dir.path(), output.path(), true);
    ASSERT_TRUE(request_logged(dir.path(), 5, 20)) << errors();
    ASSERT_EQ(kill(evolvo.pid(), SIGINT), 0);
    EXPECT_EQ(evolvo.wait(1.5), -1000) << "ended by an ignored interrupt";
    EXPECT_FALSE(exists("stopped"));
    ASSERT_EQ(kill(evolvo.pid(), SIGTERM), 0);
    EXPECT_EQ(evolvo.wait(10), 128 + SIGTERM) << console();
    expect_signal_stop(console(), errors(), Stopped_by_term);
}

// Two signals that wait together while evolvo is stopped reach it one right
// after the other, before it can take the first: the second ends it at once,
// without the stop sequence.
TEST_F(LoudFailureSignal, ASecondSignalEndsTheRunAtOnce) {
    Started evolvo(EVOLVO_PROGRAM, dir.path(), output.path());
    ASSERT_TRUE(request_logged(dir.path(), 5, 20)) << errors();
    ASSERT_TRUE(evolvo.halt(5));
    ASSERT_EQ(kill(evolvo.pid(), SIGINT), 0);
    ASSERT_EQ(kill(evolvo.pid(), SIGTERM), 0);
    ASSERT_EQ(kill(evolvo.pid(), SIGCONT), 0);
    // The kernel hands out the lower number first, but the test need not
    // rely on that.
    const int status = evolvo.wait(10);
    EXPECT_TRUE(status == 128 + SIGTERM || status == 128 + SIGINT) << status;
    EXPECT_EQ(console().find("Program stop by user"), std::string::npos) << console();
    EXPECT_EQ(notices(errors()), "");
    EXPECT_FALSE(exists("Status.Erg"));
    const auto request = whole_run::lines(read(std::string(Transfer) + "o2s.dat"));
    ASSERT_FALSE(request.empty());
    EXPECT_NE(request[0], "Individuum mit 0 Parametern") << "no stop message";
}

// --- a stop during start-up ------------------------------------------------------------

// The options a user gives, and which first parents are answered before the
// signal comes.
struct StartupStopCase {
    const char* name;
    const char* options;
    const char* simulator;
    int wait_for_request;             // taken by the simulator when the signal is sent
    std::vector<std::string> values;  // "Value:" of each parent in Status.Erg
};

void PrintTo(const StartupStopCase& c, std::ostream* out) { *out << c.name; }

class LoudFailureStartupStop : public LoudFailure,
                               public testing::WithParamInterface<StartupStopCase> {};

// A parent whose answer never came shows as not a number, as a failed
// evaluation does: a 0 would read as a perfect fit in a minimize problem.
// The signal comes while the run waits for an answer, not in a pause, so
// the pauses are only logged.
TEST_P(LoudFailureStartupStop, StatusErgShowsParentsNeverEvaluatedAsNan) {
    const StartupStopCase& c = GetParam();
    write_problem(Plane);
    prepare(c.simulator, 100);
    const std::string program = path("evolvo_with_options.sh");
    support::write_file(
        program, std::string("#!/bin/sh\nexec '") + EVOLVO_PAUSELOG + "' " + c.options + "\n");
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    Started evolvo(program, dir.path(), output.path());
    ASSERT_TRUE(request_logged(dir.path(), c.wait_for_request, 20))
        << support::read_file(output / "stderr");
    ASSERT_EQ(kill(evolvo.pid(), SIGTERM), 0);
    EXPECT_EQ(evolvo.wait(10), 128 + SIGTERM) << support::read_file(output / "stdout");
    EXPECT_TRUE(ends_with(notices(support::read_file(output / "stderr")), Stopped_by_term));
    const std::string text = read("Status.Erg");
    const auto status = whole_run::read_result(text, "Kugel", PlaneNames);
    EXPECT_EQ(status.generations, 0) << text;
    std::vector<std::string> values;
    for (const auto& parent : status.parents) values.push_back(parent.wert);
    EXPECT_EQ(values, c.values) << text;
    EXPECT_EQ(text.find("Value: 0\n"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    LoudFailure, LoudFailureStartupStop,
    testing::Values(
        // the first parent answered, the second waited for
        StartupStopCase{"es", "", "--default-value 10 --mute 2", 2, {"10", "NAN"}},
        StartupStopCase{
            "es parallel", "--parallel 2", "--default-value 10 --mute 1", 1, {"NAN", "NAN"}},
        // only the start is evaluated, and copied to the method's mu = 3
        // parents (two parameters: lambda = 6) once answered
        StartupStopCase{
            "cma", "--strategy cma", "--default-value 10 --mute 1", 1, {"NAN", "NAN", "NAN"}}),
    [](const testing::TestParamInfo<StartupStopCase>& info) {
        return support::case_name(info.param.name);
    });

// --- two runs on the same transfer files ------------------------------------------------

// Both runs on the shipped program's pauses, as in the signal tests.
class LoudFailureLock : public LoudFailureSignal {};

TEST_F(LoudFailureLock, ASecondRunOnTheSameTransferFilesIsRefused) {
    Started first(EVOLVO_PROGRAM, dir.path(), output.path());
    ASSERT_TRUE(request_logged(dir.path(), 5, 20)) << errors();
    const std::string holder =
        "process " + std::to_string(first.pid()) + " in " + real_path(dir.path());
    const std::string lock = std::string(Transfer) + "evolvo.lock";
    const std::string request = read(std::string(Transfer) + "o2s.dat");
    const std::string log = read("requests.log"), simulator = read("simulator.pid");
    // The lock names the simulator too, for a run after a crash.
    const std::string entry = holder + "\nsimulator " + std::to_string(std::stoi(simulator)) + "\n";
    EXPECT_EQ(read(lock), entry);
    const std::vector<std::string> before = transfer_files();

    const auto second = run();
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(notices(second.err),
              "evolvo: the transfer files \"transfer/\" are in use by "
              "another run (" +
                  holder + "); not started\n");
    EXPECT_EQ(support::pause_lines(second.err), "");
    EXPECT_EQ(whole_run::generation_headers(second.out), 0) << second.out;
    EXPECT_EQ(read(std::string(Transfer) + "o2s.dat"), request);
    EXPECT_EQ(transfer_files(), before) << "the first run's transfer files stay";
    EXPECT_EQ(read("requests.log"), log) << "no second simulator";
    EXPECT_EQ(read("simulator.pid"), simulator);
    EXPECT_EQ(read(lock), entry);

    ASSERT_TRUE(first.running());
    ASSERT_EQ(kill(first.pid(), SIGTERM), 0);
    EXPECT_EQ(first.wait(10), 128 + SIGTERM);
    expect_signal_stop(console(), errors(), Stopped_by_term);
}

TEST_F(LoudFailureLock, ALockFileLeftByAKilledRunDoesNotBlock) {
    write_problem(Plane);
    prepare("--default-value 10 --stop-file 4");
    const std::string lock = std::string(Transfer) + "evolvo.lock";
    support::write_file(path(lock), "process 999999 in /nowhere\n");

    const auto result = run();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(notices(result.err), "evolvo: stopped by the file \"stop\"\n");
    expect_stopped_simulator();
    EXPECT_FALSE(exists(lock));
}

// A process left by a crashed run: a group of its own, working in the run's
// directory, as evolvo starts its simulator.
pid_t start_orphan(const std::string& dir) {
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        if (chdir(dir.c_str()) != 0) _exit(127);
        execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
        _exit(127);
    }
    setpgid(pid, pid);
    const std::string cwd = "/proc/" + std::to_string(pid) + "/cwd";
    for (int i = 0; i < 500 && std::filesystem::read_symlink(cwd).string() != real_path(dir); ++i)
        usleep(2000);
    return pid;
}

TEST_F(LoudFailureLock, AStaleLockWhoseSimulatorStillRunsEndsItFirst) {
    write_problem(Plane);
    prepare("--default-value 10 --stop-file 4");
    const pid_t orphan = start_orphan(dir.path());
    const std::string lock = std::string(Transfer) + "evolvo.lock";
    support::write_file(path(lock),
                        "process 999999 in /nowhere\nsimulator " + std::to_string(orphan) + "\n");

    const auto result = run();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(notices(result.err), "evolvo: ending simulator process " + std::to_string(orphan) +
                                       ", left running by an earlier run (process 999999 in "
                                       "/nowhere)\nevolvo: stopped by the file \"stop\"\n");
    int status = 0;
    ASSERT_EQ(waitpid(orphan, &status, 0), orphan);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    expect_stopped_simulator();
}

TEST_F(LoudFailureLock, AProcessOfAnotherDirectoryNamedInAStaleLockIsLeftAlone) {
    write_problem(Plane);
    prepare("--default-value 10 --stop-file 4");
    const pid_t stranger = start_orphan(output.path());
    support::write_file(path(std::string(Transfer) + "evolvo.lock"),
                        "process 999999 in /nowhere\nsimulator " + std::to_string(stranger) + "\n");
    const auto result = run();
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(notices(result.err), "evolvo: stopped by the file \"stop\"\n");
    EXPECT_EQ(kill(stranger, SIGKILL), 0) << "it was still running";
    waitpid(stranger, nullptr, 0);
}

// --- the simulator of a serial run, started and watched by evolvo -----------------

struct SimulatorEndCase {
    const char* name;
    const char* simulator;  // the test simulator's options
    const char* how;        // how it ended, on standard error and in the error log
};

void PrintTo(const SimulatorEndCase& c, std::ostream* out) { *out << c.name; }

class LoudFailureSimulatorEnd : public LoudFailure,
                                public testing::WithParamInterface<SimulatorEndCase> {};

TEST_P(LoudFailureSimulatorEnd, WhileItsRequestIsOutEndsTheRunTheFailedTransmissionWay) {
    const SimulatorEndCase& c = GetParam();
    write_problem(Plane);
    prepare(std::string("--default-value 10 ") + c.simulator);
    const auto result = run();
    EXPECT_EQ(result.status, 255);
    const std::string simulator = std::to_string(std::stoi(read("simulator.pid")));
    const std::string line =
        "The simulator (process " + simulator + ") " + c.how + " while its request was out\n";
    EXPECT_TRUE(contains(notices(result.err), "evolvo: " + line)) << result.err;
    EXPECT_EQ(read("Errors.Msg"),
              "Run time problem executing the task \"Kugel\":\n"
              "Faulty transmission of an individual in 0. generation\n" +
                  line + "Execution is stopped\n\n");
    EXPECT_FALSE(exists("Status.Erg"));
}

INSTANTIATE_TEST_SUITE_P(
    LoudFailure, LoudFailureSimulatorEnd,
    testing::Values(SimulatorEndCase{"Exits", "--exit-after 2", "ended with exit status 5"},
                    SimulatorEndCase{"IsKilled", "--kill-after 2",
                                     "was killed by signal 9 (Killed)"}),
    [](const testing::TestParamInfo<SimulatorEndCase>& info) { return info.param.name; });

TEST_F(LoudFailure, ATimeOutRestartsAHungSerialSimulator) {
    write_problem(Plane);
    // Each fresh simulator counts its requests anew and hangs on its third.
    prepare("--default-value 10 --hang 3");
    const auto result = run_with({"--timeout", "1"}, 60);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(contains(result.err,
                         "the simulator timed out after 1 s, attempt 1 of 2: sent again to a "
                         "fresh simulator\n"))
        << result.err;
    EXPECT_TRUE(contains(result.err, "evolvo: stopped by \"auto_stop\"")) << result.err;
    EXPECT_EQ(result.out.find("Simulator instances"), std::string::npos) << "still serial";
    expect_stopped_simulator();
}

// --- the end of a run --------------------------------------------------------------

// The summary's lines, in their order.
std::vector<std::string> summary(const std::string& err) {
    std::vector<std::string> kept;
    for (const std::string& line : whole_run::lines(err))
        if (line.rfind("evolvo: summary: ", 0) == 0) kept.push_back(line.substr(17));
    return kept;
}

TEST_F(LoudFailure, TheEndSaysWhatTheRunDidAndWhereItIs) {
    write_problem(Plane);
    prepare("--center 1");
    const auto result = run_with({"--seed", "7"});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> told = summary(result.err);
    ASSERT_EQ(told.size(), 5u) << result.err;
    int evaluations = 0;
    for (const auto& r : requests()) evaluations += r.stop ? 0 : 1;
    EXPECT_EQ(told[0].rfind(std::to_string(evaluations) + " evaluations filed in ", 0), 0u)
        << told[0];
    // The best of the whole run: never worse than the last parents' best.
    EXPECT_EQ(told[1].rfind("best value ", 0), 0u) << told[1];
    const double best = std::stod(told[1].substr(11));
    const auto status = whole_run::read_result(read("Status.Erg"), "Kugel", PlaneNames);
    ASSERT_FALSE(status.parents.empty());
    EXPECT_LE(best, std::stod(status.parents[0].wert));
    EXPECT_EQ(told[2].rfind("    x = ", 0), 0u) << told[2];
    EXPECT_EQ(told[3].rfind("    y = ", 0), 0u) << told[3];
    EXPECT_EQ(told[4], exists("result.erg") ? "files: history.txt, result.erg, Status.Erg"
                                            : "files: history.txt, Status.Erg");
}

struct NoNumberCase {
    const char* name;
    std::vector<std::string> options;
};

void PrintTo(const NoNumberCase& c, std::ostream* out) { *out << c.name; }

class LoudFailureNoNumber : public LoudFailure, public testing::WithParamInterface<NoNumberCase> {};

// Every answer nan: the run has found nothing, and says so by its status.
TEST_P(LoudFailureNoNumber, ARunWithoutAFiniteValueEndsAsAFailure) {
    write_problem(Plane);
    prepare("--default-value nan", 1);
    const auto result = run_with(GetParam().options);
    EXPECT_EQ(result.status, 3) << result.err;
    EXPECT_TRUE(contains(result.err, "evolvo: no evaluation gave a finite value")) << result.err;
    EXPECT_TRUE(contains(result.err, "evolvo: summary: no evaluation gave a finite value\n"));
    EXPECT_TRUE(exists("Status.Erg"));
}

INSTANTIATE_TEST_SUITE_P(LoudFailure, LoudFailureNoNumber,
                         testing::Values(NoNumberCase{"serial", {}},
                                         NoNumberCase{"timeout", {"--timeout", "5"}},
                                         NoNumberCase{"parallel", {"--parallel", "2"}}),
                         [](const testing::TestParamInfo<NoNumberCase>& info) {
                             return info.param.name;
                         });

// --- time limits side by side ----------------------------------------------------------

// With the shipped program's real reading pauses: the first answer of a
// parallel run is read after its one-second pause, during which the other
// instances answer. Their time limits end with their message files, and
// nothing of one instance's reading holds up the others, so no healthy answer
// is taken for a time-out and the files are the clean run's. The stop
// sequence's pause after them is only logged.
TEST_F(LoudFailure, AParallelTimeLimitTakesNoHealthyAnswerForATimeOut) {
    write_problem(Plane);
    prepare("--center 1", 3);
    const auto clean = run_with({"--seed", "7", "--parallel", "4"});
    ASSERT_EQ(clean.status, 0) << clean.err;
    const std::string history = read("history.txt"), result = read("result.erg"),
                      status = read("Status.Erg");
    for (const char* name : {"history.txt", "result.erg", "Status.Erg"})
        std::filesystem::remove(path(name));

    const auto timed = support::run(
        "/usr/bin/env", dir.path(),
        std::vector<std::string>{"EVOLVO_PAUSELOG_READINGS=real", EVOLVO_PAUSELOG, "--seed", "7",
                                 "--parallel", "4", "--timeout", "1", "--retries", "0"},
        60);
    EXPECT_EQ(timed.status, 0) << timed.err;
    EXPECT_EQ(support::pause_lines(timed.err), "#pause 4\n");
    EXPECT_FALSE(contains(timed.err, "timed out")) << timed.err;
    EXPECT_TRUE(
        contains(timed.err, "failed evaluations: 0 attempts failed, 0 evaluations given up"));
    EXPECT_EQ(read("history.txt"), history);
    EXPECT_EQ(read("result.erg"), result);
    EXPECT_EQ(read("Status.Erg"), status);
}

// --- the stop file while the run waits -----------------------------------------------

// The simulator never answers request 5; the stop file must still end the
// run, in order, once it has stood for a second. No signal cuts the pauses
// short here, so the run's pauses are only logged: the second the file
// stands is the clock's, not a pause.
TEST_F(LoudFailureSignal, TheStopFileEndsARunWhoseSimulatorHangs) {
    Started evolvo(EVOLVO_PAUSELOG, dir.path(), output.path());
    ASSERT_TRUE(request_logged(dir.path(), 5, 20)) << errors();
    support::write_file(path("stop"), "");
    EXPECT_EQ(evolvo.wait(10), 0) << console();
    EXPECT_TRUE(ends_with(console(), Stop_notice)) << console();
    EXPECT_EQ(notices(errors()),
              "evolvo: stopped by the file \"stop\", while waiting for the simulator; the "
              "answers still out are not filed\n");
    EXPECT_FALSE(exists("stop"));
    EXPECT_EQ(support::pause_lines(errors()), "#pause 1\n#pause 4\n");
    const auto status = whole_run::read_result(read("Status.Erg"), "Kugel", PlaneNames);
    EXPECT_EQ(status.generations, 2);
    expect_stopped_simulator();
}

// --- a full file system ----------------------------------------------------------------

// A file system of four pages under "full", filled to the last byte.
class LoudFailureFullDisk : public LoudFailure {
protected:
    void SetUp() override {
        LoudFailure::SetUp();
        ASSERT_EQ(mkdir(path("full").c_str(), 0755), 0);
        disk = std::make_unique<TmpfsMount>(path("full"), "16k");
        if (!disk->mounted()) GTEST_SKIP() << "no tmpfs can be mounted here: " << disk->failure();
    }
    // The mount goes before the scratch directory.
    void TearDown() override {
        LoudFailure::TearDown();
        disk.reset();
    }
    std::unique_ptr<TmpfsMount> disk;
};

// The history's first page holds the lines of an earlier run and, just, the
// header of this one; the first line of a new best runs over into a page
// that is not there.
TEST_F(LoudFailureFullDisk, TheHistoryKeepsOnlyWholeLinesAndTheRunEnds) {
    std::string earlier;
    for (int k = 0; k < 50; ++k) earlier += std::string(80, 'e') + "\n";
    support::write_file(path("full/history.txt"), earlier);
    ASSERT_GT(fill_up(path("full/filler")), 0);
    write_problem(Plane);
    prepare("--default-value 10 --value 5=1");
    set_item("history_file", "full/history.txt");

    const auto result = run();
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(ends_with(result.out, "\aFile <full/history.txt> couldn't be written!!\n"))
        << result.out;
    EXPECT_EQ(notices(result.err),
              "evolvo: history file full/history.txt couldn't be written: No space left on "
              "device\n");
    EXPECT_EQ(read("full/history.txt"), earlier + "Active problem: \"Kugel\":\n\n");
    expect_stopped_simulator();
}

TEST_F(LoudFailureFullDisk, AResultFileThatCannotBeWrittenIsNamedAndTheRunGoesOn) {
    ASSERT_GT(fill_up(path("full/filler")), 0);
    write_problem(Plane);
    prepare("--default-value 10 --value 5=1");
    set_item("result_file", "full/result.erg");

    const auto result = run();
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(notices(result.err),
              "evolvo: result file full/result.erg couldn't be written: No space left on device\n"
              "evolvo: stopped by \"auto_stop\": 3 generations without a new best, the best "
              "found in generation 2\n");
    expect_only("full", {"filler"});
    EXPECT_EQ(whole_run::read_result(read("Status.Erg"), "Kugel", PlaneNames).generations, 6);
    expect_stopped_simulator();
}

// --- result files that are no regular files ----------------------------------------------

// Reads a FIFO for as long as it lives, writers coming and going.
class FifoReader {
public:
    explicit FifoReader(const std::string& path)
        : fd_(open(path.c_str(), O_RDONLY | O_NONBLOCK)), thread_([this] { drain(); }) {}
    ~FifoReader() { finish(); }
    const std::string& finish() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        return text_;
    }
    bool opened() const { return fd_ >= 0; }

private:
    void drain() {
        char block[4096];
        for (bool last = false; !last;) {
            last = stop_;
            ssize_t n;
            while (fd_ >= 0 && (n = read(fd_, block, sizeof block)) > 0)
                text_.append(block, static_cast<std::size_t>(n));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    int fd_;
    std::atomic<bool> stop_{false};
    std::string text_;
    std::thread thread_;
};

bool is_fifo(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

TEST_F(LoudFailure, AResultFifoIsWrittenInPlace) {
    ASSERT_EQ(mkfifo(path("result.fifo").c_str(), 0644), 0);
    write_problem(Plane);
    prepare("--default-value 10 --value 5=1");
    set_item("result_file", "result.fifo");
    FifoReader reader(path("result.fifo"));
    ASSERT_TRUE(reader.opened());

    const auto result = run();
    const std::string arrived = reader.finish();
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(notices(result.err),
              "evolvo: stopped by \"auto_stop\": 3 generations without a new best, the best "
              "found in generation 2\n");
    EXPECT_TRUE(is_fifo(path("result.fifo")));
    expect_stopped_simulator();
    const auto sent = whole_run::read_result(arrived, "Kugel", PlaneNames);
    EXPECT_EQ(sent.generations, 2);
    ASSERT_FALSE(sent.parents.empty());
    EXPECT_EQ(sent.parents[0].wert, "1");
    expect_only(".", {"conditio.dat", "strateg.dat", "simulator.sh", "transfer", "Status.Erg",
                      "history.txt", "result.fifo", "requests.log", "simulator.pid", "stopped"});
}

TEST_F(LoudFailure, AResultFifoWithoutReaderIsNotWaitedFor) {
    ASSERT_EQ(mkfifo(path("result.fifo").c_str(), 0644), 0);
    write_problem(Plane);
    prepare("--default-value 10 --value 5=1");
    set_item("result_file", "result.fifo");

    const auto result = run();
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(notices(result.err),
              "evolvo: result file result.fifo couldn't be written: No such device or address\n"
              "evolvo: stopped by \"auto_stop\": 3 generations without a new best, the best "
              "found in generation 2\n");
    EXPECT_TRUE(is_fifo(path("result.fifo")));
    expect_stopped_simulator();
}

// A device of its own in the scratch directory rather than /dev/null itself,
// so that a run that wrongly replaced it could do no harm; and a link to
// /dev/null, which a wrong rename would only replace, not follow.
struct DeviceCase {
    const char* name;
    bool link;  // else a null device made here
};

void PrintTo(const DeviceCase& c, std::ostream* out) { *out << c.name; }

class LoudFailureDevice : public LoudFailure, public testing::WithParamInterface<DeviceCase> {};

bool is_null_device(const std::string& path, bool follow) {
    struct stat info;
    const int got = follow ? stat(path.c_str(), &info) : lstat(path.c_str(), &info);
    return got == 0 && S_ISCHR(info.st_mode) && info.st_rdev == makedev(1, 3);
}

TEST_P(LoudFailureDevice, AResultDeviceStaysADevice) {
    const DeviceCase& c = GetParam();
    if (c.link) {
        ASSERT_EQ(symlink("/dev/null", path("result.dev").c_str()), 0);
    } else if (mknod(path("result.dev").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        GTEST_SKIP() << "no device can be made here: " << std::strerror(errno);
    }
    write_problem(Plane);
    prepare("--default-value 10 --value 5=1");
    set_item("result_file", "result.dev");

    const auto result = run();
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(notices(result.err),
              "evolvo: stopped by \"auto_stop\": 3 generations without a new best, the best "
              "found in generation 2\n");
    EXPECT_TRUE(is_null_device(path("result.dev"), c.link));
    if (c.link) {
        EXPECT_EQ(std::filesystem::read_symlink(path("result.dev")), "/dev/null");
    }
    EXPECT_TRUE(is_null_device("/dev/null", false));
    expect_stopped_simulator();
    expect_only(".", {"conditio.dat", "strateg.dat", "simulator.sh", "transfer", "Status.Erg",
                      "history.txt", "result.dev", "requests.log", "simulator.pid", "stopped"});
}

INSTANTIATE_TEST_SUITE_P(LoudFailure, LoudFailureDevice,
                         testing::Values(DeviceCase{"null device", false},
                                         DeviceCase{"link to dev null", true}),
                         [](const testing::TestParamInfo<DeviceCase>& info) {
                             return support::case_name(info.param.name);
                         });

}  // namespace
}  // namespace hardening
