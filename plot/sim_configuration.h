// What evolvo-plot takes from evolvo-sim's configuration, read by the one
// reader every program shares (formats/sim_config): the evaluation log's
// name, the "series" rule with "keep_best" and "work_dir" for fit.png, and
// the "observation" rules for observations.png. A configuration that reader
// refuses gives none of them, and the refusal in their place.
#pragma once

#include <string>
#include <vector>

namespace evolvo::plot {

inline constexpr const char* default_log_file = "evolvo-sim.csv";

struct SeriesRule {
    bool present = false;  // the configuration has a "series" rule
    bool keep_best = false;
    std::string table, measured, work_dir = "evolvo-sim.work";
    int x_column = 1, y_column = 2, measured_x = 1, measured_y = 2;
    int measured_sigma = 0;  // the standard errors' column, 0 where none is named
};

struct ObservationRule {
    std::string name;
    double target = 0, weight = 1;
    double sigma = 0;  // 0 where a weight is given
};

struct SimConfiguration {
    std::string path;  // where it was read; "" when the run directory holds none
    std::string log = default_log_file;
    SeriesRule series;
    std::vector<ObservationRule> observations;
    std::string refusal;  // "FILE:LINE: what" when the reader refused it
};

// The configuration in text, read from path (named in the refusal).
SimConfiguration take_configuration(const std::string& text, const std::string& path);

// The configuration at path, read within the bounds evolvo-sim and evolvo-fit
// read it with, so that a device or a runaway line is refused at its bound
// instead of being held whole. Without a path where it cannot be opened.
SimConfiguration read_sim_configuration(const std::string& path);

// Whether the file at path is a configuration that is itself the simulator:
// its first line "#!" and naming evolvo-sim. Only that line is read, and
// only up to the bound of a configuration's line, so that a simulator of
// any size or kind is looked at alike.
bool runs_evolvo_sim(const std::string& path);

}  // namespace evolvo::plot
