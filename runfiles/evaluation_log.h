// evolvo-sim's evaluation log, the layout its writer and every reader share:
// CSV with the heading
//   Kennzahl,<parameter names>,<obs:NAME ...>,value,exit_status,seconds,failure
// and one line per evaluation in the order they were done. The columns
// before "value" whose names begin with "obs:" (with observation rules, each
// observation's extracted number) are told from the parameters by that
// prefix; evolvo-sim refuses a parameter whose name begins with it there. A
// parallel run has one log per instance (evolvo-sim.K.csv).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "runfiles/bounded_read.h"

namespace evolvo::runfiles {

inline constexpr const char* observation_prefix = "obs:";

// The columns after the parameters and observations, in their order.
inline constexpr const char* log_trailing_columns[] = {"value", "exit_status", "seconds",
                                                       "failure"};

// A line holds a value for each parameter and observation (1000 parameters
// in evolvo) and a failure text; a log of 200,000 evaluations of ten
// parameters is some 40 MB.
inline constexpr ReadLimits evaluation_log_limits{1u << 20, 1u << 30};

struct LogRecord {
    long long kennzahl = 0;
    std::vector<double> parameters;
    std::vector<double> observed;  // one per observation; nan where the field is no number
    double value = 0;              // nan for a failed evaluation
    double seconds = -1;           // -1 where the field is no number of seconds
};

struct EvaluationLogFile {
    bool recognised = false;  // its first line is the log's heading
    std::vector<std::string> parameters;
    std::vector<std::string> observations;  // the "obs:" columns' names, without the prefix
    std::vector<LogRecord> records;
    int malformed_lines = 0;  // complete lines that are neither a record nor a heading
};

// A last line without its line break is still being written and is left out.
EvaluationLogFile parse_evaluation_log(const std::string& text);

// The log of instance K of a parallel run: "evolvo-sim.csv" becomes
// "evolvo-sim.K.csv", a name without a dot in its last part gets ".K".
std::string instance_log_name(const std::string& log, const std::string& instance);

}  // namespace evolvo::runfiles
