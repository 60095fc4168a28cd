// The starts of --multistart, how outcomes are told apart as minima, and
// the file that keeps the finished starts for a run after a kill.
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

// A run with K = 2 and the one parameter p; the rows as the writer writes
// them.
const std::string run_id = "# evolvo-fit --multistart 2 halton; p 1 0 2";
const std::string head = run_id + "\nstart,status,sse,s2,calls,p,se:p\n";
const std::string row_1 = "1,ok,0.5,0.25,7,1.5,0.125\n";
const std::string row_2 = "2,failed,0,nan,3,0.75,nan\n";

MultistartFile read_text(const std::string& text) {
    return read_multistart_file(text, run_id, 1, 2, "m.csv");
}

std::string starts_of(const MultistartFile& f) {
    std::string s;
    for (const auto& [k, o] : f.done) s += std::to_string(k) + " ";
    return s;
}

TEST(MultistartFile, TakesWholeRowsOfThisRunOnly) {
    const std::string kept = head + row_1;
    const struct {
        std::string text, starts;
        size_t whole;  // the length of the whole lines
    } cases[] = {
        {head + row_1 + row_2, "1 2 ", kept.size() + row_2.size()},
        // A kill in the middle of the last row, its fields all there.
        {kept + "2,failed,0,nan,3,0.75,na", "1 ", kept.size()},
        {kept + "2,failed,0,nan,3,0.7", "1 ", kept.size()},
        // Start 3 is not one of this run's; a row of the wrong width.
        {head + "3,ok,0.5,0.25,7,1.5,0.125\n" + "0,ok,1,1,1,1\n" + row_2, "2 ",
         head.size() + 39 + row_2.size()},
        // The last row of a start counts.
        {kept + "1,ok,0.25,0.25,9,1.25,0.125\n", "1 ", kept.size() + 28},
        // A kill before the first line was written leaves an empty file.
        {"", "", 0},
        {run_id, "", 0},
    };
    for (const auto& c : cases) {
        const MultistartFile f = read_text(c.text);
        EXPECT_EQ(starts_of(f), c.starts) << c.text;
        EXPECT_EQ(f.whole, c.whole) << c.text;
        EXPECT_EQ(f.torn_end, c.whole != c.text.size()) << c.text;
    }
    const MultistartFile f = read_text(head + row_1 + "1,ok,0.25,0.25,9,1.25,0.125\n");
    EXPECT_EQ(f.done.at(1).calls, 9);
    EXPECT_DOUBLE_EQ(f.done.at(1).x[0], 1.25);
}

TEST(MultistartFile, RefusesAnotherRunsFile) {
    for (const std::string& text : {std::string("# evolvo-fit --multistart 3 halton; p 1 0 2\n"),
                                    "\n" + head, std::string("# evolvo-fit --multi")}) {
        try {
            read_text(text);
            ADD_FAILURE() << text;
        } catch (const MultistartError& e) {
            EXPECT_EQ(e.what,
                      "m.csv belongs to another multistart run (another K, configuration, "
                      "problem, start or bounds); remove it or run elsewhere");
        }
    }
}

// Whatever the writer writes is read back as it was, numbers below the
// smallest normal double too.
TEST(MultistartFile, ReadsBackWhatTheWriterWrites) {
    StartOutcome o;
    o.start = 2;
    o.ok = true;
    o.sse = 4.9406564584124654e-324;
    o.s2 = -0.0;
    o.calls = 12;
    o.x = {2.2250738585072009e-308};
    o.standard_error = {INFINITY};
    EXPECT_EQ(multistart_row(o),
              "2,ok,4.9406564584124654e-324,-0,12,2.2250738585072009e-308,inf\n");
    const MultistartFile f = read_text(head + multistart_row(o));
    ASSERT_EQ(starts_of(f), "2 ");
    const StartOutcome& r = f.done.at(2);
    EXPECT_EQ(r.sse, o.sse);
    EXPECT_TRUE(std::signbit(r.s2));
    EXPECT_EQ(r.x[0], o.x[0]);
    EXPECT_EQ(r.standard_error[0], INFINITY);
    // Beyond the doubles there is nothing the writer writes.
    EXPECT_EQ(starts_of(read_text(head + "1,ok,1e999,0.25,7,1.5,0.125\n")), "");
}

}  // namespace
}  // namespace evolvo::fit
