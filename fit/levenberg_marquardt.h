// Bounded Levenberg-Marquardt on the model's residuals: each step solves the
// damped normal equations for the parameters that are free to move, and is
// projected into the box; a step is kept when it lowers the sum of squares
// by a fair share of what the linear model promised. The damping is
// fit/damping.h's, the tests that end the loop fit/termination.h's.
#pragma once

#include <Eigen/Core>
#include <string>

#include "fit/damping.h"
#include "fit/jacobian.h"
#include "fit/model.h"
#include "fit/termination.h"

namespace evolvo::fit {

struct SolverSettings {
    double diff_step = 1e-4;
    bool central = false;
    // Broyden's rank-one updates of J after each kept step, in place of an
    // estimate (fit/levenberg_marquardt.cpp says when one is taken all the
    // same).
    bool broyden = false;
    double ftol = 1e-8, xtol = 1e-8, gtol = 1e-8;
    long max_evaluations = 100;
    // No parameter moves in one step by more than this times its scale
    // (fit/step_bound.h); 0: unbounded.
    double step_bound = 1;
    DampingOptions damping;
};

struct Solution {
    Eigen::VectorXd x, r;
    Eigen::MatrixXd J;  // at x; empty when it could not be had
    double sse = 0;
    long calls = 0;
    int iterations = 0;
    StopRule rule = StopRule::model_failed;
    Ending ending = Ending::start_failed;
    std::string failure;         // the model's, when it failed
    long failed_parameter = -1;  // where the Jacobian failed
    std::string why;             // the ending in words (fit/report.h), for standard error
    int signal = 0;
    // At a noise-floor ending: the step's promised reduction of the sum of
    // squares and the sum's rounding noise (fit/termination.h); at an end
    // after a rejected step, its promise and the rise it brought.
    double promised = 0, noise = 0;
};

// The start projected into the box.
Eigen::VectorXd into_box(const Eigen::VectorXd& x, const Box& box);

Solution solve(Model& model, const Eigen::VectorXd& start, const Box& box,
               const SolverSettings& settings);

// The residuals and the Jacobian at the start, nothing more.
Solution evaluate_at(Model& model, const Eigen::VectorXd& start, const Box& box,
                     const SolverSettings& settings);

}  // namespace evolvo::fit
