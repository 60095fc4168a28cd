// When the fit ends: the tests of convergence as functions of the solver's
// numbers alone, and the ending each names. The words for an ending are the
// report's (fit/report.h), not the numerics'.
#pragma once

#include <Eigen/Core>
#include <vector>

namespace evolvo::fit {

// The coarse rule that a caller acts on.
enum class StopRule {
    sum_of_squares,  // relative reduction below ftol
    step,            // step below xtol, relative to the parameters
    gradient,        // every free parameter's gradient cosine below gtol
    budget,          // the next run would exceed max_evaluations
    signal,          // a signal asked to end
    model_failed,    // no residuals at the start, no Jacobian, or numbers that overflow
    start_only,      // only the Jacobian at the start was asked for
};

// The ending in full: which test fired, for the report's words.
enum class Ending {
    residuals_zero,
    none_free,
    gradient,
    sum_of_squares,
    step,
    budget,
    signal,
    start_failed,
    jacobian_failed,
    start_only,
    sum_not_finite,     // the residuals' sum of squares overflows (or is nan)
    normal_not_finite,  // JᵀJ or Jᵀr overflows (or holds nan)
    no_lower_step,      // the damping grew past any use: no step lowered the sum
    noise_floor,        // the next step promised less than the sum's rounding noise
    promise_small,      // a step that failed promised a fall below ftol of the sum
    noise_rise,         // steps near the end raised the sum by more than they promised
};

StopRule rule_of(Ending e);

// The largest cosine between the residuals r and a free parameter's column
// of J: 0 at a stationary point, whatever the units of parameters and
// residuals. g = Jᵀr.
double gradient_cosine(const Eigen::MatrixXd& J, const Eigen::VectorXd& r, const Eigen::VectorXd& g,
                       const std::vector<Eigen::Index>& free);

// JᵀJ and Jᵀr hold numbers: a step can be had from them.
bool normal_equations_finite(const Eigen::MatrixXd& A, const Eigen::VectorXd& g);

// The step p from x is shorter than xtol relative to the parameters.
bool step_is_small(const Eigen::VectorXd& p, const Eigen::VectorXd& x, double xtol);

// How far the rounding of the printed residuals can move the sum of
// squares: |r ∘ u|, u each residual's unit (fit/jacobian.h). About twice
// the spread of the sum's rounding error, and more than that of the
// difference between two sums: a step promising less cannot be told from
// the noise.
double sum_noise(const Eigen::VectorXd& r, const Eigen::VectorXd& units);

// An accepted step lowered the sum of squares (before) by at most ftol of it.
bool reduction_is_small(double actual, double before, double ftol);

}  // namespace evolvo::fit
