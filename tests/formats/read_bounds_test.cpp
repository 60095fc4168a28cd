// The counter every reader of an outside file keeps its bounds with: where a
// line or the whole passes its bound, on which line, and which bound is
// named when one byte passes both.
#include "formats/read_bounds.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

using evolvo::formats::BoundedCount;
using evolvo::formats::Overrun;
using evolvo::formats::ReadLimits;

struct Stop {
    Overrun overrun;
    std::size_t byte;  // counted from 1; the bytes of the text when none
    std::size_t line;
};

// Takes the text byte by byte up to the first bound passed.
Stop count(const std::string& text, ReadLimits limits) {
    BoundedCount c(limits);
    for (char byte : text) {
        c.take(byte);
        if (c.overrun() != Overrun::none) return {c.overrun(), c.bytes(), c.line()};
    }
    return {Overrun::none, c.bytes(), c.line()};
}

TEST(ReadBounds, NamesTheBoundTheByteAndTheLine) {
    const struct {
        const char* name;
        std::string text;
        ReadLimits limits;
        Stop stop;
    } cases[] = {
        {"lines_at_the_bound", "ab\ncd\n\nef", {2, 0}, {Overrun::none, 9, 4}},
        {"line_past_it", "ab\n\nabc\n", {2, 0}, {Overrun::line, 7, 3}},
        {"a_carriage_return_counts", "ab\r\n", {2, 0}, {Overrun::line, 3, 1}},
        // A line end belongs to the line it ends.
        {"file_past_it_at_a_line_end", "a\nb\n", {0, 3}, {Overrun::file, 4, 2}},
        {"file_at_the_bound", "a\nb\n", {0, 4}, {Overrun::none, 4, 2}},
        {"both_at_one_byte", "abc", {2, 2}, {Overrun::file, 3, 1}},
        {"unbounded", std::string(100000, 'x') + "\n\n", {0, 0}, {Overrun::none, 100002, 2}},
    };
    for (const auto& c : cases) {
        const Stop s = count(c.text, c.limits);
        EXPECT_EQ(s.overrun, c.stop.overrun) << c.name;
        EXPECT_EQ(s.byte, c.stop.byte) << c.name;
        EXPECT_EQ(s.line, c.stop.line) << c.name;
    }
}

// A reader that reads a line at a time counts it as its bytes one by one.
TEST(ReadBounds, ALineTakenWholeCountsAsItsBytes) {
    BoundedCount c({3, 8});
    c.take_line(2, true);  // "ab\n"
    c.take_line(0, true);  // "\n"
    EXPECT_EQ(c.line(), 2u);
    EXPECT_EQ(c.bytes(), 4u);
    c.take_line(0, false);  // nothing
    EXPECT_EQ(c.line(), 2u);
    c.take_line(2, false);  // "cd", the line under way
    EXPECT_EQ(c.line(), 3u);
    EXPECT_FALSE(c.line_too_long());
    EXPECT_FALSE(c.file_too_large());
    c.take_line(2, false);  // "ef": four bytes on line 3, eight in all
    EXPECT_TRUE(c.line_too_long());
    EXPECT_FALSE(c.file_too_large());
    c.take_line(0, true);  // its line end closes it
    EXPECT_EQ(c.line(), 3u);
    EXPECT_EQ(c.bytes(), 9u);
    EXPECT_FALSE(c.line_too_long());
    EXPECT_TRUE(c.file_too_large());
}

}  // namespace
