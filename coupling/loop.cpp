#include "coupling/loop.h"

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "coupling/best_table.h"
#include "coupling/command.h"
#include "coupling/command_line.h"
#include "coupling/evaluation_dir.h"
#include "coupling/evaluation_log.h"
#include "coupling/model_output.h"
#include "coupling/process.h"
#include "coupling/residuals.h"
#include "runfiles/evaluation_log.h"

namespace evolvo::coupling {

namespace fs = std::filesystem;

namespace {

void complain(const std::string& what) { std::cerr << "evolvo-sim: " << what << std::endl; }

bool read_text(const std::string& file, std::string& text) {
    return evolvo::sim::read_file(file, text);
}

// "transfer_dir" of the strategy file beside, read as evolvo reads it: words.
std::string strategy_transfer_dir() {
    std::ifstream in("strateg.dat");
    for (std::string word; in >> word;)
        if (word == "transfer_dir" && in >> word) return word;
    return "./";
}

Template load_template(const TemplateFile& t, const Configuration& c) {
    std::string text;
    if (!read_text(t.source, text))
        throw ConfigError(c.file, t.config_line,
                          "the template " + t.source + " cannot be read: " + std::strerror(errno));
    return parse_template(text, t.source);
}

// A signal that comes while the file is opened or read cuts it short (or
// makes it look unreadable): the stop goes first.
std::vector<Point> load_measured(const Configuration& c, const std::function<bool()>& stop) {
    std::ifstream in(c.series.measured);
    if (stop && stop()) throw SetUpStopped{};
    if (!in)
        throw ConfigError(c.file, c.series.config_line,
                          "the measured data " + c.series.measured + " cannot be read");
    DataPoints data =
        read_points(in, c.series.measured_x, c.series.measured_y, c.series.measured_sigma, stop);
    if (stop && stop()) throw SetUpStopped{};
    if (!data.failure.empty())
        throw ConfigError(c.file, c.series.config_line,
                          "the measured data " + c.series.measured + ": " + data.failure);
    std::vector<Point>& points = data.points;
    if (points.empty())
        throw ConfigError(c.file, c.series.config_line,
                          "the measured data " + c.series.measured +
                              " holds no points in columns " + std::to_string(c.series.measured_x) +
                              " and " + std::to_string(c.series.measured_y));
    return points;
}

std::string source_file(const std::string& dir, const std::string& source) {
    return source.empty() ? dir + "/evolvo-sim.stdout" : dir + "/" + source;
}

// Empty when the command's standard error is evolvo-sim's own.
std::string stderr_path(const Configuration& c, const std::string& dir) {
    return c.stderr_file.empty() || dir.empty() ? "" : dir + "/" + c.stderr_file;
}

// --check names a kept standard error that holds something.
void report_stderr(std::ostream& report, const std::string& file) {
    std::error_code failed;
    const auto size = file.empty() ? 0 : fs::file_size(file, failed);
    if (!failed && size > 0) report << "standard error: " << size << " bytes in " << file << "\n";
}

Extracted number_at(const std::string& dir, const Locator& where, const Bounds& bounds) {
    std::ifstream in(source_file(dir, where.source));
    if (!in)
        return {std::nullopt,
                (where.source.empty() ? std::string("standard output") : where.source) +
                    " cannot be read"};
    Extracted e = find_number(in, where, bounds);
    if (!e.number)
        e.failure = (where.source.empty() ? "standard output" : where.source) + ": " + e.failure;
    return e;
}

std::string seconds_text(double s) {
    std::ostringstream out;
    out << s;
    return out.str();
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

// Renders, runs and extracts; a failure of a step is the text returned. The
// time limit covers the command and the extraction together.
std::string run_steps(const Setup& s, const evolvo::sim::Request& r, const std::string& dir,
                      LogLine& line, Evaluated& result, std::ostream* report = nullptr) {
    const double limit = s.config.time_limit;
    const double deadline = limit > 0 ? now() + limit : 0;
    for (size_t i = 0; i < s.templates.size(); ++i) {
        const std::string target = dir + "/" + s.config.templates[i].target;
        write_whole(target, render(s.templates[i], r.parameters));
        if (report)
            *report << "template " << s.config.templates[i].source << ": " << target << "\n";
    }
    setenv("EVOLVO_SIM_KENNZAHL", std::to_string(r.kennzahl).c_str(), 1);
    const std::string command = render(s.command, r.parameters);
    if (report) *report << "command: " << command << std::endl;
    const double started = now();
    const Finished f = run_command(command, dir, source_file(dir, ""), limit, stop_requested, false,
                                   stderr_path(s.config, dir));
    line.exit_status = status_text(f);
    if (report) {
        *report << "exit status: " << line.exit_status << " after " << seconds_text(now() - started)
                << " s\n";
        report_stderr(*report, stderr_path(s.config, dir));
    }
    if (f.stopped) {
        result.stopped = true;
        return told_to_end;
    }
    if (f.timed_out)
        return "the command ran longer than the time limit of " + seconds_text(limit) +
               " s and was ended";
    if (f.status != 0) return "the command ended with exit status " + std::to_string(f.status);
    Bounds bounds;
    bounds.give_up = [&]() -> std::string {
        if (stop_requested()) {
            result.stopped = true;
            return told_to_end;
        }
        if (deadline > 0 && now() > deadline)
            return "the extraction ran past the time limit of " + seconds_text(limit) + " s";
        return "";
    };
    Extracted e = extract(s, r, dir, bounds, report, line.observed);
    if (result.stopped) return told_to_end;
    if (!e.number) return e.failure;
    result.value = *e.number;
    return "";
}

// Waits for the notice of a request with inotify on the transfer directory;
// the looks between wake-ups are bounded, so that a notice whose event was
// missed (another host's file system) is still found within 20 ms.
std::optional<evolvo::sim::Request> wait_for_request(const Setup& s, int& status) {
    const std::string dir = fs::path(s.transfer).parent_path().empty()
                                ? "."
                                : fs::path(s.transfer).parent_path().string();
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd >= 0) inotify_add_watch(fd, dir.c_str(), IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE);
    const double since = now();
    std::optional<evolvo::sim::Request> request;
    for (;;) {
        if (evolvo::sim::take_notice(s.transfer)) {
            request = evolvo::sim::read_request(s.transfer);
            if (!request) {
                complain(s.transfer + evolvo::sim::request_file + " is not a request; ending");
                status = 1;
            }
            break;
        }
        if (stop_requested()) {
            status = stop_status();
            break;
        }
        if (s.config.patience > 0 && now() - since > s.config.patience) {
            complain("no request for " + seconds_text(s.config.patience) +
                     " s, evolvo seems to be gone; ending");
            status = 1;
            break;
        }
        pollfd p{fd, POLLIN, 0};
        if (fd >= 0 && poll(&p, 1, 20) > 0) {
            char events[4096];
            while (read(fd, events, sizeof events) > 0) {
            }
        } else if (fd < 0) {
            usleep(20000);
        }
    }
    if (fd >= 0) close(fd);
    return request;
}

std::string config_file_of(const CommandLine& c) {
    if (!c.config_file.empty()) return c.config_file;
    const char* named = std::getenv("EVOLVO_SIM_CONFIG");
    return named && *named ? named : "evolvo-sim.cfg";
}

int serve(const Setup& s) {
    bool first = true;
    BestTable best;
    if (s.config.keep_best) best = start_best(s.work, s.config.series.table);
    for (;;) {
        int status = 0;
        const auto request = wait_for_request(s, status);
        if (!request) return status;
        if (request->is_stop()) return 0;
        if (first) {
            check_names(s, request_names(*request, s.transfer + evolvo::sim::request_file));
            first = false;
        }
        LogLine line;
        const Evaluated e = evaluate(s, *request, line);
        if (e.stopped) {
            if (!e.dir.empty()) remove_directory(e.dir);
            return stop_status();
        }
        const auto answer = evolvo::sim::answer_text(evolvo::sim::echo(*request, e.value));
        if (!evolvo::sim::deliver_answer(s.transfer, answer)) {
            complain("the answer cannot be written to " + s.transfer + evolvo::sim::answer_file +
                     ": " + std::strerror(errno));
            return 1;
        }
        // The answer goes first: evolvo breeds the next request meanwhile.
        if (!append_log(s.log, line))
            complain("the evaluation log " + s.log + " cannot be written");
        if (s.config.keep_best) {
            const std::string failed = keep_if_better(best, e.made, request->kennzahl, e.value);
            if (!failed.empty()) complain("the best table is not kept: " + failed);
        }
        if (!e.dir.empty()) remove_directory(e.dir);
    }
}

}  // namespace

Names problem_names(const formats::Problem& problem, const std::string& file) {
    Names n;
    n.file = file;
    for (const formats::ProblemParameter& p : problem.parameters) {
        n.names.push_back(p.name);
        n.lines.push_back(p.line);
        n.starts.push_back(p.start_text);
    }
    return n;
}

std::optional<Names> problem_names(const std::string& text, const std::string& file) {
    // A stream of no bytes is no stream to fmemopen; a blank reads the same.
    std::string bytes = text.empty() ? " " : text;
    std::FILE* in = fmemopen(bytes.data(), bytes.size(), "r");
    if (!in) return std::nullopt;
    const formats::ProblemReading r = formats::read_problem(in);
    std::fclose(in);
    if (!r.accepted()) return std::nullopt;
    return problem_names(r.problem, file);
}

Names request_names(const evolvo::sim::Request& request, const std::string& file) {
    Names n;
    n.file = file;
    for (size_t i = 0; i < request.parameters.size(); ++i) {
        n.names.push_back(request.parameters[i].name);
        n.lines.push_back(static_cast<int>(i) + 2);
    }
    return n;
}

void check_names(const Setup& s, const Names& n) {
    if (!s.config.observations.empty())
        for (size_t i = 0; i < n.names.size(); ++i)
            if (n.names[i].rfind(observation_prefix, 0) == 0)
                throw ConfigError(n.file, n.lines[i],
                                  "the parameter " + n.names[i] + " begins with \"" +
                                      observation_prefix +
                                      "\", which the evaluation log keeps for the observations");
    check_prior_names(s.config, n.names);
    for (const Template& t : s.templates) check_placeholders(t, n.names, n.file);
    check_placeholders(s.command, n.names, n.file);
    for (size_t i = 0; i < n.names.size(); ++i) {
        bool used = uses(s.command, n.names[i]);
        for (const Template& t : s.templates) used = used || uses(t, n.names[i]);
        if (!used)
            throw ConfigError(n.file, n.lines[i],
                              "the parameter " + n.names[i] +
                                  " has no placeholder in any template nor in the command");
    }
}

namespace {

// A problem file that is not there is refused when it was named; the
// default one may be missing when evolvo-sim is tried on its own, and the
// names are then checked at the first request.
void read_problem(Setup& s) {
    const Configuration& c = s.config;
    const formats::ProblemReading r = formats::read_problem_file(c.problem_file);
    if (r.fault == formats::ProblemFault::cannot_open) {
        if (c.problem_file_line > 0 || r.open_error != ENOENT)
            throw ConfigError(c.file, c.problem_file_line,
                              "the problem file " + c.problem_file + " " + r.reason);
        s.problem_unread = r.reason;
        return;
    }
    if (!r.accepted()) throw ConfigError(c.problem_file, r.line, r.reason);
    s.problem = r.problem;
    check_names(s, problem_names(r.problem, c.problem_file));
}

}  // namespace

Setup set_up(const std::string& config_file, const char* (*environment)(const char*),
             const std::function<bool()>& stop) {
    Setup s;
    s.config = read_configuration(config_file);
    const Configuration& c = s.config;
    for (const TemplateFile& t : c.templates) s.templates.push_back(load_template(t, c));
    s.command = parse_template(c.command, c.file, c.command_line);
    if (c.has_series()) s.measured = load_measured(c, stop);
    if (!c.case_dir.empty() && !fs::is_directory(c.case_dir))
        throw ConfigError(c.file, c.case_dir_line,
                          "the case directory " + c.case_dir + " is not a directory");
    s.home = fs::current_path().string();
    const char* transfer = environment("EVOLVO_TRANSFER");
    s.transfer = transfer && *transfer     ? transfer
                 : !c.transfer_dir.empty() ? c.transfer_dir
                                           : strategy_transfer_dir();
    s.work = (fs::path(s.home) / c.work_dir).string();
    s.log = c.log;
    const char* instance = environment("EVOLVO_INSTANCE");
    if (instance && *instance) {
        s.work += std::string("/") + instance;
        s.log = runfiles::instance_log_name(c.log, instance);
    }
    read_problem(s);
    return s;
}

Evaluated evaluate(const Setup& s, const evolvo::sim::Request& r, LogLine& line) {
    const double start = now();
    Evaluated result{std::nan(""), false, "", ""};
    line.kennzahl = r.kennzahl;
    line.parameters = r.parameters;
    for (const Observation& o : s.config.observations) line.observation_names.push_back(o.name);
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
        if (!result.stopped)
            complain("evaluation " + std::to_string(r.kennzahl) + ": " + line.failure +
                     "; answering nan" + stderr_tail(stderr_path(s.config, dir)));
    }
    result.made = dir;
    if (!s.config.keep_directories) result.dir = dir;
    line.value = result.value;
    line.seconds = now() - start;
    return result;
}

