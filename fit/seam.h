// evolvo-fit's seam to the outside world: running model commands, several at
// once, the clock and the signals that end a fit. The tests put their own
// behind it, so that the solver's logic runs without real processes.
#pragma once

#include <string>
#include <vector>

#include "coupling/command.h"

namespace evolvo::fit {

// One model run: a shell command line in its evaluation directory.
struct Job {
    std::string command;
    std::string dir;
    std::string stdout_file;
    double time_limit = 0;         // seconds; 0: none
    std::string stderr_file = "";  // empty: evolvo-fit's own
};

// How a job ended, and the seconds it ran.
struct Ran {
    coupling::Finished finished;
    double seconds = 0;
};

class Seam {
public:
    virtual ~Seam() = default;
    // Runs every job, at most `parallel` at the same time, and returns how
    // each ended, in the order of the jobs whatever the order they end in.
    virtual std::vector<Ran> run(const std::vector<Job>& jobs, int parallel) = 0;
    // Seconds on a clock that does not jump.
    virtual double now() = 0;
    // A signal asked evolvo-fit to end; its number, 0 when none came.
    virtual int stop_signal() = 0;
};

// Real processes through the coupling's command runner, one thread per
// running job; SIGINT, SIGTERM and SIGHUP are caught from the construction on
// and end the running commands' process groups.
class SystemSeam : public Seam {
public:
    SystemSeam();
    std::vector<Ran> run(const std::vector<Job>& jobs, int parallel) override;
    double now() override;
    int stop_signal() override;
};

}  // namespace evolvo::fit
