// How evolvo-sim runs a user's program: its configuration, read once before
// the first request by the reader every program shares (formats/sim_config),
// with each pattern compiled by RE2 where its line is read, so that a bad
// expression is refused at its line before any evaluation has run.
#pragma once

#include <string>

#include "formats/outside_file.h"
#include "formats/sim_config.h"

namespace evolvo::coupling {

using formats::sim_config::ConfigError;
using formats::sim_config::Configuration;
using formats::sim_config::Locator;
using formats::sim_config::Observation;
using formats::sim_config::Prior;
using formats::sim_config::Rule;
using formats::sim_config::Series;
using formats::sim_config::TemplateFile;

using formats::sim_config::check_prior_names;
using formats::sim_config::cut;
using formats::sim_config::leaves_directory;
using formats::sim_config::longest_config_line;
using formats::sim_config::quoted;

// Compiles at.pattern into at.regex; what is wrong with it (RE2 cannot
// compile it, or it has no group for the number), or empty.
std::string compile_pattern(Locator& at);

// The configuration in text, read from file (named in the messages), with
// every pattern compiled.
Configuration parse_configuration(const std::string& text, const std::string& file);
// A reading that waits for bytes (a FIFO) ends where halt says stop.
Configuration read_configuration(const std::string& file, const formats::Halt& halt = {});

}  // namespace evolvo::coupling
