// Rendering the user's input files: each placeholder gets the value as evolvo
// wrote it, or formatted; everything else stays byte for byte.
#include "coupling/template.h"

#include <gtest/gtest.h>

#include "coupling/configuration.h"

namespace {

using evolvo::coupling::format_problem;
using evolvo::coupling::parse_template;
using evolvo::coupling::render;

// Text and number of a parameter look different: Breite is written 1.25E-03, while %g would print
// 0.00125. An expected string therefore shows whether a placeholder took the text or formatted the
// number.
std::vector<evolvo::sim::Parameter> parameters() {
    evolvo::sim::Parameter a{"Breite", "1.25E-03", "0.1", 1.25e-3, 0.1};
    evolvo::sim::Parameter b{"Hoehe", "3.5", "0.2", 3.5, 0.2};
    return {a, b};
}

// Without a format a placeholder copies the text; with one it prints the number, so %08.3f pads
// 3.5 with zeros to eight characters, 0003.500. The {}} at the end stays plain text, because a
// placeholder begins with two opening braces.
TEST(CouplingTemplate, PutsTheTextAsReceivedOrFormatted) {
    const auto t =
        parse_template("w={{Breite}} h={{Hoehe:%08.3f}}\n{{Breite:%.2e}}{{Breite}}{}}\n", "t");
    EXPECT_EQ(render(t, parameters()), "w=1.25E-03 h=0003.500\n1.25e-031.25E-03{}}\n");
}

TEST(CouplingTemplate, TextWithoutPlaceholdersStaysAsItIs) {
    const std::string text = "R1 a b 50\n% 100 { } }\n";
    EXPECT_EQ(render(parse_template(text, "t"), parameters()), text);
}

// The format may carry text around its conversion: %% becomes one percent sign, while x= and ohm
// are copied.
TEST(CouplingTemplate, FormatsWithTextAroundThePercentSign) {
    const auto t = parse_template("{{Hoehe:%.1f%%}} {{Breite:x=%g ohm}}", "t");
    EXPECT_EQ(render(t, parameters()), "3.5% x=0.00125 ohm");
}

TEST(CouplingTemplate, PlaceholdersKnowTheirLines) {
    const auto t = parse_template("a\nb {{Breite}}\n\nc {{Hoehe}}", "t", 10);
    ASSERT_EQ(t.holes.size(), 2u);
    EXPECT_EQ(t.holes[0].line, 11);
    EXPECT_EQ(t.holes[1].line, 13);
}

struct FormatCase {
    std::string format;
    bool good;
};
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.format; }

class CouplingTemplateFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(CouplingTemplateFormat, OneFloatingConversionOnly) {
    EXPECT_EQ(format_problem(GetParam().format).empty(), GetParam().good);
}

// Exactly one conversion that takes a double is accepted: %% takes no value, %g%g would need two,
// and %*g would also read a width argument. Width and precision may be 64 but not 65; in %065e the
// 0 is a flag and 65 the width. The last two cases pass the length 3, because a string built from
// the bare literal would end at the embedded null character.
INSTANTIATE_TEST_SUITE_P(Table, CouplingTemplateFormat,
                         ::testing::Values(FormatCase{"%g", true}, FormatCase{"%.6e", true},
                                           FormatCase{"%-+ #012.4f", true}, FormatCase{"%A", true},
                                           FormatCase{"v=%G%%", true}, FormatCase{"%d", false},
                                           FormatCase{"%s", false}, FormatCase{"%n", false},
                                           FormatCase{"%*g", false}, FormatCase{"%lf", false},
                                           FormatCase{"%g%g", false}, FormatCase{"text", false},
                                           FormatCase{"%", false}, FormatCase{"%%", false},
                                           FormatCase{"%64.64f", true}, FormatCase{"%065e", false},
                                           FormatCase{"%.65g", false},
                                           FormatCase{std::string("%\0e", 3), false},
                                           FormatCase{std::string("%e\0", 3), false}),
                         [](const ::testing::TestParamInfo<FormatCase>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // index stands in for the format.
                             return "case" + std::to_string(info.index);
                         });

