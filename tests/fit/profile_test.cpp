// The quantiles behind the profile threshold, against printed tables of
// Student's t, of F(1, n) and of the normal distribution; the profiles of a
// straight line walked side by side and after a signal.
#include "fit/profile.h"

#include "fit/statistics.h"

#include <gtest/gtest.h>

#include "fit/uncertainty.h"
#include "function_model.h"

namespace {

using evolvo::fit::profile_threshold;
using evolvo::fit::student_t_quantile;

TEST(FitProfile, StudentsTQuantilesMatchTheTables) {
    struct Case {
        double p, nu, t;
    };
    const Case cases[] = {
        {0.975, 1, 12.7062047},   {0.975, 2, 4.30265273},
        {0.975, 8, 2.30600414},   {0.975, 18, 2.10092204},
        {0.995, 30, 2.74999565},  {0.9, 5, 1.47588405},
        {0.975, 1e6, 1.95996635}, {0.5, 3, 0},
        {0.025, 8, -2.30600414},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(student_t_quantile(c.p, c.nu), c.t, 1e-7) << c.p << " " << c.nu;
}

TEST(FitProfile, TheThresholdIsTheSumOfSquaresTimesOnePlusFOverTheDegreesOfFreedom) {
    // F(1, 8) at 95% = 5.31766
    EXPECT_NEAR(profile_threshold(10, 8, 0.95), 10 * (1 + 5.3176550 / 8), 1e-6);
    // F(1, 18) at 95% = 4.41387
    EXPECT_NEAR(profile_threshold(2, 18, 0.95), 2 * (1 + 4.4138734 / 18), 1e-6);
}

TEST(FitProfile, WithKnownErrorsTheThresholdIsChiSquaredPlusItsOneDegreeQuantile) {
    EXPECT_NEAR(profile_threshold(17, 8, 0.95, true), 17 + 3.8414588, 1e-6);
    EXPECT_NEAR(profile_threshold(17, 8, 0.99, true), 17 + 6.6348966, 1e-6);
    EXPECT_NEAR(evolvo::fit::normal_quantile(0.975), 1.95996398, 1e-8);
    EXPECT_NEAR(evolvo::fit::normal_quantile(0.001), -3.09023231, 1e-8);
}

// The line a + b t through (0, 1), (1, 3), (2, 2), (3, 5): a = b = 1.1,
// S = 2.7, s^2 = 1.35, SE(a) = sqrt(0.7 s^2), SE(b) = sqrt(0.2 s^2), and
// profile intervals of ± t(0.975, 2) SE exactly: a 1.1 ± 4.182662, b 1.1 ±
// 2.235724.
struct LineProfiles {
    fit_test::FunctionModel model{fit_test::line_residuals};
    evolvo::fit::Box box = fit_test::box({-100, -100}, {100, 100});
    evolvo::fit::SolverSettings settings;
    evolvo::fit::Solution best;
    evolvo::fit::Uncertainty u;
    LineProfiles() {
        best = evolvo::fit::solve(model, fit_test::vec({0, 0}), box, settings);
        u = evolvo::fit::uncertainty(best.x, best.J, best.r, box, 1e-6);
    }
    evolvo::fit::ProfileRun run(long at_once) {
        return evolvo::fit::profile(model, best, box, settings, u, {0, 1}, 0.95, at_once);
    }
};

TEST(FitProfile, SidesWalkedSideBySideGiveWhatOneAtATimeGives) {
    LineProfiles line;
    const evolvo::fit::ProfileRun one = line.run(1), four = line.run(4);
    ASSERT_EQ(one.profiles.size(), 2u);
    ASSERT_EQ(four.profiles.size(), 2u);
    const double low[] = {1.1 - 4.182662, 1.1 - 2.235724},
                 high[] = {1.1 + 4.182662, 1.1 + 2.235724};
    for (size_t k = 0; k < 2; ++k) {
        const evolvo::fit::Profile &a = one.profiles[k], &b = four.profiles[k];
        EXPECT_NEAR(a.lower.value, low[k], 1e-5);
        EXPECT_NEAR(a.upper.value, high[k], 1e-5);
        EXPECT_EQ(a.lower.value, b.lower.value);
        EXPECT_EQ(a.upper.value, b.upper.value);
        ASSERT_EQ(a.points.size(), b.points.size());
        // The points below the estimate first, in the order they were fitted.
        for (size_t i = 0; i < a.points.size(); ++i) {
            EXPECT_EQ(a.points[i].value, b.points[i].value) << k << " " << i;
            EXPECT_EQ(a.points[i].sse, b.points[i].sse) << k << " " << i;
        }
        EXPECT_LT(a.points.front().value, line.best.x[static_cast<Eigen::Index>(k)]);
        EXPECT_GT(a.points.back().value, line.best.x[static_cast<Eigen::Index>(k)]);
    }
}

TEST(FitProfile, ASignalEndsTheSidesRunningAndLeavesOutTheProfilesNotBegun) {
    LineProfiles line;
    // Both sides of a run together; the signal comes with their first round.
    line.model.signal_after = static_cast<long>(line.model.seen.size()) + 2;
    const evolvo::fit::ProfileRun run = line.run(2);
    EXPECT_EQ(run.signal, 15);
    ASSERT_EQ(run.profiles.size(), 1u);
    EXPECT_EQ(run.profiles[0].lower.failure, "ended by signal 15");
    EXPECT_EQ(run.profiles[0].upper.failure, "ended by signal 15");
}

}  // namespace
