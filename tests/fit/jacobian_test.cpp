// Finite differences: the steps, the side taken at a bound, central
// differences, and a failed difference point tried on its other side.
#include "fit/jacobian.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <limits>

#include "function_model.h"

namespace {

using fit_test::box;
using fit_test::FunctionModel;
using fit_test::vec;

// r = (x0^2, 3 x1, x0 x1)
std::optional<std::vector<double>> curved(const Eigen::VectorXd& p) {
    // The exact Jacobian at (2, 1) has the columns (4, 0, 1) and (0, 3, 2). Only x0^2 is curved
    // along a single parameter, so J(0, 0) is the entry where forward, backward and central
    // differences give different numbers.
    return std::vector<double>{p[0] * p[0], 3 * p[1], p[0] * p[1]};
}

// The base residuals are computed past the model's record, so m.seen and m.batches hold difference
// points alone. The optional can be dereferenced because curved returns a value for any point.
Eigen::VectorXd at(const Eigen::VectorXd& x) { return fit_test::vec(*curved(x)); }

TEST(FitJacobian, StepsAreRelativeToTheValueOrToTheRangeAtZero) {
    const auto h =
        evolvo::fit::difference_steps(vec({2, 0, -50}), box({-10, -10, -100}, {10, 10, 0}), 1e-4);
    EXPECT_DOUBLE_EQ(h[0], 2e-4);
    EXPECT_DOUBLE_EQ(h[1], 2e-6);  // 1e-4 of a thousandth of 20
    // 1e-4 of 50: the size of the value counts, not its sign, and the range of 100 plays no part
    // here.
    EXPECT_DOUBLE_EQ(h[2], 5e-3);
}

TEST(FitJacobian, ForwardDifferencesInOneBatch) {
    FunctionModel m(curved);
    const Eigen::VectorXd x = vec({2, 1});
    const auto j = evolvo::fit::jacobian(m, x, at(x), box({-10, -10}, {10, 10}), 1e-4, false);
    ASSERT_TRUE(j.failure.empty());
    EXPECT_EQ(j.calls, 2);
    EXPECT_EQ(m.batches, std::vector<size_t>{2});
    // With h = 2e-4 the forward quotient is ((2 + h)^2 - 4) / h = 4 + h. The error tells the side:
    // a step downward would give 3.9998.
    EXPECT_NEAR(j.J(0, 0), 4.0002, 1e-9);
    EXPECT_NEAR(j.J(1, 1), 3, 1e-9);
    EXPECT_NEAR(j.J(2, 0), 1, 1e-9);
    EXPECT_NEAR(j.J(2, 1), 2, 1e-9);
    EXPECT_NEAR(j.J(0, 1), 0, 1e-12);
}

TEST(FitJacobian, CentralDifferencesAreExactForAQuadratic) {
    FunctionModel m(curved);
    const Eigen::VectorXd x = vec({2, 1});
    const auto j = evolvo::fit::jacobian(m, x, at(x), box({-10, -10}, {10, 10}), 1e-4, true);
    EXPECT_EQ(j.calls, 4);
    // (2 + h)^2 - (2 - h)^2 is 8h, and over 2h that is 4: the h^2 terms cancel, at the price of
    // two runs a parameter.
    EXPECT_NEAR(j.J(0, 0), 4, 1e-9);
}

TEST(FitJacobian, AtABoundTheStepGoesInside) {
    FunctionModel m(curved);
    const Eigen::VectorXd x = vec({10, 1});
    const auto j = evolvo::fit::jacobian(m, x, at(x), box({-10, -10}, {10, 10}), 1e-4, true);
    ASSERT_TRUE(j.failure.empty());
    EXPECT_EQ(j.calls, 3);  // one-sided for x0, central for x1
    EXPECT_DOUBLE_EQ(m.seen[0][0], 10 - 1e-3);
    // The quotient is (100 - 9.999^2) / 1e-3 = 20 - 1e-3, the backward value, since a point above
    // 10 would leave the box.
    EXPECT_NEAR(j.J(0, 0), 19.999, 1e-8);
    for (const Eigen::VectorXd& p : m.seen) EXPECT_LE(p[0], 10);
}

TEST(FitJacobian, ARangeNarrowerThanTheStepIsSpannedToTheFartherBound) {
    FunctionModel m(curved);
    const Eigen::VectorXd x = vec({1.04, 1});
    // The step asked for is half of 1.04, or 0.52, but only 0.04 is free below and 0.06 above.
    evolvo::fit::jacobian(m, x, at(x), box({1, -10}, {1.1, 10}), 0.5, false);
    EXPECT_DOUBLE_EQ(m.seen[0][0], 1.1);
}

TEST(FitJacobian, AFixedParameterHasAZeroColumnAndNoRun) {
    FunctionModel m(curved);
    const Eigen::VectorXd x = vec({2, 1});
    const auto j = evolvo::fit::jacobian(m, x, at(x), box({2, -10}, {2, 10}), 1e-4, false);
    // Equal bounds leave x0 no room to move, so the one run is x1's. The zero column keeps the
    // columns of J in step with the parameters.
    EXPECT_EQ(j.calls, 1);
    EXPECT_EQ(j.J.col(0).norm(), 0);
}

TEST(FitJacobian, AFailedPointIsTriedOnTheOtherSide) {
    FunctionModel m([](const Eigen::VectorXd& p) -> std::optional<std::vector<double>> {
        if (p[0] > 2) return std::nullopt;
        return curved(p);
    });
    const Eigen::VectorXd x = vec({2, 1});
    const auto j = evolvo::fit::jacobian(m, x, at(x), box({-10, -10}, {10, 10}), 1e-4, false);
    ASSERT_TRUE(j.failure.empty()) << j.failure;
    // The first batch holds the points of both columns, the second only x0's new point at 2 -
    // 2e-4; x1's run is not repeated. The backward quotient is then 4 - 2e-4.
    EXPECT_EQ(m.batches, (std::vector<size_t>{2, 1}));
    EXPECT_EQ(j.calls, 3);
    EXPECT_NEAR(j.J(0, 0), 3.9998, 1e-9);
}

TEST(FitJacobian, CentralFallsBackToTheSideThatWorked) {
    FunctionModel m([](const Eigen::VectorXd& p) -> std::optional<std::vector<double>> {
        // The points for x1 keep x0 at exactly 2 and pass, so only the lower point of x0 fails and
        // its column becomes the forward 4.0002 instead of the central 4.
        if (p[0] < 2) return std::nullopt;
        return curved(p);
    });
    const Eigen::VectorXd x = vec({2, 1});
    const auto j = evolvo::fit::jacobian(m, x, at(x), box({-10, -10}, {10, 10}), 1e-4, true);
    ASSERT_TRUE(j.failure.empty()) << j.failure;
    EXPECT_NEAR(j.J(0, 0), 4.0002, 1e-9);
}

TEST(FitJacobian, AColumnOfZerosIsTakenAgainWithALargerStep) {
    // 1 + p printed with six digits: p = 1e-6 in [0, 10] is moved by 1e-6,
    // which changes no digit; 1e-4 does.
    FunctionModel m([](const Eigen::VectorXd& p) -> std::optional<std::vector<double>> {
        char text[32];
        std::snprintf(text, sizeof text, "%g", 1 + p[0]);
        return std::vector<double>{std::atof(text)};
    });
    const Eigen::VectorXd x = vec({1e-6});
    const auto j = evolvo::fit::jacobian(m, x, vec({1}), box({0}, {10}), 1e-4, false);
    EXPECT_EQ(m.batches, (std::vector<size_t>{1, 1}));
    EXPECT_DOUBLE_EQ(m.seen[1][0], 1e-6 + 1e-4);
    // 1.000101 prints as 1.0001, a change of 1e-4 over a step of 1e-4.
    EXPECT_NEAR(j.J(0, 0), 1, 0.01);
}

TEST(FitJacobian, FailingOnBothSidesLeavesNoJacobian) {
    FunctionModel m([](const Eigen::VectorXd& p) -> std::optional<std::vector<double>> {
        if (p[1] != 1) return std::nullopt;
        return curved(p);
    });
    const Eigen::VectorXd x = vec({2, 1});
    for (bool central : {false, true}) {
        const auto j = evolvo::fit::jacobian(m, x, at(x), box({-10, -10}, {10, 10}), 1e-4, central);
        // failed_parameter counts from 0, so 1 is x1; the solver's messages number the parameters
        // from 1.
        EXPECT_EQ(j.failed_parameter, 1);
        EXPECT_EQ(j.failure, "the command ended with exit status 1");
    }
}

// Printed with six digits, 3.21235 changes by whole 1e-5, 0.0212345 by
// 1e-7; the common unit of the changes seen comes out, and none where the
// model prints in full or a residual changed only once.
TEST(FitJacobian, TheUnitOfEachResidualsPrintedDigitsIsLearnedFromItsChanges) {
    const auto six = [](double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.6g", v);
        return std::atof(text);
    };
    const double values[] = {3.2123456, 0.0212345, 123.456789, 0.5};
    Eigen::MatrixXd changes(4, 2);
    // A difference of two printed values is a whole number of units of the last digit: 3.21276 -
    // 3.21235 is 41 times 1e-5 and 3.21148 - 3.21235 is -87 times. 41 and 87 share no factor, so
    // 1e-5 itself comes out.
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 2; ++k)
            changes(i, k) = six(values[i] * (1 + (k ? -2.7e-4 : 1.3e-4))) - six(values[i]);
    // Without the last factor the two changes would be 13 and -27 times 5e-6 and would pass for
    // printed digits of that unit.
    changes(3, 0) = 0.5 * 1.3e-4 * 1.0000001;  // in full
    changes(3, 1) = -0.5 * 2.7e-4;
    evolvo::fit::Rounding rounding;
    rounding.add(changes.col(0));
    EXPECT_EQ(rounding.units(), Eigen::VectorXd::Zero(4)) << "one change tells nothing";
    rounding.add(changes.col(1));
    const Eigen::VectorXd u = rounding.units();
    EXPECT_NEAR(u[0], 1e-5, 1e-12);
    EXPECT_NEAR(u[1], 1e-7, 1e-14);
    EXPECT_NEAR(u[2], 2e-3, 1e-10) << "0.016 and 0.034 share twice the unit";
    EXPECT_EQ(u[3], 0);
    // A third change resolves the shared factor; a residual that showed it
    // prints in full stays so.
    Eigen::VectorXd third = changes.col(1);
    third[2] = six(values[2] * (1 + 3e-5)) - six(values[2]);  // 0.003
    third[3] = 0.5 * 1e-4;
    rounding.add(third);
    EXPECT_NEAR(rounding.units()[2], 1e-3, 1e-10);
    EXPECT_EQ(rounding.units()[3], 0);
    // u is a copy taken after two changes, so the third does not alter it. A known unit against no
    // change at all gives an infinite share, and no known unit gives a share of 0.
    EXPECT_DOUBLE_EQ(evolvo::fit::rounding_share(u, Eigen::VectorXd::Zero(4)),
                     std::numeric_limits<double>::infinity());
    EXPECT_DOUBLE_EQ(evolvo::fit::rounding_share(Eigen::VectorXd::Zero(4), changes.col(0)), 0);
}

}  // namespace
