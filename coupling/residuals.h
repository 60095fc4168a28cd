// The residuals behind the value of a calibration rule, one per measured
// point or observation, for a least-squares fit that needs the vector and not
// only its sum of squares.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "coupling/configuration.h"
#include "coupling/extraction.h"
#include "exchange/simulator_side/simulator_side.h"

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
// bounds: as a run's value reads its table (a time limit, a stop).
ResidualVector series_residuals(std::istream& table, const Series& series,
                                const std::vector<Point>& measured,
                                const Bounds& bounds = Bounds{});

// sqrt(WEIGHT) * (x - TARGET) for each observation ((x - TARGET) / S where
// it gives its standard error S), x read from the
// evaluation directory dir; the sum of their squares is the rule's value.
// observed, where given, gets each x as it is read, for the log.
ResidualVector observation_residuals(const std::vector<Observation>& observations,
                                     const std::string& dir,
                                     std::vector<double>* observed = nullptr,
                                     const Bounds& bounds = Bounds{});

// The residuals of a configuration's rules from an evaluation directory,
// the series' first, then the observations'; a value rule has none and
// fails. The priors' come from the parameters alone (prior_residuals).
// Every output is read within bounds, as a run's value reads it.
ResidualVector residuals_in(const Configuration& c, const std::vector<Point>& measured,
                            const std::string& dir, std::vector<double>* observed = nullptr,
                            const Bounds& bounds = Bounds{});

// (x - VALUE) / SIGMA for each prior in turn, x the value of the parameter
// it names (names and values side by side); nan for a name that is none of
// them, which check_prior_names has refused before any run.
std::vector<double> prior_residuals(const Configuration& c, const std::vector<std::string>& names,
                                    const std::vector<double>& values);

// True when every residual of the rule is in units of a standard error the
// user gave (a sigma column of the series, "sigma" on every observation).
bool errors_given(const Configuration& c);

// The value evolvo-sim answers, from the residuals of a rule: the mean of the
// squares for a series, their sum for observations.
double value_of(Rule rule, const std::vector<double>& residuals);

// The value from all the residuals of a configuration (its rules' and its
// priors'): their sum of squares, over the number of measured points where a
// series stands, so that a series alone keeps its mean and a search and a
// fit minimise the same sum.
double value_of(const Configuration& c, std::size_t measured_points,
                const std::vector<double>& residuals);

// The number a locator finds in a run's output file (standard output where it
// names none), its failure prefixed with where it looked.
Extracted number_at(const std::string& dir, const Locator& where, const Bounds& bounds);

// The value evolvo-sim answers for series and observation rules and their
// priors at a request's parameters, the outputs read within bounds as a run
// reads them. report: where --check shows each number taken (nullptr in a
// run); observed: each observation's number as it is found (nan until then).
Extracted rules_value(const Configuration& c, const std::vector<Point>& measured,
                      const std::vector<evolvo::sim::Parameter>& parameters, const std::string& dir,
                      const Bounds& bounds, std::ostream* report, std::vector<double>& observed);

}  // namespace evolvo::coupling
