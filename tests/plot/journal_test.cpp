// The journal's evaluations, names, direction and end, from a journal a real
// run of evolvo wrote (two parameters, the test simulator answering nan to the
// fourth request).
#include "plot/journal.h"

#include <gtest/gtest.h>

#include <cmath>

#include "files.h"

namespace evolvo::plot {

namespace {

std::string fixture() { return support::read_file(PLOT_FIXTURES "/plane.journal"); }

TEST(PlotJournal, ReadsARealJournal) {
    const Journal j = read_journal(fixture());
    ASSERT_TRUE(j.recognised);
    EXPECT_EQ(j.damaged_lines, 0);
    EXPECT_EQ(j.series.names, (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(j.history_file, "history.txt");
    EXPECT_EQ(j.history_length, 0);
    EXPECT_EQ(j.direction, "minimize");
    EXPECT_TRUE(j.ended);
    EXPECT_EQ(j.last_generation, 3);
    const auto& e = j.series.evaluations;
    ASSERT_EQ(e.size(), 7u);
    EXPECT_EQ(e[0].generation, 0);
    EXPECT_EQ(e[0].kennzahl, 11);
    EXPECT_EQ(e[0].parameters, (std::vector<double>{3, 2}));
    EXPECT_EQ(e[0].value, 5);
    EXPECT_EQ(e[1].kennzahl, 4291);
    EXPECT_DOUBLE_EQ(e[1].value, 5.2436513776999991);
    EXPECT_TRUE(std::isnan(e[3].value));
    EXPECT_EQ(e[6].generation, 3);
    EXPECT_DOUBLE_EQ(e[6].parameters[0], 9.4451900000000002);
}

TEST(PlotJournal, ADamagedLineIsSkippedAndCounted) {
    std::string text = fixture();
    const auto at = text.find("\t5467\t");
    ASSERT_NE(at, std::string::npos);
    text[at + 1] = '6';  // the checksum no longer holds
    const Journal j = read_journal(text);
    EXPECT_EQ(j.damaged_lines, 1);
    ASSERT_EQ(j.series.evaluations.size(), 6u);
    EXPECT_EQ(j.series.evaluations[3].kennzahl, 4698);
}

// A journal being written, or cut by a crash, ends in a part of a line.
TEST(PlotJournal, ACutLastLineIsLeftOut) {
    std::string text = fixture();
    text = text.substr(0, text.find("stop\tauto_stop")) + "eval\t3\tIndividuum";
    const Journal j = read_journal(text);
    EXPECT_EQ(j.damaged_lines, 0);
    EXPECT_EQ(j.series.evaluations.size(), 7u);
    EXPECT_FALSE(j.ended);
    EXPECT_EQ(j.last_generation, 3);
}

TEST(PlotJournal, OtherFilesAreNoJournal) {
    EXPECT_FALSE(read_journal("").recognised);
    EXPECT_FALSE(read_journal("evolvo-journal\t1\n").recognised);  // no checksum
    EXPECT_FALSE(read_journal(support::read_file(PLOT_FIXTURES "/three_runs.his")).recognised);
}

}  // namespace

}  // namespace evolvo::plot
