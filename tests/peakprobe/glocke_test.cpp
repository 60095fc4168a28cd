#include "peakprobe/glocke.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct BellCase {
    const char* name;
    float x, A, M, s;
    float expected;  // to the last bit
};

void PrintTo(const BellCase& c, std::ostream* os) {
    *os << c.name << " (x " << c.x << ", A " << c.A << ", M " << c.M << ", s " << c.s << ")";
}

class BellCurve : public ::testing::TestWithParam<BellCase> {};

TEST_P(BellCurve, GivesTheExpectedValue) {
    const BellCase& c = GetParam();
    EXPECT_EQ(peakprobe::glocke(c.x, c.A, c.M, c.s), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, BellCurve,
    ::testing::Values(
        // the worked example's curve: 2 exp(-2) at either side, the peak at the centre
        BellCase{"LeftOfCentre", 0, 2, 1, 0.5f, 0x1.152aaap-2f},
        BellCase{"RightOfCentre", 2, 2, 1, 0.5f, 0x1.152aaap-2f},
        BellCase{"AtCentre", 1, 2, 1, 0.5f, 2},
        // x - M taken in float would lose the centre's offset and move the
        // value by a few units in the last place
        BellCase{"OffsetInDoublePrecision", 10, 1e20f, 1e-6f, 1, 0x1.3c0272p-6f},
        // width 0: the limit of the narrowing curve, not a division by zero
        BellCase{"ZeroWidthAtCentre", 1, 2, 1, 0, 2},
        BellCase{"ZeroWidthNegativeAmplitude", 1, -2, 1, 0, -2},
        BellCase{"ZeroWidthBesideCentre", 1.5f, 2, 1, 0, 0},
        BellCase{"ZeroWidthFarAway", -3, 2, 1, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
