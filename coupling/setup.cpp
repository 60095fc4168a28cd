#include "coupling/setup.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "coupling/names.h"
#include "exchange/simulator_side/simulator_side.h"
#include "formats/outside_file.h"
#include "runfiles/evaluation_log.h"

namespace evolvo::coupling {

namespace fs = std::filesystem;

namespace {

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

// The configuration may be a FIFO too: a stop ends its reading, and what
// was cut short is no fault of the file.
Configuration read_configuration_until(const std::string& file, const std::function<bool()>& stop) {
    try {
        Configuration c = read_configuration(file, stop);
        if (stop && stop()) throw SetUpStopped{};
        return c;
    } catch (const ConfigError&) {
        if (stop && stop()) throw SetUpStopped{};
        throw;
    }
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
    formats::OutsideFile in(c.series.measured, stop);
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

// A problem file that is not there is refused when it was named; the
// default one may be missing when evolvo-sim is tried on its own, and the
// names are then checked at the first request.
void read_problem(Setup& s, const std::function<bool()>& stop) {
    const Configuration& c = s.config;
    const formats::ProblemReading r = formats::read_problem_file(c.problem_file);
    // A signal cuts a reading that waits short, and the cut file is no fault.
    if (stop && stop()) throw SetUpStopped{};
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
    s.config = read_configuration_until(config_file, stop);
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
    read_problem(s, stop);
    return s;
}

}  // namespace evolvo::coupling
