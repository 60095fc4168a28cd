// Running a program of the project the way a user would, with its output
// captured, and reading what the pause-logging builds report.
#pragma once

#include <string>
#include <vector>

namespace support {

struct Result {
    int status = -1;  // exit status 0..255, or -1 when it did not end normally
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs program (a path; args as a shell word list) with dir as working
// directory and waits for it; killed after time_limit seconds.
Result run(const std::string& program, const std::string& dir, const std::string& args = "",
           int time_limit = 120);

// The same with each argument passed as it is, quoted for the shell.
Result run(const std::string& program, const std::string& dir, const std::vector<std::string>& args,
           int time_limit = 120);

// A name for a table case of a parameterized test: its letters and digits.
std::string case_name(const std::string& text);

// The lines of a text that begin with "#pause ", as the pause-logging builds
// of the programs write them to standard error.
std::string pause_lines(const std::string& err);

}  // namespace support
