// evolvo-sim's evaluation log as evolvo-plot draws it: the shared reader's
// records as a series of evaluations (runfiles/evaluation_log.h has the
// layout).
#pragma once

#include <string>
#include <vector>

#include "plot/evaluations.h"

namespace evolvo::plot {

struct EvaluationLog {
    bool recognised = false;  // its first line is the log's heading
    EvaluationSeries series;
    std::vector<std::string> observations;  // the "obs:" columns' names, without the prefix
    int malformed_lines = 0;
};

EvaluationLog read_evaluation_log(const std::string& text);

// The text of the log at path, within the reader's bounds. Throws PlotError
// when it cannot be read or a bound is reached (FILE:LINE).
std::string evaluation_log_text(const std::string& path);

// The log of instance K of a parallel run, named as evolvo-sim names it:
// "evolvo-sim.csv" becomes "evolvo-sim.K.csv", a name without a dot gets ".K".
std::string instance_log_name(const std::string& log, int instance);

}  // namespace evolvo::plot
