#include "fit/options.h"

#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "evolvo_version.h"

namespace evolvo::fit {

const char* const usage =
    "usage: evolvo-fit [OPTION]... [CONFIGURATION]\n"
    "Fits the parameters of conditio.dat to the series or observation rules of an\n"
    "evolvo-sim configuration (default evolvo-sim.cfg, or EVOLVO_SIM_CONFIG) by\n"
    "bounded Levenberg-Marquardt, running the model itself, and gives their\n"
    "standard errors.\n"
    "\n"
    "      --diff-step H         relative difference step of the Jacobian (default 1e-4)\n"
    "      --central             central differences (two runs per parameter)\n"
    "      --max-evaluations N   model runs at most (default 100 * (parameters + 1))\n"
    "  -j, --jobs N              up to N model runs at once (default 1)\n"
    "      --launcher 'CMD'      run each model command through CMD\n"
    "      --start FILE          start from the best in evolvo's result file\n"
    "      --uncertainty-only    only the Jacobian and the error bars at the start\n"
    "  -o, --result FILE         the result file (default evolvo-fit.erg)\n"
    "      --ftol X              stop when the sum of squares falls by less (default 1e-8)\n"
    "      --xtol X              stop when the step is relatively smaller (default 1e-8)\n"
    "      --gtol X              stop when the gradient is smaller (default 1e-8)\n"
    "      --singular-limit X    J counts as singular below this condition (default 1e-6)\n"
    "  -h, --help                show this help and exit\n"
    "      --version             show the version and exit\n";

const char* const version_line = "evolvo-fit " EVOLVO_VERSION "\n";

namespace {

enum {
    version_option = 256,
    diff_step_option,
    central_option,
    max_evaluations_option,
    launcher_option,
    start_option,
    uncertainty_only_option,
    ftol_option,
    xtol_option,
    gtol_option,
    singular_limit_option,
};

const option options[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, version_option},
    {"diff-step", required_argument, nullptr, diff_step_option},
    {"central", no_argument, nullptr, central_option},
    {"max-evaluations", required_argument, nullptr, max_evaluations_option},
    {"jobs", required_argument, nullptr, 'j'},
    {"launcher", required_argument, nullptr, launcher_option},
    {"start", required_argument, nullptr, start_option},
    {"uncertainty-only", no_argument, nullptr, uncertainty_only_option},
    {"result", required_argument, nullptr, 'o'},
    {"ftol", required_argument, nullptr, ftol_option},
    {"xtol", required_argument, nullptr, xtol_option},
    {"gtol", required_argument, nullptr, gtol_option},
    {"singular-limit", required_argument, nullptr, singular_limit_option},
    {nullptr, 0, nullptr, 0},
};

struct UsageError {
    std::string what;
};

CommandLine end_with(int status) {
    CommandLine c;
    c.go_on = false;
    c.status = status;
    return c;
}

// An option that was not understood, as given: a short one from its letter,
// a long one from its word.
std::string option_name(char** argv, int letter) {
    if (letter > 0 && letter < 256) return std::string("-") + static_cast<char>(letter);
    std::string given = argv[optind - 1];
    return given.substr(0, given.find('='));
}

// An option that was understood, as given: long when getopt matched its
// word (index), else its letter.
std::string given_name(int letter, int index) {
    if (index >= 0) return std::string("--") + options[index].name;
    return std::string("-") + static_cast<char>(letter);
}

double number(const std::string& name, const char* text, double low, double high) {
    char* end = nullptr;
    errno = 0;
    const double x = std::strtod(text, &end);
    if (end == text || *end != '\0' || errno == ERANGE || !std::isfinite(x) || x < low ||
        x > high) {
        char range[80];
        std::snprintf(range, sizeof range, "a number from %g to %g", low, high);
        throw UsageError{name + " wants " + range + ", not '" + text + "'"};
    }
    return x;
}

long whole(const std::string& name, const char* text, long low, long high) {
    char* end = nullptr;
    errno = 0;
    const long x = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE || x < low || x > high)
        throw UsageError{name + " wants a whole number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", not '" + text + "'"};
    return x;
}

void read_option(int o, int index, Options& f) {
    const std::string name = given_name(o, index);
    switch (o) {
        case diff_step_option:
            f.diff_step = number(name, optarg, 1e-12, 0.5);
            break;
        case central_option:
            f.central = true;
            break;
        case max_evaluations_option:
            f.max_evaluations = whole(name, optarg, 1, 100000000);
            break;
        case 'j':
            f.jobs = static_cast<int>(whole(name, optarg, 1, 1024));
            break;
        case launcher_option:
            if (std::string(optarg).find_first_not_of(" \t") == std::string::npos)
                throw UsageError{name + ": '" + optarg + "' names no program"};
            f.launcher = optarg;
            break;
        case start_option:
            f.start_file = optarg;
            break;
        case uncertainty_only_option:
            f.uncertainty_only = true;
            break;
        case 'o':
            if (!*optarg) throw UsageError{name + " wants a file name"};
            f.result_file = optarg;
            break;
        case ftol_option:
            f.ftol = number(name, optarg, 0, 1);
            break;
        case xtol_option:
            f.xtol = number(name, optarg, 0, 1);
            break;
        case gtol_option:
            f.gtol = number(name, optarg, 0, 1);
            break;
        case singular_limit_option:
            f.singular_limit = number(name, optarg, 0, 1);
            break;
        default:
            break;
    }
}

}  // namespace

CommandLine read_command_line(int argc, char** argv) {
    opterr = 0;  // the message names the program, not the path it was started by
    optind = 0;  // also resets getopt's own state, for a second reading in a test
    CommandLine c;
    try {
        int index = -1;
        for (int o; (o = getopt_long(argc, argv, "+:hj:o:", options, &index)) != -1; index = -1) {
            if (o == 'h') {
                std::fputs(usage, stdout);
                return end_with(0);
            }
            if (o == version_option) {
                std::fputs(version_line, stdout);
                return end_with(0);
            }
            // A leading ':' in the letters makes a missing value ':', apart from '?'.
            if (o == ':')
                throw UsageError{"the option '" + option_name(argv, optopt) + "' wants a value"};
            if (o == '?') throw UsageError{"unknown option '" + option_name(argv, optopt) + "'"};
            read_option(o, index, c.options);
        }
        if (optind < argc) c.options.config_file = argv[optind++];
        if (optind < argc)
            throw UsageError{std::string("one configuration file at most, not also '") +
                             argv[optind] + "'"};
    } catch (const UsageError& e) {
        std::fprintf(stderr, "evolvo-fit: %s\n", e.what.c_str());
        return end_with(2);
    }
    return c;
}

}  // namespace evolvo::fit
