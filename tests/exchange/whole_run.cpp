/*
 * Drives complete runs of the evolvo program in a test directory and turns what they leave behind
 * into values a test can compare. The fixture makes the transfer directory, writes the problem,
 * the strategy and the simulator script, and then starts the program, so the writing has to come
 * before the run. Afterwards the simulator's log, pid files and stop marker tell what the
 * simulator did. The free readers take the text of result file, history and console apart and hold
 * its layout to the exact character. Deviations are mostly recorded as non-fatal test failures, so
 * reading goes on and one test can show several of them.
 */
#include "whole_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace whole_run {

// Takes printf arguments, so a std::string has to be handed over as c_str(). The text is cut after
// 1023 characters, since vsnprintf keeps the last byte of the buffer for the terminator.
std::string formatted(const char* pattern, ...) {
    char text[1024];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

namespace {

// --- the simulator's process ----------------------------------------------

// A zombie counts as gone: the simulator is orphaned at once, and whoever
// adopts it need not reap it. A process of that id that is no test simulator
// is someone else's.
bool running(int pid) {
    if (pid <= 0) return false;
    const std::string stat = support::read_file("/proc/" + std::to_string(pid) + "/stat");
    // The program name stands in parentheses and may itself hold blanks or a ")", so only the last
    // bracket is a firm landmark. In "4712 (sh) S 1" it is at index 8 and the state letter two
    // further on, at 10.
    const auto bracket = stat.rfind(')');
    if (bracket == std::string::npos || bracket + 2 >= stat.size()) return false;
    const char state = stat[bracket + 2];
    if (state == 'Z' || state == 'X') return false;
    const std::string command = support::read_file("/proc/" + std::to_string(pid) + "/cmdline");
    return command.find("test_simulator") != std::string::npos;
}

// Polls /proc instead of using waitpid, which only works for the caller's own children. The
// process is looked at before the clock, so one that is already gone gives true even with a limit
// of 0 seconds.
bool ends_within(int pid, int seconds) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (running(pid)) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// --- the simulator's log ---------------------------------------------------

bool parse_log_line(const std::string& line, LoggedRequest& r) {
    std::istringstream in(line);
    std::string kind, word;
    // Stays -1 when the line ends before the count; a negative count allots no parameters and is
    // refused at the end.
    int count = -1;
    in >> kind;
    // A stop line has no number, so r.number is not read for it; from the next word on both kinds
    // have the same layout.
    r.stop = kind == "stop";
    if (!r.stop && !(kind == "request" && in >> r.number)) return false;
    in >> word >> count;
    r.parameters.resize(count > 0 ? count : 0);
    for (ParameterLine& p : r.parameters) in >> p.name >> p.value >> p.step;
    in >> word >> r.kennzahl >> word >> r.mama >> word >> r.papa >> word >> r.alter;
    // A failed extraction makes all later ones fail too, so this one look at the stream covers
    // every field read above. Text behind the last field is not noticed.
    return static_cast<bool>(in) && count >= 0;
}

// --- result file ------------------------------------------------------------

class LineReader {
public:
    // Works on its own split copy of the text, so the string passed in need not outlive the
    // reader.
    explicit LineReader(const std::string& text) : lines_(lines(text)) {}
    // Past the end it hands out a marker line instead of reaching beyond the vector. A file that
    // breaks off thus shows up as a failed comparison in the caller.
    std::string next() { return done() ? "<end of file>" : lines_[i_++]; }
    bool done() const { return i_ >= lines_.size(); }
    // Looks at the next line without consuming it, which lets a caller decide whether another
    // block follows.
    bool before(const std::string& start) const {
        return !done() && lines_[i_].rfind(start, 0) == 0;
    }

private:
    std::vector<std::string> lines_;
    std::size_t i_ = 0;
};

// The rest of a line behind an expected beginning; a failure when it differs.
std::string rest_of(const std::string& line, const std::string& start) {
    if (line.rfind(start, 0) != 0) {
        ADD_FAILURE() << "line \"" << line << "\" should begin with \"" << start << "\"";
        return "";
    }
    return line.substr(start.size());
}

// The name is right-aligned to 23 columns: "x1" is expected behind 21 blanks. What follows is
// split at the seven characters of "  +/-  ", value in front and step behind, both kept as text so
// that no digit is lost to a conversion.
ParameterLine read_result_parameter(const std::string& line, const std::string& name) {
    const std::string rest = rest_of(line, formatted("%23s:     ", name.c_str()));
    const auto separator = rest.find("  +/-  ");
    if (separator == std::string::npos) {
        ADD_FAILURE() << "no \"  +/-  \" in \"" << line << "\"";
        return {name, rest, ""};
    }
    return {name, rest.substr(0, separator), rest.substr(separator + 7)};
}

// Consumes exactly five lines plus one for each name, the closing blank line included, so with two
// names the reader moves on by seven. The names must come in the order of the file.
ParentEntry read_block(LineReader& reader, int j, const std::vector<std::string>& names) {
    ParentEntry e;
    EXPECT_EQ(reader.next(), "Coefficients of the individual no. " + std::to_string(j) + ": ");
    EXPECT_EQ(reader.next(), std::string(65, '='));
    e.wert = rest_of(reader.next(), "Value: ");
    EXPECT_EQ(reader.next(), "Parameter name     /    Value +/- remaining variation range:");
    for (const std::string& name : names)
        e.parameters.push_back(read_result_parameter(reader.next(), name));
    EXPECT_EQ(reader.next(), "");
    return e;
}

int read_generation_count(const std::string& header, const std::string& problem) {
    const std::string rest = rest_of(header, "Present results of \"" + problem + "\" after ");
    int g = -1;
    // sscanf is content once it has the number, so the line is built again from it and compared.
    // "12 generation:" gives 12 but still fails. Without a number the result stays -1.
    if (std::sscanf(rest.c_str(), "%d", &g) != 1 || rest != formatted("%d generations:", g))
        ADD_FAILURE() << "result header \"" << header << "\"";
    return g;
}

}  // namespace

// --- the fixture ------------------------------------------------------------

void WholeRun::SetUp() { ASSERT_EQ(mkdir(path(Transfer).c_str(), 0755), 0); }

// Each pid is checked again just before the signal, because the id may meanwhile belong to a
// foreign process. A pid listed twice does no harm: the second time it is no longer running.
void WholeRun::TearDown() {
    std::vector<int> pids = instance_pids();
    pids.push_back(std::atoi(read("simulator.pid").c_str()));
    for (int pid : pids) {
        if (!running(pid)) continue;
        kill(pid, SIGKILL);
        EXPECT_TRUE(ends_within(pid, 5)) << "simulator " << pid << " survives";
    }
}

std::vector<int> WholeRun::instance_pids() const {
    std::vector<int> pids;
    // The numbers may have gaps; a missing file is passed over and does not end the search.
    for (int k = 1; k <= 64; ++k) {
        const std::string name = "simulator." + std::to_string(k) + ".pid";
        // A pid file caught before its number is written reads as 0, and a
        // signal to 0 would reach the test's own process group.
        const int pid = exists(name) ? std::atoi(read(name).c_str()) : 0;
        if (pid > 0) pids.push_back(pid);
    }
    return pids;
}

// The limit holds for each instance in turn, so the whole call may take several times as long. It
// goes on after a survivor so that every one is reported.
bool WholeRun::instances_gone(int seconds) const {
    bool gone = true;
    for (int pid : instance_pids())
        if (!ends_within(pid, seconds)) {
            ADD_FAILURE() << "simulator instance " << pid << " outlives evolvo";
            gone = false;
        }
    return gone;
}

void WholeRun::write_problem(const std::vector<ParameterDefinition>& parameters,
                             const std::string& name) {
    std::string text =
        name + " Parameterzahl: " + std::to_string(parameters.size()) + "\nName Start Unten Oben\n";
    // 17 significant digits are enough for a double to be read back as the same value.
    for (const auto& p : parameters)
        text += formatted("%s %.17g %.17g %.17g\n", p.name.c_str(), p.start, p.lower, p.upper);
    support::write_file(path("conditio.dat"), text);
}

void WholeRun::write_strategy(const Strategy& s) {
    std::ostringstream text;
    text << "GAV-0.5 " << s.direction << "\n"
         << "simulator_name " << path("simulator.sh") << "\n"
         << "optidelay " << s.optidelay << "\n"
         << "individual_number " << s.individual_number << "\n"
         << "best " << s.best << "\n"
         << "inbreeding " << s.inbreeding << "\n"
         << "display " << s.display << "\n"
         << "result_file result.erg\n"
         << "history_file history.txt\n"
         << "transfer_dir " << Transfer << "\n"
         << "tau0 " << s.tau0 << "\ntau1 " << s.tau1 << "\ninit_var " << s.init_var << "\n"
         << "auto_stop " << s.auto_stop << "\n";
    support::write_file(path("strateg.dat"), text.str());
}

// exec lets the simulator take over the shell's process, so the pid stays the same and the command
// line names the simulator, which is what running() looks for. The options stand unquoted and are
// split into words by the shell.
void WholeRun::write_simulator(const std::string& options) {
    // The idle limit only ends a simulator that a broken test left behind.
    support::write_file(path("simulator.sh"), std::string("#!/bin/sh\nexec '") + TEST_SIMULATOR +
                                                  "' --transfer " + Transfer + " --idle 30 " +
                                                  options + "\n");
    ASSERT_EQ(chmod(path("simulator.sh").c_str(), 0755), 0);
}

support::Result WholeRun::run(int time_limit) {
    return support::run(EVOLVO_PAUSELOG, dir.path(), "", time_limit);
}

support::Result WholeRun::run_with(const std::vector<std::string>& options, int time_limit) {
    return support::run(EVOLVO_PAUSELOG, dir.path(), options, time_limit);
}

// env sets the variable for the started program only; the environment of the test process stays as
// it is.
support::Result WholeRun::run_real_below(int seconds, int time_limit) {
    return support::run(
        "/usr/bin/env", dir.path(),
        std::vector<std::string>{"EVOLVO_PAUSELOG_REAL_BELOW=" + std::to_string(seconds),
                                 EVOLVO_PAUSELOG},
        time_limit);
}

std::string WholeRun::read(const std::string& name) const { return support::read_file(path(name)); }

bool WholeRun::exists(const std::string& name) const { return support::exists(path(name)); }

std::vector<LoggedRequest> WholeRun::requests() const {
    std::vector<LoggedRequest> logged;
    for (const std::string& line : lines(read("requests.log"))) {
        if (line == "idle") continue;
        LoggedRequest r;
        // An unreadable line counts as a failure and is left out, so the returned list may be
        // shorter than the log.
        if (parse_log_line(line, r))
            logged.push_back(r);
        else
            ADD_FAILURE() << "simulator log: \"" << line << "\"";
    }
    return logged;
}

int WholeRun::evaluations() const {
    int n = 0;
    for (const LoggedRequest& r : requests())
        if (!r.stop) {
            // Requests must be numbered 1, 2, 3 without a gap, stop lines aside. After 1, 2, 4 the
            // third is reported, and the result is still 3.
            EXPECT_EQ(r.number, ++n) << "log out of order";
        }
    return n;
}

// First waits for the marker, then for the process to end, each with the full limit, so it may
// take twice the seconds given.
bool WholeRun::simulator_stopped(int seconds) const {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!exists("stopped") && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // A run refused early may end before its simulator has written its pid;
    // the marker comes after it.
    const int pid = std::atoi(read("simulator.pid").c_str());
    return pid > 0 && exists("stopped") && ends_within(pid, seconds);
}

// --- readers ----------------------------------------------------------------

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    // Blank lines are kept, but a final newline adds no empty line: "a\n\nb\n" gives three
    // entries, the same as without the last newline.
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

int occurrences(const std::string& text, const std::string& piece) {
    int n = 0;
    // Moves on by one character only, so overlapping finds count: "aa" occurs twice in "aaa".
    for (auto p = text.find(piece); p != std::string::npos; p = text.find(piece, p + 1)) ++n;
    return n;
}

ResultFile read_result(const std::string& text, const std::string& problem,
                       const std::vector<std::string>& names) {
    ResultFile result;
    LineReader reader(text);
    result.generations = read_generation_count(reader.next(), problem);
    EXPECT_EQ(reader.next(), "");
    // Blocks are numbered from 0, and their count is taken from the file; comparing it with the
    // expected number of parents is left to the test.
    for (int j = 0; reader.before("Coefficients"); ++j)
        result.parents.push_back(read_block(reader, j, names));
    EXPECT_EQ(reader.next(), std::string(47, '='));
    EXPECT_EQ(reader.next(), "End of result printout");
    EXPECT_TRUE(reader.done()) << "lines after the end of the result printout";
    return result;
}

std::vector<HistoryLine> read_history(const std::string& text, const std::string& problem) {
    LineReader reader(text);
    EXPECT_EQ(reader.next(), "Active problem: \"" + problem + "\":");
    EXPECT_EQ(reader.next(), "");
    std::vector<HistoryLine> history;
    while (!reader.done()) {
        const std::string line = reader.next();
        HistoryLine h{-1, "", -1};
        char wert[64] = "";
        // The scan is lenient about blanks and its return value is not used. The check is the
        // comparison below, which prints the line again from the values: generation 7 has to stand
        // as "   7". Fields not found keep -1 or the empty text and so show up there. The width 63
        // leaves room for the terminator in wert.
        std::sscanf(line.c_str(), "Gen = %d,  Val = %63[^;];    present sleep time %d",
                    &h.generation, wert, &h.sleeptime);
        h.wert = wert;
        EXPECT_EQ(line, formatted("Gen = %4d,  Val = %s;    present sleep time %d", h.generation,
                                  wert, h.sleeptime));
        history.push_back(h);
    }
    return history;
}

namespace {

// Same method as for the history: scan loosely, then demand that the line printed from the values
// equals the original, padding and end of line included.
ListLine read_list_line(const std::string& line) {
    ListLine l{-1, -1, -1, ""};
    char wert[64] = "";
    std::sscanf(line.c_str(), "%d: from %d and %d,  Value = %63s", &l.kennzahl, &l.mama, &l.papa,
                wert);
    l.wert = wert;
    EXPECT_EQ(line, formatted("    %4d: from %4d and %4d,  Value = %s", l.kennzahl, l.mama, l.papa,
                              wert));
    return l;
}

}  // namespace

std::vector<Report> reports(const std::string& console) {
    std::vector<Report> result;
    LineReader reader(console);
    while (!reader.done()) {
        const std::string line = reader.next();
        int n = 0;
        Report r{-1, {}};
        // Other console output is skipped; only a line giving both numbers opens a report. The
        // number of individuals then fixes how many lines are taken as the list before the closing
        // rule, so a list that is too short or too long fails there.
        if (std::sscanf(line.c_str(), "Present %d best individuals:       (sleep time: %d)", &n,
                        &r.sleeptime) != 2)
            continue;
        for (int j = 0; j < n; ++j) r.list.push_back(read_list_line(reader.next()));
        EXPECT_EQ(reader.next(), std::string(40, '='));
        result.push_back(r);
    }
    return result;
}

// Headers must count up from 1. The counter is raised inside the comparison, so a header with a
// wrong number is reported and still counted.
int generation_headers(const std::string& console) {
    int n = 0;
    for (const std::string& line : lines(console))
        if (line.rfind("Generation: ", 0) == 0) {
            EXPECT_EQ(line, formatted("Generation: %d          (Program stop: create file "
                                      "\"stop\"!)",
                                      ++n));
        }
    return n;
}

}  // namespace whole_run
