// The sizes a parameter's changes are measured by, where its value is too
// near 0 to give one. For the difference step: a thousandth of its range,
// but no more than 0.1, since a box of ±1e10 says how far a parameter may
// go, not how large it is, and a small parameter in a wide box (0.01 in
// ±1e6) wants a step near its own relative one; a model that prints too
// few digits for that step gets its column again with a larger one
// (fit/jacobian.h). For the bound on a step: a tenth of its range, again no
// more than 1, so that a parameter at 0 gets going in a few steps and grows
// from there by at most its own size in each.
#pragma once

#include <Eigen/Core>

#include "fit/jacobian.h"

namespace evolvo::fit {

// max(|x_j|, min(1e-3 · range, 0.1)); 0 for a fixed parameter at 0.
double difference_scale(const Eigen::VectorXd& x, const Box& box, Eigen::Index j);

// max(|x_j|, min(0.1 · range, 1)).
double step_scale(const Eigen::VectorXd& x, const Box& box, Eigen::Index j);

}  // namespace evolvo::fit
