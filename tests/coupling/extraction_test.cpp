// Taking numbers out of outputs, and the two calibration measures.
#include "extraction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

using evolvo::coupling::Extracted;
using evolvo::coupling::Locator;

Locator regex_locator(const std::string& pattern) {
    Locator l;
    l.by_regex = true;
    l.pattern = pattern;
    l.regex = std::regex(pattern);
    return l;
}

Locator position(long line, long word) {
    Locator l;
    l.line = line;
    l.word = word;
    return l;
}

Extracted find(const std::string& text, const Locator& l) {
    std::istringstream in(text);
    return evolvo::coupling::find_number(in, l);
}

const char* const output = "ngspice-39\nRESULT f3db 1058.52\nRESULT q  -2.5e-3 ok\nlast 7\n";

TEST(CouplingExtraction, FirstMatchingLineGivesItsGroup) {
    EXPECT_EQ(find(output, regex_locator("RESULT q +(\\S+)")).number, -2.5e-3);
    EXPECT_EQ(find(output, regex_locator("^RESULT \\w+ (\\S+)")).number, 1058.52);
}

TEST(CouplingExtraction, LineAndWord) {
    EXPECT_EQ(find(output, position(2, 3)).number, 1058.52);
    EXPECT_EQ(find(output, position(4, 2)).number, 7);
}

struct Failing {
    const char* name;
    std::string text;
    Locator where;
    const char* failure;
};
void PrintTo(const Failing& f, std::ostream* os) { *os << f.name; }

class CouplingExtractionFailure : public ::testing::TestWithParam<Failing> {};

TEST_P(CouplingExtractionFailure, SaysWhatIsMissing) {
    const Extracted e = find(GetParam().text, GetParam().where);
    EXPECT_FALSE(e.number.has_value());
    EXPECT_EQ(e.failure, GetParam().failure);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CouplingExtractionFailure,
    ::testing::Values(
        Failing{"no_match", output, regex_locator("^f3db (\\S+)"),
                "no line matches \"^f3db (\\S+)\""},
        Failing{"match_not_a_number", output, regex_locator("RESULT (\\S+)"),
                "the match \"f3db\" of \"RESULT (\\S+)\" is not a number"},
        Failing{"nan_is_no_value", "v nan\n", regex_locator("v (\\S+)"),
                "the match \"nan\" of \"v (\\S+)\" is not a number"},
        Failing{"number_with_a_tail", "v 1.5x\n", position(1, 2),
                "line 1 word 2 \"1.5x\" is not a number"},
        Failing{"line_beyond_the_end", output, position(9, 1), "there is no line 9 (only 4)"},
        Failing{"word_beyond_the_line", output, position(4, 3), "there is no line 4 word 3"},
        Failing{"empty_output", "", position(1, 1), "there is no line 1 (only 0)"}),
    [](const ::testing::TestParamInfo<Failing>& info) { return std::string(info.param.name); });

std::vector<evolvo::coupling::Point> points(const std::string& text) {
    std::istringstream in(text);
    return evolvo::coupling::read_points(in, 1, 2);
}

Extracted deviation(const std::string& table, const std::string& measured) {
    evolvo::coupling::Series s;
    s.table = "t.txt";
    std::istringstream in(table);
    return evolvo::coupling::series_deviation(in, s, points(measured));
}

TEST(CouplingExtractionSeries, InterpolatesLinearlyAtTheMeasuredX) {
    // Simulated y = 2x at 0, 1, 3; at x = 0.5, 2 and 3 that is 1, 4, 6.
    // Deviations 0.5, -1, 0: mean of squares (0.25 + 1 + 0) / 3.
    const Extracted e = deviation("# x y\n0 0\n1 2\n\n3 6\n", "2 5\n0.5 0.5\n3 6\n");
    ASSERT_TRUE(e.number) << e.failure;
    EXPECT_DOUBLE_EQ(*e.number, 1.25 / 3);
}

TEST(CouplingExtractionSeries, MeasuredPointsAreTakenInAnyOrderAndSkipHeadings) {
    const auto p = points("x y\n3 1\n1 2 extra\nnot 4\n2 -1\n");
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].x, 1);
    EXPECT_EQ(p[2].y, 1);
}

TEST(CouplingExtractionSeries, AMeasuredXOutsideTheSimulationFails) {
    EXPECT_EQ(deviation("1 1\n2 2\n", "0.5 1\n").failure,
              "the measured x = 0.500000 lies before the simulated series");
    EXPECT_EQ(deviation("1 1\n2 2\n", "2.5 1\n").failure,
              "the measured x = 2.500000 lies beyond the simulated series");
}

TEST(CouplingExtractionSeries, ATableThatDoesNotRiseFails) {
    EXPECT_EQ(deviation("1 1\n3 2\n2 2\n4 0\n", "3.5 1\n").failure,
              "x does not rise in t.txt at x = 2.000000");
}

// The reader holds one line at a time: a long output of short lines costs
// no more memory than a short one (checked here by reading it from a stream
// that makes the lines as it goes).
class Endless : public std::streambuf {
public:
    explicit Endless(long lines) : left_(lines) {}

protected:
    int_type underflow() override {
        if (left_ == 0) return traits_type::eof();
        line_ = --left_ == 0 ? "value 42\n" : "0123456789 filler line\n";
        setg(line_.data(), line_.data(), line_.data() + line_.size());
        return traits_type::to_int_type(line_[0]);
    }

private:
    long left_;
    std::string line_;
};

TEST(CouplingExtraction, ReadsAStreamOfAnyLengthLineByLine) {
    Endless source(20'000'000);  // 460 MB if it were a file
    std::istream in(&source);
    EXPECT_EQ(evolvo::coupling::find_number(in, position(20'000'000, 2)).number, 42);
}

}  // namespace
