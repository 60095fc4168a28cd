// The evaluation of one parameter set: the templates rendered, the command
// run in an evaluation directory of its own, and the value extracted.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "coupling/command.h"
#include "coupling/configuration.h"
#include "coupling/evaluation_log.h"
#include "coupling/extraction.h"
#include "coupling/setup.h"
#include "exchange/simulator_side/simulator_side.h"

namespace evolvo::coupling {

// The value of one request; also fills the log line.
struct Evaluated {
    double value;
    bool stopped = false;  // a signal came while the command ran
    std::string dir;       // the evaluation directory, for the caller to remove
    std::string made;      // the evaluation directory, removed or kept
};
Evaluated evaluate(const Setup& s, const evolvo::sim::Request& request, LogLine& line);

// Renders, runs and extracts in dir; a failure of a step is the text
// returned. report: where --check shows each step; nullptr in a run.
std::string run_steps(const Setup& s, const evolvo::sim::Request& r, const std::string& dir,
                      LogLine& line, Evaluated& result, std::ostream* report = nullptr);

// Where the command's standard error is kept; empty when it is evolvo-sim's
// own.
std::string stderr_path(const Configuration& c, const std::string& dir);

// Seconds as the messages write them.
std::string seconds_text(double s);

// Why a command that ended by itself or by its time limit failed, as the
// messages word it; empty when it ended well. A stop is the caller's to word.
std::string command_failure(const Finished& f, double time_limit);

// The bounds of a run's extraction, which counts against the run's time
// limit: the reading gives up with stopped_text once stopped() is true, and
// with "the extraction ran past the time limit of S s" once clock() has
// passed deadline (limit 0: no limit).
Bounds extraction_bounds(double limit, double deadline, std::function<bool()> stopped,
                         std::string stopped_text, std::function<double()> clock);

}  // namespace evolvo::coupling