int check_coupling(const std::string& config_file) {
    Setup s;
    try {
        s = set_up(
            config_file, [](const char* name) -> const char* { return std::getenv(name); },
            stop_requested);
    } catch (const ConfigError& e) {
        complain(e.what());
        return 2;
    } catch (const SetUpStopped&) {
        return stop_status();
    }
    setenv("EVOLVO_SIM_HOME", s.home.c_str(), 1);
    if (!s.problem) {
        complain("--check takes the start values of " + s.config.problem_file +
                 ", which cannot be read as a problem file");
        return 2;
    }
    const Names names = problem_names(*s.problem, s.config.problem_file);
    evolvo::sim::Request r;
    r.count = static_cast<int>(names.names.size());
    for (size_t i = 0; i < names.names.size(); ++i) {
        evolvo::sim::Parameter p;
        p.name = names.names[i];
        p.value_text = names.starts[i];
        p.step_text = "0";
        p.value = std::strtod(p.value_text.c_str(), nullptr);
        r.parameters.push_back(p);
    }
    try {
        check_names(s, request_names(r, s.config.problem_file));
    } catch (const ConfigError& e) {
        complain(e.what());
        return 2;
    }
    std::cout << "start values of " << s.config.problem_file << ":";
    for (const auto& p : r.parameters) std::cout << " " << p.name << " " << p.value_text;
    std::cout << "\n";
    LogLine line;
    Evaluated result{std::nan(""), false, "", ""};
    std::string failure;
    std::string dir;
    try {
        dir = prepare_directory_at(s.config, s.work + "/check", stop_requested);
        std::cout << "directory: " << dir << "\n";
        failure = run_steps(s, r, dir, line, result, &std::cout);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (!failure.empty()) {
        std::cout << "value: nan" << std::endl;
        complain("--check: " + failure + stderr_tail(stderr_path(s.config, dir)));
        return result.stopped ? stop_status() : 1;
    }
    std::cout << "value: " << evolvo::sim::number_text(result.value) << std::endl;
    return 0;
}

int run_program(int argc, char** argv) {
    const CommandLine c = read_command_line(argc, argv);
    if (!c.go_on) return c.status;
    catch_signals();
    watch_parent();
    if (c.check) return check_coupling(config_file_of(c));
    Setup s;
    int status = 0;
    try {
        s = set_up(
            config_file_of(c), [](const char* name) -> const char* { return std::getenv(name); },
            stop_requested);
        setenv("EVOLVO_SIM_HOME", s.home.c_str(), 1);
        status = serve(s);
    } catch (const ConfigError& e) {
        complain(e.what());
        return 2;
    } catch (const SetUpStopped&) {
        status = stop_status();
    }
    if (status == stop_status() && parent_gone()) complain(stop_reason() + "; ending");
    return status;
}

}  // namespace evolvo::coupling
