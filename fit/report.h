// What a fit leaves: the summary on standard output, and the result file in
// the layout of evolvo's (so that --start and a user's scripts read both
// alike), with the parameters' standard errors after "+/-" and the
// covariance and the fit's figures behind it.
#pragma once

#include <string>
#include <vector>

#include "fit/levenberg_marquardt.h"
#include "fit/uncertainty.h"

namespace evolvo::fit {

struct Report {
    std::string problem;  // the problem's name
    std::vector<std::string> names;
    Solution solution;
    Uncertainty uncertainty;
    double value = 0;  // evolvo-sim's value at the last point
    double seconds = 0;
    double confidence = 0;              // the intervals' level; 0: none asked for
    double correlation_warning = 0.95;  // pairs correlated beyond this are named
};

// Why the fit ended, in words: one line for standard error and the result
// file.
std::string stop_text(const Solution& s, const SolverSettings& st);

// "4.2226  +/-  0.048562", or the reason in words where there is no number.
std::string error_text(const Report& r, size_t k);

// "95% confidence intervals ..." with one line per parameter; empty without
// a level or error bars.
std::string intervals_text(const Report& r);

std::string summary_text(const Report& r);
std::string result_text(const Report& r);

// Written under a temporary name and renamed, so that a reader never sees
// half of it; false when it cannot be written.
bool write_result(const std::string& file, const Report& r);

}  // namespace evolvo::fit
