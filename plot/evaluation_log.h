// Reading evolvo-sim's evaluation log: CSV with the heading
//   Kennzahl,<parameter names>,<obs:NAME ...>,value,exit_status,seconds,failure
// and one line per evaluation in the order they were done. The columns
// before "value" whose names begin with "obs:" (with observation rules, each
// observation's extracted number) are told from the parameters by that
// prefix; evolvo-sim refuses a parameter whose name begins with it there. A parallel run
// has one log per instance (evolvo-sim.K.csv).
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

// The log of instance K of a parallel run, named as evolvo-sim names it:
// "evolvo-sim.csv" becomes "evolvo-sim.K.csv", a name without a dot gets ".K".
std::string instance_log_name(const std::string& log, int instance);

}  // namespace evolvo::plot
