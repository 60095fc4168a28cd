// The Jacobian of the residuals by finite differences, one model run per
// column (forward) or two (central), all columns in one batch so that they
// can run side by side.
#pragma once

#include <Eigen/Core>
#include <string>

#include "fit/model.h"

namespace evolvo::fit {

struct Box {
    Eigen::VectorXd lower, upper;
};

// The step of each parameter: relative to its value, but never less than
// relative to its typical size (fit/scale.h), so that a parameter at or
// near 0 still changes what the model prints.
Eigen::VectorXd difference_steps(const Eigen::VectorXd& x, const Box& box, double relative);

struct JacobianResult {
    Eigen::MatrixXd J;  // residuals x parameters; a fixed parameter's column is 0
    long calls = 0;
    std::string failure;  // empty: J is good
    long failed_parameter = -1;
};

// r: the residuals at x. A difference point beyond a bound is mirrored to
// the other side; a central difference with one side beyond a bound or
// failed falls back to the other side alone; a failed forward point is tried
// once on the other side. Only when that fails too is the Jacobian missing.
JacobianResult jacobian(Model& model, const Eigen::VectorXd& x, const Eigen::VectorXd& r,
                        const Box& box, double relative_step, bool central);

}  // namespace evolvo::fit
