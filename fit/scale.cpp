/*
 * Takes a parameter's own magnitude as its scale, with a floor from its box's width for values
 * near 0.
 */
#include "fit/scale.h"

#include <cmath>

namespace evolvo::fit {

namespace {

// An inverted or nan width counts as 0, which leaves |x_j| alone.
double range_of(const Box& box, Eigen::Index j) {
    const double range = box.upper[j] - box.lower[j];
    return range > 0 ? range : 0.0;
}

}  // namespace

double difference_scale(const Eigen::VectorXd& x, const Box& box, Eigen::Index j) {
    return std::fmax(std::fabs(x[j]), std::fmin(1e-3 * range_of(box, j), 0.1));
}

double step_scale(const Eigen::VectorXd& x, const Box& box, Eigen::Index j) {
    return std::fmax(std::fabs(x[j]), std::fmin(0.1 * range_of(box, j), 1.0));
}

}  // namespace evolvo::fit
