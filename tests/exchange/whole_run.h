// Whole runs of evolvo against the test simulator, each in a scratch
// directory: the files a test lays out there, and readers for what the run
// leaves behind (console, pauses, history, result files, the simulator's log).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files.h"
#include "programs.h"

namespace whole_run {

struct ParameterDefinition {
    std::string name;
    double start, lower, upper;
};

// The items of strateg.dat that tests vary, named as in the file.
struct Strategy {
    std::string direction = "minimize";
    int optidelay = 0;  // evolvo looks for the answer without pausing
    int individual_number = 4;
    int best = 2;
    int inbreeding = 0;
    int display = 2;
    std::string tau0 = "0.3", tau1 = "0.3", init_var = "0.5";
    int auto_stop = 100;
};

// One parameter as a file shows it, numbers as written.
struct ParameterLine {
    std::string name, value, step;
};

// One request as the simulator logged it.
struct LoggedRequest {
    bool stop = false;
    int number = 0;  // counted from 1; 0 for the stop message
    std::vector<ParameterLine> parameters;
    int kennzahl = 0, mama = 0, papa = 0, alter = 0;
};

// One parent block of a result file.
struct ParentEntry {
    std::string wert;
    std::vector<ParameterLine> parameters;
};

struct ResultFile {
    int generations = -1;
    std::vector<ParentEntry> parents;
};

struct HistoryLine {
    int generation;
    std::string wert;
    int sleeptime;
};

// One line of a generation report's list.
struct ListLine {
    int kennzahl, mama, papa;
    std::string wert;
};

struct Report {
    int sleeptime;
    std::vector<ListLine> list;
};

class WholeRun : public ::testing::Test {
protected:
    static constexpr const char* Transfer = "transfer/";

    void SetUp() override;
    // A simulator still running is killed by the pid it left.
    void TearDown() override;

    void write_problem(const std::vector<ParameterDefinition>& parameters,
                       const std::string& name = "Kugel");
    void write_strategy(const Strategy& s);
    // The script that evolvo starts as its simulator.
    void write_simulator(const std::string& options);

    // The run with the build of evolvo whose pauses are only logged
    // (support::pause_lines reads them from err), so that it takes no more
    // time than its work.
    support::Result run(int time_limit = 40);
    // The same with options on evolvo's command line.
    support::Result run_with(const std::vector<std::string>& options, int time_limit = 40);
    // The run with the pause-logging evolvo waiting each pause shorter than
    // the given seconds as shipped (EVOLVO_PAUSELOG_REAL_BELOW).
    support::Result run_real_below(int seconds, int time_limit = 60);

    std::string path(const std::string& name) const { return dir / name; }
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;

    // The simulator's log: the evaluation requests, then the stop message if
    // one came. evolvo may end before the simulator has logged the stop
    // message; simulator_stopped() waits for it.
    std::vector<LoggedRequest> requests() const;
    int evaluations() const;
    // Ended through the stop message: its marker is there and its process is
    // gone (within the given seconds).
    bool simulator_stopped(int seconds = 3) const;
    // The process ids that the instances of a parallel run recorded
    // (simulator.K.pid), and whether all of them are gone within the seconds.
    std::vector<int> instance_pids() const;
    bool instances_gone(int seconds = 5) const;

    support::ScratchDir dir;
};

std::vector<std::string> lines(const std::string& text);
int occurrences(const std::string& text, const std::string& piece);
// A printf format filled in, for the message formats the programs share with
// the tests.
std::string formatted(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

// The readers check the layout as they go (test failures) and return what
// they could read.
ResultFile read_result(const std::string& text, const std::string& problem,
                       const std::vector<std::string>& names);
std::vector<HistoryLine> read_history(const std::string& text, const std::string& problem);
std::vector<Report> reports(const std::string& console);
int generation_headers(const std::string& console);

}  // namespace whole_run
