// The solver against functions with known least-squares answers: the
// optimum, a bound, each stop rule, failed runs on the way and a singular
// problem.
#include "fit/levenberg_marquardt.h"

#include <gtest/gtest.h>

#include <cmath>

#include "function_model.h"

namespace {

using evolvo::fit::SolverSettings;
using evolvo::fit::StopRule;
using fit_test::box;
using fit_test::FunctionModel;
using fit_test::vec;

// The other settings keep their defaults, so a test changes just the ones it is about.
SolverSettings settings(long budget = 1000) {
    SolverSettings s;
    s.max_evaluations = budget;
    return s;
}

// Rosenbrock's valley as two residuals: the classic bent path to (1, 1).
std::optional<std::vector<double>> rosenbrock(const Eigen::VectorXd& p) {
    // Both residuals are 0 at (1, 1), so the least sum is 0. At the start (-1.2, 1) they are -4.4
    // and 2.2, a sum of 24.2.
    return std::vector<double>{10 * (p[1] - p[0] * p[0]), 1 - p[0]};
}

// A decay a exp(-b t) with points made from a = 2, b = 0.5 and no noise.
std::optional<std::vector<double>> decay(const Eigen::VectorXd& p) {
    std::vector<double> r;
    // The data are computed by the same formula as the model, so at (2, 0.5) the residuals vanish.
    // A value is returned for any p, which scattered_decay relies on when it dereferences the
    // result.
    for (int i = 0; i < 8; ++i) r.push_back(p[0] * std::exp(-p[1] * i) - 2 * std::exp(-0.5 * i));
    return r;
}

// The same with a fixed scatter on the points, so that no fit is exact.
std::optional<std::vector<double>> scattered_decay(const Eigen::VectorXd& p) {
    std::vector<double> r = *decay(p);
    // The offsets alternate, -0.01 at even i and 0.01 at odd, and no decay curve follows them, so
    // the sum levels off above 0 and its relative fall can become small.
    for (size_t i = 0; i < r.size(); ++i) r[i] += i % 2 ? 0.01 : -0.01;
    return r;
}

TEST(FitSolver, FindsTheStraightLinesLeastSquares) {
    FunctionModel m(fit_test::line_residuals);
    const auto s = evolvo::fit::solve(m, vec({0, 0}), box({-10, -10}, {10, 10}), settings());
    EXPECT_NEAR(s.x[0], 1.1, 1e-6);
    EXPECT_NEAR(s.x[1], 1.1, 1e-6);
    EXPECT_NEAR(s.sse, 2.7, 1e-9);
    EXPECT_EQ(s.calls, static_cast<long>(m.seen.size()));
    EXPECT_EQ(s.J.rows(), 4);
    // The start and its two columns cost 3 runs, and an accepted step costs 3 more, a trial and
    // two new columns. 12 runs thus leave room for three steps without a rejection.
    EXPECT_LE(s.calls, 12);
}

TEST(FitSolver, FollowsACurvedValley) {
    FunctionModel m(rosenbrock);
    const auto s = evolvo::fit::solve(m, vec({-1.2, 1}), box({-5, -5}, {5, 5}), settings());
    EXPECT_NEAR(s.x[0], 1, 1e-4);
    EXPECT_NEAR(s.x[1], 1, 1e-4);
    EXPECT_LT(s.sse, 1e-8);
}

TEST(FitSolver, FitsANonlinearDecayFromAFarStart) {
    FunctionModel m(decay);
    const auto s = evolvo::fit::solve(m, vec({10, 3}), box({0.1, 0}, {100, 10}), settings());
    EXPECT_NEAR(s.x[0], 2, 1e-5);
    EXPECT_NEAR(s.x[1], 0.5, 1e-5);
}

TEST(FitSolver, StaysInsideTheBoundsAndEndsAtTheBoundThatHoldsIt) {
    FunctionModel m(fit_test::line_residuals);
    const auto s = evolvo::fit::solve(m, vec({0, 0}), box({-10, -10}, {10, 0.8}), settings());
    for (const Eigen::VectorXd& p : m.seen) EXPECT_LE(p[1], 0.8);
    // Equality is exact: the parameter is put on its bound, not merely near it. The loop above
    // covers difference points as well as trials, as m.seen records both.
    EXPECT_EQ(s.x[1], 0.8);
    EXPECT_NEAR(s.x[0], 1.55, 1e-6);  // the best a for b = 0.8: mean y - 0.8 mean t
}

TEST(FitSolver, TheBudgetEndsTheFitAtAPointWithItsJacobian) {
    FunctionModel m(rosenbrock);
    const auto s = evolvo::fit::solve(m, vec({-1.2, 1}), box({-5, -5}, {5, 5}), settings(10));
    EXPECT_EQ(s.rule, StopRule::budget);
    EXPECT_LE(s.calls, 10);
    // The fit stops while the Jacobian is still affordable, so a caller gets one row per residual
    // even when the budget ends it. A further step would need a trial and two columns, 3 runs.
    EXPECT_EQ(s.J.rows(), 2);
    EXPECT_EQ(s.why,
              "the budget of 10 model runs leaves no room for another step and its Jacobian");
}

TEST(FitSolver, EachStopRuleSaysWhatFired) {
    struct Case {
        const char* name;
        double ftol, xtol, gtol;
        StopRule rule;
        const char* why;
    };
    // The two tolerances not under test are 0 in each case, which keeps those rules from ending
    // the fit first.
    const Case cases[] = {
        {"sum", 1e-3, 0, 0, StopRule::sum_of_squares,
         "the sum of squares fell by less than 0.001 relative in the last step"},
        {"step", 0, 1e-3, 0, StopRule::step,
         "the step fell below 0.001 relative to the parameters"},
        {"gradient", 0, 0, 1e-3, StopRule::gradient,
         "the gradient fell below 0.001 (no free parameter lowers the sum of squares)"},
    };
    for (const Case& c : cases) {
        FunctionModel m(scattered_decay);
        SolverSettings st = settings();
        st.ftol = c.ftol;
        st.xtol = c.xtol;
        st.gtol = c.gtol;
        const auto s = evolvo::fit::solve(m, vec({10, 3}), box({0.1, 0}, {100, 10}), st);
        EXPECT_EQ(s.rule, c.rule) << c.name;
        EXPECT_EQ(s.why, c.why) << c.name;
    }
}

TEST(FitSolver, AFailedTrialRunIsTakenForAStepTooFarAndNeverForAValue) {
    FunctionModel clean(decay);
    const auto reference =
        evolvo::fit::solve(clean, vec({10, 3}), box({0.1, 0}, {100, 10}), settings());
    FunctionModel m(decay);
    m.failing_calls = {4};  // the first trial, after the start and two columns
    const auto s = evolvo::fit::solve(m, vec({10, 3}), box({0.1, 0}, {100, 10}), settings());
    EXPECT_NEAR(s.x[0], reference.x[0], 1e-6);
    EXPECT_NEAR(s.x[1], reference.x[1], 1e-6);
    // The failed run is counted too, and another trial has to replace it, so the same optimum
    // costs more runs than the undisturbed fit.
    EXPECT_GT(s.calls, reference.calls);
    EXPECT_TRUE(std::isfinite(s.sse));
}

TEST(FitSolver, AFailureAtTheStartLeavesNoEstimate) {
    FunctionModel m(decay);
    m.failing_calls = {1};
    const auto s = evolvo::fit::solve(m, vec({10, 3}), box({0.1, 0}, {100, 10}), settings());
    EXPECT_EQ(s.rule, StopRule::model_failed);
    EXPECT_EQ(s.why, "the model failed at the start point: the command ended with exit status 1");
    // No difference points are tried around a start that has no residuals.
    EXPECT_EQ(s.calls, 1);
}

TEST(FitSolver, AJacobianThatFailsOnBothSidesEndsTheFit) {
    FunctionModel m(decay);
    // Call 1 is the start, and calls 2 and 3 are the two columns in one batch. Call 4 is the retry
    // of column 2 alone, so failing 3 and 4 uses up both of its sides.
    m.failing_calls = {3, 4};  // column 2, then its other side
    const auto s = evolvo::fit::solve(m, vec({10, 3}), box({0.1, 0}, {100, 10}), settings());
    EXPECT_EQ(s.rule, StopRule::model_failed);
    // An empty J marks that there is no estimate, unlike an end by budget, which still brings its
    // Jacobian.
    EXPECT_EQ(s.J.size(), 0);
    EXPECT_EQ(s.why,
              "the model failed at the difference point of parameter 2 and on its other side: "
              "the command ended with exit status 1");
}

TEST(FitSolver, ASignalEndsTheFit) {
    FunctionModel m(rosenbrock);
    m.signal_after = 5;
    const auto s = evolvo::fit::solve(m, vec({-1.2, 1}), box({-5, -5}, {5, 5}), settings());
    EXPECT_EQ(s.rule, StopRule::signal);
    EXPECT_EQ(s.signal, 15);
    // The model finishes a batch it has begun. If the first trial, call 4, is accepted, the signal
    // comes up at call 5 within a batch of two columns, and call 6 still runs.
    EXPECT_LE(m.seen.size(), 6u);
}

TEST(FitSolver, AProductOfTwoParametersStillEndsAtTheBestFit) {
    // Only the product p0 p1 enters, so the columns of J are p1 t and p0 t, multiples of one
    // another, and J^T J is singular at every point. The damping is what makes the step solvable.
    FunctionModel m([](const Eigen::VectorXd& p) {
        return fit_test::line_residuals(vec({1.1, p[0] * p[1]}));
    });
    const auto s = evolvo::fit::solve(m, vec({1, 2}), box({0.1, 0.1}, {10, 10}), settings());
    // Any pair with the product 1.1 fits equally well, so the product is checked and the single
    // values need only be finite.
    EXPECT_NEAR(s.x[0] * s.x[1], 1.1, 1e-6);
    EXPECT_TRUE(s.x.allFinite());
}

TEST(FitSolver, OnlyTheJacobianAtTheStartWhenAsked) {
    FunctionModel m(fit_test::line_residuals);
    const auto s = evolvo::fit::evaluate_at(m, vec({1, 1}), box({-10, -10}, {10, 10}), settings());
    EXPECT_EQ(s.rule, StopRule::start_only);
    // One run for the start and one forward difference for each of the two parameters; no trial
    // step follows.
    EXPECT_EQ(s.calls, 3);
    EXPECT_EQ(s.x, vec({1, 1}));
    // The last residual is a + 3b - 5, so its derivative by b is t = 3.
    EXPECT_NEAR(s.J(3, 1), 3, 1e-6);
}

TEST(FitSolver, AStartOutsideTheBoxIsMovedToItsEdge) {
    // Each value is clamped by itself: -3 rises to 0, 12 falls to 10, and 0.5 is inside and stays.
    EXPECT_EQ(evolvo::fit::into_box(vec({-3, 0.5, 12}), box({0, 0, 0}, {1, 1, 10})),
              vec({0, 0.5, 10}));
}

}  // namespace
