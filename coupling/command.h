// Runs the user's command line through /bin/sh -c in the evaluation
// directory, in a process group of its own, so that a time limit or a stop
// ends everything the command started.
#pragma once

#include <string>

namespace evolvo::coupling {

struct Finished {
    int status = -1;  // exit status, or 128 + signal number
    bool timed_out = false;
    bool stopped = false;  // evolvo-sim itself was told to end meanwhile
};

// Standard output goes to stdout_file, standard error to stderr_file, or
// stays evolvo-sim's when that is empty; time_limit 0 waits for ever. The
// whole group is ended when the limit is reached, when the shell has ended
// (nothing of an evaluation may write into the next one), and when
// stop_requested() turns true.
// watched: a watcher process leads the group, the shell's parent, and ends
// the group when this process dies in any way, SIGKILL too (evolvo-fit,
// whose runs have no one else to end them; evolvo-sim is such a watcher
// itself). It costs a fork of this process per run.
Finished run_command(const std::string& command, const std::string& dir,
                     const std::string& stdout_file, double time_limit, bool (*stop_requested)(),
                     bool watched = false, const std::string& stderr_file = "");

// A text for the log: "0", "137", "time limit".
std::string status_text(const Finished& f);

}  // namespace evolvo::coupling
