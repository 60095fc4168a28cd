// The parameter names that evolvo-sim meets, from the problem file or from a
// request, and their check against the placeholders of the templates and the
// command.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "coupling/setup.h"
#include "exchange/simulator_side/simulator_side.h"
#include "formats/problem_file.h"

namespace evolvo::coupling {

// Where each name stands, for the messages.
struct Names {
    std::vector<std::string> names;
    std::vector<int> lines;
    std::string file;
    std::vector<std::string> starts;  // of a problem file: the start values as written
};

// The parameter names of a problem file; nothing when the shared reader
// refuses it.
std::optional<Names> problem_names(const std::string& text, const std::string& file);
Names problem_names(const formats::Problem& problem, const std::string& file);
Names request_names(const evolvo::sim::Request& request, const std::string& file);

// Every placeholder names a parameter and every parameter has a placeholder;
// throws ConfigError otherwise.
void check_names(const Setup& s, const Names& names);

}  // namespace evolvo::coupling
