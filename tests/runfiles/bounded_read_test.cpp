// Reading a file whole within bounds: an endless stream or an overlong line
// stops the reading at the bound with FILE:LINE, a file within them is read
// as it is.
#include "runfiles/bounded_read.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "files.h"

namespace {

using evolvo::runfiles::read_bounded;
using evolvo::runfiles::ReadLimits;

constexpr ReadLimits small{8, 40};

TEST(BoundedRead, AFileWithinTheBoundsIsReadWhole) {
    support::ScratchDir dir;
    // Lines of exactly the longest length, the last without its break.
    const std::string text = "12345678\n\n12345678\r\nabc";
    support::write_file(dir / "f", text);
    const auto r = read_bounded(dir / "f", {9, 40});
    EXPECT_TRUE(r.opened);
    EXPECT_EQ(r.fault, "");
    EXPECT_EQ(r.text, text);
}

TEST(BoundedRead, ABoundReachedNamesTheFileAndTheLine) {
    support::ScratchDir dir;
    const struct {
        std::string text, fault;
    } cases[] = {
        {"1234\n123456789\n", "/f:2: the line is longer than 8 bytes"},
        {"12345678", ""},
        {"123456789", "/f:1: the line is longer than 8 bytes"},
        {std::string(41, '\n'), "/f: the file is larger than 40 bytes"},
        {std::string(40, '\n'), ""},
    };
    for (const auto& c : cases) {
        support::write_file(dir / "f", c.text);
        const auto r = read_bounded(dir / "f", small);
        EXPECT_TRUE(r.opened);
        EXPECT_EQ(r.fault, c.fault.empty() ? "" : dir.path() + c.fault) << c.text;
        if (c.fault.empty()) {
            EXPECT_EQ(r.text, c.text);
        }
    }
}

TEST(BoundedRead, AnEndlessStreamStopsAtTheBound) {
    const auto zeros = read_bounded("/dev/zero", {65536, 1u << 20});
    EXPECT_TRUE(zeros.opened);
    EXPECT_EQ(zeros.fault, "/dev/zero:1: the line is longer than 65536 bytes");
    EXPECT_LE(zeros.text.size(), 65536u);
}

TEST(BoundedRead, AFileThatCannotBeReadSaysWhy) {
    support::ScratchDir dir;
    const auto missing = read_bounded(dir / "missing", small);
    EXPECT_FALSE(missing.opened);
    EXPECT_EQ(missing.error, ENOENT);
    const auto directory = read_bounded(dir.path(), small);
    EXPECT_FALSE(directory.opened);
    EXPECT_EQ(directory.error, EISDIR);
}

}  // namespace
