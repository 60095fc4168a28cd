// evolvo-plot's one seam to the outside world: finding and running gnuplot,
// pausing, signals and other processes. The program uses the real hooks;
// tests put in their own, so that the real logic runs without real pauses or
// a real gnuplot.
#pragma once

#include <functional>
#include <string>

namespace evolvo::plot {

struct Finished {
    int status = -1;  // exit status, or 128 + signal number
    std::string err;  // what the program wrote to standard error
};

struct Seam {
    // The program's path as the command interpreter would find it in PATH,
    // "" when it is not there.
    std::function<std::string(const std::string& name)> find_program;
    // Runs the program with input as its standard input (and /dev/stdin as
    // its one argument, the script file gnuplot is to read), in a process group
    // of its own (Ctrl-C at the terminal must not cut a drawing short), and
    // waits for it.
    std::function<Finished(const std::string& program, const std::string& input)> run;
    // Pauses; returns early when a signal has come (see received_signal).
    std::function<void(int milliseconds)> pause;
    // From now on SIGINT, SIGTERM and SIGHUP only note themselves; a signal
    // ignored at program start stays ignored.
    std::function<void()> catch_signals;
    // The signal that asked evolvo-plot to end, 0 while none came.
    std::function<int()> received_signal;
    // Whether process pid is still there (an ended one not yet reaped is not).
    std::function<bool(long pid)> process_alive;
};

Seam real_seam();

}  // namespace evolvo::plot
