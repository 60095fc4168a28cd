// The problem file as evolvo-fit reads it: names, starts and bounds, and
// every file it refuses with the line that is wrong.
#include "fit/problem.h"

#include <gtest/gtest.h>

namespace {

TEST(FitProblem, NamesStartsAndBounds) {
    // The first line ends in a carriage return and a newline, the others in a newline alone; the
    // name must come out without the carriage return. The upper bound of Mitte stands on a line of
    // its own.
    const auto p = evolvo::fit::parse_problem(
        "Gaussfit\r\nParameterzahl: 2\nName Start Unten Oben\nAmplitude  3.0  0.1  10.0\n"
        "Mitte 5 0\n 10\n",
        "conditio.dat");
    EXPECT_EQ(p.name, "Gaussfit");
    ASSERT_EQ(p.parameters.size(), 2u);
    EXPECT_EQ(p.parameters[0].name, "Amplitude");
    EXPECT_EQ(p.parameters[0].start, 3);
    EXPECT_EQ(p.parameters[0].lower, 0.1);
    EXPECT_EQ(p.parameters[0].upper, 10);
    EXPECT_EQ(p.parameters[0].line, 4);
    EXPECT_EQ(p.parameters[1].upper, 10);  // the words may spread over lines
}

TEST(FitProblem, RefusedFilesNameTheLine) {
    // The words of a parameter are name, start, lower and upper, which is why "zero" in third
    // place is reported as a lower bound. When parameters are missing, the line given is the last
    // one with words, 4 in that case.
    const std::pair<const char*, const char*> cases[] = {
        {"X\n", "c.dat:2: \"Parameterzahl: N\" expected after the problem's name"},
        {"X\nParameterzahl: 0\n",
         "c.dat:2: the parameter count \"0\" is not a number from 1 to 1000"},
        {"X\nParameterzahl: 2x\n",
         "c.dat:2: the parameter count \"2x\" is not a number from 1 to 1000"},
        {"X\nParameterzahl: 2\nName Start Unten Oben\na 1 0 2\n",
         "c.dat:4: the file ends before the 2 parameters"},
        {"X\nParameterzahl: 1\nName Start Unten Oben\na 1 zero 2\n",
         "c.dat:4: the lower bound of a \"zero\" is not a finite number"},
        {"X\nParameterzahl: 1\nName Start Unten Oben\na inf 0 2\n",
         "c.dat:4: the start of a \"inf\" is not a finite number"},
        {"X\nParameterzahl: 1\nName Start Unten Oben\na 1 3 2\n",
         "c.dat:4: the lower bound of a lies above its upper"},
        {"X\nParameterzahl: 2\nName Start Unten Oben\na 1 0 2\na 1 0 2\n",
         "c.dat:5: the parameter a is named twice"},
    };
    for (const auto& [text, message] : cases) {
        try {
            evolvo::fit::parse_problem(text, "c.dat");
            // Reached only if nothing was thrown. It records a failure without ending the test, so
            // the remaining cases still run.
            ADD_FAILURE() << "accepted: " << text;
        } catch (const evolvo::fit::ProblemError& e) {
            // Both sides are C strings; EXPECT_EQ would compare their addresses instead of their
            // characters.
            EXPECT_STREQ(e.what(), message);
        }
    }
}

TEST(FitProblem, AMissingFileIsSaid) {
    // Only the type is checked: an unreadable path raises the same exception as a malformed file,
    // so a caller can handle both in one place.
    EXPECT_THROW(evolvo::fit::read_problem("/nonexistent/conditio.dat"), evolvo::fit::ProblemError);
}

}  // namespace
