// The starts of --multistart and how outcomes are told apart as minima.
#include "fit/multistart.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fit/halton.h"

namespace evolvo::fit {
namespace {

TEST(Halton, RadicalInversesAsWrittenOut) {
    const struct {
        unsigned long index;
        unsigned base;
        double expected;
    } cases[] = {{1, 2, 0.5},     {2, 2, 0.25},     {3, 2, 0.75},        {6, 2, 0.375},
                 {1, 3, 1.0 / 3}, {5, 3, 7.0 / 9},  {1, 5, 0.2},         {0, 7, 0},
                 {11, 5, 0.28},   {9, 3, 1.0 / 27}, {13, 11, 23.0 / 121}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(radical_inverse(c.index, c.base), c.expected) << c.index << " " << c.base;
    const std::vector<double> third = halton_point(3, 3);
    ASSERT_EQ(third.size(), 3u);
    EXPECT_DOUBLE_EQ(third[0], 0.75);
    EXPECT_DOUBLE_EQ(third[1], 1.0 / 9);
    EXPECT_DOUBLE_EQ(third[2], 0.6);
}

Box unit_box() {
    Box b{Eigen::VectorXd(2), Eigen::VectorXd(2)};
    b.lower << 0, -10;
    b.upper << 1, 10;
    return b;
}

TEST(Halton, StartsLieInsideTheBounds) {
    const Box b = unit_box();
    const Eigen::VectorXd x = multistart_point(1, b);
    EXPECT_DOUBLE_EQ(x[0], 0.5);
    EXPECT_DOUBLE_EQ(x[1], -10 + 20.0 / 3);
}

StartOutcome at(long start, double sse, double x, double y, double se) {
    StartOutcome o;
    o.start = start;
    o.ok = true;
    o.sse = sse;
    o.s2 = 1;
    o.x = {x, y};
    o.standard_error = {se, se};
    return o;
}

TEST(Minima, SameWithinATenthOfTheStandardErrorOrOfTheRange) {
    const Box b = unit_box();
    EXPECT_TRUE(same_minimum(at(0, 1, 0.5, 1, 0.1), at(1, 1, 0.509, 1, 0.1), b));
    EXPECT_FALSE(same_minimum(at(0, 1, 0.5, 1, 0.1), at(1, 1, 0.52, 1, 0.1), b));
    // Without standard errors: 1e-4 of the range, 2e-3 for the second.
    EXPECT_TRUE(same_minimum(at(0, 1, 0.5, 1, NAN), at(1, 1, 0.5, 1.0019, NAN), b));
    EXPECT_FALSE(same_minimum(at(0, 1, 0.5, 1, NAN), at(1, 1, 0.5, 1.0021, NAN), b));
}

TEST(Minima, GroupedBySumOfSquaresAndJudgedAgainstTheNoise) {
    const Box b = unit_box();
    StartOutcome failed = at(3, 0, 0.9, 9, 0.1);
    failed.ok = false;
    const std::vector<Minimum> m =
        distinct_minima({at(0, 2.0, 0.2, 1, 0.01), at(1, 1.0, 0.8, 1, 0.01),
                         at(2, 1.0001, 0.8001, 1, 0.01), failed},
                        b);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0].starts, (std::vector<long>{1, 2}));
    EXPECT_EQ(m[1].starts, (std::vector<long>{0}));
    // s² = 1: a rise of 1 is within 3.84 s², so the two are equally good.
    const std::string text = minima_text(m, {"x", "y"}, 4, 0, 1);
    EXPECT_EQ(text,
              "multistart: 4 starts fitted now, 0 read back, 1 failed; 2 distinct minima\n"
              "minimum 1: sum of squares 1 (starts 1, 2)\n"
              "  x:  0.8  +/-  0.01\n"
              "  y:  1  +/-  0.01\n"
              "minimum 2: sum of squares 2 (starts 0)\n"
              "  x:  0.2  +/-  0.01\n"
              "  y:  1  +/-  0.01\n"
              "the parameters are not determined uniquely: minima 1 and 2 fit equally well "
              "(their sums of squares differ by 1, less than 3.84 s^2 = 3.84146)\n");
    std::vector<Minimum> apart = m;
    apart[1].best.sse = 5;
    EXPECT_EQ(minima_text(apart, {"x", "y"}, 4, 0, 1).find("not determined"), std::string::npos);
}

}  // namespace
}  // namespace evolvo::fit
