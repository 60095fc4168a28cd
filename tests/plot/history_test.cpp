// The history file split into its runs, each with its new best values.
#include "plot/history.h"

#include <gtest/gtest.h>

#include <cmath>

#include "files.h"

namespace evolvo::plot {

namespace {

// Gives read_history whole texts, from a fixture file or written in place, and checks how they
// fall into runs. A heading line opens a run and the value lines after it add to that run's best
// values, while complete lines that fit nowhere are returned by number.
TEST(PlotHistory, SplitsAFileOfThreeRuns) {
    const History h = read_history(support::read_file(PLOT_FIXTURES "/three_runs.his"));
    ASSERT_EQ(h.runs.size(), 3u);
    EXPECT_TRUE(h.malformed_lines.empty());
    EXPECT_EQ(h.runs[0].problem, "Gaussfit");
    EXPECT_EQ(h.runs[0].offset, 0u);
    ASSERT_EQ(h.runs[0].best.size(), 3u);
    EXPECT_EQ(h.runs[0].best[2].generation, 5);
    EXPECT_DOUBLE_EQ(h.runs[0].best[2].value, 0.0114516);
    // A run that never bettered its first parents has its heading only.
    EXPECT_EQ(h.runs[1].offset, 188u);
    EXPECT_TRUE(h.runs[1].best.empty());
    EXPECT_EQ(h.runs[2].problem, "Kugel");
    ASSERT_EQ(h.runs[2].best.size(), 4u);
    EXPECT_DOUBLE_EQ(h.runs[2].best[1].value, 1.5e-05);
    // An infinite value is read as a number and kept, not counted as malformed.
    EXPECT_TRUE(std::isinf(h.runs[2].best[2].value));
    EXPECT_EQ(h.runs[2].best[3].generation, 7);
    EXPECT_EQ(h.runs[2].best[3].value, 0);
}

TEST(PlotHistory, EmptyFileHasNoRun) {
    EXPECT_TRUE(read_history("").runs.empty());
    EXPECT_TRUE(read_history("\n\n").malformed_lines.empty());
}

TEST(PlotHistory, MalformedLinesAreNamedAndSkipped) {
    const History h = read_history(
        "a line of an earlier run\n"
        "Active problem: \"P\":\n"
        "\n"
        "Gen =    1,  Val = 2.5;    present sleep time 0\n"
        "Gen = one,  Val = 2;    present sleep time 0\n"
        "Gen =    2,  Val = 2,5;    present sleep time 0\n"
        "Gen =    3,  Val = 1.25;    present sleep time 0\r\n"
        "Gen =    4,  Val = 1;    present");
    ASSERT_EQ(h.runs.size(), 1u);
    EXPECT_EQ(h.malformed_lines, (std::vector<int>{1, 5, 6}));
    ASSERT_EQ(h.runs[0].best.size(), 2u);
    EXPECT_EQ(h.runs[0].best[1].generation, 3);
    EXPECT_DOUBLE_EQ(h.runs[0].best[1].value, 1.25);
}

TEST(PlotHistory, ValueLinesBeforeAnyHeadingBelongToNoRun) {
    const History h = read_history("Gen =    1,  Val = 2.5;    present sleep time 0\n");
    EXPECT_TRUE(h.runs.empty());
    EXPECT_EQ(h.malformed_lines, std::vector<int>{1});
}

}  // namespace

}  // namespace evolvo::plot
