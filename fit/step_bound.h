// The bound on a step's length: no parameter moves in one step by more
// than a factor times its step scale (fit/scale.h), the step shortened as a whole
// so that its direction stays. A Gauss-Newton step from a flat start or a
// plateau is otherwise as long as the model's flatness makes it, out to
// where the model overflows or a column of J vanishes.
#pragma once

#include <Eigen/Core>

#include "fit/jacobian.h"

namespace evolvo::fit {

// factor 0: the step d from x as it is.
Eigen::VectorXd bounded_step(const Eigen::VectorXd& d, const Eigen::VectorXd& x, const Box& box,
                             double factor);

// The factor follows the steps as a trust region's radius does: it doubles
// after a bounded step that the linear model predicted well, so that a
// parameter on a long way is not held to its own size in each step, and
// halves, down to where it started, after a bounded step that failed.
class StepBound {
public:
    explicit StepBound(double factor) : start_(factor), factor_(factor) {}
    Eigen::VectorXd apply(const Eigen::VectorXd& d, const Eigen::VectorXd& x, const Box& box);
    // rho: the actual reduction of the sum of squares over the predicted.
    void accepted(double rho);
    void rejected();
    double factor() const { return factor_; }

private:
    double start_, factor_;
    bool bounded_ = false;  // the last step was shortened
};

}  // namespace evolvo::fit
