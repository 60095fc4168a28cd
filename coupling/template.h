// The user's own input files with a placeholder where each parameter goes:
// {{Name}} puts the value as evolvo wrote it, {{Name:%.6e}} formats it with a
// printf-style format of one floating conversion. The command line is a
// template too.
#pragma once

#include <string>
#include <vector>

#include "exchange/simulator_side/simulator_side.h"

namespace evolvo::coupling {

struct Placeholder {
    std::string name;
    std::string format;  // empty: the value's text as received
    int line = 0;
};

struct Template {
    std::string file;                // for messages
    std::vector<std::string> texts;  // one more than holes: text, hole, text, ...
    std::vector<Placeholder> holes;
};

// Throws ConfigError (file and line of the template) on an unclosed
// placeholder, an empty name or a bad format.
Template parse_template(const std::string& text, const std::string& file, int first_line = 1);

// A format's width and precision may be this large at most.
inline constexpr long longest_format_field = 64;

// What is wrong with a format for one number; empty when it is fine.
std::string format_problem(const std::string& format);

// Throws ConfigError when a placeholder names none of the names.
void check_placeholders(const Template& t, const std::vector<std::string>& names,
                        const std::string& names_from);

bool uses(const Template& t, const std::string& name);

// How a value reaches the model through the placeholders of one name: as
// the coarsest of them writes it, read back, and one unit of that
// placeholder's last written digit there (0 when every placeholder writes the
// value in full, or none names it).
struct Written {
    double value = 0;
    double unit = 0;
};
Written written(const std::vector<Template>& files, const Template& command,
                const std::string& name, double value);

// The text with every placeholder replaced; the names were checked before.
std::string render(const Template& t, const std::vector<evolvo::sim::Parameter>& parameters);

}  // namespace evolvo::coupling
