/*
 * Pins the random generator to exact numbers: its raw outputs and states, the fraction made from
 * an output, and the uniform and normal deviates built on that. Tests seed a generator, draw, and
 * compare the result or the state left behind. The state also shows how many draws a call took,
 * which matters because one draw more or less shifts all that follow.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <string>

#include "base/zufall.h"

namespace evolvo {
namespace {

// Seeds after which the next raw output is the one named; each is checked
// against the generator before it is relied on.
constexpr std::uint32_t SeedForOutput0 = 3264396519u;
constexpr std::uint32_t SeedForOutput1 = 1771551975u;
constexpr std::uint32_t SeedForOutput32766 = 4102601959u;
constexpr std::uint32_t SeedForOutput32767 = 2609757415u;

TEST(Random, TheSequenceAfterSeedOneIsTheDocumentedOne) {
    for (bool seeded : {false, true}) {
        SCOPED_TRACE(seeded ? "seeded with 1" : "never seeded");
        Zufallsgenerator z;  // the state before any seeding
        if (seeded) z.srand(1);
        const int outputs[] = {1, 7261, 13503, 15223, 8047};
        // Each output is bits 16 to 30 of the state beside it. For the last, 2674863854 / 65536 is
        // 40815 and a rest, and 40815 less 32768 is 8047.
        const std::uint32_t states[] = {69074u, 475904815u, 884950952u, 997714317u, 2674863854u};
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(z.rand(), outputs[k]) << "draw " << k;
            EXPECT_EQ(z.Zufallszustand, states[k]) << "draw " << k;
        }
    }
}

struct SeedCase {
    std::uint32_t seed;
    int output;
};

void PrintTo(const SeedCase& c, std::ostream* os) {
    *os << "seed " << c.seed << " -> output " << c.output;
}

TEST(Random, ThePinnedSeedsGiveTheirOutputs) {
    Zufallsgenerator z;
    const SeedCase cases[] = {{SeedForOutput0, 0},
                              {SeedForOutput1, 1},
                              {SeedForOutput32766, 32766},
                              {SeedForOutput32767, 32767},
                              {0, 0}};
    for (const SeedCase& c : cases) {
        // All cases share one generator, so seeding must wipe out what the case before left.
        z.srand(c.seed);
        EXPECT_EQ(z.rand(), c.output) << testing::PrintToString(c);
    }
}

TEST(Random, TheOutputHasFifteenBits) {
    Zufallsgenerator z;
    z.srand(123456789u);
    for (int i = 0; i < 100000; ++i) {
        const int r = z.rand();
        ASSERT_GE(r, 0);
        ASSERT_LE(r, 32767);
    }
}

// The fraction is the output over 32767, with 32767 itself giving 0 rather than 1. Output 1 gives
// 1/32767, about 0.0000305, and 32766 the largest fraction, just under 1.
struct FractionCase {
    std::uint32_t seed;
    int output;
    double fraction;
};

void PrintTo(const FractionCase& c, std::ostream* os) {
    *os << "output " << c.output << " -> " << c.fraction;
}

class RandomFraction : public testing::TestWithParam<FractionCase> {};

TEST_P(RandomFraction, FoldsTheTopOutputOntoZero) {
    Zufallsgenerator z;
    z.srand(GetParam().seed);
    EXPECT_EQ(z.Bruchteil(), GetParam().fraction);
}

INSTANTIATE_TEST_SUITE_P(Outputs, RandomFraction,
                         testing::Values(FractionCase{SeedForOutput0, 0, 0.0},
                                         FractionCase{SeedForOutput32767, 32767, 0.0},
                                         FractionCase{SeedForOutput32766, 32766, 0.999969481490524},
                                         FractionCase{SeedForOutput1, 1, 3.051850947599719e-05}),
                         [](const testing::TestParamInfo<FractionCase>& info) {
                             // GoogleTest allows only letters, digits and underscores in a test
                             // name, so the whole output serves and not the fraction with its
                             // point.
                             return "Output" + std::to_string(info.param.output);
                         });

TEST(Random, UniformBetweenItsEnds) {
    Zufallsgenerator z;
    z.srand(1);
    // The first output after seed 1 is 1, so this is 10 + 10 * 1/32767.
    EXPECT_EQ(z.Random(10, 20), 10.00030518509476);
    z.srand(SeedForOutput32766);
    EXPECT_EQ(z.Random(10, 20), 19.99969481490524) << "the upper end is never reached";
    EXPECT_EQ(z.Random(3.5, 3.5), 3.5);
}

TEST(Random, NormalDeviateAfterSeedOne) {
    Zufallsgenerator z;
    z.srand(1);
    // From outputs 1 and 7261, the number agrees with sqrt(-2 ln(1/32767)) * sin(2 pi *
    // 7261/32767), about 4.560 * 0.984.
    EXPECT_EQ(z.nRand(0, 1), 4.4876487816293062);
    EXPECT_EQ(z.Zufallszustand, 475904815u) << "two draws";
}

TEST(Random, NormalDeviateWithZeroSpreadIsTheMean) {
    Zufallsgenerator z;
    z.srand(99);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(z.nRand(2.5, 0), 2.5);
}

// Outputs 0 and 32767 both give the fraction 0, whose logarithm is not finite, so the mean is
// expected instead. The second draw must still be taken, to keep the later sequence in step.
TEST(Random, NormalDeviateAtFirstFractionZeroIsTheMeanAfterTwoDraws) {
    Zufallsgenerator z;
    z.srand(SeedForOutput0);
    EXPECT_EQ(z.nRand(7, 100), 7.0);
    z.srand(SeedForOutput32767);
    EXPECT_EQ(z.nRand(-1, 3), -1.0);
    EXPECT_EQ(z.Zufallszustand, 1915944965u) << "both draws taken";
}

TEST(Random, DrawsPerCall) {
    Zufallsgenerator z;
    z.srand(42);
    z.Random(-1e9, 1e9);
    EXPECT_EQ(z.Zufallszustand, 2900903u) << "uniform: one draw";
    // Seeded afresh so that both calls start from one state and their end states can be compared.
    z.srand(42);
    z.nRand(0, 1e-300);
    EXPECT_EQ(z.Zufallszustand, 2793973696u) << "normal: two draws";
}

TEST(Random, NormalDeviateHasItsMeanAndSpread) {
    Zufallsgenerator z;
    z.srand(2024);
    double sum = 0, squares = 0;
    const int n = 200000;
    for (int i = 0; i < n; ++i) {
        const double x = z.nRand(1, 2);
        sum += x;
        squares += x * x;
    }
    const double mean = sum / n;
    // The mean of 200000 deviates of spread 2 has a standard error of about 0.0045, so 0.03 is a
    // wide margin; the fixed seed makes the outcome repeatable.
    EXPECT_NEAR(mean, 1, 0.03);
    // Mean of the squares less the square of the mean: about 5 - 1 = 4, whose root is the spread
    // 2.
    EXPECT_NEAR(std::sqrt(squares / n - mean * mean), 2, 0.03);
}

}  // namespace
}  // namespace evolvo
