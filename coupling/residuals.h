// The residuals behind the value of a calibration rule, one per measured
// point or observation, for a least-squares fit that needs the vector and not
// only its sum of squares.
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "coupling/configuration.h"
#include "coupling/extraction.h"

namespace evolvo::coupling {

// The residuals, or, when there are none, what went wrong (worded as
// evolvo-sim words its failures).
struct ResidualVector {
    std::vector<double> values;
    std::string failure;
    bool ok() const { return failure.empty(); }
};

// Simulated minus measured at each measured x (ordered by x), over the
// point's standard error, the table
// interpolated linearly as for the value of the series rule; the mean of
// their squares is that value. The table must rise in x and cover every x.
ResidualVector series_residuals(std::istream& table, const Series& series,
                                const std::vector<Point>& measured);

// sqrt(WEIGHT) * (x - TARGET) for each observation ((x - TARGET) / S where
// it gives its standard error S), x read from the
// evaluation directory dir; the sum of their squares is the rule's value.
ResidualVector observation_residuals(const std::vector<Observation>& observations,
                                     const std::string& dir);

// The residuals of a configuration's rule from an evaluation directory; a
// value rule has none and fails.
ResidualVector residuals_in(const Configuration& c, const std::vector<Point>& measured,
                            const std::string& dir);

// True when every residual of the rule is in units of a standard error the
// user gave (a sigma column of the series, "sigma" on every observation).
bool errors_given(const Configuration& c);

// The value evolvo-sim answers, from the residuals of a rule: the mean of the
// squares for a series, their sum for observations.
double value_of(Rule rule, const std::vector<double>& residuals);

}  // namespace evolvo::coupling
