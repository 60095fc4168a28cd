// The residuals behind the calibration rules' values, one per measured point
// or observation, as a least-squares fit takes them.
#include "coupling/residuals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "coupling/configuration.h"
#include "coupling/evaluation.h"
#include "files.h"

namespace {

using evolvo::coupling::Point;
using evolvo::coupling::Rule;
using evolvo::coupling::Series;

// Columns count from 1, as the tests show: x = 1 and y = 3 pick the first and third number of a
// row. The table name is not opened by these tests, since the rows come from a string, but it
// appears in failure texts such as "x does not rise in out.txt".
Series table_columns(int x, int y) {
    Series s;
    s.table = "out.txt";
    s.x_column = x;
    s.y_column = y;
    return s;
}

// Feeds the table text through a string stream, so no scratch directory is needed. Each call
// builds a fresh stream, because reading uses one up.
evolvo::coupling::ResidualVector series(const std::string& table, const std::vector<Point>& m,
                                        const Series& s = table_columns(1, 2)) {
    std::istringstream in(table);
    return evolvo::coupling::series_residuals(in, s, m);
}

TEST(CouplingResiduals, SeriesGivesSimulatedMinusMeasuredAtEachPointInterpolated) {
    // Between rows, at a row, and at the table's first and last x.
    const auto r = series("# f gain\n1 10\n2 20\n4 40\n", {{1, 9}, {1.5, 14}, {2, 20.5}, {4, 43}});
    ASSERT_TRUE(r.ok()) << r.failure;
    // At x = 1.5 the rows (1, 10) and (2, 20) interpolate to 15, and 15 - 14 = 1. Exact comparison
    // works because these values are exact in binary.
    EXPECT_EQ(r.values, (std::vector<double>{1, 1, -0.5, -3}));
    // The series rule's value is the mean of the squares: 1 + 1 + 0.25 + 9 = 11.25 over 4 points.
    EXPECT_DOUBLE_EQ(evolvo::coupling::value_of(Rule::series, r.values), 11.25 / 4);
}

TEST(CouplingResiduals, SeriesAgreesWithTheValueEvolvoSimAnswers) {
    const std::string table = "0 1 0.5\n1 2 0.7\n2 5 0.1\n3 4 0.9\n";
    const std::vector<Point> m{{0.25, 1.1}, {1.5, 3.0}, {2.75, 4.5}};
    const Series s = table_columns(1, 3);
    std::istringstream in(table);
    // Computes the same quantity by the other route, which yields one number instead of a vector;
    // the two must stay in step if either changes.
    const auto value = evolvo::coupling::series_deviation(in, s, m);
    const auto r = series(table, m, s);
    // Must stop the test here, since the next line dereferences the optional number.
    ASSERT_TRUE(r.ok() && value.number);
    // The value is about 7.17, where neighbouring doubles lie about 9e-16 apart, so the tolerance
    // allows a difference of one rounding step.
    EXPECT_NEAR(evolvo::coupling::value_of(Rule::series, r.values), *value.number, 1e-15);
}

TEST(CouplingResiduals, SeriesFailuresAreWorded) {
    struct Case {
        std::string table;
        std::vector<Point> measured;
        const char* failure;
    };
    // An empty table counts as ending before the measured x. In the case with rows (0, 0) and (1,
    // -1e308), the residual at 0.5 is about -5e307 and still finite, but its square overflows, so
    // a failure is expected even though the residual itself could be stored.
    const Case cases[] = {
        {"1 1\n2 2\n", {{0.5, 1}}, "the measured x = 0.500000 lies before the simulated series"},
        {"1 1\n2 2\n", {{2.5, 1}}, "the measured x = 2.500000 lies beyond the simulated series"},
        {"1 1\n3 2\n2 2\n", {{3.5, 1}}, "x does not rise in out.txt at x = 2.000000"},
        {"1 1\n", {}, "no measured points"},
        {"", {{1, 1}}, "the measured x = 1.000000 lies beyond the simulated series"},
        {"0 1e308\n1 -1e308\n", {{0.5, 1e308}}, "the deviation is not a finite number"},
        {"0 0\n1 -1e308\n", {{0.5, 1}}, "the deviation is not a finite number"},
        {"0 1\n1 nan\n2 2\n", {{0.5, 1}}, "line 2: column 2 holds \"nan\", not a finite number"},
    };
    for (const Case& c : cases) {
        const auto r = series(c.table, c.measured);
        EXPECT_FALSE(r.ok());
        // A failure leaves no partial values behind, so a caller cannot fit against half a vector.
        EXPECT_TRUE(r.values.empty());
        EXPECT_EQ(r.failure, c.failure) << c.table;
    }
}

TEST(CouplingResiduals, ObservationsAreWeightedDifferencesFromTheirTargets) {
    support::ScratchDir dir;
    support::write_file(dir / "evolvo-sim.stdout", "gain 3\n");
    support::write_file(dir / "q.txt", "q -1\n");
    // The numbers after an observation's name are its target, then its weight.
    const auto c = evolvo::coupling::parse_configuration(
        "command true\n"
        "observation gain 2 4 stdout line 1 word 2\n"
        "observation q 1 0.25 q.txt regex ^q (\\S+)\n",
        "fit.cfg");
    const auto r = evolvo::coupling::residuals_in(c, {}, dir.path());
    ASSERT_TRUE(r.ok()) << r.failure;
    // The square root of the weight scales each difference: 2 * (3 - 2) = 2 for gain and 0.5 * (-1
    // - 1) = -1 for q. Squaring then brings back the full weight.
    EXPECT_EQ(r.values, (std::vector<double>{2, -1}));
    // Observations are summed, not averaged: 4 + 1 = 5.
    EXPECT_DOUBLE_EQ(evolvo::coupling::value_of(Rule::observations, r.values), 5);
}

TEST(CouplingResiduals, AMissingObservationOrTableFailsWithItsName) {
    support::ScratchDir dir;
    const auto obs = evolvo::coupling::parse_configuration(
        "command true\nobservation gain 2 4 out.txt line 1 word 2\n", "fit.cfg");
    // The file does not exist yet; it is written below with a word that is no number, to reach the
    // second failure with the same configuration.
    EXPECT_EQ(evolvo::coupling::residuals_in(obs, {}, dir.path()).failure,
              "observation gain: out.txt cannot be read");
    support::write_file(dir / "out.txt", "gain many\n");
    EXPECT_EQ(evolvo::coupling::residuals_in(obs, {}, dir.path()).failure,
              "observation gain: out.txt: line 1 word 2 \"many\" is not a number");
    const auto ser = evolvo::coupling::parse_configuration(
        "command true\nseries table.txt 1 2 measured m.dat 1 2\n", "fit.cfg");
    // The measured points come in as an argument, so m.dat need not exist and the failure names
    // the simulated table.
    EXPECT_EQ(evolvo::coupling::residuals_in(ser, {{1, 1}}, dir.path()).failure,
              "table.txt cannot be read");
    const auto value = evolvo::coupling::parse_configuration(
        "command true\nvalue stdout line 1 word 1\n", "fit.cfg");
    // A value rule has no residuals to give, so the call must report failure.
    EXPECT_FALSE(evolvo::coupling::residuals_in(value, {}, dir.path()).ok());
}

// A run's outputs are read within the bounds given, so that a time limit or
// a stop ends the reading of a table or an output without an end.
TEST(CouplingResiduals, EveryOutputIsReadWithinTheBoundsGiven) {
    support::ScratchDir dir;
    std::string rows, lines;
    for (int i = 0; i < 5000; ++i) {
        rows += std::to_string(i) + " " + std::to_string(i) + "\n";
        lines += "gain " + std::to_string(i) + "\n";
    }
    support::write_file(dir / "table.txt", rows);
    support::write_file(dir / "out.txt", lines);
    int asked = 0;
    evolvo::coupling::Bounds bounds;
    // Only the first question gets a reason to stop; later ones get an empty string, which means
    // carry on. The counter is captured by reference, so it must outlive the bounds.
    bounds.give_up = [&asked] { return ++asked == 1 ? "given up" : ""; };
    const auto ser = evolvo::coupling::parse_configuration(
        "command true\nseries table.txt 1 2 measured m.dat 1 2\n", "fit.cfg");
    EXPECT_EQ(evolvo::coupling::residuals_in(ser, {{1, 1}}, dir.path(), nullptr, bounds).failure,
              "table.txt: given up");
    // The same table without the bounds succeeds, which shows that the failure above came from
    // them and not from the data.
    EXPECT_TRUE(evolvo::coupling::residuals_in(ser, {{1, 1}}, dir.path()).ok());
    // Without this reset the counter would already be past 1, and the observation's reading would
    // never be told to give up.
    asked = 0;
    const auto obs = evolvo::coupling::parse_configuration(
        "command true\nobservation gain 2 4 out.txt line 4000 word 2\n", "fit.cfg");
    EXPECT_EQ(evolvo::coupling::residuals_in(obs, {}, dir.path(), nullptr, bounds).failure,
              "observation gain: out.txt: given up");
    EXPECT_TRUE(evolvo::coupling::residuals_in(obs, {}, dir.path()).ok());
}

// A stop is asked first, then the deadline, on the clock given.
TEST(CouplingResiduals, AnExtractionGivesUpOnAStopOrPastItsDeadline) {
    struct Case {
        double limit, deadline, clock;
        bool stopped;
        const char* why;
    };
    // The limit only supplies the number in the message, while the clock is compared with the
    // deadline: 10.5 is past 10, 9.5 is not. A limit of 0 switches the check off, even with the
    // clock at 1e9 and a deadline of 0.
    const Case cases[] = {
        {2, 10, 9.5, false, ""},
        {2, 10, 10.5, false, "the extraction ran past the time limit of 2 s"},
        {0.25, 10, 10.5, true, "told to end"},
        {0, 0, 1e9, false, ""},  // no limit
    };
    for (const Case& c : cases) {
        const auto b = evolvo::coupling::extraction_bounds(
            c.limit, c.deadline, [&c] { return c.stopped; }, "told to end",
            [&c] { return c.clock; });
        EXPECT_EQ(b.give_up(), c.why) << c.limit << " " << c.clock;
    }
}

}  // namespace
