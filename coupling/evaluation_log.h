// One CSV line per evaluation, appended as soon as the evaluation is done, so
// that every evaluation of a run can be plotted or analysed afterwards, also
// of a run that was cut short.
#pragma once

#include <string>
#include <vector>

#include "exchange/simulator_side/simulator_side.h"

namespace evolvo::coupling {

struct LogLine {
    long kennzahl = 0;
    std::vector<evolvo::sim::Parameter> parameters;
    double value = 0;
    std::string exit_status;  // the command's, "" when it did not run
    double seconds = 0;
    std::string failure;  // empty when the value is good
};

// The heading: Kennzahl, the parameter names, value, exit_status, seconds, failure.
std::string log_heading(const std::vector<evolvo::sim::Parameter>& parameters);
std::string log_line(const LogLine& line);

// Appends the line, with the heading first when the file is new or empty.
// False when the file cannot be written.
bool append_log(const std::string& file, const LogLine& line);

}  // namespace evolvo::coupling
