// evolvo-fit's command line, read in this one place the GNU way: --help and
// --version answered at once, a usage error one line on standard error and
// exit status 2.
#pragma once

#include <string>
#include <vector>

#include "cli/option_reader.h"
#include "fit/together.h"

namespace evolvo::fit {

extern const char* const usage;
extern const char* const version_line;

// Whether the residuals' errors are the user's (the covariance unscaled) or
// only relative (scaled by s^2); automatic: the user's where every residual
// has one given.
enum class SigmaMode { automatic, absolute, relative };

struct Options {
    std::string config_file;  // empty: EVOLVO_SIM_CONFIG, else evolvo-sim.cfg
    // Relative: a model that prints six or seven significant digits resolves
    // a change of 1e-4 in its output to three or four digits, where the
    // square root of the machine precision would vanish below its last digit.
    double diff_step = 1e-4;
    bool central = false;
    // --jacobian broyden (the default): rank-one updates between estimates;
    // full: an estimate at each point.
    bool broyden = true;
    long max_evaluations = 0;  // 0: 100 * (parameters + 1)
    int jobs = 1;
    std::string launcher;  // empty: the command runs directly
    std::string start_file;
    bool uncertainty_only = false;
    std::string result_file = "evolvo-fit.erg";
    // Its own, never the configuration's log: that is the search's.
    std::string log_file = "evolvo-fit.csv";
    double ftol = 1e-8, xtol = 1e-8, gtol = 1e-8;
    // The smallest ratio of J's singular values (columns scaled to length 1)
    // that still counts as a determined problem.
    double singular_limit = 1e-6;
    // Profile intervals after the fit (fit/profile.h): of these parameters,
    // of all when profile is set and the list is empty.
    bool profile = false;
    std::vector<std::string> profile_names;
    std::string profile_file = "evolvo-fit.profile.csv";
    SigmaMode sigma = SigmaMode::automatic;
    double confidence = 0;  // 0: no intervals
    double correlation_warning = 0.95;
    long multistart = 0;  // 0: the given start alone
    // Fits run side by side under --multistart and --profile, whatever -j
    // (fit/together.h): with -j alone deciding, the files would depend on it.
    long fits_at_once = default_fits_at_once;
};

struct CommandLine : cli::Verdict {
    Options options;
};

// Prints the help or the version to standard output, a usage error as one
// line to standard error.
CommandLine read_command_line(int argc, char** argv);

}  // namespace evolvo::fit