TEST(CouplingTemplate, AFormatLongerThanAShortBufferIsWrittenWhole) {
    const std::string tail(300, 'x');
    const auto t = parse_template("{{Hoehe:%.2f" + tail + "}}", "t");
    EXPECT_EQ(render(t, parameters()), "3.50" + tail);
}

}  // namespace

namespace {

// written is the number read back from the printed text; unit is the step of its last digit, or 0
// where the value comes through in full.
struct WrittenCase {
    const char* text;  // a template's text, or the command's
    double value;
    double written, unit;
};

class CouplingTemplateWritten : public ::testing::TestWithParam<WrittenCase> {};

}  // namespace

// What the model reads of L and how coarse it is, worked by hand from
// printf's rules.
TEST_P(CouplingTemplateWritten, IsTheCoarsestPlaceholdersValueReadBack) {
    const WrittenCase& c = GetParam();
    const evolvo::coupling::Template file = evolvo::coupling::parse_template(c.text, "t", 1);
    const evolvo::coupling::Template none = evolvo::coupling::parse_template("run", "command", 1);
    const evolvo::coupling::Written w = evolvo::coupling::written({file}, none, "L", c.value);
    EXPECT_DOUBLE_EQ(w.value, c.written);
    // A unit of 0 is compared directly, as the quotient would divide by it. The others are
    // compared by ratio, so 1e-5 is held as tightly as 10.
    if (c.unit == 0)
        EXPECT_EQ(w.unit, 0);
    else
        EXPECT_NEAR(w.unit / c.unit, 1, 1e-12);
}

// The unit follows from the conversion and the rounded exponent: %e prints 123.456789 as
// 1.234568e+02, whose sixth decimal is worth 1e-6 * 100 = 1e-4. %.0g counts as one significant
// digit, so 7.6 becomes 8 with unit 1. %.2a keeps two hexadecimal places, the last worth 1/256 =
// 0x1p-8. A placeholder for K leaves L in full.
INSTANTIATE_TEST_SUITE_P(
    Table, CouplingTemplateWritten,
    ::testing::Values(WrittenCase{"x {{L:%.5g}}", 9.99993, 9.9999, 1e-4},
                      // %g's exponent after rounding: 10.000929 is 10.001.
                      WrittenCase{"x {{L:%.5g}}", 9.99993 * (1 + 1e-4), 10.001, 1e-3},
                      WrittenCase{"{{L:%.3f}}m", -2.71828, -2.718, 1e-3},
                      WrittenCase{"{{L:%e}}", 123.456789, 123.4568, 1e-4},
                      WrittenCase{"{{L:%8.2E}}", 0.0012345, 0.00123, 1e-5},
                      WrittenCase{"{{L:%g}}", 0, 0, 1e-5}, WrittenCase{"{{L:%.0g}}", 7.6, 8, 1},
                      WrittenCase{"{{L:%.2a}}", 1.1, 0x1.1ap+0, 0x1p-8},
                      WrittenCase{"{{L:%a}}", 1.1, 1.1, 0},
                      // In full: the value itself.
                      WrittenCase{"{{L}}", 9.99993, 9.99993, 0},
                      WrittenCase{"{{K:%.1f}}", 9.99993, 9.99993, 0},
                      // Two placeholders: the coarser writes what the model reads.
                      WrittenCase{"{{L}} {{L:%.9f}} {{L:%.3g}}", 9.99993, 10.0, 0.1},
                      WrittenCase{"{{L:%.3g}} {{L:%.9f}}", 1234.5678, 1230, 10}));

TEST(CouplingTemplate, TheCommandLinesPlaceholdersCountToo) {
    const evolvo::coupling::Template command =
        evolvo::coupling::parse_template("run {{L:%.2f}}", "command", 1);
    // With no files at all, the unit 0.01 can come only from the command's %.2f.
    const evolvo::coupling::Written w = evolvo::coupling::written({}, command, "L", 3.14159);
    EXPECT_DOUBLE_EQ(w.value, 3.14);
    EXPECT_NEAR(w.unit, 0.01, 1e-15);
}
