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
    // Each column's change of the residuals before it was divided by its
    // step: what a model that prints few digits rounds.
    Eigen::MatrixXd changes;
    long calls = 0;
    std::string failure;  // empty: J is good
    long failed_parameter = -1;
};

// r: the residuals at x. A difference point beyond a bound is mirrored to
// the other side; a central difference with one side beyond a bound or
// failed falls back to the other side alone; a failed forward point is tried
// once on the other side. Only when that fails too is the Jacobian missing.
// widen (empty: none): a column whose factor is above 1 is taken with its
// step times that factor and central differences, where the model's
// rounding made its forward difference doubtful.
JacobianResult jacobian(Model& model, const Eigen::VectorXd& x, const Eigen::VectorXd& r,
                        const Box& box, double relative_step, bool central,
                        const Eigen::VectorXd& widen = {});

// The unit by which each residual's printed value changes, learned from
// the changes seen in the columns and the trial steps: the greatest common
// divisor of all its changes so far. 0 where none shows: a model printing
// in full (the divisor falls to the arithmetic's rounding), or fewer than
// two changes to tell from.
class Rounding {
public:
    void add(const Eigen::MatrixXd& changes);  // residuals x changes
    Eigen::VectorXd units() const;

private:
    Eigen::VectorXd unit_;  // -1: prints in full
    Eigen::VectorXi seen_;
};

// How much of a column's change the printed digits can account for: the
// units' length over the length of the column's change; 0 where the model
// prints in full, infinite where the column did not change.
double rounding_share(const Eigen::VectorXd& units, const Eigen::VectorXd& change);

}  // namespace evolvo::fit
