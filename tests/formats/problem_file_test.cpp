// The problem file as every program reads it: names, starts and bounds with
// their lines, and every file refused with the line that is wrong.
#include "formats/problem_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "files.h"

namespace {

using evolvo::formats::ProblemFault;
using evolvo::formats::ProblemReading;

// The reading is returned by value, so the tests work with it after the scratch directory object
// is gone. Its path goes with it, which is why the messages are asked for under a name of the
// test's own.
ProblemReading read_text(const std::string& text) {
    support::ScratchDir dir;
    support::write_file(dir / "c.dat", text);
    return evolvo::formats::read_problem_file(dir / "c.dat");
}

TEST(ProblemFile, NamesStartsBoundsAndLines) {
    const ProblemReading r = read_text(
        "Gaussfit\r\nParameterzahl: 2\nName Start Unten Oben\nAmplitude  3.0  0.1  10.0\n"
        "Mitte 5 0\n 10\n");
    ASSERT_TRUE(r.accepted()) << r.reason;
    EXPECT_EQ(r.problem.name, "Gaussfit");
    // An ASSERT, because the lines below index both entries.
    ASSERT_EQ(r.problem.parameters.size(), 2u);
    EXPECT_EQ(r.problem.parameters[0].name, "Amplitude");
    EXPECT_EQ(r.problem.parameters[0].start_text, "3.0");
    EXPECT_EQ(r.problem.parameters[0].start, 3);
    EXPECT_EQ(r.problem.parameters[0].lower, 0.1);
    EXPECT_EQ(r.problem.parameters[0].upper, 10);
    EXPECT_EQ(r.problem.parameters[0].line, 4);
    EXPECT_EQ(r.problem.parameters[1].line, 5);
    EXPECT_EQ(r.problem.parameters[1].upper, 10);  // the words may spread over lines
}

// A subnormal start is held as it is; only a number that would become 0 on
// the way in is refused.
TEST(ProblemFile, AnyCaptionAndTheSmallestNumbers) {
    // The count and four arbitrary caption words share the first line with the problem name, so
    // words are what counts, not line breaks. 4.9e-324 is read as the smallest subnormal double
    // and stays above 0. The bounds are each finite, but their difference, 2e308, would overflow a
    // double.
    const ProblemReading r = read_text("P Parameters: 1 a b c d\nx 4.9e-324 -1e308 1e308\n");
    ASSERT_TRUE(r.accepted()) << r.reason;
    EXPECT_GT(r.problem.parameters[0].start, 0);
}

TEST(ProblemFile, RefusedFilesNameTheLine) {
    const std::string head = "X\nParameterzahl: 1\nName Start Unten Oben\n";
    const struct {
        std::string text;
        ProblemFault fault;
        std::string message;
    } cases[] = {
        {"X\n", ProblemFault::count_no_number,
         "c.dat:1: the parameter count, a whole number from 1 to 1000, expected after the "
         "caption, found the end of the file"},
        {"X\nParameterzahl: 0\n", ProblemFault::count_too_small,
         "c.dat:2: the parameter count, a whole number from 1 to 1000, expected after the "
         "caption, found \"0\""},
        {"X\nParameterzahl: 1001\n", ProblemFault::count_too_large,
         "c.dat:2: the parameter count, a whole number from 1 to 1000, expected after the "
         "caption, found \"1001\""},
        {"X\nParameterzahl: 2x\n", ProblemFault::count_no_number,
         "c.dat:2: the parameter count, a whole number from 1 to 1000, expected after the "
         "caption, found \"2x\""},
        {"X\nParameterzahl: 2\nName Start Unten Oben\na 1 0 2\n", ProblemFault::entry_missing,
         "c.dat:4: 1. parameter: its name expected, found the end of the file"},
        {head + "a 1 zero 2\n", ProblemFault::number_expected,
         "c.dat:4: 0. parameter \"a\": its lower bound expected as a number, found \"zero\""},
        {head + "a inf 0 2\n", ProblemFault::number_not_finite,
         "c.dat:4: 0. parameter \"a\": its start value must be a finite number, found \"inf\""},
        {head + "a 1 0\n-nan\n", ProblemFault::number_not_finite,
         "c.dat:5: 0. parameter \"a\": its upper bound must be a finite number, found \"-nan\""},
        {head + "a 1 -1e309 2\n", ProblemFault::number_not_finite,
         "c.dat:4: 0. parameter \"a\": its lower bound must be a finite number, found "
         "\"-1e309\", beyond the largest, 1.79769E+308"},
        {head + "a 1e-400 0 2\n", ProblemFault::number_underflows,
         "c.dat:4: 0. parameter \"a\": its start value \"1e-400\" underflows to 0: it lies "
         "nearer 0 than 4.94066E-324; write 0 if 0 is meant"},
        {head + "a 1 3 2\n", ProblemFault::bounds_reversed,
         "c.dat:4: 0. parameter \"a\": its lower bound 3 lies above its upper bound 2"},
        {"X\nParameterzahl: 2\nName Start Unten Oben\na 1 0 2\na 1 0 2\n", ProblemFault::name_twice,
         "c.dat:5: 1. parameter \"a\": the 0. parameter has that name already"},
        {head + std::string(52, 'n') + " 1 0 2\n", ProblemFault::parameter_name_too_long,
         "c.dat:4: 0. parameter: the name takes at most 51 characters, found \"" +
             std::string(52, 'n') + "\""},
        {head + std::string(65537, ' ') + "a 1 0 2\n", ProblemFault::line_too_long,
         "c.dat:4: the line is longer than 65536 bytes"},
        {head + std::string(1 << 20, '\n'), ProblemFault::file_too_long,
         "c.dat:1048539: the file is longer than 1048576 bytes before its last parameter"},
    };
    for (const auto& c : cases) {
        const ProblemReading r = read_text(c.text);
        // The fault and the text are checked separately, since several texts share a fault and
        // differ only in the details they quote.
        EXPECT_EQ(r.fault, c.fault) << c.message;
        EXPECT_EQ(r.message("c.dat"), c.message);
    }
}

// The limits count the bytes of a line without its line end, as a line of
// evolvo-sim.cfg: 65536 of them are one line still.
TEST(ProblemFile, ALineOfTheLongestLengthIsRead) {
    const std::string entry = "a 1 0 2";
    // The entry has 7 characters, so 65529 blanks go ahead of it and the line is exactly 65536
    // bytes without its newline. One more byte would make it line_too_long.
    const ProblemReading r = read_text("X\nParameterzahl: 1\nName Start Unten Oben\n" +
                                       std::string(65536 - entry.size(), ' ') + entry + "\n");
    EXPECT_TRUE(r.accepted()) << r.reason;
}

TEST(ProblemFile, AMissingFileIsSaid) {
    const ProblemReading r = evolvo::formats::read_problem_file("/nonexistent/conditio.dat");
    // No line was read, so the message has no line number; after the path comes the system's own
    // wording for a file that does not exist.
    EXPECT_EQ(r.fault, ProblemFault::cannot_open);
    EXPECT_EQ(r.message("/nonexistent/conditio.dat"),
              "/nonexistent/conditio.dat: cannot be read: No such file or directory");
}

}  // namespace
