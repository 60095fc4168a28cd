// Whole runs with a journal: a run killed with SIGKILL at a chosen moment and
// resumed from its journal must leave the files of the run that was never
// interrupted, byte for byte; the journal itself included. The simulator's
// answers depend only on the request (--center), and it holds the run at a
// chosen request (--late) so that evolvo is killed while that request is out.
//
// With 2 parents among 6 individuals, requests 1 and 2 are the first parents
// and generation g hands out requests 4g - 1 to 4g + 2.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "whole_run.h"

namespace whole_run {

namespace {

const std::vector<ParameterDefinition> Plane = {{"x", 3, -10, 10}, {"y", 2, -10, 10}};
const std::string Earlier = "a line of an earlier run\n";

struct Outcome {
    std::string history, result, status_file, journal;
};

bool alive(int pid) {
    const std::string stat = support::read_file("/proc/" + std::to_string(pid) + "/stat");
    const auto bracket = stat.rfind(')');
    return bracket != std::string::npos && bracket + 2 < stat.size() && stat[bracket + 2] != 'Z' &&
           stat[bracket + 2] != 'X';
}

// A process of the test, started and not waited for.
class Started {
public:
    explicit Started(const std::string& dir, const std::vector<std::string>& args) {
        pid_ = fork();
        if (pid_ != 0) return;
        if (chdir(dir.c_str()) != 0) _exit(126);
        std::freopen("/dev/null", "w", stdout);
        std::freopen((dir + "/killed.err").c_str(), "a", stderr);
        std::vector<char*> argv = {const_cast<char*>(EVOLVO_PAUSELOG)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    ~Started() { kill_now(); }
    // The exit status when it ended by itself, -1 when it was killed.
    int kill_now() {
        if (pid_ <= 0) return status_;
        kill(pid_, SIGKILL);
        int raw = 0;
        waitpid(pid_, &raw, 0);
        pid_ = -1;
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return status_;
    }
    bool ended() {
        if (pid_ <= 0) return true;
        int raw = 0;
        if (waitpid(pid_, &raw, WNOHANG) != pid_) return false;
        pid_ = -1;
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return true;
    }

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

class JournalRun : public WholeRun {
protected:
    static constexpr const char* Seed = "4242";

    void lay_out(int auto_stop = 5, int individual_number = 6) {
        write_problem(Plane);
        Strategy s;
        s.individual_number = individual_number;
        s.auto_stop = auto_stop;
        write_strategy(s);
        write_simulator("--center 1");
        support::write_file(path("history.txt"), Earlier);
    }
    Outcome collect(const std::string& journal) {
        Outcome o{read("history.txt"), read("result.erg"), read("Status.Erg"), read(journal)};
        clear();
        support::write_file(path("history.txt"), Earlier);
        return o;
    }
    // What a finished run leaves but the journal; the simulator is gone.
    void clear() {
        kill_simulator();
        for (const char* name : {"history.txt", "result.erg", "Status.Erg", "requests.log",
                                 "requests.count", "stopped", "stop", "simulator.pid"})
            std::filesystem::remove(path(name));
    }
    void kill_simulator() {
        const int pid = std::atoi(read("simulator.pid").c_str());
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (alive(pid) && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_FALSE(alive(pid)) << "simulator " << pid << " survives";
        std::filesystem::remove(path("simulator.pid"));
    }
    Outcome uninterrupted(const std::vector<std::string>& more = {}) {
        std::vector<std::string> options = {"--seed", Seed, "--journal", "whole.journal"};
        options.insert(options.end(), more.begin(), more.end());
        const support::Result r = run_with(options);
        EXPECT_EQ(r.status, 0) << r.err;
        return collect("whole.journal");
    }
    int logged_requests() const { return occurrences(read("requests.log"), "request "); }
    // Starts the run (or its resumption), waits until request `at` is out,
    // which the simulator holds, and kills evolvo and then the simulator.
    void kill_at(int at, const std::vector<std::string>& options) {
        write_simulator("--center 1 --late " + std::to_string(at) + "=30000");
        Started evolvo(dir.path(), options);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (logged_requests() < at && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(logged_requests(), at) << "the run did not reach request " << at;
        EXPECT_EQ(evolvo.kill_now(), -1) << "evolvo ended before it was killed";
        kill_simulator();
        clear_log();
    }
    void clear_log() {
        for (const char* name : {"requests.log", "requests.count", "stopped"})
            std::filesystem::remove(path(name));
    }
    support::Result resume(const std::vector<std::string>& more = {}) {
        write_simulator("--center 1");
        std::vector<std::string> options = {"--resume", "run.journal"};
        options.insert(options.end(), more.begin(), more.end());
        return run_with(options);
    }
};

void expect_same(const Outcome& got, const Outcome& want) {
    EXPECT_EQ(got.history, want.history);
    EXPECT_EQ(got.result, want.result);
    EXPECT_EQ(got.status_file, want.status_file);
    EXPECT_EQ(got.journal, want.journal);
}

// What a crash may leave besides the journal: it is repaired by the resume.
enum class Damage { None, CutHistoryLine, StaleResult, NoJournalEnd, NoStopRecord };

struct CrashCase {
    std::string name;
    int kill_at;  // the request that is out when evolvo is killed; 0: the run ends
    Damage damage;
};

void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.name; }

class JournalCrash : public JournalRun, public ::testing::WithParamInterface<CrashCase> {
protected:
    void damage(Damage d) {
        if (d == Damage::CutHistoryLine)
            support::write_file(path("history.txt"), read("history.txt") + "Gen =   7,  Va");
        if (d == Damage::StaleResult) support::write_file(path("result.erg"), "Generations: 1\n");
        if (d == Damage::NoJournalEnd || d == Damage::NoStopRecord) {
            // A crash in the stop sequence: the last record(s) never written,
            // Status.Erg not yet there.
            std::vector<std::string> kept = lines(read("run.journal"));
            kept.resize(kept.size() - (d == Damage::NoJournalEnd ? 1 : 2));
            std::string text;
            for (const std::string& line : kept) text += line + "\n";
            support::write_file(path("run.journal"), text);
            std::filesystem::remove(path("Status.Erg"));
        }
    }
};

TEST_P(JournalCrash, ResumedRunWritesWhatTheUninterruptedRunWrites) {
    const CrashCase& c = GetParam();
    lay_out();
    const Outcome whole = uninterrupted();
    ASSERT_GT(occurrences(whole.journal, "\neval\t"), 30);
    const std::vector<std::string> first = {"--seed", Seed, "--journal", "run.journal"};
    if (c.kill_at > 0) {
        kill_at(c.kill_at, first);
        EXPECT_EQ(occurrences(read("run.journal"), "\neval\t"), c.kill_at - 1);
    } else {
        ASSERT_EQ(run_with(first).status, 0);
        kill_simulator();
        clear_log();
    }
    damage(c.damage);
    const int replayed = occurrences(read("run.journal"), "\neval\t");
    const support::Result r = resume();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(simulator_stopped());
    EXPECT_EQ(logged_requests(), occurrences(whole.journal, "\neval\t") - replayed)
        << "replayed evaluations must not reach the simulator";
    expect_same(collect("run.journal"), whole);
}

INSTANTIATE_TEST_SUITE_P(
    Points, JournalCrash,
    ::testing::Values(CrashCase{"FirstRequest", 1, Damage::None},
                      CrashCase{"SecondParent", 2, Damage::None},
                      CrashCase{"FirstOffspring", 3, Damage::None},
                      CrashCase{"MidGeneration", 9, Damage::None},
                      CrashCase{"LastOfAGeneration", 10, Damage::None},
                      CrashCase{"HistoryLineCutInHalf", 11, Damage::CutHistoryLine},
                      CrashCase{"BeforeTheResultFileRename", 12, Damage::StaleResult},
                      CrashCase{"StopSequenceBeforeStatusErg", 0, Damage::NoJournalEnd},
                      CrashCase{"AfterTheLastEvaluation", 0, Damage::NoStopRecord}),
    [](const ::testing::TestParamInfo<CrashCase>& info) { return info.param.name; });

// The simulator of a serial run ends with it, so that the resume meets no
// simulator of the killed run that takes its requests.
TEST_F(JournalRun, AKilledSerialRunTakesItsSimulatorWithItAndResumesExactly) {
    lay_out();
    const Outcome whole = uninterrupted();
    write_simulator("--center 1 --late 9=30000");
    {
        Started evolvo(dir.path(), {"--seed", Seed, "--journal", "run.journal"});
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (logged_requests() < 9 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(logged_requests(), 9);
        const int simulator = std::atoi(read("simulator.pid").c_str());
        ASSERT_GT(simulator, 0);
        EXPECT_EQ(evolvo.kill_now(), -1) << "evolvo ended before it was killed";
        const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (alive(simulator) && std::chrono::steady_clock::now() < gone)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(alive(simulator)) << "the killed run's simulator " << simulator << " runs on";
    }
    std::filesystem::remove(path("simulator.pid"));
    clear_log();
    const support::Result r = resume();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("is for Kennzahl"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("evolvo: --resume: 8 evaluations replayed from run.journal, up to "
                         "generation 2; the run goes on live\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("(8 replayed from run.journal)"), std::string::npos) << r.err;
    expect_same(collect("run.journal"), whole);
}

// An edit that every line's checksum survives shows only during the replay:
// by then the history was cut back and the result file rewritten, and both
// are put back as they were.
TEST_F(JournalRun, ARefusedReplayLeavesTheHistoryAndTheResultFileAsTheyWere) {
    lay_out();
    kill_at(12, {"--seed", Seed, "--journal", "run.journal"});
    std::vector<std::string> kept = lines(read("run.journal"));
    std::vector<std::size_t> evals;
    for (std::size_t i = 0; i < kept.size(); ++i)
        if (kept[i].rfind("eval\t", 0) == 0) evals.push_back(i);
    ASSERT_GE(evals.size(), 8u);
    std::swap(kept[evals[5]], kept[evals[6]]);
    std::string text;
    for (const std::string& line : kept) text += line + "\n";
    support::write_file(path("run.journal"), text);
    const std::string history = read("history.txt"), result = read("result.erg");
    ASSERT_FALSE(result.empty());

    const support::Result r = resume();
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("it is not this run"), std::string::npos) << r.err;
    EXPECT_EQ(read("history.txt"), history);
    EXPECT_EQ(read("result.erg"), result);
    EXPECT_EQ(read("run.journal"), text);
    EXPECT_FALSE(exists("Status.Erg"));
}

// Stopped while request 9 hangs, the run records where; its resume, without
// the last record, stops at the same point and writes the same files. The
// late simulator takes the stop message, so that the run need not wait out
// the grace for it (its end is another test's).
TEST_F(JournalRun, AStopWhileWaitingIsResumedToTheSamePoint) {
    lay_out();
    write_simulator("--center 1 --late 9=30000 --stop-while-late 1");
    {
        Started evolvo(dir.path(), {"--seed", Seed, "--journal", "run.journal"});
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (logged_requests() < 9 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(logged_requests(), 9);
        support::write_file(path("stop"), "");
        const auto stopped = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!evolvo.ended() && std::chrono::steady_clock::now() < stopped)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(evolvo.kill_now(), 0) << read("killed.err");
    }
    std::vector<std::string> kept = lines(read("run.journal"));
    ASSERT_EQ(kept[kept.size() - 2].rfind("stop\tfile_while_waiting\t", 0), 0u) << kept.back();
    EXPECT_EQ(occurrences(read("run.journal"), "\neval\t"), 8);
    const Outcome first = collect("run.journal");
    kept.pop_back();
    std::string text;
    for (const std::string& line : kept) text += line + "\n";
    support::write_file(path("run.journal"), text);
    clear_log();
    const support::Result r = resume();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(logged_requests(), 0) << "nothing is asked again";
    const Outcome again = collect("run.journal");
    EXPECT_EQ(again.history, first.history);
    EXPECT_EQ(again.result, first.result);
    EXPECT_EQ(again.status_file, first.status_file);
    EXPECT_EQ(again.journal, first.journal);
}

TEST_F(JournalRun, ResumesTwiceAndAgainAfterAResumeWasKilled) {
    lay_out();
    const Outcome whole = uninterrupted();
    kill_at(5, {"--seed", Seed, "--journal", "run.journal"});
    kill_at(6, {"--resume", "run.journal"});  // 4 replayed, the 6th live one out
    EXPECT_EQ(occurrences(read("run.journal"), "\neval\t"), 9);
    const support::Result r = resume();
    EXPECT_EQ(r.status, 0) << r.err;
    expect_same(collect("run.journal"), whole);
}

// A last line with its newline but a checksum that does not hold is no
// crash's doing; it is dropped all the same, and called what it is.
TEST_F(JournalRun, AResumeNamesADamagedLastLineAsDamaged) {
    lay_out();
    const Outcome whole = uninterrupted();
    kill_at(8, {"--seed", Seed, "--journal", "run.journal"});
    std::string text = read("run.journal");
    const auto last = text.rfind("\neval\t") + 1;
    text.replace(last + 5, 1, "9");  // the generation of the last record
    support::write_file(path("run.journal"), text);
    const support::Result r = resume();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("evolvo: journal run.journal: line 13, the last, is damaged: its "
                         "checksum does not hold; dropped\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("cut short"), std::string::npos) << r.err;
    expect_same(collect("run.journal"), whole);
}

// FNV-1a, as the journal's lines carry it, for a line forged by hand.
std::string checked_line(const std::string& text) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : text) {
        h ^= c;
        h *= 16777619u;
    }
    char sum[9];
    std::snprintf(sum, sizeof sum, "%08x", h);
    return text + "\t*" + sum + "\n";
}

// A history length forged to point into an earlier run's lines would cut
// them: the resume checks it against this run's heading and touches nothing.
TEST_F(JournalRun, AForgedHistoryLengthIsRefusedBeforeAnyFileIsTouched) {
    lay_out();
    kill_at(8, {"--seed", Seed, "--journal", "run.journal"});
    std::vector<std::string> kept = lines(read("run.journal"));
    bool forged = false;
    for (std::string& line : kept)
        if (line.rfind("history\t", 0) == 0) {
            line = checked_line("history\thistory.txt\t5");
            line.pop_back();
            forged = true;
        }
    ASSERT_TRUE(forged);
    std::string text;
    for (const std::string& line : kept) text += line + "\n";
    support::write_file(path("run.journal"), text);
    const std::string history = read("history.txt"), result = read("result.erg");
    const support::Result r = resume();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("evolvo: --resume: the history file history.txt does not fit the "
                         "journal: this run's heading does not begin at byte 5"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(read("history.txt"), history);
    EXPECT_EQ(read("result.erg"), result);
    EXPECT_EQ(logged_requests(), 0);
}

TEST_F(JournalRun, AResumeDropsTheLineACrashCutShort) {
    lay_out();
    const Outcome whole = uninterrupted();
    kill_at(8, {"--seed", Seed, "--journal", "run.journal"});
    support::write_file(path("run.journal"), read("run.journal") + "eval\t2\tIndividuum mi");
    const support::Result r = resume();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("evolvo: journal run.journal: line 14 is cut short, as a crash "
                         "leaves it; dropped\n"),
              std::string::npos)
        << r.err;
    expect_same(collect("run.journal"), whole);
}

TEST_F(JournalRun, AStopByTheStopFileIsKeptByTheJournal) {
    lay_out(100);
    write_simulator("--center 1 --stop-file 13");
    ASSERT_EQ(run_with({"--seed", Seed, "--journal", "whole.journal"}).status, 0);
    const Outcome whole = collect("whole.journal");
    write_simulator("--center 1 --stop-file 13");
    ASSERT_EQ(run_with({"--seed", Seed, "--journal", "run.journal"}).status, 0);
    clear_log();
    // Killed in the stop sequence, after the stop was recorded.
    std::vector<std::string> kept = lines(read("run.journal"));
    kept.pop_back();
    std::string text;
    for (const std::string& line : kept) text += line + "\n";
    support::write_file(path("run.journal"), text);
    std::filesystem::remove(path("Status.Erg"));
    const support::Result r = resume();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("stopped by the file \"stop\""), std::string::npos) << r.err;
    EXPECT_EQ(logged_requests(), 0);
    expect_same(collect("run.journal"), whole);
}

struct ParallelCase {
    std::string name;
    std::vector<std::string> first, again;  // options of the broken run and of its resume
};

void PrintTo(const ParallelCase& c, std::ostream* os) { *os << c.name; }

class JournalParallel : public JournalRun, public ::testing::WithParamInterface<ParallelCase> {};

// Answers still out at the crash are asked again; a resume may use another
// number of instances.
TEST_P(JournalParallel, ResumedRunWritesWhatTheSerialRunWrites) {
    const ParallelCase& c = GetParam();
    lay_out(5, 10);
    const Outcome whole = uninterrupted();
    std::vector<std::string> first = {"--seed", Seed, "--journal", "run.journal"};
    first.insert(first.end(), c.first.begin(), c.first.end());
    {
        write_simulator("--center 1 --late 14=30000");
        Started evolvo(dir.path(), first);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (logged_requests() < 14 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_GE(logged_requests(), 14);
        EXPECT_EQ(evolvo.kill_now(), -1);
    }
    for (int pid : instance_pids()) kill(pid, SIGKILL);
    EXPECT_TRUE(instances_gone());
    clear_log();
    const support::Result r = resume(c.again);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(instances_gone());
    const Outcome got = collect("run.journal");
    EXPECT_EQ(got.history, whole.history);
    EXPECT_EQ(got.result, whole.result);
    EXPECT_EQ(got.status_file, whole.status_file);
    EXPECT_EQ(got.journal, whole.journal);
}

INSTANTIATE_TEST_SUITE_P(
    Instances, JournalParallel,
    ::testing::Values(ParallelCase{"ThreeThenThree", {"--parallel", "3"}, {"--parallel", "3"}},
                      ParallelCase{"ThreeThenSerial", {"--parallel", "3"}, {}},
                      ParallelCase{"SerialThenFour", {}, {"--parallel", "4"}}),
    [](const ::testing::TestParamInfo<ParallelCase>& info) { return info.param.name; });

// Killed at random moments, again and again, each time resumed: the files
// end as the uninterrupted run's. The moments are drawn within a quarter of
// the uninterrupted run's time (30 ms at the most), so that however quick
// the machine, a run needs several starts to finish and is killed each time
// before the last.
TEST_F(JournalRun, SurvivesRandomKillsInARow) {
    lay_out(12);
    const auto started = std::chrono::steady_clock::now();
    const Outcome whole = uninterrupted();
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - started)
                          .count();
    std::mt19937 random(99);
    std::uniform_int_distribution<int> pause_us(
        0, static_cast<int>(std::clamp<long long>(took / 4, 1000, 30000)));
    std::vector<std::string> options = {"--seed", Seed, "--journal", "run.journal"};
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    int kills = 0;
    for (bool done = false; !done && std::chrono::steady_clock::now() < limit;) {
        write_simulator("--center 1");
        Started evolvo(dir.path(), options);
        std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
        done = evolvo.ended();
        if (!done) {
            evolvo.kill_now();
            ++kills;
        }
        kill_simulator();
        clear_log();
        // A kill before the journal had its settings leaves a journal to drop.
        if (read("run.journal").find("\tstrateg.dat\t") == std::string::npos)
            std::filesystem::remove(path("run.journal"));
        else
            options = {"--resume", "run.journal"};
    }
    ASSERT_GT(kills, 3);
    const int recorded = occurrences(read("run.journal"), "\neval\t");
    const support::Result r = resume();
    EXPECT_EQ(r.status, 0) << r.err;
    std::cout << "[ JOURNAL  ] " << kills << " kills, each resumed, "
              << occurrences(whole.journal, "\neval\t") << " evaluations, " << recorded
              << " of them recorded before the last resume\n";
    expect_same(collect("run.journal"), whole);
}

// --- refusals -------------------------------------------------------------------

enum class Prepare {
    Finished,
    Unfinished,
    ProblemChanged,
    EditedMiddle,
    NotAJournal,
    OtherRun,
    NegativeLength,
    FinishedNegativeLength
};

struct RefusalCase {
    std::string name;
    Prepare prepare;
    std::vector<std::string> options;
    int status;
    std::string message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// Journals laid out for a refusal: the finished run's, cut, edited or mixed.
class PreparedJournal : public JournalRun {
protected:
    std::string finished_journal(const char* seed) {
        EXPECT_EQ(run_with({"--seed", seed, "--journal", "run.journal"}).status, 0);
        std::string text = read("run.journal");
        clear();
        support::write_file(path("history.txt"), Earlier);
        std::filesystem::remove(path("run.journal"));
        return text;
    }
    // The history record forged by hand, with a checksum that holds.
    static std::string with_history_length(const std::string& text, const std::string& length) {
        std::string out;
        for (const std::string& line : lines(text))
            out += line.rfind("history\t", 0) == 0 ? checked_line("history\thistory.txt\t" + length)
                                                   : line + "\n";
        return out;
    }
    static std::string without_last(const std::string& text, std::size_t count) {
        std::vector<std::string> kept = lines(text);
        kept.resize(kept.size() - count);
        std::string out;
        for (const std::string& line : kept) out += line + "\n";
        return out;
    }
    void prepare(Prepare p) {
        const std::string journal = finished_journal(Seed);
        std::string text = without_last(journal, 2);
        if (p == Prepare::Finished) text = journal;
        if (p == Prepare::ProblemChanged)
            support::write_file(path("conditio.dat"), read("conditio.dat") + "z 1 0 2\n");
        if (p == Prepare::EditedMiddle) {
            std::vector<std::string> all = lines(text);
            const auto at = all[9].find("\t0\t");
            all[9].replace(at, 3, "\t1\t");
            text.clear();
            for (const std::string& line : all) text += line + "\n";
        }
        if (p == Prepare::NotAJournal) text = "hello\nworld\n";
        if (p == Prepare::NegativeLength) text = with_history_length(text, "-1");
        if (p == Prepare::FinishedNegativeLength) text = with_history_length(journal, "-2");
        if (p == Prepare::OtherRun) {
            // The settings of one run, the records of another.
            const std::vector<std::string> other = lines(without_last(finished_journal("4243"), 2));
            const std::vector<std::string> all = lines(text);
            text.clear();
            for (std::size_t i = 0; i < other.size(); ++i) text += (i < 6 ? all : other)[i] + "\n";
        }
        support::write_file(path("run.journal"), text);
    }
};

class JournalRefusal : public PreparedJournal, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(JournalRefusal, RefusesWithItsMessageAndChangesNothing) {
    const RefusalCase& c = GetParam();
    lay_out();
    prepare(c.prepare);
    const std::string journal = read("run.journal");
    const support::Result r = run_with(c.options);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read("run.journal"), journal);
    EXPECT_EQ(read("history.txt"), Earlier);
    EXPECT_FALSE(exists("simulator.pid")) << "no simulator is started";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JournalRefusal,
    ::testing::Values(
        RefusalCase{"JournalExists",
                    Prepare::Unfinished,
                    {"--journal", "run.journal"},
                    1,
                    "evolvo: --journal: run.journal exists already; to go on with its run, use "
                    "--resume run.journal\n"},
        RefusalCase{"RunFinished",
                    Prepare::Finished,
                    {"--resume", "run.journal"},
                    0,
                    "evolvo: journal run.journal: the run is finished, its best value 0.0157525 "
                    "after generation 48; "
                    "nothing to resume\n"},
        RefusalCase{"OtherSeed",
                    Prepare::Unfinished,
                    {"--resume", "run.journal", "--seed", "1"},
                    1,
                    "evolvo: --resume: --seed 1 differs from the journal's seed 4242\n"},
        RefusalCase{"EditedInTheMiddle",
                    Prepare::EditedMiddle,
                    {"--resume", "run.journal"},
                    1,
                    "evolvo: journal run.journal line 10: its checksum does not hold\n"},
        RefusalCase{"NotAJournal",
                    Prepare::NotAJournal,
                    {"--resume", "run.journal"},
                    1,
                    "evolvo: journal run.journal line 1: its checksum does not hold\n"},
        RefusalCase{"NegativeHistoryLength",
                    Prepare::NegativeLength,
                    {"--resume", "run.journal"},
                    1,
                    "evolvo: journal run.journal line 4: the history file's length '-1' is no "
                    "file's length\n"},
        RefusalCase{"NegativeHistoryLengthOfAFinishedRun",
                    Prepare::FinishedNegativeLength,
                    {"--resume", "run.journal"},
                    1,
                    "evolvo: journal run.journal line 4: the history file's length '-2' is no "
                    "file's length\n"},
        RefusalCase{"BothOptions",
                    Prepare::Unfinished,
                    {"--journal", "a.journal", "--resume", "run.journal"},
                    2,
                    "evolvo: --journal and --resume name one journal, once\n"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// Refused once the configuration is read: after the banner, before the
// simulator is started or the history file is touched.
TEST_F(PreparedJournal, RefusesAChangedConfigurationNamingItsFirstDifference) {
    lay_out();
    prepare(Prepare::ProblemChanged);
    const std::string journal = read("run.journal");
    const support::Result r = run_with({"--resume", "run.journal"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("evolvo: --resume: conditio.dat differs from the journal's at line 5\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(read("run.journal"), journal);
    EXPECT_EQ(read("history.txt"), Earlier);
    EXPECT_FALSE(exists("simulator.pid"));
}

// Found by the replay itself: the history file is already cut back to its
// length when the journal began; the simulator is told to stop.
TEST_F(PreparedJournal, RefusesTheRecordsOfAnotherRunAtTheirFirstLine) {
    lay_out();
    prepare(Prepare::OtherRun);
    const std::string journal = read("run.journal"), history = read("history.txt");
    const support::Result r = run_with({"--resume", "run.journal"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("evolvo: --resume: journal run.journal line 7: generation 0 asks for "
                         "Kennzahl 4470 with another request than the journal holds; it is not "
                         "this run\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(read("run.journal"), journal);
    EXPECT_EQ(read("history.txt"), history) << "put back as it was before the resume";
    EXPECT_FALSE(exists("Status.Erg"));
    EXPECT_TRUE(simulator_stopped());
    EXPECT_EQ(logged_requests(), 0);
}

// --- a journal that cannot grow -------------------------------------------------

// A file size limit stands in for a full disk: the write stops short, as on
// a full disk, and evolvo is told so (SIGXFSZ ignored).
TEST_F(JournalRun, AJournalThatCannotGrowStopsTheRunTheOrderlyWay) {
    lay_out();
    const Outcome whole = uninterrupted();
    // No trap: evolvo itself takes a file too large as a failed write, not
    // as the end of the process.
    support::write_file(path("limited.sh"), std::string("ulimit -f 4\nexec '") + EVOLVO_PAUSELOG +
                                                "' --seed 4242 --journal run.journal\n");
    const support::Result r = support::run("/bin/sh", dir.path(), "limited.sh");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("evolvo: cannot append to the journal run.journal: File too large; the "
                         "run stops\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("evolvo: stopped: the journal could not be written\n"), std::string::npos);
    EXPECT_NE(r.out.find("Program stop by user or stopping condition."), std::string::npos);
    EXPECT_TRUE(exists("Status.Erg"));
    EXPECT_TRUE(simulator_stopped());
    EXPECT_LE(read("run.journal").size(), 2048u);
    // Once there is room again, the run goes on from its journal.
    clear_log();
    std::filesystem::remove(path("simulator.pid"));
    const support::Result again = resume();
    EXPECT_EQ(again.status, 0) << again.err;
    expect_same(collect("run.journal"), whole);
}

// --- the journal as CSV -----------------------------------------------------------

TEST_F(JournalRun, PrintsAsCsvOneRowPerEvaluation) {
    lay_out();
    const Outcome whole = uninterrupted();
    support::write_file(path("run.journal"), whole.journal);
    const support::Result r =
        support::run("/usr/bin/env", dir.path(),
                     std::vector<std::string>{"python3", JOURNAL_CSV, "run.journal"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> rows = lines(r.out);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(occurrences(whole.journal, "\neval\t") + 1));
    EXPECT_EQ(rows[0], "generation,kennzahl,mama,papa,alter,x,y,x_step,y_step,value");
    EXPECT_EQ(rows[1], "0,4470,0,0,0,3,2,1.5,1,5");
    EXPECT_EQ(
        rows[3],
        "1,1192,4470,2764,0,4.5226499999999996,2.3301599999999998,1.66269,0.56814500000000001,"
        "14.178388648099997");
}

}  // namespace

}  // namespace whole_run
