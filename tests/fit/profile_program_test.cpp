// --profile with real model processes, against profiles computed apart from
// evolvo-fit: for a straight line the profile interval is the linear one,
// estimate ± t·SE, exactly; for a·exp(−k t) the profile of k is the sum of
// squares with a solved for in closed form, and that of a a one-dimensional
// minimization in k, both found by bisection to 1e-12. The data carry a
// fixed ripple of 0.1·sin(1.7 i + 0.3) so that the sum of squares is not 0.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "files.h"
#include "programs.h"

namespace {

double ripple(int i) { return 0.1 * std::sin(1.7 * i + 0.3); }

// The command prints "o<i> <value>" for i = 0..count-1, value an awk
// expression in t = spacing · i; each observation's target is data(i).
void write_fit(const support::ScratchDir& dir, const std::string& parameters,
               const std::string& value, double spacing, int count, double (*data)(int),
               const char* weight = "1") {
    support::write_file(dir / "conditio.dat",
                        "Profile\nParameterzahl: 2\nName Start Unten Oben\n" + parameters);
    char head[240];
    std::snprintf(head, sizeof head,
                  "command awk -v a={{a}} -v b={{b}} 'BEGIN { for (i = 0; i < %d; i++) { t = "
                  "%g * i; printf \"o%%d %%.15g\\n\", i, %s } }'\n",
                  count, spacing, value.c_str());
    std::string cfg = head;
    for (int i = 0; i < count; ++i) {
        char line[160];
        std::snprintf(line, sizeof line, "observation o%d %.17g %s stdout regex ^o%d (\\S+)\n", i,
                      data(i), weight, i);
        cfg += line;
    }
    support::write_file(dir / "evolvo-sim.cfg", cfg);
}

double line_data(int i) { return 1 + 0.5 * i + ripple(i); }
double decay_data(int i) { return 3 * std::exp(-0.4 * 0.5 * i) + ripple(i); }

struct Interval {
    double lower = NAN, upper = NAN;
    std::string line;
};

// "  NAME: LOWER to UPPER; linear ..." from the profile block.
Interval interval_of(const std::string& out, const std::string& name) {
    const size_t at = out.find("\n  " + name + ": ");
    if (at == std::string::npos) return {};
    Interval v;
    v.line = out.substr(at + 1, out.find('\n', at + 1) - at - 1);
    const char* text = v.line.c_str() + name.size() + 4;
    char* end = nullptr;
    v.lower = std::strtod(text, &end);
    const size_t to = v.line.find(" to ");
    if (to != std::string::npos) v.upper = std::strtod(v.line.c_str() + to + 4, nullptr);
    return v;
}

struct Reference {
    const char* name;
    double estimate, lower, upper;
};

void expect_within(const Interval& v, const Reference& r, double share) {
    EXPECT_NEAR(v.lower, r.lower, share * (r.estimate - r.lower)) << r.name << ": " << v.line;
    EXPECT_NEAR(v.upper, r.upper, share * (r.upper - r.estimate)) << r.name << ": " << v.line;
}

TEST(FitProfileProgram, AStraightLinesProfileIntervalIsItsLinearOne) {
    support::ScratchDir dir;
    write_fit(dir, "a 0 -10 10\nb 0 -10 10\n", "a + b * t", 1, 10, line_data);
    const auto r = support::run(EVOLVO_FIT, dir.path(), "-j 2 --profile");
    ASSERT_EQ(r.status, 0) << r.err;
    // a ± t(0.975, 8)·SE from the normal equations.
    const Reference refs[] = {{"a", 1.0129186840, 0.9122879242, 1.1135494438},
                              {"b", 0.4994801577, 0.4806302893, 0.5183300260}};
    for (const Reference& ref : refs) expect_within(interval_of(r.out, ref.name), ref, 1e-4);
    const std::string points = support::read_file(dir / "evolvo-fit.profile.csv");
    EXPECT_EQ(points.rfind("name,value,sse\na,1.01291", 0), 0u) << points;
    EXPECT_NE(points.find("\nb,"), std::string::npos) << points;
}

TEST(FitProfileProgram, TheConfidenceLevelSetsTheThreshold) {
    // a ± t(0.995, 8)·SE, t = 3.355387.
    support::ScratchDir dir;
    write_fit(dir, "a 0 -10 10\nb 0 -10 10\n", "a + b * t", 1, 10, line_data);
    const auto r = support::run(EVOLVO_FIT, dir.path(), "--confidence 0.99 --profile=a");
    ASSERT_EQ(r.status, 0) << r.err;
    expect_within(interval_of(r.out, "a"), {"a", 1.0129186840, 0.8664943253, 1.1593430426}, 1e-4);
    EXPECT_NE(r.out.find("Profile intervals (99%"), std::string::npos) << r.out;
}

TEST(FitProfileProgram, AnExponentialDecaysProfileIntervalIsAsymmetricAsTheReference) {
    support::ScratchDir dir;
    write_fit(dir, "a 1 0 10\nb 1 0 5\n", "a * exp(-b * t)", 0.5, 20, decay_data);
    const auto r = support::run(EVOLVO_FIT, dir.path(), "--profile=b,a");
    ASSERT_EQ(r.status, 0) << r.err;
    const Reference refs[] = {{"b", 0.4042306736, 0.3805441257, 0.4293167471},
                              {"a", 3.0324161139, 2.9171302367, 3.1490654769}};
    for (const Reference& ref : refs) expect_within(interval_of(r.out, ref.name), ref, 0.02);
    EXPECT_NE(r.out.find("sum of squares up to 0.12189"), std::string::npos) << r.out;
}

TEST(FitProfileProgram, WithKnownErrorsTheThresholdIsChiSquaredsOneDegreeQuantile) {
    // sigma 0.1 on every observation: chi^2 = SSE/0.01, and each side ends
    // where it has risen by 3.8414588.
    support::ScratchDir dir;
    write_fit(dir, "a 1 0 10\nb 1 0 5\n", "a * exp(-b * t)", 0.5, 20, decay_data, "sigma 0.1");
    const auto r = support::run(EVOLVO_FIT, dir.path(), "--profile");
    ASSERT_EQ(r.status, 0) << r.err;
    const Reference refs[] = {{"b", 0.4042306736, 0.3744826084, 0.4362198121},
                              {"a", 3.0324161139, 2.8868002643, 3.1802141066}};
    for (const Reference& ref : refs) expect_within(interval_of(r.out, ref.name), ref, 0.02);
    EXPECT_NE(r.out.find("up to 13.630"), std::string::npos) << r.out;
}

TEST(FitProfileProgram, AnEndBeyondTheBoundIsOpen) {
    support::ScratchDir dir;
    write_fit(dir, "a 1 0 10\nb 0.3 0 0.42\n", "a * exp(-b * t)", 0.5, 20, decay_data);
    const auto r = support::run(EVOLVO_FIT, dir.path(), "--profile=b");
    ASSERT_EQ(r.status, 0) << r.err;
    const Interval v = interval_of(r.out, "b");
    EXPECT_NEAR(v.lower, 0.3805441257, 0.02 * (0.4042306736 - 0.3805441257)) << v.line;
    EXPECT_NE(v.line.find("to 0.42 (open above)"), std::string::npos) << v.line;
    EXPECT_EQ(r.out.find("\n  a: "), std::string::npos) << r.out;
}

TEST(FitProfileProgram, AProfilePointBelowTheEstimateIsSaid) {
    // Five model runs end the fit far from its minimum; the profile's own
    // fits then find less than the estimate's sum of squares.
    support::ScratchDir dir;
    write_fit(dir, "a 1 0 10\nb 1 0 5\n", "a * exp(-b * t)", 0.5, 20, decay_data);
    const auto r = support::run(EVOLVO_FIT, dir.path(), "--max-evaluations 5 --profile=b");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("evolvo-fit: the profile of b fits better at "), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("): the fit did not end at the least sum of squares\n"), std::string::npos)
        << r.err;
}

TEST(FitProfileProgram, AnUnknownNameIsRefusedBeforeAnyModelRun) {
    support::ScratchDir dir;
    write_fit(dir, "a 0 -10 10\nb 0 -10 10\n", "a + b * t", 1, 10, line_data);
    const auto r = support::run(EVOLVO_FIT, dir.path(), "--profile=a,c");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "evolvo-fit: --profile: Profile has no parameter c\n");
    EXPECT_FALSE(support::exists(dir / "evolvo-fit.erg"));
}

}  // namespace
