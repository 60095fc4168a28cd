#include "plot/sim_configuration.h"

#include "formats/sim_config.h"

namespace evolvo::plot {

namespace {

namespace sim_config = formats::sim_config;

SeriesRule series_rule(const sim_config::Configuration& c) {
    SeriesRule r;
    r.present = c.has_series();
    r.keep_best = c.keep_best;
    r.work_dir = c.work_dir;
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

}  // namespace

SimConfiguration take_configuration(const std::string& text, const std::string& path) {
    SimConfiguration taken;
    taken.path = path;
    try {
        // Without a pattern check: evolvo-plot never matches an output, so
        // a pattern only evolvo-sim can judge is taken as written.
        const sim_config::Configuration c = sim_config::parse_configuration(text, path);
        taken.log = c.log;
        taken.series = series_rule(c);
        for (const sim_config::Observation& o : c.observations)
            taken.observations.push_back({o.name, o.target, o.weight, o.sigma});
    } catch (const sim_config::ConfigError& e) {
        taken.refusal = e.what();
    }
    return taken;
}

}  // namespace evolvo::plot
