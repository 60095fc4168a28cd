#include "glocke.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct Stelle {
    const char* name;
    float x, A, M, s;
    float gy;  // expected to the last bit
};

void PrintTo(const Stelle& stelle, std::ostream* os) { *os << stelle.name; }

class GlockeTest : public ::testing::TestWithParam<Stelle> {};

TEST_P(GlockeTest, GibtDenErwartetenWert) {
    const Stelle& p = GetParam();
    EXPECT_EQ(peakprobe::glocke(p.x, p.A, p.M, p.s), p.gy);
}

INSTANTIATE_TEST_SUITE_P(
    Werte, GlockeTest,
    ::testing::Values(
        // the worked example's curve: 2 exp(-2) at either side, the peak at the centre
        Stelle{"LinksDerMitte", 0, 2, 1, 0.5f, 0x1.152aaap-2f},
        Stelle{"RechtsDerMitte", 2, 2, 1, 0.5f, 0x1.152aaap-2f},
        Stelle{"InDerMitte", 1, 2, 1, 0.5f, 2},
        // x - M taken in float would lose the centre's offset and move gy by
        // a few units in the last place
        Stelle{"AbstandDoppeltGenau", 10, 1e20f, 1e-6f, 1, 0x1.3c0272p-6f},
        // width 0: the limit of the narrowing curve, not a division by zero
        Stelle{"BreiteNullInDerMitte", 1, 2, 1, 0, 2},
        Stelle{"BreiteNullNegativeAmplitude", 1, -2, 1, 0, -2},
        Stelle{"BreiteNullNebenDerMitte", 1.5f, 2, 1, 0, 0},
        Stelle{"BreiteNullWeitWeg", -3, 2, 1, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
