/*
 * Takes from evolvo-sim's configuration, parsed by formats::sim_config, the settings evolvo-plot
 * uses. take_configuration starts from a text and read_sim_configuration from a path; both pass
 * the parsed result to take_rules and turn a ConfigError into the refusal text. runs_evolvo_sim
 * parses nothing and judges a file by its first line.
 */
#include "plot/sim_configuration.h"

#include <unistd.h>

#include <vector>

#include "formats/outside_file.h"
#include "formats/sim_config.h"

namespace evolvo::plot {

namespace {

namespace sim_config = formats::sim_config;

SeriesRule series_rule(const sim_config::Configuration& c) {
    SeriesRule r;
    r.present = c.has_series();
    r.keep_best = c.keep_best;
    r.work_dir = c.work_dir;
    // Without a series rule the tables and columns keep the defaults of SeriesRule.
    if (!r.present) return r;
    const sim_config::Series& s = c.series;
    r.table = s.table;
    r.measured = s.measured;
    r.x_column = s.x_column;
    r.y_column = s.y_column;
    r.measured_x = s.measured_x;
    r.measured_y = s.measured_y;
    r.measured_sigma = s.measured_sigma;
    return r;
}

void take_rules(const sim_config::Configuration& c, SimConfiguration& taken) {
    taken.log = c.log;
    taken.series = series_rule(c);
    for (const sim_config::Observation& o : c.observations)
        taken.observations.push_back({o.name, o.target, o.weight, o.sigma});
}

bool opens(const std::string& path) {
    const int fd = formats::open_outside(path);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace

// Without a pattern check: evolvo-plot never matches an output, so a pattern
// only evolvo-sim can judge is taken as written.
SimConfiguration take_configuration(const std::string& text, const std::string& path) {
    SimConfiguration taken;
    taken.path = path;
    try {
        // The parser throws before take_rules is entered, so a refused configuration leaves the
        // log name, the series and the observations at their defaults.
        take_rules(sim_config::parse_configuration(text, path), taken);
    } catch (const sim_config::ConfigError& e) {
        taken.refusal = e.what();
    }
    return taken;
}

SimConfiguration read_sim_configuration(const std::string& path) {
    // The empty path tells the caller that nothing could be opened; a refused file keeps its path.
    if (!opens(path)) return {};
    SimConfiguration taken;
    taken.path = path;
    try {
        take_rules(sim_config::read_configuration(path), taken);
    } catch (const sim_config::ConfigError& e) {
        taken.refusal = e.what();
    }
    return taken;
}

bool runs_evolvo_sim(const std::string& path) {
    formats::OutsideFile in(path, {});
    // One more than the bound, for the null character getline puts at the end.
    std::vector<char> line(sim_config::longest_config_line + 1);
    in.getline(line.data(), static_cast<std::streamsize>(line.size()));
    // Nothing read means no first line. A failure before the end of the file means the buffer was
    // full before a line break came, so the line is past the bound.
    if (in.gcount() == 0 || (in.fail() && !in.eof())) return false;
    // gcount includes the line break that getline took but did not store: "#!x" with its break
    // counts 4 for a text of 3.
    const auto ended = static_cast<std::streamsize>(in.eof() ? 0 : 1);
    const std::string first(line.data(), static_cast<std::size_t>(in.gcount() - ended));
    return first.rfind("#!", 0) == 0 && first.find("evolvo-sim") != std::string::npos;
}

}  // namespace evolvo::plot
