/*
 * Turns argv into a CommandLine in one pass over the options, then takes what is left as the
 * configuration file. Help, version and an unknown option return from inside the loop, while
 * --check is only remembered, so "--check --help" still answers with the help.
 */
#include "coupling/command_line.h"

#include <string>

#include "cli/option_reader.h"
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

// The values start at 256, above every character code, so a long option without a letter cannot be
// mistaken for 'h'.
enum { version_option = 256, check_option };

const option options[] = {
    {"check", no_argument, nullptr, check_option},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, version_option},
    {nullptr, 0, nullptr, 0},
};

}  // namespace

CommandLine read_command_line(int argc, char** argv) {
    // The leading '+' ends the options at the first operand: in "evolvo-sim a.cfg --check" the
    // last word counts as a second file and is refused below.
    cli::OptionReader reader(argc, argv, "+h", options);
    bool check = false;
    for (int o; (o = reader.next()) != -1;) {
        if (o == check_option) {
            check = true;
            continue;
        }
        if (o == 'h') return cli::answer<CommandLine>(usage);
        if (o == version_option) return cli::answer<CommandLine>(version_line);
        return cli::refuse<CommandLine>("evolvo-sim", "unknown option '" + reader.refused() + "'");
    }
    CommandLine c;
    c.check = check;
    int rest = reader.index();
    if (rest < argc) c.config_file = argv[rest++];
    if (rest < argc)
        return cli::refuse<CommandLine>(
            "evolvo-sim",
            std::string("one configuration file at most, not also '") + argv[rest] + "'");
    return c;
}

}  // namespace evolvo::coupling
