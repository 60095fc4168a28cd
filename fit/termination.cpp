/*
 * Holds the stopping tests as stateless functions of the solver's numbers, and folds each detailed
 * ending into the coarser rule a caller acts on.
 */
#include "fit/termination.h"

#include <cmath>

namespace evolvo::fit {

StopRule rule_of(Ending e) {
    switch (e) {
        case Ending::residuals_zero:
        case Ending::none_free:
        case Ending::gradient:
            return StopRule::gradient;
        case Ending::sum_of_squares:
            return StopRule::sum_of_squares;
        case Ending::step:
            return StopRule::step;
        case Ending::budget:
            return StopRule::budget;
        case Ending::signal:
            return StopRule::signal;
        case Ending::start_only:
            return StopRule::start_only;
        case Ending::no_lower_step:
            return StopRule::step;
        case Ending::noise_floor:
        case Ending::promise_small:
        case Ending::noise_rise:
            return StopRule::sum_of_squares;
        case Ending::start_failed:
        case Ending::jacobian_failed:
        case Ending::sum_not_finite:
        case Ending::normal_not_finite:
            break;
    }
    // The failure endings break out to here; without a default label a compiler can warn of an
    // ending left out.
    return StopRule::model_failed;
}

double gradient_cosine(const Eigen::MatrixXd& J, const Eigen::VectorXd& r, const Eigen::VectorXd& g,
                       const std::vector<Eigen::Index>& free) {
    const double rn = r.norm();
    double largest = 0;
    for (Eigen::Index j : free) {
        const double cn = J.col(j).norm();
        // A zero column or zero r is skipped to avoid 0/0 and counts as stationary. For r = (3, 4)
        // and column (1, 0), g is 3 and the cosine 3 / (1 · 5) = 0.6.
        if (cn > 0 && rn > 0) largest = std::fmax(largest, std::fabs(g[j]) / (cn * rn));
    }
    return largest;
}

bool normal_equations_finite(const Eigen::MatrixXd& A, const Eigen::VectorXd& g) {
    return A.allFinite() && g.allFinite();
}

bool step_is_small(const Eigen::VectorXd& p, const Eigen::VectorXd& x, double xtol) {
    // The inner xtol keeps the bound above 0 at x = 0: 1e-4 allows a norm of 1e-8 there.
    return p.norm() <= xtol * (xtol + x.norm());
}

double sum_noise(const Eigen::VectorXd& r, const Eigen::VectorXd& units) {
    // Without a unit for each residual the noise counts as 0.
    if (units.size() != r.size()) return 0;
    return r.cwiseProduct(units).norm();
}

bool reduction_is_small(double actual, double before, double ftol) {
    // The product form needs no division, so before = 0 is allowed.
    return actual <= ftol * before;
}

}  // namespace evolvo::fit
