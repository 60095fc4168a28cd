// Bounded Levenberg-Marquardt on the model's residuals: each step solves the
// damped normal equations for the parameters that are free to move, and is
// projected into the box; a step is kept when it lowers the sum of squares
// by a fair share of what the linear model promised.
#pragma once

#include <Eigen/Core>
#include <string>

#include "fit/jacobian.h"
#include "fit/model.h"

namespace evolvo::fit {

struct SolverSettings {
    double diff_step = 1e-4;
    bool central = false;
    double ftol = 1e-8, xtol = 1e-8, gtol = 1e-8;
    long max_evaluations = 100;
};

enum class StopRule {
    sum_of_squares,  // relative reduction below ftol
    step,            // step below xtol, relative to the parameters
    gradient,        // every free parameter's gradient cosine below gtol
    budget,          // the next run would exceed max_evaluations
    signal,          // a signal asked to end
    model_failed,    // no residuals at the start or no Jacobian
    start_only,      // only the Jacobian at the start was asked for
};

struct Solution {
    Eigen::VectorXd x, r;
    Eigen::MatrixXd J;  // at x; empty when it could not be had
    double sse = 0;
    long calls = 0;
    int iterations = 0;
    StopRule rule = StopRule::model_failed;
    std::string why;  // the rule that fired, for standard error
    int signal = 0;
};

// The start projected into the box.
Eigen::VectorXd into_box(const Eigen::VectorXd& x, const Box& box);

Solution solve(Model& model, const Eigen::VectorXd& start, const Box& box,
               const SolverSettings& settings);

// The residuals and the Jacobian at the start, nothing more.
Solution evaluate_at(Model& model, const Eigen::VectorXd& start, const Box& box,
                     const SolverSettings& settings);

}  // namespace evolvo::fit
