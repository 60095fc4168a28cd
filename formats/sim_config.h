// evolvo-sim's configuration, the one reader of it for every program that
// reads it (evolvo-sim, evolvo-fit, evolvo-plot): a small line-based text
// file of "key value" lines. Every mistake is a ConfigError naming the file
// and line, so that each program refuses a file with the same words.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/outside_file.h"

// Only named here: the reader never compiles a pattern itself.
namespace re2 {
class RE2;
}

namespace evolvo::formats::sim_config {

class ConfigError : public std::runtime_error {
public:
    ConfigError(const std::string& file, int line, const std::string& what)
        : std::runtime_error(file + (line > 0 ? ":" + std::to_string(line) : "") + ": " + what) {}
};

// Where one number stands in an output: a line matched by a regular
// expression (the first group is the number), or a line and word number.
// The expression is compiled by the program that matches with it (evolvo-sim,
// with RE2, whose matching takes time linear in the line and no recursion);
// a reader that only looks at the rules keeps the pattern as written.
struct Locator {
    std::string source;  // a file in the evaluation directory; empty: standard output
    bool by_regex = false;
    std::string pattern;
    std::shared_ptr<const re2::RE2> regex;  // compiled by the PatternCheck; shared by copies
    long line = 0, word = 0;                // both from 1
    int config_line = 0;
};

// With a standard error given ("sigma S" in place of the weight), the
// weight is 1/S^2 and sigma holds S; 0: a weight was given.
struct Observation {
    std::string name;
    double target = 0, weight = 1;
    Locator where;
    double sigma = 0;
};

// The simulated series (two columns of an output table) against measured
// points (two columns of a data file, and optionally a third with each
// point's standard error); columns count from 1.
struct Series {
    std::string table;
    int x_column = 1, y_column = 2;
    std::string measured;
    int measured_x = 1, measured_y = 2;
    int measured_sigma = 0;  // 0: no standard errors, every point counts alike
    int config_line = 0;
};

struct TemplateFile {
    std::string source, target;
    int config_line = 0;
};

// both: a series and observations, whose residuals are taken together.
enum class Rule { none, value, observations, series, both };

// What the user knows of a parameter beforehand: one more residual
// (x - value) / sigma, as a measurement of the parameter itself.
struct Prior {
    std::string name;
    double value = 0, sigma = 1;
    int config_line = 0;
};

struct Configuration {
    std::string file;
    std::string command;
    int command_line = 0;
    std::vector<TemplateFile> templates;
    std::vector<std::string> outputs;
    Rule rule = Rule::none;
    Locator value;
    std::vector<Observation> observations;
    Series series;
    std::vector<Prior> priors;
    bool has_series() const { return rule == Rule::series || rule == Rule::both; }
    double time_limit = 0;  // seconds; 0: none
    std::string work_dir = "evolvo-sim.work";
    std::string case_dir;
    int case_dir_line = 0;
    bool link_case = false;
    bool keep_directories = false;
    bool keep_best = false;  // the best evaluation's series table, in <work_dir>/best
    int keep_best_line = 0;
    std::string log = "evolvo-sim.csv";
    // The command's standard error, a file in each evaluation directory;
    // empty ("stderr terminal"): evolvo-sim's own, as the terminal's.
    std::string stderr_file = "evolvo-sim.stderr";
    int stderr_line = 0;
    std::string transfer_dir;  // empty: from strateg.dat, else "./"
    bool allow_outside = false;
    std::string problem_file = "conditio.dat";
    int problem_file_line = 0;  // 0: not named, the default
    double patience = 600;      // seconds without a request; 0: for ever
};

// A configuration line may be this long at most; a longer one is refused
// before it is held whole.
inline constexpr std::size_t longest_config_line = std::size_t{64} * 1024;
// And the whole file, read a line at a time: far beyond a configuration of
// one observation per measured point, so that only an endless stream of
// short lines (/dev/urandom) reaches it.
inline constexpr std::size_t largest_config_file = std::size_t{16} << 20;

// A text quoted for a message: in double quotes and cut to its first few
// dozen characters, so that a huge line never floods standard error.
std::string quoted(const std::string& text);
std::string cut(const std::string& text);  // the same without the quotes

// Checks a locator's pattern where its line is read, and compiles it into
// at.regex when the program matches with it; what is wrong with the
// pattern, or empty. Without one a pattern is taken as written.
using PatternCheck = std::function<std::string(Locator&)>;

// The configuration in text, read from file (named in the messages).
Configuration parse_configuration(const std::string& text, const std::string& file,
                                  const PatternCheck& check = {});
// Read where it may wait for bytes (a FIFO) until halt says stop; a text cut
// short there is read as far as it came.
Configuration read_configuration(const std::string& file, const PatternCheck& check = {},
                                 const Halt& halt = {});

// Every prior names one of the parameters (names); throws ConfigError at
// the prior's line otherwise.
void check_prior_names(const Configuration& c, const std::vector<std::string>& names);

// True when a path names something outside the directory it is taken in:
// absolute, or with a ".." part.
bool leaves_directory(const std::string& path);

}  // namespace evolvo::formats::sim_config
