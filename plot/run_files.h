// Finding a run's files in its directory. Names from strateg.dat and
// evolvo-sim.cfg are relative to the run directory, where evolvo and
// evolvo-sim run; names given as options are taken as they are.
#pragma once

#include <string>
#include <vector>

#include "plot/options.h"
#include "plot/sim_configuration.h"

namespace evolvo::plot {

struct LogFile {
    std::string label;  // "" for a serial run's log, "instance K" in a parallel run
    std::string path;
};

struct RunFiles {
    std::string history;
    std::string journal;        // "" when there is none
    std::vector<LogFile> logs;  // evolvo-sim's evaluation logs
    std::string direction;      // "minimize" or "maximize", "" when unknown
    std::string lock;           // evolvo's lock file, there while the run goes on
    SimConfiguration configuration;
    std::vector<std::string> notes;
};

// The default name of the history file when strateg.dat lacks the key.
inline constexpr const char* default_history_file = "Historie.dat";

// Throws PlotError for a run directory that is none, a history file that
// cannot be named or read, and a named journal or log that cannot be read.
RunFiles locate_run_files(const Options& o);

// evolvo-sim's configuration in the run directory, or evolvo-fit's where
// only evolvo-fit ran; one with no path when there is none.
SimConfiguration sim_configuration(const Options& o);

// The note on a configuration the reader refused, "" for one it took.
std::string refusal_note(const SimConfiguration& c);

// evolvo's lock file "<transfer_dir>evolvo.lock": "process PID in DIR" while
// the run goes on, removed at its end.
std::string lock_file(const Options& o);

}  // namespace evolvo::plot
