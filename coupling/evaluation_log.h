// One CSV line per evaluation, appended as soon as the evaluation is done, so
// that every evaluation of a run can be plotted or analysed afterwards, also
// of a run that was cut short.
#pragma once

#include <string>
#include <vector>

#include "exchange/simulator_side/simulator_side.h"
#include "runfiles/evaluation_log.h"

namespace evolvo::coupling {

// What leads an observation's column in the heading; no parameter's name may
// begin with it where there are observations.
using runfiles::observation_prefix;

struct LogLine {
    long kennzahl = 0;
    std::vector<evolvo::sim::Parameter> parameters;
    // With observation rules: each observation's extracted number (nan where
    // it was not found), so that a calibration can be followed term by term.
    std::vector<std::string> observation_names;
    std::vector<double> observed;
    double value = 0;
    std::string exit_status;  // the command's, "" when it did not run
    double seconds = 0;
    std::string failure;  // empty when the value is good
};

// The heading: Kennzahl, the parameter names, "obs:NAME" for each
// observation, value, exit_status, seconds, failure.
std::string log_heading(const std::vector<evolvo::sim::Parameter>& parameters,
                        const std::vector<std::string>& observation_names = {});
std::string log_line(const LogLine& line);

// Appends the line, with the heading first when the file is new or empty.
// False when the file cannot be written.
bool append_log(const std::string& file, const LogLine& line);

}  // namespace evolvo::coupling
