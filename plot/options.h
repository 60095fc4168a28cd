// evolvo-plot's command line, read in this one place.
#pragma once

#include <string>

namespace evolvo::plot {

enum class Scale { automatic, logarithmic, linear };

struct Options {
    std::string run_dir;
    std::string history;      // --history; empty: named by strateg.dat
    std::string journal;      // --journal; empty: the run directory's *.journal
    std::string evaluations;  // --evaluations; empty: named by evolvo-sim.cfg
    std::string output;       // --output; empty: the run directory
    int run = 0;              // --run N, counted from 1; 0 is the last run
    bool watch = false;
    int interval = 2;  // seconds between two looks at the files under --watch
    Scale scale = Scale::automatic;
    bool log_x = false, log_y = false;  // fit.png's axes, linear unless asked
};

struct ParsedOptions {
    enum class Action { draw, help, version, usage_error };
    Action action = Action::draw;
    Options options;
    std::string message;  // what is wrong, for a usage error
};

ParsedOptions parse_options(int argc, char** argv);

std::string help_text();
std::string version_text();

}  // namespace evolvo::plot
