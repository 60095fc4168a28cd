// The result layout of evolvo's result file and Status.Erg: every block with
// its value and parameters, names by the last colon before the value.
#include "runfiles/result_file.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using evolvo::runfiles::parse_result_file;

// Printouts held as string literals go through parse_result_file, and the tests look at the
// blocks, values, parameters and line numbers that come back. Values stay text in a block;
// finite_value is what turns one into a number and tells whether it is usable. The line numbers
// expected below count from 1 through this text, so a line added near its top shifts them.
const char* const two_parents =
    "Present results of \"Kugel\" after 7 generations:\n\n"
    "Coefficients of the individual no. 0: \n"
    "=================================================================\n"
    "Value: 0.011452\n"
    "Parameter name     /    Value +/- remaining variation range:\n"
    "                     x1:     -3.63526E-07  +/-  1.03979E-05\n"
    "                    a:b:     2.5  +/-  at its lower bound\n"
    "                     x1:     9  +/-  1\n\n"
    "Coefficients of the individual no. 1: \n"
    "=================================================================\n"
    "Value: NAN\n"
    "Parameter name     /    Value +/- remaining variation range:\n"
    "                     x1:     4  +/-  1\n\n"
    "===============================================\nEnd of result printout\n";

TEST(ResultFile, EveryBlockWithItsValueAndParameters) {
    const auto f = parse_result_file(two_parents);
    ASSERT_EQ(f.blocks.size(), 2u);
    EXPECT_EQ(f.blocks[0].line, 3);
    EXPECT_EQ(f.blocks[0].value, "0.011452");
    ASSERT_EQ(f.blocks[0].parameters.size(), 2u);  // x1's second line is not taken
    EXPECT_EQ(f.blocks[0].parameters[0].name, "x1");
    EXPECT_EQ(f.blocks[0].parameters[0].value, "-3.63526E-07");
    EXPECT_EQ(f.blocks[0].parameters[0].line, 7);
    EXPECT_EQ(f.blocks[0].parameters[1].name, "a:b");
    EXPECT_EQ(f.blocks[0].parameters[1].value, "2.5");
    EXPECT_EQ(f.blocks[1].value, "NAN");
    // The name x1 is taken again here, so repeats are dropped within a block, not across blocks;
    // at() throws if the row is missing instead of reading past the end.
    EXPECT_EQ(f.blocks[1].parameters.at(0).value, "4");
}

TEST(ResultFile, AFiniteValueIsOneThatReadsAsAFiniteNumber) {
    const struct {
        const char* value;
        bool finite;
    } cases[] = {{"0.011452", true}, {"-2E+300", true}, {"NAN", false}, {"-INF", false},
                 {"1e999", false},   {"1x", false},     {"", false}};
    // 1e999 is well formed but overflows a double, 1x has a character left over after the number,
    // and the empty text holds no number; -2E+300 is still in range.
    for (const auto& c : cases) {
        evolvo::runfiles::ResultBlock b;
        b.value = c.value;
        double v = 0;
        EXPECT_EQ(evolvo::runfiles::finite_value(b, v), c.finite) << c.value;
    }
}

TEST(ResultFile, LinesBeforeTheFirstBlockAndUnknownLinesArePassedOver) {
    // The x1 row stands before any heading, so it has no block to join. With no "Value:" line the
    // block's value stays empty, which finite_value reports as not finite.
    const auto f = parse_result_file(
        "x1:  1  +/-  2\nnote\nCoefficients of the individual no. 0: \nfree text\n x:  3  +/-  "
        "4\n");
    ASSERT_EQ(f.blocks.size(), 1u);
    EXPECT_EQ(f.blocks[0].value, "");
    ASSERT_EQ(f.blocks[0].parameters.size(), 1u);
    EXPECT_EQ(f.blocks[0].parameters[0].name, "x");
    EXPECT_TRUE(parse_result_file("").blocks.empty());
}

}  // namespace
