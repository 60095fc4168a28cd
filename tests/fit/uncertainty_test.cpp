// Error bars against a straight line worked by hand, and each case that
// must be said in words instead of a number.
#include "fit/uncertainty.h"

#include <gtest/gtest.h>

#include <cmath>

#include "function_model.h"

namespace {

using evolvo::fit::Standing;
using fit_test::box;
using fit_test::vec;

// J of a + b t at t = 0..3, and the residuals at (a, b).
Eigen::MatrixXd line_jacobian() {
    // Row t is (1, t), the derivatives of a + b t by a and by b. They do not depend on a or b, so
    // the same matrix serves at whatever point a test chooses.
    Eigen::MatrixXd J(4, 2);
    J << 1, 0, 1, 1, 1, 2, 1, 3;
    return J;
}

TEST(FitUncertainty, StraightLineAsWorkedByHand) {
    // s^2 = 2.7 / 2; SE(b)^2 = s^2 / Sxx, SE(a)^2 = s^2 (1/n + mean^2 / Sxx),
    // cov(a, b) = -s^2 mean / Sxx with Sxx = 5, mean 1.5.
    const Eigen::VectorXd x = vec({1.1, 1.1});
    const auto u = evolvo::fit::uncertainty(x, line_jacobian(), vec(*fit_test::line_residuals(x)),
                                            box({-10, -10}, {10, 10}), 1e-6);
    // The numbers mean something only for a determined result, so the test stops here otherwise
    // and prints the reason. By hand, SE(b) = sqrt(1.35 / 5) = 0.5196, SE(a) = sqrt(1.35 (0.25 +
    // 0.45)) = 0.9721, and the correlation is -0.405 / (0.9721 * 0.5196) = -0.8018.
    ASSERT_TRUE(u.determined) << u.why_not;
    EXPECT_EQ(u.residuals, 4);
    EXPECT_EQ(u.degrees_of_freedom, 2);
    EXPECT_NEAR(u.sse, 2.7, 1e-12);
    EXPECT_NEAR(u.s2, 1.35, 1e-12);
    EXPECT_NEAR(u.standard_error[0], 0.9721111, 1e-7);
    EXPECT_NEAR(u.standard_error[1], 0.5196152, 1e-7);
    EXPECT_NEAR(u.covariance(0, 1), -0.405, 1e-12);
    EXPECT_NEAR(u.correlation(0, 1), -0.8017837, 1e-7);
    EXPECT_NEAR(u.correlation(1, 1), 1, 1e-12);
}

TEST(FitUncertainty, TheUnitsOfAParameterDoNotChangeItsRelativeError) {
    Eigen::MatrixXd J = line_jacobian();
    // The column shrinks by the factor by which b grows, so J times x stays the same. The second
    // diagonal element of J^T J falls from 14 to 1.4e-17 beside a first one of 4; a singularity
    // test that ignored the scale of the columns could take this for a singular matrix.
    J.col(1) *= 1e-9;  // b in units a billion times larger
    const Eigen::VectorXd x = vec({1.1, 1.1e9});
    // The residuals are taken at the unscaled point (1.1, 1.1), because line_residuals knows b
    // only in its old units.
    const auto u = evolvo::fit::uncertainty(x, J, vec(*fit_test::line_residuals(vec({1.1, 1.1}))),
                                            box({-10, 0}, {10, 1e10}), 1e-6);
    ASSERT_TRUE(u.determined);
    // The allowed 1e2 is about 2e-7 of the expected value, as tight in relative terms as the plain
    // case.
    EXPECT_NEAR(u.standard_error[1], 0.5196152e9, 1e2);
}

TEST(FitUncertainty, AParameterAtABoundHasNoErrorBarAndTheOthersAreConditional) {
    // With b held at 0.8: a = 1.55, SSE 3.15 over 3 degrees of freedom,
    // SE(a)^2 = s^2 / n.
    const Eigen::VectorXd x = vec({1.55, 0.8});
    // The upper bound of b equals its value 0.8, so b drops out of the free parameters: 4
    // residuals less 1 free parameter leave 3 degrees, s^2 = 3.15 / 3 = 1.05 and SE(a) = sqrt(1.05
    // / 4) = 0.5123.
    const auto u = evolvo::fit::uncertainty(x, line_jacobian(), vec(*fit_test::line_residuals(x)),
                                            box({-10, -10}, {10, 0.8}), 1e-6);
    ASSERT_TRUE(u.determined);
    EXPECT_EQ(u.standing, (std::vector<Standing>{Standing::free, Standing::at_upper}));
    EXPECT_EQ(u.degrees_of_freedom, 3);
    EXPECT_NEAR(u.standard_error[0], 0.5123475, 1e-7);
    EXPECT_TRUE(std::isnan(u.standard_error[1]));
    EXPECT_TRUE(std::isnan(u.covariance(0, 1)));
}

TEST(FitUncertainty, CasesWithoutNumbersSayWhy) {
    struct Case {
        const char* name;
        Eigen::MatrixXd J;
        Eigen::VectorXd x, r;
        evolvo::fit::Box b;
        const char* label;
        const char* why;
    };
    Eigen::MatrixXd proportional(4, 2);
    // The second column is twice the first, so J^T J is (30, 60; 60, 120) with determinant 3600 -
    // 3600 = 0.
    proportional << 1, 2, 2, 4, 3, 6, 4, 8;
    Eigen::MatrixXd zero_column = line_jacobian();
    zero_column.col(1).setZero();
    const Eigen::VectorXd r4 = vec({0.1, -0.2, 0.3, 0.1});
    const Case cases[] = {
        {"product", proportional, vec({1, 1}), r4, box({0, 0}, {5, 5}), "singular",
         "J^T J is singular: the data do not tell the free parameters apart"},
        {"no effect", zero_column, vec({1, 1}), r4, box({0, 0}, {5, 5}), "singular",
         "J^T J is singular: the data do not tell the free parameters apart"},
        {"as many residuals as parameters", line_jacobian().topRows(2), vec({1, 1}),
         vec({0.1, 0.2}), box({0, 0}, {5, 5}), "none (no degree of freedom)",
         "no degree of freedom is left (2 residuals for 2 free parameters)"},
        {"all at bounds", line_jacobian(), vec({0, 5}), r4, box({0, 0}, {5, 5}), "none",
         "no parameter is free of its bounds"},
        {"no Jacobian", Eigen::MatrixXd(), vec({1, 1}), r4, box({0, 0}, {5, 5}),
         "none (no Jacobian)", "there is no Jacobian at the last point"},
    };
    for (const Case& c : cases) {
        const auto u = evolvo::fit::uncertainty(c.x, c.J, c.r, c.b, 1e-6);
        EXPECT_FALSE(u.determined) << c.name;
        EXPECT_EQ(u.label, c.label) << c.name;
        EXPECT_EQ(u.why_not, c.why) << c.name;
        // One entry that is not finite is enough to pass.
        EXPECT_FALSE(u.standard_error.allFinite()) << c.name;
    }
}

TEST(FitUncertainty, EqualBoundsFixAParameter) {
    const Eigen::VectorXd x = vec({1.55, 0.8});
    // Both bounds of b are 0.8. The value then lies at its lower and its upper bound at once, and
    // the standing must be fixed, not at_upper as with the bounds -10 and 0.8.
    const auto u = evolvo::fit::uncertainty(x, line_jacobian(), vec(*fit_test::line_residuals(x)),
                                            box({-10, 0.8}, {10, 0.8}), 1e-6);
    EXPECT_EQ(u.standing[1], Standing::fixed);
    EXPECT_EQ(u.free, 1);
}

}  // namespace
