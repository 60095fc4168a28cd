/*
 * Runs programs for the tests in two ways. run goes through the shell, waits, and collects status
 * and output by way of two hidden files in the working directory, which it removes again. Started
 * forks directly and leaves the child running until kill_now, which the destructor also calls.
 */
#include "programs.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "files.h"

namespace support {

namespace {

// Inside single quotes the shell takes everything literally except the quote itself, so it is
// closed, escaped and reopened: it's becomes 'it'\''s'.
std::string quoted(const std::string& text) {
    std::string result = "'";
    for (char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

}  // namespace

Result run(const std::string& program, const std::string& dir, const std::string& args,
           int time_limit) {
    const std::string out = dir + "/.stdout", err = dir + "/.stderr";
    // args stays unquoted so that the shell splits it into words. timeout sends SIGKILL 5 seconds
    // after its first signal if the program is still there.
    const std::string command = "cd " + quoted(dir) + " && timeout -k 5 " +
                                std::to_string(time_limit) + " " + quoted(program) + " " + args +
                                " >.stdout 2>.stderr </dev/null";
    const int raw = std::system(command.c_str());
    Result result;
    // A program stopped at its time limit normally shows up as 124, the status of timeout itself.
    if (raw != -1 && WIFEXITED(raw)) result.status = WEXITSTATUS(raw);
    result.out = read_file(out);
    result.err = read_file(err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return result;
}

Result run(const std::string& program, const std::string& dir, const std::vector<std::string>& args,
           int time_limit) {
    std::string line;
    for (const std::string& a : args) line += " " + quoted(a);
    return run(program, dir, line, time_limit);
}

std::string case_name(const std::string& text) {
    std::string name;
    // The cast is needed because isalnum is undefined for negative char values.
    for (char c : text)
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    return name;
}

std::string pause_lines(const std::string& err) {
    std::istringstream lines(err);
    std::string line, result;
    while (std::getline(lines, line))
        if (line.rfind("#pause ", 0) == 0) result += line + "\n";
    return result;
}

Started::Started(const std::string& program, const std::string& dir,
                 const std::vector<std::string>& args) {
    pid_ = fork();
    // The parent returns here, also with -1 when fork fails; everything below runs in the child,
    // which never returns.
    if (pid_ != 0) return;
    if (chdir(dir.c_str()) != 0) _exit(126);
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only if execv failed. _exit leaves without running the test process's exit handlers
    // or flushing its copied buffers.
    _exit(127);
}

bool Started::kill_now() {
    if (pid_ <= 0) return false;
    // With WNOHANG, 0 means that the child exists and has not ended yet.
    const bool running = waitpid(pid_, nullptr, WNOHANG) == 0;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    // Makes a later call, such as the destructor's, do nothing.
    pid_ = -1;
    return running;
}

}  // namespace support
