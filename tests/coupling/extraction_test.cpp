// Taking numbers out of outputs, and the two calibration measures.
#include "coupling/extraction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <sstream>
#include <string>

namespace {

using evolvo::coupling::Extracted;
using evolvo::coupling::Locator;

Locator regex_locator(const std::string& pattern) {
    Locator l;
    l.by_regex = true;
    l.pattern = pattern;
    EXPECT_EQ(evolvo::coupling::compile_pattern(l), "");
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
    ::testing::Values(Failing{"no_match", output, regex_locator("^f3db (\\S+)"),
                              "no line matches \"^f3db (\\S+)\""},
                      Failing{"match_not_a_number", output, regex_locator("RESULT (\\S+)"),
                              "the match \"f3db\" of \"RESULT (\\S+)\" is not a number"},
                      Failing{"nan_is_no_value", "v nan\n", regex_locator("v (\\S+)"),
                              "the match \"nan\" of \"v (\\S+)\" is not a number"},
                      Failing{"number_with_a_tail", "v 1.5x\n", position(1, 2),
                              "line 1 word 2 \"1.5x\" is not a number"},
                      Failing{"line_beyond_the_end", output, position(9, 1),
                              "there is no line 9 (only 4)"},
                      Failing{"word_beyond_the_line", output, position(4, 3),
                              "line 4 has 2 words, word 3 was asked for"},
                      Failing{"empty_output", "", position(1, 1), "there is no line 1 (only 0)"}),
    [](const ::testing::TestParamInfo<Failing>& info) { return std::string(info.param.name); });

// Inputs that made a backtracking engine recurse until the stack ran out or
// search for ever: each is answered, and at once.
struct Hard {
    const char* name;
    std::string text;
    const char* pattern;
    std::optional<double> number;
};
void PrintTo(const Hard& h, std::ostream* os) { *os << h.name; }

class CouplingExtractionHard : public ::testing::TestWithParam<Hard> {};

TEST_P(CouplingExtractionHard, IsAnsweredWithoutRecursion) {
    const Extracted e = find(GetParam().text, regex_locator(GetParam().pattern));
    EXPECT_EQ(e.number, GetParam().number) << e.failure;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CouplingExtractionHard,
    ::testing::Values(
        Hard{"token_of_50000_characters", "header\nenergy = 1." + std::string(49'998, '0') + "\n",
             "^energy = (\\S+)", 1.0},
        Hard{"line_of_200000_characters", "2.5" + std::string(199'996, ' ') + "x\n", "^(.*)x$",
             2.5},
        Hard{"nested_repetition", std::string(35, 'a') + "b\n", "^(a+)+$", std::nullopt}),
    [](const ::testing::TestParamInfo<Hard>& info) { return std::string(info.param.name); });

// A line longer than the bound is not held: it fails when it must be looked
// at, and is passed over when it lies before the line asked for.
TEST(CouplingExtraction, ALineBeyondTheBoundIsNotHeld) {
    evolvo::coupling::Bounds b;
    b.longest_line = 16;
    const std::string text = "short 1\n" + std::string(17, 'x') + " 2\nv 3\n";
    auto with = [&](const Locator& l) {
        std::istringstream in(text);
        return evolvo::coupling::find_number(in, l, b);
    };
    EXPECT_EQ(with(regex_locator("^v (\\S+)")).failure,
              "line 2 is longer than 16 bytes, too long to search");
    EXPECT_EQ(with(position(2, 2)).failure, "line 2 is longer than 16 bytes");
    EXPECT_EQ(with(position(3, 2)).number, 3);
    EXPECT_EQ(with(regex_locator("^short (\\S+)")).number, 1);
    // Exactly at the bound is still held, one more is not.
    std::istringstream exact(std::string(14, 'y') + " 4\n" + std::string(15, 'y') + " 5");
    EXPECT_EQ(evolvo::coupling::find_number(exact, position(1, 2), b).number, 4);
    exact.seekg(0);
    EXPECT_EQ(evolvo::coupling::find_number(exact, position(2, 2), b).failure,
              "line 2 is longer than 16 bytes");
}

// Reading stops as soon as give_up has a reason, however long the input.
TEST(CouplingExtraction, GivesUpWhenToldWithItsReason) {
    class Endless : public std::streambuf {
        std::string line_ = "filler line\n";
        int_type underflow() override {
            setg(line_.data(), line_.data(), line_.data() + line_.size());
            return traits_type::to_int_type(line_[0]);
        }
    } source;
    std::istream in(&source);
    evolvo::coupling::Bounds b;
    int asked = 0;
    b.give_up = [&]() -> std::string { return ++asked < 3 ? "" : "past the time limit"; };
    const Extracted e = evolvo::coupling::find_number(in, regex_locator("^v (\\S+)"), b);
    EXPECT_EQ(e.failure, "past the time limit");
    EXPECT_EQ(asked, 3);
}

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

// A stream that repeats one line for ever, as a device or a pipe may.
class Repeating : public std::streambuf {
public:
    explicit Repeating(std::string line) : line_(std::move(line)) {}

protected:
    int_type underflow() override {
        setg(line_.data(), line_.data(), line_.data() + line_.size());
        return traits_type::to_int_type(line_[0]);
    }

private:
    std::string line_;
};

// The measured data is held to a line and a file size, and a stop ends its
// reading: any endless input ends with the reason.
TEST(CouplingExtractionSeries, MeasuredDataWithoutAnEndFailsWithTheReason) {
    struct Case {
        const char* name;
        std::string line;
        int stop_after;  // asks of stop that answer no; -1: never yes
        const char* failure;
    };
    const Case cases[] = {
        {"no_line_break", std::string(4096, '\0'), -1, "line 1 is longer than 1048576 bytes"},
        {"long_lines", std::string(65535, 'a') + "\n", -1, "it is longer than 67108864 bytes"},
        {"stopped", "1 2\n", 3000, "the reading was stopped"},
    };
    for (const Case& c : cases) {
        Repeating source(c.line);
        std::istream in(&source);
        int asked = 0;
        const auto data = evolvo::coupling::read_points(
            in, 1, 2, [&] { return c.stop_after >= 0 && asked++ >= c.stop_after; });
        EXPECT_EQ(data.failure, c.failure) << c.name;
        EXPECT_TRUE(data.points.empty()) << c.name;
    }
}

// Each point's standard error from a third column; the deviations in its
// units. A row of points without a usable error refuses the data, since
// dropping the point would fit to fewer points than the user measured.
TEST(CouplingExtractionSeries, DeviationsInUnitsOfEachPointsStandardError) {
    std::istringstream data("# x y sigma\n3 6.5 0.25\n0.5 0.5 2\n2 5 0.5\n");
    const auto m = evolvo::coupling::read_points(data, 1, 2, 3, nullptr);
    ASSERT_EQ(m.failure, "");
    ASSERT_EQ(m.points.size(), 3u);
    EXPECT_EQ(m.points[0].sigma, 2);
    evolvo::coupling::Series s;
    s.table = "t.txt";
    std::istringstream table("0 0\n1 2\n3 6\n");
    // Deviations 0.5/2, -1/0.5, -0.5/0.25: mean of squares (0.0625 + 4 + 4) / 3.
    const Extracted e = evolvo::coupling::series_deviation(table, s, m.points);
    ASSERT_TRUE(e.number) << e.failure;
    EXPECT_DOUBLE_EQ(*e.number, 8.0625 / 3);

    for (const char* bad :
         {"1 2\n2 3\n", "1 2 0\n", "1 2 -0.1\n", "1 2 x\n", "1 2 1e-200\n", "1 2 inf\n"}) {
        std::istringstream in(std::string("1 1 1\n") + bad);
        const auto d = evolvo::coupling::read_points(in, 1, 2, 3, nullptr);
        EXPECT_EQ(d.failure, "line 2 holds no positive standard error in column 3") << bad;
        EXPECT_TRUE(d.points.empty());
    }
}

TEST(CouplingExtractionSeries, AMeasuredXOutsideTheSimulationFails) {
    EXPECT_EQ(deviation("1 1\n2 2\n", "0.5 1\n").failure,
              "the measured x = 0.500000 lies before the simulated series");
    EXPECT_EQ(deviation("1 1\n2 2\n", "2.5 1\n").failure,
              "the measured x = 2.500000 lies beyond the simulated series, which ends at x = "
              "2.000000");
    // A huge x in its short form: fixed, it would run to 309 digits.
    EXPECT_EQ(deviation("-1e308 1\n", "2.5 1\n").failure,
              "the measured x = 2.500000 lies beyond the simulated series, which ends at x = "
              "-1e+308");
}

TEST(CouplingExtractionSeries, ATableThatDoesNotRiseFails) {
    EXPECT_EQ(deviation("1 1\n3 2\n2 2\n4 0\n", "3.5 1\n").failure,
              "x does not rise in t.txt at x = 2.000000 (line 3)");
    // Also where it falls back after the last measured point: a second sweep.
    EXPECT_EQ(deviation("0 0\n1 1\n2 2\n0 5\n1 6\n", "0.5 1\n").failure,
              "x does not rise in t.txt at x = 0.000000 (line 4)");
    EXPECT_EQ(deviation("0 0\n1 1\n1 2\n", "0.5 1\n").failure,
              "x does not rise in t.txt at x = 1.000000 (line 3)");
}

Extracted deviation_in(const std::string& table, int x_column, int y_column) {
    evolvo::coupling::Series s;
    s.table = "t.txt";
    s.x_column = x_column;
    s.y_column = y_column;
    std::istringstream in(table);
    return evolvo::coupling::series_deviation(in, s, points("0.1 1\n"));
}

// A table that does not hold the columns asked for says so, rather than
// that the measured points lie outside it.
TEST(CouplingExtractionSeries, ATableWithoutTheColumnSaysWhichIsMissing) {
    EXPECT_EQ(deviation_in("#Time v(out)\n0 1\n1 2\n", 1, 3).failure,
              "line 2 has 2 columns, column 3 was asked for");
    EXPECT_EQ(deviation_in("0\n1\n", 2, 1).failure, "line 1 has 1 column, column 2 was asked for");
    EXPECT_EQ(deviation_in("time value\nnone here\n", 1, 2).failure,
              "no line holds numbers in columns 1 and 2");
    // Words beside the numbers make a line text: it is passed over.
    EXPECT_TRUE(deviation_in("step 1 of 2\n0 1 5\n1 2 6\n", 1, 3).number);
}

// Headings, comments, a paged output's repeated headings and a closing
// summary are passed over; a value the program could not compute, or text
// where a row belongs, fails the table, so that no damaged row is bridged.
TEST(CouplingExtractionSeries, ADamagedRowFailsWhereHeadingsArePassedOver) {
    struct Case {
        const char* name;
        std::string table;
        int x_column;
        const char* failure;  // empty: a value
    };
    const Case cases[] = {
        {"ngspice_print_pages",
         "No. of Data Rows : 3\n  Transient Analysis\n----\nIndex   time   v(out)\n----\n"
         "0\t0\t1\t\n1\t1\t2\t\n\f\nIndex   time   v(out)\n----\n2\t2\t3\t\n\n"
         "Total analysis time (seconds) = 0.003\n",
         2, ""},
        {"gnucap_heading", "#Time v(out)\n 0. 1.\n 1. 2.\n 2. 3.\n", 1, ""},
        {"comment_and_blank_between_rows", "0 1\n# restart\n\n1 2\n2 3\n", 1, ""},
        {"closing_summary", "0 1\n1 2\n2 3\n3 rows written\n", 1, ""},
        {"nan", "0 1\n1 nan\n2 3\n", 1, "line 2: column 2 holds \"nan\", not a finite number"},
        {"inf_in_x", "0 1\ninf 2\n2 3\n", 1, "line 2: column 1 holds \"inf\", not a finite number"},
        {"nan_before_the_rows", "-NaN 1\n0 1\n2 3\n", 1,
         "line 1: column 1 holds \"-NaN\", not a finite number"},
        {"underflow", "0 1\n1 1e-400\n2 3\n", 1,
         "line 2: column 2 holds \"1e-400\", beyond the range of a double"},
        {"text_between_rows", "x y\n0 1\nx#@!\n2 3\n", 1,
         "line 3 holds no numbers in columns 1 and 2, between rows that do"},
        {"number_with_a_nul", std::string("0 1\n1 2\0x\n2 3\n", 14), 1,
         "line 2 holds no numbers in columns 1 and 2, between rows that do"},
        {"binary_between_rows", "0 1\n\x01\x02\xff \xfe\n2 3\n", 1,
         "line 2 holds no numbers in columns 1 and 2, between rows that do"},
        {"finite_rows_that_overflow", "0 1e308\n1 -1e308\n2 1e308\n", 1,
         "the deviation is not a finite number"},
    };
    for (const Case& c : cases) {
        evolvo::coupling::Series s;
        s.table = "t.txt";
        s.x_column = c.x_column;
        s.y_column = c.x_column + 1;
        std::istringstream in(c.table);
        const Extracted e = evolvo::coupling::series_deviation(in, s, points("0.5 1\n1.5 2\n"));
        EXPECT_EQ(e.failure, c.failure) << c.name;
        if (std::string(c.failure).empty()) {
            // Simulated 1.5 and 2.5 against 1 and 2.
            EXPECT_EQ(e.number, 0.25) << c.name;
        }
    }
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
