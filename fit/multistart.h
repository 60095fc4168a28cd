// --multistart K: the fit from the given start and from K more spread over
// the box (fit/halton.h), a few side by side (fit/together.h), and the
// distinct minima they reach. Each finished start is appended to a file as it
// ends, so that the same command line after a kill fits only the starts that
// are missing.
#pragma once

#include <Eigen/Core>
#include <string>
#include <vector>

#include "fit/levenberg_marquardt.h"
#include "fit/multistart_file.h"
#include "fit/together.h"

namespace evolvo::fit {

struct MultistartSettings {
    long starts = 0;  // K, besides the given start
    std::string file = "evolvo-fit.multistart.csv";
    std::string configuration;  // the configuration file, to tell runs apart
    std::string problem;
    std::vector<std::string> names;
    double singular_limit = 1e-6;
    // The minima's error bars as the summary's: without the s^2 factor where
    // the errors are taken as absolute.
    bool absolute = false;
    long at_once = default_fits_at_once;  // starts fitted side by side (fit/together.h)
};

struct Minimum {
    StartOutcome best;         // the lowest of the starts that reached it
    std::vector<long> starts;  // all of them
};

// Start k (1..K) of the sequence, inside the box.
Eigen::VectorXd multistart_point(long k, const Box& box);

// Two outcomes are one minimum where every estimate agrees within a tenth
// of the larger standard error, or within 1e-4 of the parameter's range
// where that is larger (or there is no standard error).
bool same_minimum(const StartOutcome& a, const StartOutcome& b, const Box& box);

// The successful outcomes grouped into minima, by sum of squares.
std::vector<Minimum> distinct_minima(std::vector<StartOutcome> outcomes, const Box& box);

// Minima fit equally well when their sums of squares differ by less than
// the 95% quantile of chi-squared with one degree of freedom times the best
// minimum's s²: the rise that a 95% interval of one parameter would allow.
constexpr double equally_good_factor = 3.841458820694124;

// The minima in words for standard output; the note that the parameters
// are not determined uniquely where the first two fit equally well.
std::string minima_text(const std::vector<Minimum>& minima, const std::vector<std::string>& names,
                        long fitted_now, long read_back, long failed);

// Runs the missing starts and returns the fit of the best minimum (its J and
// r evaluated afresh where it was read back from the file), or the solution
// of the start that a signal ended. text: minima_text's.
Solution multistart(Model& model, const Eigen::VectorXd& start, const Box& box,
                    const SolverSettings& settings, const MultistartSettings& ms,
                    std::string* text);

}  // namespace evolvo::fit
