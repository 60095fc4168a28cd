/*
 * Carries one request from parameters to a value. evaluate prepares the directory and calls
 * run_steps, which renders the templates, runs the command and extracts the number, in that order,
 * since each step needs the files of the one before. A failed step comes back as text or as an
 * exception; evaluate turns both into the log line's failure and a nan. A stop travels separately
 * in Evaluated::stopped, so that it is not reported as a failed evaluation.
 */
#include "coupling/evaluation.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "coupling/command.h"
#include "coupling/complain.h"
#include "coupling/evaluation_dir.h"
#include "coupling/extraction.h"
#include "coupling/model_output.h"
#include "coupling/process.h"
#include "coupling/residuals.h"

namespace evolvo::coupling {

namespace fs = std::filesystem;

std::string seconds_text(double s) {
    std::ostringstream out;
    out << s;
    return out.str();
}

// The time limit is asked before the status, so that the message names the limit and not the
// status an ended command happened to leave.
std::string command_failure(const Finished& f, double time_limit) {
    if (f.timed_out)
        return "the command ran longer than the time limit of " + seconds_text(time_limit) +
               " s and was ended";
    if (f.status != 0) return "the command ended with exit status " + std::to_string(f.status);
    return "";
}

Bounds extraction_bounds(double limit, double deadline, std::function<bool()> stopped,
                         std::string stopped_text, std::function<double()> clock) {
    Bounds b;
    b.give_up = [limit, deadline, stopped = std::move(stopped), text = std::move(stopped_text),
                 clock = std::move(clock)]() -> std::string {
        if (stopped()) return text;
        // With no limit the deadline is 0, which a clock may already have passed; the test of
        // limit keeps that from ending the extraction.
        if (limit > 0 && clock() > deadline)
            return "the extraction ran past the time limit of " + seconds_text(limit) + " s";
        return "";
    };
    return b;
}

// Empty when the command's standard error is evolvo-sim's own.
std::string stderr_path(const Configuration& c, const std::string& dir) {
    // dir is still empty when prepare_directory threw; without that test the path would become "/"
    // and the file's name.
    return c.stderr_file.empty() || dir.empty() ? "" : dir + "/" + c.stderr_file;
}

namespace {

std::string source_file(const std::string& dir, const std::string& source) {
    return source.empty() ? dir + "/evolvo-sim.stdout" : dir + "/" + source;
}

// --check names a kept standard error that holds something.
void report_stderr(std::ostream& report, const std::string& file) {
    std::error_code failed;
    const auto size = file.empty() ? 0 : fs::file_size(file, failed);
    // On an error file_size returns the largest value of its type, so failed has to be tested
    // before size.
    if (!failed && size > 0) report << "standard error: " << size << " bytes in " << file << "\n";
}

// report: where --check shows each number taken; nullptr in a run.
// observed: each observation's number as it is found.
Extracted extract(const Setup& s, const evolvo::sim::Request& r, const std::string& dir,
                  const Bounds& bounds, std::ostream* report, std::vector<double>& observed) {
    const Configuration& c = s.config;
    if (c.rule == Rule::value) return number_at(dir, c.value, bounds);
    return rules_value(c, s.measured, r.parameters, dir, bounds, report, observed);
}

const char* const told_to_end = "evolvo-sim was told to end";

}  // namespace

// Renders, runs and extracts; a failure of a step is the text returned. The
// time limit covers the command and the extraction together.
std::string run_steps(const Setup& s, const evolvo::sim::Request& r, const std::string& dir,
                      LogLine& line, Evaluated& result, std::ostream* report) {
    const double limit = s.config.time_limit;
    // Taken before the templates are written. The command may use the whole limit, the extraction
    // only what is left: with a limit of 10 s and a command that took 7 s, about 3 s remain.
    const double deadline = limit > 0 ? now() + limit : 0;
    for (size_t i = 0; i < s.templates.size(); ++i) {
        const std::string target = dir + "/" + s.config.templates[i].target;
        write_whole(target, render(s.templates[i], r.parameters));
        if (report)
            *report << "template " << s.config.templates[i].source << ": " << target << "\n";
    }
    // Set before the command starts, so that it can inherit the variable; the final 1 replaces the
    // value of the evaluation before.
    setenv("EVOLVO_SIM_KENNZAHL", std::to_string(r.kennzahl).c_str(), 1);
    const std::string command = render(s.command, r.parameters);
    // Flushed here, so that the line is visible while a long command is still running.
    if (report) *report << "command: " << command << std::endl;
    const double started = now();
    const Finished f = run_command(command, dir, source_file(dir, ""), limit, stop_requested, false,
                                   stderr_path(s.config, dir));
    // Recorded before any return below, so that the log shows the status of a failed command too.
    line.exit_status = status_text(f);
    if (report) {
        *report << "exit status: " << line.exit_status << " after " << seconds_text(now() - started)
                << " s\n";
        report_stderr(*report, stderr_path(s.config, dir));
    }
    // Comes before command_failure, which would otherwise report the status of a command ended by
    // the stop as its own failure.
    if (f.stopped) {
        result.stopped = true;
        return told_to_end;
    }
    std::string failed = command_failure(f, limit);
    if (!failed.empty()) return failed;
    // Keeps a stop once seen: result.stopped is never set back, so the check after the extraction
    // agrees with what give_up answered.
    const auto stopped = [&result] {
        if (stop_requested()) result.stopped = true;
        return result.stopped;
    };
    const Bounds bounds = extraction_bounds(limit, deadline, stopped, told_to_end, now);
    Extracted e = extract(s, r, dir, bounds, report, line.observed);
    // A stop seen during the extraction wins even over a number that was found.
    if (result.stopped) return told_to_end;
    if (!e.number) return e.failure;
    result.value = *e.number;
    return "";
}

Evaluated evaluate(const Setup& s, const evolvo::sim::Request& r, LogLine& line) {
    const double start = now();
    Evaluated result{std::nan(""), false, "", ""};
    line.kennzahl = r.kennzahl;
    line.parameters = r.parameters;
    for (const Observation& o : s.config.observations) line.observation_names.push_back(o.name);
    // Filled with nan beforehand, so that each name has its number in the log even when a step
    // fails before the extraction.
    line.observed.assign(line.observation_names.size(), std::nan(""));
    std::string dir;
    try {
        dir = prepare_directory(s.config, s.work, r.kennzahl, stop_requested);
        line.failure = run_steps(s, r, dir, line, result);
    } catch (const std::exception& e) {
        line.failure = e.what();
        // A step cut short by a stop is no failure to answer.
        if (stop_requested()) {
            result.stopped = true;
            line.failure = told_to_end;
        }
    }
    if (!line.failure.empty()) {
        result.value = std::nan("");
        // Complains while the directory still exists, because the tail of the standard error is
        // read from it; the caller may remove it afterwards.
        if (!result.stopped)
            complain("evaluation " + std::to_string(r.kennzahl) + ": " + line.failure +
                     "; answering nan" + stderr_tail(stderr_path(s.config, dir)));
    }
    // made names the directory in either case, dir only when the caller is to remove it. Both stay
    // empty when the preparation threw.
    result.made = dir;
    if (!s.config.keep_directories) result.dir = dir;
    line.value = result.value;
    line.seconds = now() - start;
    return result;
}

}  // namespace evolvo::coupling
