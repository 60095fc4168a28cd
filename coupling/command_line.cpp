#include "coupling/command_line.h"

#include <getopt.h>

#include <cstdio>
#include <string>

#include "evolvo_version.h"

namespace evolvo::coupling {

const char* const usage =
    "usage: evolvo-sim [CONFIGURATION]\n"
    "   or: evolvo-sim --check [CONFIGURATION]\n"
    "A simulator for evolvo that runs a program of your own for each request, as the\n"
    "configuration file (default evolvo-sim.cfg, or EVOLVO_SIM_CONFIG) describes.\n"
    "\n"
    "      --check    evaluate the start values of the problem file once, show each\n"
    "                 step, and exit with 0 only when a finite value came out\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n";

const char* const version_line = "evolvo-sim " EVOLVO_VERSION "\n";

namespace {

enum { version_option = 256, check_option };

const option options[] = {
    {"check", no_argument, nullptr, check_option},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, version_option},
    {nullptr, 0, nullptr, 0},
};

CommandLine end_with(int status) {
    CommandLine c;
    c.go_on = false;
    c.status = status;
    return c;
}

// The option as given: a short one from its letter, a long one from its word.
std::string option_name(char** argv, int letter) {
    if (letter > 0 && letter < 256) return std::string("-") + static_cast<char>(letter);
    return argv[optind - 1];
}

}  // namespace

CommandLine read_command_line(int argc, char** argv) {
    opterr = 0;  // the message names the program, not the path it was started by
    optind = 0;  // also resets getopt's own state, for a second reading in a test
    bool check = false;
    for (int o; (o = getopt_long(argc, argv, "+h", options, nullptr)) != -1;) {
        if (o == check_option) {
            check = true;
            continue;
        }
        if (o == 'h') {
            std::fputs(usage, stdout);
            return end_with(0);
        }
        if (o == version_option) {
            std::fputs(version_line, stdout);
            return end_with(0);
        }
        std::fprintf(stderr, "evolvo-sim: unknown option '%s'\n",
                     option_name(argv, optopt).c_str());
        return end_with(2);
    }
    CommandLine c;
    c.check = check;
    if (optind < argc) c.config_file = argv[optind++];
    if (optind < argc) {
        std::fprintf(stderr, "evolvo-sim: one configuration file at most, not also '%s'\n",
                     argv[optind]);
        return end_with(2);
    }
    return c;
}

}  // namespace evolvo::coupling
