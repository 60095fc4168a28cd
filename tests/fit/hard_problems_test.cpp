// The solver where a plain Levenberg-Marquardt goes wrong: a flat start, a
// run of rejections at a bad start, parameters at or near 0, numbers that
// overflow, and a pair the data cannot tell apart.
#include <gtest/gtest.h>

#include <cmath>

#include "fit/damping.h"
#include "fit/levenberg_marquardt.h"
#include "fit/step_bound.h"
#include "fit/uncertainty.h"
#include "function_model.h"

namespace {

using evolvo::fit::SolverSettings;
using evolvo::fit::StopRule;
using fit_test::box;
using fit_test::FunctionModel;
using fit_test::vec;

SolverSettings budget(long runs) {
    SolverSettings s;
    s.max_evaluations = runs;
    return s;
}

// a exp(-b t) at t = 0, 0.5, ..., 9.5 against 3 exp(-0.4 t) with a fixed
// scatter; the model fails where it overflows, as a program would.
std::optional<std::vector<double>> decay(const Eigen::VectorXd& p) {
    std::vector<double> r;
    for (int i = 0; i < 20; ++i) {
        const double t = 0.5 * i;
        const double v = p[0] * std::exp(-p[1] * t);
        if (!std::isfinite(v) || std::fabs(v) > 1e300) return std::nullopt;
        r.push_back(v - 3 * std::exp(-0.4 * t) - 0.01 * ((i % 3) - 1));
    }
    return r;
}

// Brown and Dennis's function (Moré, Garbow, Hillstrom no. 16): a large
// residual problem whose least sum of squares is 85822.2016.
std::optional<std::vector<double>> brown_dennis(const Eigen::VectorXd& x) {
    std::vector<double> r;
    for (int i = 1; i <= 20; ++i) {
        const double t = i / 5.0;
        const double a = x[0] + t * x[1] - std::exp(t), b = x[2] + x[3] * std::sin(t) - std::cos(t);
        r.push_back(a * a + b * b);
    }
    return r;
}

TEST(FitHardProblems, AFlatStartReachesTheOptimumInFewRuns) {
    // From b = 20 the curve is a spike at t = 0 and flat after: the
    // unbounded Gauss-Newton steps took 67 runs here.
    FunctionModel m(decay);
    const auto s = evolvo::fit::solve(m, vec({1, 20}), box({-1e6, -1e6}, {1e6, 1e6}), budget(40));
    EXPECT_NEAR(s.x[0], 2.99573, 1e-4);
    EXPECT_NEAR(s.x[1], 0.399396, 1e-5);
    EXPECT_NEAR(s.sse, 0.001267001078, 1e-11);
}

TEST(FitHardProblems, BrownDennisIsSolvedWithinItsBudget) {
    // λ multiplied by 2, 4, 8, 16, 32 in the rejections at the start never
    // came down in time: 124290 after 500 runs. Now within 3e-6.
    FunctionModel m(brown_dennis);
    const double wide = 1e6;
    const auto s = evolvo::fit::solve(m, vec({25, 5, -5, -1}),
                                      box({-wide, -wide, -wide, -wide}, {wide, wide, wide, wide}),
                                      budget(500));
    EXPECT_LE(s.sse, 85822.2016 * (1 + 1e-5));
}

TEST(FitHardProblems, TheDampingGrowsBoundedAndComesBack) {
    evolvo::fit::Damping d;
    for (int k = 0; k < 5; ++k) d.rejected();
    EXPECT_DOUBLE_EQ(d.lambda(), 1e-3 * 2 * 4 * 8 * 8 * 8);
    d.accepted(1);
    EXPECT_DOUBLE_EQ(d.lambda(), 1e-3 * 2 * 4 * 8 * 8 * 8 / 3);
    d.rejected();  // the growth starts at 2 again
    EXPECT_DOUBLE_EQ(d.lambda(), 1e-3 * 2 * 4 * 8 * 8 * 8 / 3 * 2);
}

TEST(FitHardProblems, AStepIsBoundedByEachParametersSizeOrItsRangeAsAWhole) {
    const auto b = box({-10, -10, -1e10}, {10, 10, 1e10});
    // Scales 2, 1 (a tenth of the range, at most 1) and 1: the first moves
    // the most, 5 times its scale, and the step is a fifth of itself.
    EXPECT_EQ(evolvo::fit::bounded_step(vec({10, 0.5, -2}), vec({2, 0, 0}), b, 1),
              vec({2, 0.1, -0.4}));
    EXPECT_EQ(evolvo::fit::bounded_step(vec({1, 0.5, 0}), vec({2, 0, 0}), b, 1), vec({1, 0.5, 0}));
    EXPECT_EQ(evolvo::fit::bounded_step(vec({10, 0.5, -2}), vec({2, 0, 0}), b, 0),
              vec({10, 0.5, -2}));
}

TEST(FitHardProblems, DifferenceStepsHaveAFloorNearZero) {
    const auto h = evolvo::fit::difference_steps(vec({1e-6, 0, 0.5}),
                                                 box({-100, -1e10, 0}, {100, 1e10, 1}), 1e-4);
    EXPECT_DOUBLE_EQ(h[0], 1e-5);  // 0.1, not 1e-6 nor a thousandth of 200
    EXPECT_DOUBLE_EQ(h[1], 1e-5);  // 0.1, not a thousandth of 2e10
    EXPECT_DOUBLE_EQ(h[2], 5e-5);
}

TEST(FitHardProblems, AParameterAtZeroInAWideBoxMoves) {
    // a exp(-p t) with the data's p = 0.4; from p = 0 in ±1e10 the old
    // difference step was 2000 and the model overflowed on one side.
    FunctionModel m([](const Eigen::VectorXd& x) { return decay(vec({x[0], x[1]})); });
    const auto s = evolvo::fit::solve(m, vec({1, 0}), box({0, -1e10}, {10, 1e10}), budget(60));
    EXPECT_NEAR(s.x[1], 0.399396, 1e-5);
}

TEST(FitHardProblems, NumbersThatOverflowEndWithTheTrueReasonAndNoCrash) {
    struct Case {
        const char* name;
        FunctionModel::Function f;
        const char* why;
    };
    const Case cases[] = {
        {"sum",
         [](const Eigen::VectorXd& p) {
             return std::optional(std::vector<double>{1e155 * (1 + p[0]), 1e155});
         },
         "the sum of squares of the residuals is not a finite number (the residuals are too "
         "large to square and add, or not numbers)"},
        {"normal matrix",
         [](const Eigen::VectorXd& p) {
             return std::optional(std::vector<double>{1e153 * std::exp(20 * (p[0] - 0.5)), 1e153});
         },
         "J^T J is not a finite number (the Jacobian's columns are too large to multiply, or "
         "not numbers)"},
        {"nan column",
         [](const Eigen::VectorXd& p) {
             return std::optional(std::vector<double>{p[0] == 0.5 ? 1.0 : std::nan(""), 2.0});
         },
         "J^T J is not a finite number (the Jacobian's columns are too large to multiply, or "
         "not numbers)"},
    };
    for (const Case& c : cases) {
        FunctionModel m(c.f);
        const auto s = evolvo::fit::solve(m, vec({0.5}), box({-1}, {1}), budget(100));
        EXPECT_EQ(s.rule, StopRule::model_failed) << c.name;
        EXPECT_EQ(s.why, c.why) << c.name;
    }
}

TEST(FitHardProblems, ADampingPastUseSaysNoStepLoweredTheSum) {
    FunctionModel m(decay);
    for (long call = 4; call < 100; ++call) m.failing_calls.insert(call);  // every trial
    SolverSettings st = budget(100);
    st.damping.largest = 1e-2;
    const auto s = evolvo::fit::solve(m, vec({1, 1}), box({0, 0}, {10, 10}), st);
    EXPECT_EQ(s.why, "no step lowered the sum of squares (the damping grew past 0.01)");
    EXPECT_EQ(s.calls, 6);  // λ 1e-3, 2e-3, 8e-3, then 6.4e-2 is past it
}

TEST(FitHardProblems, APairTheDataCannotTellApartIsNamedWithWhatIsSeen) {
    // y = exp(-(k1 + 2 k2) t): only k1 + 2 k2 is seen.
    Eigen::MatrixXd J(4, 2);
    Eigen::VectorXd r(4);
    for (int i = 0; i < 4; ++i) {
        J(i, 0) = -i * std::exp(-i);
        J(i, 1) = 2 * J(i, 0) * (1 + 1e-9 * i);  // noise below any limit
        r[i] = 0.01 * (i % 2 ? 1 : -1);
    }
    const auto u = evolvo::fit::uncertainty(vec({0.3, 0.35}), J, r, box({0, 0}, {5, 5}), 1e-6);
    ASSERT_EQ(u.confounded.size(), 1u);
    EXPECT_EQ(u.confounded[0].a, 0);
    EXPECT_EQ(u.confounded[0].b, 1);
    EXPECT_NEAR(u.confounded[0].factor, 2, 1e-6);
    // Told apart, if only just: nothing named.
    J(3, 1) *= 1.1;
    EXPECT_TRUE(evolvo::fit::uncertainty(vec({0.3, 0.35}), J, r, box({0, 0}, {5, 5}), 1e-6)
                    .confounded.empty());
}

// Osborne's first problem (Moré, Garbow, Hillstrom no. 17): five
// parameters, a least sum of squares of 5.46489469748e-05.
std::optional<std::vector<double>> osborne(const Eigen::VectorXd& x) {
    const double y[] = {0.844, 0.908, 0.932, 0.936, 0.925, 0.908, 0.881, 0.850, 0.818,
                        0.784, 0.751, 0.718, 0.685, 0.658, 0.628, 0.603, 0.580, 0.558,
                        0.538, 0.522, 0.506, 0.490, 0.478, 0.467, 0.457, 0.448, 0.438,
                        0.431, 0.424, 0.420, 0.414, 0.411, 0.406};
    std::vector<double> r;
    for (int i = 0; i < 33; ++i) {
        const double t = 10.0 * i;
        r.push_back(y[i] - (x[0] + x[1] * std::exp(-t * x[3]) + x[2] * std::exp(-t * x[4])));
    }
    return r;
}

// The model runs up to the first point within 1e-6 of the least sum of
// squares, from the model's record.
long runs_to_optimum(const FunctionModel& m, double best) {
    for (size_t k = 0; k < m.seen.size(); ++k)
        if (fit_test::vec(*osborne(m.seen[k])).squaredNorm() <= best * (1 + 1e-6))
            return static_cast<long>(k) + 1;
    return -1;
}

TEST(FitHardProblems, BroydenUpdatesReachTheOptimumInFewerRunsAndEndOnAnEstimate) {
    // A full Jacobian costs five runs an iteration; an update none while
    // the steps are kept.
    const auto b5 = box({-1e6, -1e6, -1e6, -1e6, -1e6}, {1e6, 1e6, 1e6, 1e6, 1e6});
    const Eigen::VectorXd start = vec({0.5, 1.5, -1, 0.01, 0.02});
    SolverSettings st = budget(600);
    FunctionModel full(osborne);
    const auto f = evolvo::fit::solve(full, start, b5, st);
    st.broyden = true;
    FunctionModel updated(osborne);
    const auto b = evolvo::fit::solve(updated, start, b5, st);
    EXPECT_NEAR(b.sse, f.sse, 1e-12);
    EXPECT_EQ(runs_to_optimum(full, 5.46489469748e-05), 122);
    EXPECT_EQ(runs_to_optimum(updated, 5.46489469748e-05), 67);
    // The error bars come from differences at the end point, not an update.
    FunctionModel again(osborne);
    const auto j = evolvo::fit::jacobian(again, b.x, b.r, b5, 1e-4, false);
    EXPECT_LT((b.J - j.J).norm(), 1e-9 * j.J.norm());
}

}  // namespace
