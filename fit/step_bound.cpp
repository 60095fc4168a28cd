/*
 * Shortens a whole step by its worst ratio to the per-parameter limits; accepted and rejected then
 * adapt the factor by whether the latest apply shortened its step.
 */
#include "fit/step_bound.h"

#include <cmath>

#include "fit/scale.h"

namespace evolvo::fit {

Eigen::VectorXd bounded_step(const Eigen::VectorXd& d, const Eigen::VectorXd& x, const Box& box,
                             double factor) {
    if (!(factor > 0)) return d;
    double longest = 0;  // the largest move in units of factor times the scale
    for (Eigen::Index j = 0; j < d.size(); ++j) {
        const double scale = factor * step_scale(x, box, j);
        // A limit of 0 is passed over, since it cannot be divided by.
        if (d[j] != 0 && scale > 0) longest = std::fmax(longest, std::fabs(d[j]) / scale);
    }
    // Limits 2 and 1 with d = (4, 3) give ratios 2 and 3, so the step becomes (4/3, 1).
    return longest > 1 ? Eigen::VectorXd(d / longest) : d;
}

Eigen::VectorXd StepBound::apply(const Eigen::VectorXd& d, const Eigen::VectorXd& x,
                                 const Box& box) {
    Eigen::VectorXd b = bounded_step(d, x, box, factor_);
    bounded_ = b != d;
    return b;
}

void StepBound::accepted(double rho) {
    if (bounded_ && rho > 0.75) factor_ *= 2;
}

void StepBound::rejected() {
    if (bounded_) factor_ = std::fmax(start_, factor_ / 2);
}

}  // namespace evolvo::fit
