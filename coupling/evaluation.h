// The evaluation of one parameter set: the templates rendered, the command
// run in an evaluation directory of its own, and the value extracted.
#pragma once

#include <ostream>
#include <string>

#include "coupling/configuration.h"
#include "coupling/evaluation_log.h"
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

}  // namespace evolvo::coupling
