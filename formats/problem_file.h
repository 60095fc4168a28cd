// The problem file conditio.dat, read the one way every program reads it: a
// stream of words, whatever the lines. The problem's name, a caption (any
// word, never compared), the parameter count, four table headings (never
// compared), then name, start value, lower and upper bound of each
// parameter; nothing after the last entry is read.
//
// A file that no program can run with is refused with its line and the
// reason; each program says it with its own name in front, and evolvo adds
// its console message for the same fault.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace evolvo::formats {

inline constexpr int max_parameters = 1000;
inline constexpr std::size_t longest_problem_name = 251;
inline constexpr std::size_t longest_parameter_name = 51;
// As a line of evolvo-sim.cfg; far more than an entry of four words needs.
inline constexpr std::size_t longest_problem_line = std::size_t{64} * 1024;
// 1000 entries of full length take a fifth of it: a file that needs more
// to be read is no problem file, or an endless stream.
inline constexpr std::size_t most_problem_bytes = std::size_t{1024} * 1024;

struct ProblemParameter {
    std::string name;
    std::string start_text;  // the start value as written
    double start = 0, lower = 0, upper = 0;
    int line = 0;  // where its name stands
};

struct Problem {
    std::string name;
    std::vector<ProblemParameter> parameters;
};

enum class ProblemFault {
    none,
    cannot_open,
    problem_name_too_long,
    count_no_number,
    count_too_small,
    count_too_large,
    entry_missing,
    parameter_name_too_long,
    number_expected,
    number_not_finite,
    number_underflows,
    bounds_reversed,
    name_twice,
    line_too_long,
    file_too_long,
};

struct ProblemReading {
    // As far as it was read: the entries before a fault.
    Problem problem;
    bool name_read = false;   // the problem name was read and fits
    bool count_read = false;  // the count was read and lies within its range
    int count = 0;            // as read, when it converted

    ProblemFault fault = ProblemFault::none;
    int line = 0;            // of the fault
    std::string reason;      // what is wrong, without file and line
    std::string fault_name;  // the name of the parameter at fault
    std::string fault_what;  // "start value", "lower bound" or "upper bound"
    int open_error = 0;      // errno, for cannot_open

    bool accepted() const { return fault == ProblemFault::none; }
    // "FILE:LINE: reason", as every program shows a refusal.
    std::string message(const std::string& file) const;
};

ProblemReading read_problem(std::FILE* file);
ProblemReading read_problem_file(const std::string& path);

}  // namespace evolvo::formats
