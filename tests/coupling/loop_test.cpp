// evolvo-sim as evolvo meets it: a real process in a scratch directory, fed
// requests through the transfer files. The fixture ends the process in any
// case, so that no failing test leaves one behind.
#include "coupling/loop.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "files.h"
#include "programs.h"

namespace {

// Runs the evolvo-sim binary as a child process and judges it by the files it leaves, its standard
// error and its exit status. A test writes the configuration into the scratch directory, calls
// start, exchanges requests through ask and ends with stop, which reaps the child. The log is read
// only after stop, since its line may come later than the answer. pid_ ties these steps together:
// start sets it, wait_for_end clears it, and TearDown kills whatever it still names. The
// parent-death tests build their own chain of processes, and the later tests run the program with
// arguments such as --check, without transfer files.
class CouplingProgram : public ::testing::Test {
protected:
    // The guard matters: pid_ is -1 before start and after a successful wait, and kill(-1,
    // SIGKILL) would reach every process the user may signal. SIGKILL cannot be caught, so the
    // blocking waitpid comes to an end.
    void TearDown() override {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // Returns right after the fork, without waiting until the program is ready. A step that fails
    // in the child shows only as exit status 126 (no directory) or 127 (program not started) once
    // the child is reaped.
    void start(const std::vector<std::pair<std::string, std::string>>& environment = {},
               rlim_t address_space = RLIM_INFINITY,
               const std::string& program = EVOLVO_SIM_PROGRAM) {
        // Created empty by the parent, so that errors.txt exists even before the child has reached
        // its own freopen.
        support::write_file(dir_ / "errors.txt", "");
        pid_ = fork();
        if (pid_ == 0) {
            // This comes first because errors.txt and a relative program such as "./fit.sim" are
            // looked up in the scratch directory. _exit rather than exit keeps the forked child
            // from running the test process's exit handlers and flushing its copied output
            // buffers.
            if (chdir(dir_.path().c_str()) != 0) _exit(126);
            for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
            // Set between fork and exec: the test process keeps its own limit, while evolvo-sim
            // starts with this one, because resource limits survive execl.
            const rlimit limit{address_space, address_space};
            setrlimit(RLIMIT_AS, &limit);
            freopen("errors.txt", "w", stderr);
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }

    // Sends a request as evolvo does and returns the answer's text.
    std::string ask(const std::string& a, const std::string& b, long kennzahl,
                    const std::string& prefix = "") {
        // The values are passed as text, so that a spelling such as "2.5E-01" reaches the program
        // unchanged and can be compared in the answer. The 0.1 and 0.2 behind them and the three
        // closing lines are fixed, and answer() repeats them.
        support::write_file(dir_ / (prefix + "o2s.dat"), "Individuum mit 2 Parametern\nA " + a +
                                                             " 0.1\nB " + b + " 0.2\nKennzahl " +
                                                             std::to_string(kennzahl) +
                                                             "\nMama 1\nPapa 2\nAlter 3\n");
        // The empty message file is written only after the data file is complete. In the other
        // order the program could see the message and read a missing or half-written request.
        support::write_file(dir_ / (prefix + "o2s.msg"), "");
        // Polls for at least ten seconds, longer than the largest time_limit in these
        // configurations, which is 5. On a timeout the text "no answer" goes back, so the caller's
        // comparison fails and shows why.
        for (int i = 0; i < 10000 && !support::exists(dir_ / (prefix + "s2o.msg")); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!support::exists(dir_ / (prefix + "s2o.msg"))) return "no answer";
        // The message is removed so that the next ask waits for a new one. If it stayed, a second
        // request would find it at once and read the answer to the first.
        unlink((dir_ / (prefix + "s2o.msg")).c_str());
        return support::read_file(dir_ / (prefix + "s2o.dat"));
    }

    // Sends the stop message and returns the exit status.
    int stop(const std::string& prefix = "") {
        // A request with 0 parameters and Kennzahl 9 serves as the stop message. No answer is
        // waited for; the end of the process is the reply.
        support::write_file(dir_ / (prefix + "o2s.dat"),
                            "Individuum mit 0 Parametern\nKennzahl 9\nMama 0\nPapa 0\nAlter 0\n");
        support::write_file(dir_ / (prefix + "o2s.msg"), "");
        return wait_for_end();
    }

    // Gives the exit status, or 128 plus the signal number if a signal killed the child: SIGTERM
    // is 15, so 143 can mean either death by that signal or a plain exit with 143. If the child
    // still runs after about five seconds the result is -1, and pid_ stays set so that TearDown
    // ends it.
    int wait_for_end() {
        int raw = 0;
        for (int i = 0; i < 5000; ++i) {
            // With WNOHANG the call returns 0 while the child runs, and its pid once it is reaped.
            // From then on the system may reuse the number, so pid_ is cleared before returning.
            if (waitpid(pid_, &raw, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return -1;
    }

    std::string errors() { return support::read_file(dir_ / "errors.txt"); }

    support::ScratchDir dir_;
    pid_t pid_ = -1;
};

// Builds the expected s2o.dat: the lines of the request under a new heading, followed by the
// value. Its constants must match those that ask writes, so a change to one needs the same change
// in the other.
std::string answer(long kennzahl, const std::string& a, const std::string& b,
                   const std::string& wert) {
    return "Antwort zu Kennzahl " + std::to_string(kennzahl) + " mit 2 Parametern\nA " + a +
           " 0.1\nB " + b + " 0.2\nMama 1\nPapa 2\nAlter 3\nWert " + wert + "\n";
}

// A model that reads an input file and writes an output file, as most codes
// do; the value is A * B, the model's "energy".
TEST_F(CouplingProgram, RendersRunsExtractsAnswersAndLogs) {
    // B is rendered with three decimals and A as it was sent. The second request relies on this:
    // 4.0004 becomes 4.000, and 0.25 * 4.000 gives exactly 1, whereas the unrounded value would
    // give 1.0001.
    support::write_file(dir_ / "model.in", "a = {{A}}\nb = {{B:%.3f}}\n");
    support::write_file(
        dir_ / "evolvo-sim.cfg",
        "template model.in input.txt\n"
        "command awk '/a =/ { a = $3 } /b =/ { b = $3 } END { print \"energy\", a * b }'"
        " input.txt > result.txt; cat input.txt\n"
        "output result.txt\n"
        "value result.txt regex ^energy (\\S+)\n");
    start();
    EXPECT_EQ(ask("1.5", "2", 11), answer(11, "1.5", "2", "3"));
    EXPECT_EQ(ask("2.5E-01", "4.0004", 12), answer(12, "2.5E-01", "4.0004", "1"));
    EXPECT_EQ(stop(), 0);
    EXPECT_EQ(errors(), "");
    const std::string log = support::read_file(dir_ / "evolvo-sim.csv");
    EXPECT_EQ(log.substr(0, log.find('\n') + 1),
              "Kennzahl,A,B,value,exit_status,seconds,failure\n");
    // The leading line break ties the match to the start of a row, and the text stops after the
    // exit status because the seconds that follow differ from run to run.
    EXPECT_NE(log.find("\n11,1.5,2,3,0,"), std::string::npos) << log;
    EXPECT_NE(log.find("\n12,2.5E-01,4.0004,1,0,"), std::string::npos) << log;
    EXPECT_FALSE(support::exists(dir_ / "evolvo-sim.work/11")) << "the directory was kept";
}

// One configuration that must fail, with the traces it must leave. The exit_status is the text of
// the log column and not always a number: a run ended for its duration has "time limit" there.
struct FailureCase {
    const char* name;
    const char* config;
    const char* message;  // after "evolvo-sim: evaluation 5: "
    const char* exit_status;
    const char* measured = nullptr;  // m.dat, for a series rule
    // Ends with a comma when it is not empty, since it is placed directly before the value:
    // "1,nan," turns the expected row into 5,1,2,1,nan,nan,0 and so on.
    const char* observed = "";       // the observations' columns before the value
};
// GoogleTest finds this function by the type of its argument and prints the case's name with it;
// without it, a failure would show the struct as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only the parameter. CouplingProgram is already a ::testing::Test, and
// TestWithParam would bring in a second one.
class CouplingProgramFailure : public CouplingProgram,
                               public ::testing::WithParamInterface<FailureCase> {};

// Each failed step answers nan, says so on standard error and in the log,
// and the next request is served as usual.
TEST_P(CouplingProgramFailure, AnswersNanAndGoesOn) {
    const FailureCase& c = GetParam();
    support::write_file(dir_ / "evolvo-sim.cfg", c.config);
    if (c.measured) support::write_file(dir_ / "m.dat", c.measured);
    start();
    EXPECT_EQ(ask("1", "2", 5), answer(5, "1", "2", "nan"));
    // Standard error is read directly after the answer has arrived, with the program still
    // running, so the message has to be written before the answer is announced.
    EXPECT_EQ(errors(),
              std::string("evolvo-sim: evaluation 5: ") + c.message + "; answering nan\n");
    // The log line follows the answer, so it is complete only once the
    // program has ended.
    EXPECT_EQ(stop(), 0);
    const std::string log = support::read_file(dir_ / "evolvo-sim.csv");
    EXPECT_NE(log.find(std::string("\n5,1,2,") + c.observed + "nan," + c.exit_status + ","),
              std::string::npos)
        << log;
    // A quote inside a CSV field is written twice, so the message word 2 "1x" must be looked for
    // as word 2 ""1x"" in the log.
    std::string in_csv;  // quotes doubled
    for (const char* m = c.message; *m; ++m)
        in_csv += *m == '"' ? std::string("\"\"") : std::string(1, *m);
    EXPECT_NE(log.find(in_csv), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CouplingProgramFailure,
    ::testing::Values(
        FailureCase{"exit_status",
                    "command echo 1 {{A}} {{B}}; exit 4\nvalue stdout line 1 word 1\n",
                    "the command ended with exit status 4", "4"},
        FailureCase{"time_limit",
                    "command sleep 20 {{A}} {{B}}\ntime_limit 0.2\nvalue stdout line 1 word 1\n",
                    "the command ran longer than the time limit of 0.2 s and was ended",
                    "time limit"},
        FailureCase{"not_found", "command echo x {{A}} {{B}}\nvalue stdout regex ^y (\\S+)\n",
                    "standard output: no line matches \"^y (\\S+)\"", "0"},
        FailureCase{"not_a_number", "command echo v {{A}}x {{B}}\nvalue stdout line 1 word 2\n",
                    "standard output: line 1 word 2 \"1x\" is not a number", "0"},
        FailureCase{"output_missing", "command true {{A}} {{B}}\nvalue out.txt line 1 word 1\n",
                    "out.txt cannot be read", "0"},
        FailureCase{"observation_missing",
                    "command echo {{A}} {{B}}\nobservation a 1 1 stdout line 1 word 1\n"
                    "observation b 2 1 stdout line 1 word 3\n",
                    "observation b: standard output: line 1 has 2 words, word 3 was asked for", "0",
                    nullptr, "1,nan,"},
        // A backtracking engine searches this for ever; RE2 answers at once.
        FailureCase{"nested_repetition",
                    "command printf 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab\\n'; : {{A}} {{B}}\n"
                    "time_limit 5\nvalue stdout regex ^(a+)+$\n",
                    "standard output: no line matches \"^(a+)+$\"", "0"},
        FailureCase{"line_too_long",
                    "command head -c 2000000 /dev/zero | tr '\\0' 7; echo {{A}} {{B}}\n"
                    "value stdout regex ^(\\S+)\n",
                    "standard output: line 1 is longer than 1048576 bytes, too long to search",
                    "0"},
        // An output without an end: the time limit bounds reading it too.
        FailureCase{"endless_output",
                    "command ln -s /dev/zero out.txt; : {{A}} {{B}}\ntime_limit 0.5\n"
                    "value out.txt line 2 word 1\n",
                    "out.txt: the extraction ran past the time limit of 0.5 s", "0"},
        FailureCase{"series_column_missing",
                    "command printf '#Time v(out)\\n0 1\\n1 2\\n' > t.txt; : {{A}} {{B}}\n"
                    "series t.txt 1 3 measured m.dat 1 2\n",
                    "t.txt: line 2 has 2 columns, column 3 was asked for", "0", "0.1 1\n0.5 2\n"},
        FailureCase{"series_x_not_rising",
                    "command printf '0 1\\n1 2\\n0.5 3\\n' > t.txt; : {{A}} {{B}}\n"
                    "series t.txt 1 2 measured m.dat 1 2\n",
                    "t.txt: x does not rise in t.txt at x = 0.500000 (line 3)", "0",
                    "0.1 1\n0.5 2\n"},
        FailureCase{"series_beyond_the_table",
                    "command printf '0 1\\n1 2\\n' > t.txt; : {{A}} {{B}}\n"
                    "series t.txt 1 2 measured m.dat 1 2\n",
                    "t.txt: the measured x = 1.500000 lies beyond the simulated series, which "
                    "ends at x = 1.000000",
                    "0", "0.1 1\n1.5 2\n"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// An output of an earlier evaluation in the case directory can never be
// taken for this one's: declared outputs are removed before the run.
TEST_F(CouplingProgram, NeverAStaleValueFromTheCaseDirectory) {
    // The case directory holds an input the command needs and an old result. In the first run
    // "test -f mesh.dat" passes only if the case was brought into the work directory, and B is
    // then written as the new result.
    mkdir((dir_ / "case").c_str(), 0755);
    support::write_file(dir_ / "case/mesh.dat", "mesh\n");
    support::write_file(dir_ / "case/result.txt", "99\n");
    support::write_file(dir_ / "evolvo-sim.cfg",
                        "command test -f mesh.dat && [ {{A}} != 0 ] && echo {{B}} > result.txt\n"
                        "case_dir case\noutput result.txt\nvalue result.txt line 1 word 1\n");
    start();
    EXPECT_EQ(ask("1", "2", 5), answer(5, "1", "2", "2"));
    // With A = 0 the second test in the chain fails, so the command ends non-zero and writes no
    // result.txt. The answer must be nan, neither the 99 of the case directory nor the 2 of
    // evaluation 5.
    EXPECT_EQ(ask("0", "3", 6), answer(6, "0", "3", "nan"));
    EXPECT_EQ(stop(), 0);
    // Declared outputs are removed only from the evaluation's copy; the user's own file in the
    // case directory keeps its content.
    EXPECT_EQ(support::read_file(dir_ / "case/result.txt"), "99\n");
}

// The command itself checks the mode: "test -L" succeeds only if table.dat is a symbolic link in
// the work directory, and otherwise nothing is echoed and the answer would be nan. The kept output
// "7 1 2" is found under runs/5 because work_dir replaces the usual evolvo-sim.work.
TEST_F(CouplingProgram, ALinkedCaseDirectoryIsSharedAndKeptDirectoriesStay) {
    mkdir((dir_ / "case").c_str(), 0755);
    support::write_file(dir_ / "case/table.dat", "7\n");
    support::write_file(dir_ / "evolvo-sim.cfg",
                        "command test -L table.dat && echo $(cat table.dat) {{A}} {{B}}\n"
                        "case_dir case\ncase_mode link\nkeep_directories yes\nwork_dir runs\n"
                        "value stdout line 1 word 1\n");
    start();
    EXPECT_EQ(ask("1", "2", 5), answer(5, "1", "2", "7"));
    EXPECT_EQ(stop(), 0);
    EXPECT_EQ(support::read_file(dir_ / "runs/5/evolvo-sim.stdout"), "7 1 2\n");
}

// The shapes that crashed or hung a backtracking engine, through the whole
// program: each answered with its number, well within the time limit.
struct HardOutput {
    const char* name;
    const char* command;  // writes the line
    const char* pattern;
    // The number as it is spelled in the answer, so "1" although the command prints it with 49998
    // zeros behind the point.
    const char* wert;
};
void PrintTo(const HardOutput& h, std::ostream* os) { *os << h.name; }

class CouplingProgramHardOutput : public CouplingProgram,
                                  public ::testing::WithParamInterface<HardOutput> {};

TEST_P(CouplingProgramHardOutput, IsAnsweredWithinTheTimeLimit) {
    const HardOutput& h = GetParam();
    // The pattern goes last on its line and without quotes: a regex rule takes the rest of the
    // line, which lets "^energy = (\S+)" contain blanks.
    support::write_file(dir_ / "evolvo-sim.cfg", std::string("command ") + h.command +
                                                     "; : {{A}} {{B}}\ntime_limit 5\n"
                                                     "value stdout regex " +
                                                     h.pattern + "\n");
    start();
    EXPECT_EQ(ask("1", "2", 5), answer(5, "1", "2", h.wert));
    EXPECT_EQ(stop(), 0);
    EXPECT_EQ(errors(), "");
}

// The first token is "1." and 49998 zeros, 50000 characters in all. In the second, printf pads an
// empty string to 199996 blanks, which with "2.5" and "x" makes 200000. Its group captures the
// blanks too, so this case also needs a number followed by white space to be accepted.
INSTANTIATE_TEST_SUITE_P(
    Table, CouplingProgramHardOutput,
    ::testing::Values(
        HardOutput{"token_of_50000_characters",
                   "printf 'energy = 1.%s\\n' \"$(head -c 49998 /dev/zero | tr '\\0' 0)\"",
                   "^energy = (\\S+)", "1"},
        HardOutput{"line_of_200000_characters", "printf '2.5%199996sx\\n' ''", "^(.*)x$", "2.5"}),
    [](const ::testing::TestParamInfo<HardOutput>& info) { return std::string(info.param.name); });

// A case directory that holds a link back up is copied with the link as a
// link, not followed into a copy of itself.
TEST_F(CouplingProgram, ACopiedCaseKeepsItsLinksAsLinks) {
    mkdir((dir_ / "case").c_str(), 0755);
    mkdir((dir_ / "case/mesh").c_str(), 0755);
    support::write_file(dir_ / "case/mesh/grid.dat", "3\n");
    // Inside the case, "up" leads to the scratch directory, which contains the case again. A copy
    // that followed it would descend through case/up/case/up without an end.
    ASSERT_EQ(symlink("..", (dir_ / "case/up").c_str()), 0);
    ASSERT_EQ(symlink("grid.dat", (dir_ / "case/mesh/grid.link").c_str()), 0);
    support::write_file(dir_ / "evolvo-sim.cfg",
                        "command test -L up && test -L mesh/grid.link && cat mesh/grid.link;"
                        " : {{A}} {{B}}\ncase_dir case\nkeep_directories yes\n"
                        "value stdout line 1 word 1\n");
    start();
    EXPECT_EQ(ask("1", "2", 5), answer(5, "1", "2", "3"));
    EXPECT_EQ(stop(), 0);
    EXPECT_EQ(errors(), "");
    // readlink does not write a closing zero byte. The array starts out zeroed and the call is
    // offered one byte less than its size, so the result is a terminated string.
    char target[16] = {};
    ASSERT_GT(readlink((dir_ / "evolvo-sim.work/5/up").c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "..");
    // In the copy, "up" leads to evolvo-sim.work, where nothing is called case. Had the link been
    // replaced by the content it points to, the case directory would appear here.
    EXPECT_FALSE(support::exists(dir_ / "evolvo-sim.work/5/up/case"));
}

// evolvo as evolvo-sim's parent: a process that starts it and then waits.
// When it is killed, evolvo-sim is gone within a second, with the running
// command's process group, whether it was running the command or reading its
// output. This test takes the orphans (PR_SET_CHILD_SUBREAPER), so that each
// is reaped and checked by its pid.
struct ParentDeath {
    const char* name;
    const char* config;
};
void PrintTo(const ParentDeath& p, std::ostream* os) { *os << p.name; }

class CouplingParentDeath : public ::testing::TestWithParam<ParentDeath> {
protected:
    // A pid is set to -1 as soon as the test has reaped it, so only processes not yet accounted
    // for are killed. The loop then collects those that have already ended. The subreaper setting
    // belongs to the whole test process and would otherwise carry over into the tests that follow.
    void TearDown() override {
        for (pid_t p : {parent_, sim_})
            if (p > 0) kill(p, SIGKILL);
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
    support::ScratchDir dir_;
    // parent_ is the process that stands for evolvo and a child of this test; sim_ is its child in
    // turn, and becomes ours only when parent_ dies.
    pid_t parent_ = -1, sim_ = -1;
};

TEST_P(CouplingParentDeath, EndsWithinASecondOfTheParentsKill) {
    // Must be in force before the parent is killed, because the new parent of an orphan is chosen
    // at that moment. Without it evolvo-sim would go to another process, and waitpid on sim_ would
    // fail instead of reporting its end.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    support::write_file(dir_ / "evolvo-sim.cfg", GetParam().config);
    support::write_file(dir_ / "errors.txt", "");
    // Only the middle process learns the pid of evolvo-sim from its fork, so it sends the number
    // back through this pipe.
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    parent_ = fork();
    if (parent_ == 0) {
        const pid_t sim = fork();
        if (sim == 0) {
            if (chdir(dir_.path().c_str()) != 0) _exit(126);
            freopen("errors.txt", "w", stderr);
            execl(EVOLVO_SIM_PROGRAM, EVOLVO_SIM_PROGRAM, static_cast<char*>(nullptr));
            _exit(127);
        }
        if (write(pipe_fds[1], &sim, sizeof sim) != sizeof sim) _exit(1);
        // Stays alive and does nothing until it is killed, as evolvo would while it waits for an
        // answer. The loop is there because pause returns after a handled signal.
        for (;;) pause();
    }
    // The test gives up its own writing end, since a read can report the end of the pipe only when
    // no process holds that end any more.
    close(pipe_fds[1]);
    ASSERT_EQ(read(pipe_fds[0], &sim_, sizeof sim_), static_cast<ssize_t>(sizeof sim_));
    close(pipe_fds[0]);
    // The request is written by hand because ask would wait for an answer, and none may come here.
    support::write_file(
        dir_ / "o2s.dat",
        "Individuum mit 2 Parametern\nA 1 0.1\nB 2 0.2\nKennzahl 5\nMama 1\nPapa 2\nAlter 3\n");
    support::write_file(dir_ / "o2s.msg", "");
    // The shell creates the file first and writes its pid afterwards, so the loop waits for
    // content and not for the file. If nothing arrives, atoi of the empty text gives 0 and the
    // check on shell fails.
    for (int i = 0; i < 5000 && support::read_file(dir_ / "shell.pid").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const pid_t shell = std::atoi(support::read_file(dir_ / "shell.pid").c_str());
    ASSERT_GT(shell, 0);
    // The pid file appears early in both cases. In the extraction case the shell is done right
    // after writing it, and the pause gives evolvo-sim time to move on to reading the output.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // well into the step
    ASSERT_EQ(kill(parent_, SIGKILL), 0);
    // The killed parent is reaped at once, and parent_ is cleared so that TearDown does not signal
    // a number the system may have given away again.
    ASSERT_EQ(waitpid(parent_, nullptr, 0), parent_);
    parent_ = -1;
    int raw = 0;
    bool ended = false;
    for (int i = 0; i < 1000 && !ended; ++i) {
        ended = waitpid(sim_, &raw, WNOHANG) == sim_;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(ended) << "evolvo-sim outlived its parent by a second";
    sim_ = -1;
    // Asks for a regular exit with 143. Had the signal itself killed the process, WIFEXITED would
    // be false, so this tells an orderly end from a sudden one, unlike the number from
    // wait_for_end.
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 128 + SIGTERM) << raw;
    // The command's group: whatever is left of it comes here and is reaped.
    bool group_gone = false;
    // Signal 0 sends nothing and only asks whether the group still has a member; the negative
    // number addresses the group led by the shell. Ended but unreaped processes still count as
    // members, so the orphans are collected before each probe.
    for (int i = 0; i < 1000 && !group_gone; ++i) {
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        group_gone = kill(-shell, 0) != 0;
        if (!group_gone) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(group_gone) << "the command's process group outlived evolvo-sim";
    EXPECT_NE(support::read_file(dir_ / "errors.txt").find("(evolvo) has ended; ending\n"),
              std::string::npos)
        << support::read_file(dir_ / "errors.txt");
    // An evaluation cut short must not leave an answer behind, not even nan.
    EXPECT_FALSE(support::exists(dir_ / "s2o.dat"));
}

// The first command leaves a shell with one sleep in the background and one in front, so ending
// the shell alone would not empty the group. The second is over quickly, and evolvo-sim is then
// reading /dev/zero for a second line that never comes, with no time_limit set to end it.
INSTANTIATE_TEST_SUITE_P(
    Table, CouplingParentDeath,
    ::testing::Values(
        ParentDeath{"during_the_command",
                    "command echo $$ > ../../shell.pid; sleep 60 {{A}} {{B}} & sleep 60\n"
                    "value stdout line 1 word 1\n"},
        ParentDeath{"during_the_extraction",
                    "command ln -s /dev/zero out.txt; echo $$ > ../../shell.pid; : {{A}} {{B}}\n"
                    "value out.txt line 2 word 1\n"}),
    [](const ::testing::TestParamInfo<ParentDeath>& info) { return std::string(info.param.name); });

// GCC announces AddressSanitizer with a macro, Clang through __has_feature. The inner test has its
// own #if because a preprocessor without __has_feature could not parse the call, even behind a
// defined() in the same condition.
bool sanitized_build() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

// An output larger than all the memory evolvo-sim may have: 330 MB against
// an address space of 200 MB. The value on its last line is found all the
// same, since the output is read a line at a time.
TEST_F(CouplingProgram, AnOutputLargerThanItsMemoryIsReadToTheEnd) {
    if (sanitized_build())
        GTEST_SKIP() << "AddressSanitizer's shadow memory does not fit an address-space limit";
    support::write_file(
        dir_ / "evolvo-sim.cfg",
        "command { yes 'a line of filler text' | head -n 15000000; echo value {{A}}{{B}}; }"
        " > big.txt\nvalue big.txt line 15000001 word 2\n");
    // 200u << 20 is 209715200 bytes. Only the address space is limited, not the size of a file, so
    // the command can still write all of big.txt.
    start({}, 200u << 20);
    EXPECT_EQ(ask("4", "2", 5), answer(5, "4", "2", "42"));
    EXPECT_EQ(stop(), 0);
    EXPECT_EQ(errors(), "");
}

// Weighted sum of squared deviations: 2 * (3 - 1)^2 + 0.5 * (1 - 5)^2 = 16.
TEST_F(CouplingProgram, ObservationsGiveTheWeightedSumOfSquares) {
    // After its name an observation takes the target and then the weight: p aims at 1 with weight
    // 2, q at 5 with weight 0.5. With A = 3 and B = 1 the command prints "p 3" and "q 1", which
    // gives 8 + 8.
    support::write_file(dir_ / "evolvo-sim.cfg",
                        "command printf 'p %s\\nq %s\\n' {{A}} {{B}}\n"
                        "observation p 1 2 stdout regex ^p (\\S+)\n"
                        "observation q 5 0.5 stdout line 2 word 2\n");
    start();
    EXPECT_EQ(ask("3", "1", 5), answer(5, "3", "1", "16"));
    EXPECT_EQ(stop(), 0);
}

// "keep_best yes": the table of the lowest value so far, an earlier run's
// kept table gone, and the evaluation directories removed as usual.
TEST_F(CouplingProgram, KeepBestKeepsTheTableOfTheLowestValue) {
    support::write_file(dir_ / "m.dat", "1 0\n2 0\n");
    support::write_file(dir_ / "evolvo-sim.cfg",
                        "command printf '# x y\\n1 {{A}}\\n2 {{B}}\\n' > t.txt\n"
                        "series t.txt 1 2 measured m.dat 1 2\nkeep_best yes\n");
    mkdir((dir_ / "evolvo-sim.work").c_str(), 0755);
    mkdir((dir_ / "evolvo-sim.work/best").c_str(), 0755);
    // The remains of an earlier run claim a value of 0, which no evaluation below can beat. If
    // they were taken over, the best table would never be replaced.
    support::write_file(dir_ / "evolvo-sim.work/best/t.txt", "1 0\n2 0\n");
    support::write_file(dir_ / "evolvo-sim.work/best/evolvo-sim.best", "99 0\n");
    start();
    // All measured y are 0, so the value is the mean of the squared table entries: (9 + 9) / 2 =
    // 9, then (1 + 1) / 2 = 1, then (4 + 4) / 2 = 4. The third request is worse than the second,
    // so it must leave the kept table alone.
    EXPECT_EQ(ask("3", "3", 1), answer(1, "3", "3", "9"));
    EXPECT_EQ(ask("1", "-1", 2), answer(2, "1", "-1", "1"));
    EXPECT_EQ(ask("2", "2", 3), answer(3, "2", "2", "4"));
    EXPECT_EQ(stop(), 0);
    EXPECT_EQ(support::read_file(dir_ / "evolvo-sim.work/best/t.txt"), "# x y\n1 1\n2 -1\n");
    // The record beside the table holds the Kennzahl of the best evaluation and its value, here 2
    // and 1.
    EXPECT_EQ(support::read_file(dir_ / "evolvo-sim.work/best/evolvo-sim.best"), "2 1\n");
    EXPECT_FALSE(support::exists(dir_ / "evolvo-sim.work/2")) << "the directory was kept";
}

// The log has a column per observation, its extracted number, before the
// value; one not found is nan there, the ones found before it their number.
TEST_F(CouplingProgram, TheLogHasAColumnPerObservation) {
    // With B = 0 the test succeeds and the echo is skipped, so the command ends with status 0 but
    // prints only one line. The failure therefore lies in extracting q, not in the command, and
    // the log shows exit status 0.
    support::write_file(dir_ / "evolvo-sim.cfg",
                        "command printf 'p %s\\n' {{A}}; [ {{B}} = 0 ] || echo q {{B}}\n"
                        "observation p 1 2 stdout regex ^p (\\S+)\n"
                        "observation q 5 0.5 stdout line 2 word 2\n");
    start();
    EXPECT_EQ(ask("3", "1", 5), answer(5, "3", "1", "16"));
    EXPECT_EQ(ask("2.5", "0", 6), answer(6, "2.5", "0", "nan"));  // no line 2
    EXPECT_EQ(stop(), 0);
    const std::string log = support::read_file(dir_ / "evolvo-sim.csv");
    EXPECT_EQ(log.substr(0, log.find('\n') + 1),
              "Kennzahl,A,B,obs:p,obs:q,value,exit_status,seconds,failure\n");
    EXPECT_NE(log.find("\n5,3,1,3,1,16,0,"), std::string::npos) << log;
    EXPECT_NE(log.find("\n6,2.5,0,2.5,nan,nan,0,"), std::string::npos) << log;
}

// A parameter named as an observation's column would be read as one (and
// has no placeholder, which cannot hold a colon): said first, before any run.
TEST_F(CouplingProgram, AParameterNamedLikeAnObservationColumnIsRefused) {
    // The offending name stands on the fourth line of the problem file, which is where the 4 in
    // the expected message comes from.
    support::write_file(dir_ / "conditio.dat",
                        "Probe\nParameters: 2\nName Start Unten Oben\nobs:A 1 0 2\nB 3 0 9\n");
    support::write_file(dir_ / "evolvo-sim.cfg",
                        "command echo {{B}}\nobservation p 1 2 stdout line 1 word 1\n");
    start();
    // No request is sent: the program must end by itself with status 2, so this waits for the end
    // without a stop message.
    EXPECT_EQ(wait_for_end(), 2);
    EXPECT_EQ(errors(),
              "evolvo-sim: conditio.dat:4: the parameter obs:A begins with \"obs:\", which the "
              "evaluation log keeps for the observations\n");
}

// Under evolvo --parallel each instance has its own prefix and instance
// number: the transfer files, the work directories and the log are its own.
TEST_F(CouplingProgram, AnInstanceUsesItsPrefixDirectoriesAndLog) {
    support::write_file(dir_ / "evolvo-sim.cfg",
                        "command echo {{A}} {{B}} $EVOLVO_SIM_KENNZAHL\nkeep_directories yes\n"
                        "value stdout line 1 word 3\n");
    // The prefix ends in a slash and so names a directory. The test creates it, because ask writes
    // its files there.
    mkdir((dir_ / "evolvo.3").c_str(), 0755);
    // EVOLVO_TRANSFER alone decides the names of the transfer files, and EVOLVO_INSTANCE appears
    // in the work directory and in the log's name: evaluation 8 of instance 3 runs in
    // evolvo-sim.work/3/8 and is logged in evolvo-sim.3.csv.
    start({{"EVOLVO_TRANSFER", "evolvo.3/"}, {"EVOLVO_INSTANCE", "3"}});
    EXPECT_EQ(ask("1", "2", 8, "evolvo.3/"), answer(8, "1", "2", "8"));
    EXPECT_EQ(stop("evolvo.3/"), 0);
    EXPECT_TRUE(support::exists(dir_ / "evolvo-sim.work/3/8/evolvo-sim.stdout"));
    EXPECT_TRUE(support::exists(dir_ / "evolvo-sim.3.csv"));
    EXPECT_FALSE(support::exists(dir_ / "evolvo-sim.csv"));
}

// A configuration that starts with "#!" and the path of evolvo-sim is a
// simulator of its own, to be named as "simulator_name".
TEST_F(CouplingProgram, AConfigurationRunsAsAProgramOfItsOwn) {
    // For a file beginning with "#!" the kernel starts the named program with the file's path as
    // argument, so evolvo-sim receives ./fit.sim as its configuration. The first line is still in
    // the file, and the reader has to accept it.
    support::write_file(dir_ / "fit.sim",
                        std::string("#!") + EVOLVO_SIM_PROGRAM +
                            "\ncommand echo {{A}} {{B}}\nvalue stdout line 1 word 1\n");
    // Without the execute permission execl would fail and the child would end with 127.
    chmod((dir_ / "fit.sim").c_str(), 0755);
    start({}, RLIM_INFINITY, "./fit.sim");
    EXPECT_EQ(ask("6", "2", 5), answer(5, "6", "2", "6"));
    EXPECT_EQ(stop(), 0);
}

// No evolvo-sim.cfg exists in the directory, so the value can only come from the file named in the
// variable.
TEST_F(CouplingProgram, TheConfigurationFileCanBeNamedInTheEnvironment) {
    support::write_file(dir_ / "other.cfg",
                        "command echo {{A}} {{B}}\nvalue stdout line 1 word 2\n");
    start({{"EVOLVO_SIM_CONFIG", "other.cfg"}});
    EXPECT_EQ(ask("6", "2", 5), answer(5, "6", "2", "2"));
    EXPECT_EQ(stop(), 0);
}

TEST_F(CouplingProgram, TheTransferPrefixComesFromTheStrategyFile) {
    // The prefix is put before the file names as it stands. With no slash at its end it gives
    // xfer_o2s.dat in the same directory rather than a file in a subdirectory.
    support::write_file(dir_ / "strateg.dat",
                        "GAV-0.5\nminimize\ntransfer_dir  xfer_\noptidelay 0\n");
    support::write_file(dir_ / "evolvo-sim.cfg",
                        "command echo {{A}} {{B}}\nvalue stdout line 1 word 2\n");
    start();
    EXPECT_EQ(ask("1", "2", 5, "xfer_"), answer(5, "1", "2", "2"));
    EXPECT_EQ(stop("xfer_"), 0);
}

TEST_F(CouplingProgram, ASignalEndsTheRunningCommandAndTheProgram) {
    support::write_file(
        dir_ / "evolvo-sim.cfg",
        "command echo $$ > ../../shell.pid; sleep 30 {{A}} {{B}}\nvalue stdout line 1 word 1\n");
    start();
    support::write_file(
        dir_ / "o2s.dat",
        "Individuum mit 2 Parametern\nA 1 0.1\nB 2 0.2\nKennzahl 5\nMama 1\nPapa 2\nAlter 3\n");
    support::write_file(dir_ / "o2s.msg", "");
    for (int i = 0; i < 5000 && support::read_file(dir_ / "shell.pid").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const pid_t shell = std::atoi(support::read_file(dir_ / "shell.pid").c_str());
    ASSERT_GT(shell, 0);
    kill(pid_, SIGTERM);
    EXPECT_EQ(wait_for_end(), 128 + SIGTERM);
    // The probe also succeeds for an ended process that nobody has reaped, so the shell must be
    // gone entirely by the time evolvo-sim has ended.
    EXPECT_NE(kill(shell, 0), 0) << "the command outlived evolvo-sim";
    EXPECT_FALSE(support::exists(dir_ / "s2o.dat"));
}

// Read as evolvo reads it: the caption word is never compared, and the words
// may stand on any lines.
// Eight lines on standard error, the last with a bell and quotes; the run
// fails when A is 1.
const char* const talkative =
    "command i=0; while [ $i -lt 7 ]; do echo \"line $i {{B}}\" >&2; i=$((i+1)); done; "
    "printf 'bell\\a \"q\"\\n' >&2; [ {{A}} = 1 ] && exit 3; echo value {{A}}\n"
    "value stdout regex ^value (\\S+)\n"
    "keep_directories yes\n";

// Nothing of the model reaches the terminal: each run's standard error is
// kept in its directory, and a failure quotes its last five lines, escaped.
TEST_F(CouplingProgram, KeepsEachRunsStandardErrorAndQuotesItsEndOnAFailure) {
    support::write_file(dir_ / "evolvo-sim.cfg", talkative);
    start();
    EXPECT_EQ(ask("2", "4", 11), answer(11, "2", "4", "2"));
    // The run with A = 2 wrote the same eight lines to its standard error as the failing one, yet
    // evolvo-sim's own stays empty: a run that succeeds is not quoted.
    EXPECT_EQ(errors(), "");
    EXPECT_EQ(ask("1", "4", 12), answer(12, "1", "4", "nan"));
    EXPECT_EQ(stop(), 0);
    EXPECT_EQ(errors(),
              "evolvo-sim: evaluation 12: the command ended with exit status 3; answering nan; "
              "its standard error ends: \"line 3 4\" \"line 4 4\" \"line 5 4\" \"line 6 4\" "
              "\"bell\\x07 \\\"q\\\"\"\n");
    for (const char* run : {"11", "12"})
        EXPECT_EQ(support::read_file(
                      dir_ / (std::string("evolvo-sim.work/") + run + "/evolvo-sim.stderr")),
                  "line 0 4\nline 1 4\nline 2 4\nline 3 4\nline 4 4\nline 5 4\nline 6 4\nbell\a "
                  "\"q\"\n")
            << run;
    // The log's failure stays the one line it was.
    EXPECT_NE(
        support::read_file(dir_ / "evolvo-sim.csv").find(",the command ended with exit status 3\n"),
        std::string::npos);
}

// "stderr terminal": the model's lines go where evolvo-sim's own go, as
// they did before the key, and no file is made.
TEST_F(CouplingProgram, StderrTerminalPassesTheModelsLinesThrough) {
    support::write_file(dir_ / "evolvo-sim.cfg", std::string(talkative) + "stderr terminal\n");
    start();
    EXPECT_EQ(ask("1", "4", 12), answer(12, "1", "4", "nan"));
    EXPECT_EQ(stop(), 0);
    EXPECT_EQ(errors(),
              "line 0 4\nline 1 4\nline 2 4\nline 3 4\nline 4 4\nline 5 4\nline 6 4\nbell\a "
              "\"q\"\nevolvo-sim: evaluation 12: the command ended with exit status 3; answering "
              "nan\n");
    // The settings in talkative keep the directories, so the missing file shows that none was made
    // and not that it was removed with its directory.
    EXPECT_FALSE(support::exists(dir_ / "evolvo-sim.work/12/evolvo-sim.stderr"));
}

// A long line is cut, and only the end of a large file is read.
TEST_F(CouplingProgram, AHugeStandardErrorIsQuotedFromItsEnd) {
    support::write_file(dir_ / "evolvo-sim.cfg",
                        "command head -c 3000000 /dev/zero | tr '\\0' x >&2; echo >&2; head -c 200 "
                        "/dev/zero | tr '\\0' y >&2; echo >&2; echo last {{A}} {{B}} >&2; exit "
                        "1\nvalue stdout line 1 word 1\n");
    start();
    EXPECT_EQ(ask("1", "2", 5), answer(5, "1", "2", "nan"));
    EXPECT_EQ(stop(), 0);
    // The command writes three lines, fewer than the five that may be quoted, but only two appear:
    // the start of the line of 3000000 x lies outside the part read, and that line is left out.
    // The 200 y are cut to 120 and marked with dots.
    EXPECT_EQ(errors(),
              "evolvo-sim: evaluation 5: the command ended with exit status 1; answering nan; "
              "its standard error ends: \"" +
                  std::string(120, 'y') + "...\" \"last 1 2\"\n");
}

TEST(CouplingProblemNames, TakesAnyCaptionAndAnyLines) {
    const auto n = evolvo::coupling::problem_names(
        "Probe\nParameters: 2\nName Start Unten Oben\nBreite 1 0 2\nHoehe 3 0 9\n", "c.dat");
    ASSERT_TRUE(n);
    EXPECT_EQ(n->names, (std::vector<std::string>{"Breite", "Hoehe"}));
    const auto one_line = evolvo::coupling::problem_names(
        "Probe Anzahl 2 Name Start Unten Oben\nBreite 1 0 2 Hoehe\n3 0 9", "c.dat");
    ASSERT_TRUE(one_line);
    EXPECT_EQ(one_line->names, (std::vector<std::string>{"Breite", "Hoehe"}));
    EXPECT_EQ(one_line->lines, (std::vector<int>{2, 2}));
    // A count that is not a number and a count of zero both give no result instead of an empty
    // list.
    EXPECT_FALSE(evolvo::coupling::problem_names("Probe\nParameters: zwei\n", "c"));
    EXPECT_FALSE(
        evolvo::coupling::problem_names("Probe\nParameters: 0\nName Start Unten Oben\n", "c"));
}

TEST(CouplingProblemNames, ReadsTheNamesWithTheirLines) {
    const auto n = evolvo::coupling::problem_names(
        "Probe\nParameterzahl: 2\nName Start Unten Oben\nBreite 1 0 2\n\nHoehe 3 0 9\n", "c.dat");
    ASSERT_TRUE(n);
    EXPECT_EQ(n->names, (std::vector<std::string>{"Breite", "Hoehe"}));
    EXPECT_EQ(n->lines, (std::vector<int>{4, 6}));
    EXPECT_FALSE(
        evolvo::coupling::problem_names("Probe\nParameterzahl: 3\nName Start Unten Oben\n", "c"));
}

// The command line, read before anything else: nothing is set up and no
// request is waited for.
struct CommandLineCase {
    std::string name;
    std::vector<std::string> arguments;
    int status;
    // Only the beginning is compared, so the help text may grow below its first line; an empty
    // text demands that nothing is printed at all.
    std::string out_start;  // how standard output begins
    std::string err;
};

void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << c.name; }

class CouplingCommandLine : public ::testing::TestWithParam<CommandLineCase> {};

INSTANTIATE_TEST_SUITE_P(
    Table, CouplingCommandLine,
    ::testing::Values(
        CommandLineCase{"version", {"--version"}, 0, "evolvo-sim 0.1.0\n", ""},
        CommandLineCase{"help", {"--help"}, 0, "usage: evolvo-sim [CONFIGURATION]\n", ""},
        CommandLineCase{"short_help", {"-h"}, 0, "usage: evolvo-sim [CONFIGURATION]\n", ""},
        CommandLineCase{
            "unknown_option", {"--bogus"}, 2, "", "evolvo-sim: unknown option '--bogus'\n"},
        CommandLineCase{"unknown_letter", {"-x"}, 2, "", "evolvo-sim: unknown option '-x'\n"},
        CommandLineCase{"two_files",
                        {"a.cfg", "b.cfg"},
                        2,
                        "",
                        "evolvo-sim: one configuration file at most, not also 'b.cfg'\n"}),
    [](const auto& info) { return info.param.name; });

TEST_P(CouplingCommandLine, AnswersBeforeAnythingIsSetUp) {
    const CommandLineCase& c = GetParam();
    support::ScratchDir dir;
    const support::Result r = support::run(EVOLVO_SIM_PROGRAM, dir.path(), c.arguments, 10);
    EXPECT_EQ(r.status, c.status);
    // The empty case needs its own comparison, because every output begins with the empty text. In
    // the other branch, rfind from position 0 returns 0 only if the output starts with the
    // expected text.
    if (c.out_start.empty()) {
        EXPECT_EQ(r.out, "");
    } else {
        EXPECT_EQ(r.out.rfind(c.out_start, 0), 0u) << r.out;
    }
    EXPECT_EQ(r.err, c.err);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// evolvo-sim --check: one evaluation of the problem file's start values,
// each step on standard output, the directory kept.
TEST(CouplingCheck, ShowsEveryNumberAndTheValue) {
    support::ScratchDir dir;
    support::write_file(dir / "conditio.dat",
                        "Probe\nParameters: 2\nName Start Unten Oben\nA 3 0 9\nB 1.5 0 9\n");
    support::write_file(dir / "in.tmpl", "p {{A}}\nq {{B:%.2f}}\n");
    support::write_file(dir / "evolvo-sim.cfg",
                        "template in.tmpl in.txt\ncommand cat in.txt\n"
                        "observation p 1 2 stdout regex ^p (\\S+)\n"
                        "observation q 5 0.5 stdout line 2 word 2\n");
    const support::Result r =
        support::run(EVOLVO_SIM_PROGRAM, dir.path(), std::vector<std::string>{"--check"}, 20);
    // The output shows the full path of the work directory, so the expected text is put together
    // from the scratch directory's path.
    const std::string work = dir.path() + "/evolvo-sim.work/check";
    // 2 * (3 - 1)^2 + 0.5 * (1.5 - 5)^2 = 14.125
    const std::string before_time = "start values of conditio.dat: A 3 B 1.5\ndirectory: " + work +
                                    "\ntemplate in.tmpl: " + work +
                                    "/in.txt\ncommand: cat in.txt\nexit status: 0 after ";
    // The running time in the middle changes from run to run. The text before it and the text
    // after it are therefore compared separately, the latter measured from the end of the output.
    EXPECT_EQ(r.out.substr(0, before_time.size()), before_time) << r.out;
    const std::string after_time =
        " s\nobservation p: 3 (target 1, weight 2)\nobservation q: 1.5 (target 5, weight "
        "0.5)\nvalue: 14.125\n";
    // Checked first because the subtraction below is unsigned: with a shorter output it would wrap
    // to a huge position and substr would throw.
    ASSERT_GE(r.out.size(), after_time.size());
    EXPECT_EQ(r.out.substr(r.out.size() - after_time.size()), after_time) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // The rendered file has B as 1.50 because of its %.2f, while the check reports the number read
    // back from it, 1.5.
    EXPECT_EQ(support::read_file(dir / "evolvo-sim.work/check/in.txt"), "p 3\nq 1.50\n");
    EXPECT_FALSE(support::exists(dir / "evolvo-sim.csv")) << "a check is no evaluation of a run";
}

// A series, an observation and a prior in one configuration: their squares
// summed, over the three measured points. At a = 2, b = 1 the table is
// y = 1, 3, 5 against 1.5 +/- 0.5, 3 +/- 1, 4 +/- 0.5 (squares 1, 0, 4), the
// observation a + b = 3 against 2 +/- 1 (1), the prior (2 - 1)/0.5 (4):
// 10/3. The series alone keeps its mean, 5/3.
TEST(CouplingCheck, ASeriesObservationsAndPriorsMakeOneSumOfSquares) {
    support::ScratchDir dir;
    support::write_file(dir / "conditio.dat",
                        "Probe\nParameters: 2\nName Start Unten Oben\na 2 0 9\nb 1 0 9\n");
    support::write_file(dir / "m.dat", "# x y sigma\n0 1.5 0.5\n1 3 1\n2 4 0.5\n");
    // The command feeds both kinds of rule at once: the table goes to t.txt for the series, and a
    // + b goes to standard output for the observation.
    const std::string model =
        "command awk -v a={{a}} -v b={{b}} 'BEGIN { for (x = 0; x <= 2; x++) print x, a * x + b "
        "> \"t.txt\"; print a + b }'\nseries t.txt 1 2 measured m.dat 1 2 sigma 3\n";
    const struct {
        const char* extra;
        const char* tail;
    } cases[] = {
        {"", "point: x 2, measured 4, simulated 5\nvalue: 1.6666666666666667\n"},
        {"observation s 2 sigma 1 stdout line 1 word 1\nprior a 1 0.5\n",
         "point: x 2, measured 4, simulated 5\nobservation s: 3 (target 2, sigma 1)\n"
         "prior a: 2 (prior 1, sigma 0.5)\nvalue: 3.3333333333333335\n"},
    };
    // Both rounds use the same scratch directory. A check keeps its work directory, so the second
    // one also has to cope with what the first left behind.
    for (const auto& c : cases) {
        support::write_file(dir / "evolvo-sim.cfg", model + c.extra);
        const support::Result r =
            support::run(EVOLVO_SIM_PROGRAM, dir.path(), std::vector<std::string>{"--check"}, 20);
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string tail = c.tail;
        ASSERT_GE(r.out.size(), tail.size());
        EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
    }
}

// An observation with its standard error: its term is ((x - TARGET)/S)^2,
// and the check shows the error where the weight would stand.
TEST(CouplingCheck, AnObservationsStandardErrorScalesItsTerm) {
    support::ScratchDir dir;
    support::write_file(dir / "conditio.dat",
                        "Probe\nParameters: 2\nName Start Unten Oben\nA 3 0 9\nB 1.5 0 9\n");
    // A standard error of 0.5 acts like a weight of 1 / 0.25 = 4. Thus p contributes 4 * 4 = 16
    // and q, with its plain weight, 0.5 * 12.25 = 6.125.
    support::write_file(dir / "evolvo-sim.cfg",
                        "command printf 'p {{A}}\\nq {{B}}\\n'\n"
                        "observation p 1 sigma 0.5 stdout regex ^p (\\S+)\n"
                        "observation q 5 0.5 stdout line 2 word 2\n");
    const support::Result r =
        support::run(EVOLVO_SIM_PROGRAM, dir.path(), std::vector<std::string>{"--check"}, 20);
    ASSERT_EQ(r.status, 0) << r.err;
    // (3 - 1)^2 / 0.25 + 0.5 * (1.5 - 5)^2 = 22.125
    const std::string tail =
        "observation p: 3 (target 1, sigma 0.5)\nobservation q: 1.5 (target 5, weight "
        "0.5)\nvalue: 22.125\n";
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;
}

struct BrokenCheck {
    const char* name;
    const char* config;
    const char* problem;  // conditio.dat, or nullptr for none
    // 1 when the evaluation itself fails, 2 when the problem file or the configuration cannot be
    // used and no evaluation takes place.
    int status;
    const char* err;
};
void PrintTo(const BrokenCheck& b, std::ostream* os) { *os << b.name; }

class CouplingCheckBroken : public ::testing::TestWithParam<BrokenCheck> {};

TEST_P(CouplingCheckBroken, EndsNonZeroWithTheReason) {
    const BrokenCheck& b = GetParam();
    support::ScratchDir dir;
    if (b.problem) support::write_file(dir / "conditio.dat", b.problem);
    support::write_file(dir / "evolvo-sim.cfg", b.config);
    const support::Result r =
        support::run(EVOLVO_SIM_PROGRAM, dir.path(), std::vector<std::string>{"--check"}, 20);
    EXPECT_EQ(r.status, b.status);
    // Compared as a whole, so a second message or stray output of the command would also fail the
    // test.
    EXPECT_EQ(r.err, b.err);
}

// The start value 2 shows up in the table below: "echo v{{A}}" prints v2, the word quoted in the
// message of no_number.
const char* const one_parameter = "Probe\nParameterzahl: 1\nName Start Unten Oben\nA 2 0 9\n";

INSTANTIATE_TEST_SUITE_P(
    Table, CouplingCheckBroken,
    ::testing::Values(
        BrokenCheck{"command_fails", "command echo {{A}}; exit 4\nvalue stdout line 1 word 1\n",
                    one_parameter, 1,
                    "evolvo-sim: --check: the command ended with exit status 4\n"},
        BrokenCheck{"command_fails_saying_why",
                    "command echo {{A}}; echo 'no licence' >&2; exit 4\nvalue stdout line 1 word "
                    "1\n",
                    one_parameter, 1,
                    "evolvo-sim: --check: the command ended with exit status 4; its standard "
                    "error ends: \"no licence\"\n"},
        BrokenCheck{"no_number", "command echo v{{A}}\nvalue stdout line 1 word 1\n", one_parameter,
                    1,
                    "evolvo-sim: --check: standard output: line 1 word 1 \"v2\" is not a "
                    "number\n"},
        BrokenCheck{"no_problem_file", "command echo {{A}}\nvalue stdout line 1 word 1\n", nullptr,
                    2,
                    "evolvo-sim: --check takes the start values of conditio.dat, which cannot be "
                    "read as a problem file\n"},
        BrokenCheck{"configuration_mistake", "command echo {{A}}\nvalue stdout line 0 word 1\n",
                    one_parameter, 2,
                    "evolvo-sim: evolvo-sim.cfg:2: \"0\" is not a whole number from 1\n"},
        BrokenCheck{"endless_measured_data",
                    "command echo {{A}}\nseries t.txt 1 2 measured /dev/zero 1 2\n", one_parameter,
                    2,
                    "evolvo-sim: evolvo-sim.cfg:2: the measured data /dev/zero: line 1 is longer "
                    "than 1048576 bytes\n"}),
    [](const ::testing::TestParamInfo<BrokenCheck>& info) { return std::string(info.param.name); });

// The shipped Gaussian fit, from a copy as a user makes it.
TEST(CouplingCheck, TheGaussianFitExampleGivesAValue) {
    // The files are copied because a check creates its work directory where it runs, which would
    // otherwise be in the source tree. The peakprobe program is only linked, under the name
    // peakprobe.
    support::ScratchDir dir;
    for (const char* f : {"conditio.dat", "evolvo-sim.cfg", "messdaten.dat"})
        support::write_file(
            dir / f, support::read_file(std::string(EVOLVO_SOURCE_DIR "/examples/gaussfit/") + f));
    ASSERT_EQ(symlink(EVOLVO_PEAKPROBE_PROGRAM, (dir / "peakprobe").c_str()), 0);
    const support::Result r =
        support::run(EVOLVO_SIM_PROGRAM, dir.path(), std::vector<std::string>{"--check"}, 20);
    EXPECT_EQ(r.status, 0) << r.err;
    // The start values appear as the problem file spells them, "3.0" and not "3".
    EXPECT_EQ(r.out.rfind("start values of conditio.dat: Amplitude 3.0 Mitte 5.0 Breite 2.0\n", 0),
              0u)
        << r.out;
    // Compared as text to the last digit, so a change to the example's start values, measured data
    // or model, or to the way numbers are printed, needs a new number here.
    EXPECT_NE(r.out.find("\nvalue: 0.76546999999999998\n"), std::string::npos) << r.out;
}

TEST(CouplingVersion, IsTheProjectsAndOneLine) {
    support::ScratchDir dir;
    const support::Result r =
        support::run(EVOLVO_SIM_PROGRAM, dir.path(), std::vector<std::string>{"--version"}, 10);
    // The first comparison ties the program to the version the build passes in, the second to a
    // fixed text. A new version therefore needs an edit here and in the "version" case of the
    // command line table.
    EXPECT_EQ(r.out, "evolvo-sim " EVOLVO_PROJECT_VERSION "\n");
    EXPECT_EQ(r.out, "evolvo-sim 0.1.0\n");
}

}  // namespace
