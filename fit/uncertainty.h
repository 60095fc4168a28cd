// The error bars of a fit: the covariance s²·(JᵀJ)⁻¹ with s² = SSE/(m − n)
// over the free parameters, as for a fit whose residuals all have the same
// unknown scatter (observation weights count as relative weights); or, where
// the residuals are in units of the user's standard errors (absolute), the
// covariance (JᵀJ)⁻¹ itself, and SSE is χ² with its p-value. A
// parameter at a bound has no error bar, nor has any when JᵀJ is singular or
// no degree of freedom is left; each is said, never a number.
#pragma once

#include <Eigen/Core>
#include <string>
#include <vector>

#include "fit/jacobian.h"

namespace evolvo::fit {

enum class Standing { free, fixed, at_lower, at_upper };

// Two parameters the data cannot tell apart: J's direction of least effect
// lies (almost) all in their plane, so that only x_a + factor · x_b is
// determined, not each.
struct Confounded {
    Eigen::Index a = 0, b = 0;
    double factor = 0;
};

struct Uncertainty {
    long residuals = 0;  // m
    long free = 0;       // n: the parameters not at a bound
    long degrees_of_freedom = 0;
    double sse = 0;
    double s2 = 0;  // nan when there is no degree of freedom; the reduced χ²
    bool absolute = false;
    double p_value = 0;  // P(χ² >= SSE) when absolute; nan without a degree of freedom
    std::vector<Standing> standing;
    bool determined = false;         // covariance, errors and correlations are numbers
    std::string why_not;             // when not determined
    std::string label;               // the same in a word or two, in place of each error bar
    Eigen::MatrixXd covariance;      // full size; nan in the rows of bound parameters
    Eigen::VectorXd standard_error;  // nan where there is none
    Eigen::MatrixXd correlation;
    double condition = 0;  // smallest / largest singular value of J (columns scaled)
    // Where J is singular or a pair's correlation passes the limit below.
    std::vector<Confounded> confounded;
};

// Beyond this correlation two parameters count as not identifiable.
constexpr double identifiable_limit = 0.9999;

// x, J and r of the fit's last point. singular_limit: below this ratio of
// singular values JᵀJ counts as singular.
Uncertainty uncertainty(const Eigen::VectorXd& x, const Eigen::MatrixXd& J,
                        const Eigen::VectorXd& r, const Box& box, double singular_limit,
                        bool absolute = false);

}  // namespace evolvo::fit
