// The quantiles behind the profile threshold, against printed tables of
// Student's t, of F(1, n) and of the normal distribution.
#include "fit/profile.h"

#include "fit/statistics.h"

#include <gtest/gtest.h>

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

}  // namespace
