// The getopt_long plumbing of the project's own programs, GNU style: the
// options read in one loop, named in messages as the user gave them, and
// their numbers checked against their ranges. What a refusal says, and that
// it ends the program with usage_status, stays with each program: only its
// main ends the process.
#pragma once

#include <getopt.h>

#include <cstdio>
#include <optional>
#include <string>

namespace evolvo::cli {

// The exit status of a command line that was not understood.
inline constexpr int usage_status = 2;

// What reading a command line decided. A program's own command line carries
// this and its fields.
struct Verdict {
    bool go_on = true;  // false: end at once with status
    int status = 0;     // 0 after --help or --version, usage_status after a usage error
};

// A command line of the program's own type that ends at once with status.
template <class Line>
Line end_with(int status) {
    Line line;
    line.go_on = false;
    line.status = status;
    return line;
}

// --help's or --version's text on standard output; the program ends with 0.
template <class Line>
Line answer(const char* text) {
    std::fputs(text, stdout);
    return end_with<Line>(0);
}

// A usage error as one line "PROGRAM: WHAT" on standard error.
template <class Line>
Line refuse(const char* program, const std::string& what) {
    std::fprintf(stderr, "%s: %s\n", program, what.c_str());
    return end_with<Line>(usage_status);
}

// One reading of a command line by getopt_long. Only one reader at a time:
// getopt_long keeps its state in globals, which the reader starts afresh
// (for a second reading in a test too) and silences, since a program's own
// message names the program, not the path it was started by.
class OptionReader {
public:
    OptionReader(int argc, char** argv, const char* letters, const option* options);

    // What getopt_long returns for the next option, -1 after the last.
    int next();
    // The value of the option just read.
    const char* value() const { return optarg; }

    // The option just read, as given: "--NAME" when it was given by its
    // long name, else "-L".
    std::string name() const;
    // The option just refused ('?' or ':'), as the user wrote it: a short
    // one by its letter, a long one with its "=VALUE", or without it.
    std::string refused() const;
    std::string refused_name() const;

    // The arguments after the options, from index() to argc.
    int index() const { return optind; }

private:
    bool refused_long() const;

    int argc_;
    char** argv_;
    const char* letters_;
    const option* options_;
    int before_ = 0;       // optind before the last call
    int long_index_ = -1;  // the long option getopt_long matched, -1 for a letter
    int last_ = 0;         // what it returned
};

// An option's value as a number and nothing else, within [low, high]:
// whole (strtol's leading blanks and sign allowed), digits only, or real
// and finite. Empty when the text is anything else or out of range.
std::optional<long> whole_number(const char* text, long low, long high);
std::optional<unsigned long long> digits_number(const char* text, unsigned long long high);
std::optional<double> real_number(const char* text, double low, double high);

}  // namespace evolvo::cli
