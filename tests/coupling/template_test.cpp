// Rendering the user's input files: each placeholder gets the value as evolvo
// wrote it, or formatted; everything else stays byte for byte.
#include "coupling/template.h"

#include <gtest/gtest.h>

#include "coupling/configuration.h"

namespace {

using evolvo::coupling::format_problem;
using evolvo::coupling::parse_template;
using evolvo::coupling::render;

std::vector<evolvo::sim::Parameter> parameters() {
    evolvo::sim::Parameter a{"Breite", "1.25E-03", "0.1", 1.25e-3, 0.1};
    evolvo::sim::Parameter b{"Hoehe", "3.5", "0.2", 3.5, 0.2};
    return {a, b};
}

TEST(CouplingTemplate, PutsTheTextAsReceivedOrFormatted) {
    const auto t =
        parse_template("w={{Breite}} h={{Hoehe:%08.3f}}\n{{Breite:%.2e}}{{Breite}}{}}\n", "t");
    EXPECT_EQ(render(t, parameters()), "w=1.25E-03 h=0003.500\n1.25e-031.25E-03{}}\n");
}

TEST(CouplingTemplate, TextWithoutPlaceholdersStaysAsItIs) {
    const std::string text = "R1 a b 50\n% 100 { } }\n";
    EXPECT_EQ(render(parse_template(text, "t"), parameters()), text);
}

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
                             return "case" + std::to_string(info.index);
                         });

TEST(CouplingTemplate, AFormatLongerThanAShortBufferIsWrittenWhole) {
    const std::string tail(300, 'x');
    const auto t = parse_template("{{Hoehe:%.2f" + tail + "}}", "t");
    EXPECT_EQ(render(t, parameters()), "3.50" + tail);
}

}  // namespace
