// evolvo-sim's command line: --help, --version and at most one configuration
// file, read in this one place the GNU way.
#pragma once

#include <string>

#include "cli/option_reader.h"

namespace evolvo::coupling {

extern const char* const usage;
extern const char* const version_line;

struct CommandLine : cli::Verdict {
    std::string config_file;  // empty: none named, the environment's or the default
    bool check = false;       // --check: one evaluation of the start values
};

// Prints the help or the version to standard output, a usage error as one
// line to standard error.
CommandLine read_command_line(int argc, char** argv);

}  // namespace evolvo::coupling
