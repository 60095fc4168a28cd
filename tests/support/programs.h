// Running a program of the project the way a user would, with its output
// captured, and reading what the pause-logging builds report.
#pragma once

#include <sys/types.h>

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

// A program started with dir as working directory, its output discarded,
// and not waited for: a test kills it at a moment of its choosing, and at
// the latest when it goes out of scope.
class Started {
public:
    Started(const std::string& program, const std::string& dir,
            const std::vector<std::string>& args);
    ~Started() { kill_now(); }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;
    // Kills it with SIGKILL and reaps it; true when it was still running.
    bool kill_now();

private:
    pid_t pid_ = -1;
};

// A name for a table case of a parameterized test: its letters and digits.
std::string case_name(const std::string& text);

// The lines of a text that begin with "#pause ", as the pause-logging builds
// of the programs write them to standard error.
std::string pause_lines(const std::string& err);

}  // namespace support
