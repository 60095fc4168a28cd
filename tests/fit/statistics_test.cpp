// The distributions behind the report's p-value and confidence intervals,
// against values of the printed tables (and closed forms where there are).
#include "fit/statistics.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using evolvo::fit::chi2_upper_tail;
using evolvo::fit::student_t_quantile;
using evolvo::fit::upper_gamma;

TEST(FitStatistics, TheChiSquaredTailMatchesTheTables) {
    struct Case {
        double chi2, dof, tail;
    };
    // Critical values of the 5% and 1% points; dof 2 is exp(-chi2/2).
    const Case cases[] = {
        {3.841458821, 1, 0.05},
        {6.634896601, 1, 0.01},
        {18.30703805, 10, 0.05},
        {23.20925116, 10, 0.01},
        {124.3421134, 100, 0.05},
        {4, 2, 0.1353352832366127},
        {0.1025865195, 2, 0.95},
        {0, 3, 1},
        {1000, 3, 0},
    };
    // The tolerance has an absolute and a relative part: for a tail of 0.05 it is 1e-9 + 5e-9 =
    // 6e-9, and for the tail of 0 at chi2 = 1000 the absolute 1e-9 alone remains.
    for (const Case& c : cases)
        EXPECT_NEAR(chi2_upper_tail(c.chi2, c.dof), c.tail, 1e-9 + 1e-7 * c.tail)
            << c.chi2 << " " << c.dof;
}

TEST(FitStatistics, TheIncompleteGammaOnBothSidesOfItsSwitch) {
    // Q(1, x) = exp(-x); Q(0.5, x) = erfc(sqrt(x)).
    for (double x : {0.01, 0.5, 1.49, 1.51, 3.0, 30.0}) {
        // The points 1.49 and 1.51 lie just either side of 1.5, which is a + 1 for a = 0.5, so a
        // jump between two ways of computing would show there.
        EXPECT_NEAR(upper_gamma(1, x), std::exp(-x), 1e-13) << x;
        EXPECT_NEAR(upper_gamma(0.5, x), std::erfc(std::sqrt(x)), 1e-13) << x;
    }
    // Arguments outside the domain give NaN, not an exception. NaN is unequal even to itself,
    // hence isnan.
    EXPECT_TRUE(std::isnan(upper_gamma(0, 1)));
    EXPECT_TRUE(std::isnan(upper_gamma(1, -1)));
    EXPECT_TRUE(std::isnan(chi2_upper_tail(1, 0)));
}

TEST(FitStatistics, TheTQuantileMatchesTheTables) {
    struct Case {
        double p, dof, t;
    };
    // The pair 0.025 and 0.975 at 10 degrees checks the symmetry about the median 0. With one
    // degree the quantile is tan(pi (p - 0.5)), which is 12.706 for p = 0.975.
    const Case cases[] = {
        {0.975, 1, 12.70620474},   {0.975, 2, 4.302652730},
        {0.975, 10, 2.228138852},  {0.995, 5, 4.032142984},
        {0.95, 30, 1.697260887},   {0.975, 1000, 1.962339081},
        {0.025, 10, -2.228138852}, {0.5, 7, 0},
        {0.9, 3, 1.637744354},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(student_t_quantile(c.p, c.dof), c.t, 1e-8) << c.p << " " << c.dof;
    EXPECT_TRUE(std::isnan(student_t_quantile(1, 5)));
    EXPECT_TRUE(std::isnan(student_t_quantile(0.9, 0)));
}

}  // namespace
