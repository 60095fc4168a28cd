/*
 * Checks how a child is bred: waehle picks two parent slots, and zeuge builds the child from them
 * by recombination and mutation. Both draw from the generator they are handed, so a fixed seed
 * fixes the result, and the generator's state afterwards tells how many draws were taken. The
 * parents, their number, the parameter count and the bounds are globals that a test sets before
 * the call; the settings and the child belong to the fixture.
 */
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <set>

#include "base/laufzustand.h"
#include "in_process.h"
#include "optimizer/variation.h"

namespace evolvo {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

class Variation : public support::InProcessTest {
protected:
    // Parents in slots 0 and 1 with one parameter in [lower, upper].
    void two_parents(double lower, double upper, double para, double streu) {
        Parazahl = Limitzahl = 1;
        Bestenzahl = 2;
        Limits[0] = Kondition{"x", para, lower, upper};
        for (int k = 0; k < 2; ++k) {
            Individuum[k].Para[0] = para;
            Individuum[k].Streu[0] = streu;
            Individuum[k].Kennzahl = 100 + k;
        }
    }
    Indi child{};
    // Zeroed for each test, so both learning rates are 0 and inbreeding is off until a test sets
    // them.
    Zuchteinstellungen zucht{};
    Zufallsgenerator zufall;
};

struct DrawCount {
    int parameters;
    std::uint32_t state_after;  // from seed 777, after 5 * parameters + 3 draws
};

void PrintTo(const DrawCount& c, std::ostream* os) { *os << c.parameters << " parameters"; }

TEST_F(Variation, BreedingTakesFiveDrawsPerParameterAndThreeMore) {
    // The draws are 3, 8, 18 and 38 for 0, 1, 3 and 7 parameters. The count must not depend on
    // inbreeding, or the same seed would give other children afterwards.
    const DrawCount cases[] = {
        {0, 1809343824u}, {1, 149429729u}, {3, 4269753255u}, {7, 3233991107u}};
    for (const DrawCount& c : cases) {
        for (int inbreeding : {0, 1}) {
            Parazahl = Limitzahl = c.parameters;
            zucht.Inzucht = inbreeding;
            for (int j = 0; j < c.parameters; ++j) Limits[j] = Kondition{"p", 0, -1, 1};
            zufall.srand(777);
            zeuge(zufall, zucht, child, 0, inbreeding ? 0 : 1);
            EXPECT_EQ(zufall.Zufallszustand, c.state_after)
                << testing::PrintToString(c) << ", inbreeding " << inbreeding;
        }
    }
}

TEST_F(Variation, ChoosingDrawsDifferentParentsWithoutInbreeding) {
    Bestenzahl = 2;
    std::set<std::pair<int, int>> seen;
    for (int i = 0; i < 200; ++i) {
        int pair[2];
        waehle(zufall, zucht, pair);
        ASSERT_NE(pair[0], pair[1]);
        // The pairs are ordered, so either slot can come first.
        seen.insert({pair[0], pair[1]});
    }
    EXPECT_EQ(seen.size(), 2u);  // 0,1 and 1,0
}

TEST_F(Variation, WithInbreedingAndOneParentBothAreSlotZero) {
    Bestenzahl = 1;
    zucht.Inzucht = 1;
    int pair[2] = {-1, -1};
    zufall.srand(5);
    waehle(zufall, zucht, pair);
    EXPECT_EQ(pair[0], 0);
    EXPECT_EQ(pair[1], 0);
    // Both draws are taken although slot 0 is the only possible result.
    EXPECT_EQ(zufall.Zufallszustand, 2378142675u) << "two draws from seed 5";
}

// With fewer than two parents no two different slots exist, so drawing until they differ would
// never end.
TEST_F(Variation, ChoosingReturnsEvenWithTooFewParents) {
    for (int parents : {-3, 0, 1}) {
        Bestenzahl = parents;
        zucht.Inzucht = 0;
        int pair[2] = {-1, -1};
        waehle(zufall, zucht, pair);
        EXPECT_EQ(pair[0], 0) << parents << " parents";
        EXPECT_EQ(pair[1], 0) << parents << " parents";
    }
}

struct StepBound {
    double streu, expected;
};

void PrintTo(const StepBound& c, std::ostream* os) {
    *os << "step size " << c.streu << " -> " << c.expected;
}

TEST_F(Variation, WithoutLearningRateTheStepSizeStaysWithinItsBounds) {
    // The upper bound of the step size is the width of the range, 2 - (-2) = 4, and the lower one
    // is 1e-7. A step size that is no number ends at the upper bound, whereas such a parameter
    // lands on its lower one.
    const StepBound cases[] = {{0.5, 0.5},   {2, 2},    {5, 4},     {7, 4},
                               {1e-9, 1e-7}, {0, 1e-7}, {-3, 1e-7}, {NaN, 4}};
    for (const StepBound& c : cases) {
        two_parents(-2, 2, 0, c.streu);
        zeuge(zufall, zucht, child, 0, 1);
        EXPECT_EQ(child.Streu[0], c.expected) << testing::PrintToString(c);
    }
}

TEST_F(Variation, NarrowAndReversedBounds) {
    // The width is 0 here and -4 for the reversed bounds, both below 1e-7, and the smallest step
    // size wins over the width. With the bounds reversed the parameter ends at the one given as
    // upper, 1.
    two_parents(3, 3, 3, 1);
    zeuge(zufall, zucht, child, 0, 1);
    EXPECT_EQ(child.Para[0], 3);
    EXPECT_EQ(child.Streu[0], 1e-7);
    two_parents(5, 1, 3, 1);
    zeuge(zufall, zucht, child, 0, 1);
    EXPECT_EQ(child.Para[0], 1);
    EXPECT_EQ(child.Streu[0], 1e-7);
}

TEST_F(Variation, ParametersAlwaysStayWithinTheirBounds) {
    // The step size of 100 and the large learning rates push far past both limits; the range of
    // width 2 caps the step size at 2.
    two_parents(-1, 1, 0.9, 100);
    zucht.tau0 = zucht.tau1 = 3;
    for (int i = 0; i < 2000; ++i) {
        zeuge(zufall, zucht, child, 0, 1);
        ASSERT_GE(child.Para[0], -1);
        ASSERT_LE(child.Para[0], 1);
        ASSERT_GE(child.Streu[0], 1e-7);
        ASSERT_LE(child.Streu[0], 2);
    }
}

TEST_F(Variation, AParameterThatIsNoNumberLandsOnTheLowerBound) {
    two_parents(-1, 1, NaN, 0.5);
    zeuge(zufall, zucht, child, 0, 1);
    EXPECT_EQ(child.Para[0], -1);
}

TEST_F(Variation, TheMutationDeviateHasSinglePrecision) {
    // From a parent at 0 the child's parameter is the scaled deviate alone. With a step size of
    // 1/3 it also shows where the rounding happens: after scaling, since the result is exactly a
    // float.
    two_parents(-100, 100, 0, 1.0 / 3);
    zufall.srand(4242);
    zeuge(zufall, zucht, child, 0, 1);
    // The deviate drawn after the coin, g and d, as a double and as a float.
    const double deviate = -0.26955523048279179;
    EXPECT_EQ(child.Para[0], -0.26955524086952209);
    EXPECT_EQ(child.Para[0], static_cast<double>(static_cast<float>(deviate)));
    EXPECT_NE(child.Para[0], deviate);
}

TEST_F(Variation, TheStepSizeDeviatesHaveSinglePrecision) {
    // With a parent's step size of 1 the child's is the factor alone, and the bound of 200 is far
    // off.
    two_parents(-100, 100, 0, 1);
    zucht.tau0 = 0.3f;
    zucht.tau1 = 0.2f;
    zufall.srand(31337);
    zeuge(zufall, zucht, child, 0, 1);
    // exp(d + g) for the float deviates g = -0.293109119 and d = -0.264494628
    EXPECT_EQ(child.Streu[0], 0.57257946674064331);
}

TEST_F(Variation, RecombinationTakesParameterAndStepSizeFromTheSameParent) {
    Parazahl = Limitzahl = 40;
    Bestenzahl = 2;
    for (int j = 0; j < 40; ++j) {
        Limits[j] = Kondition{"p", 0, -1000, 1000};
        // The parents lie 1000 apart and the step sizes are tiny, so a mutated value still tells
        // which parent it came from.
        Individuum[0].Para[j] = -500;
        Individuum[0].Streu[j] = 1e-7;
        Individuum[1].Para[j] = 500;
        Individuum[1].Streu[j] = 2e-7;
    }
    zeuge(zufall, zucht, child, 0, 1);
    int from_first = 0;
    for (int j = 0; j < 40; ++j) {
        const bool first = std::fabs(child.Para[j] + 500) < 1e-3;
        from_first += first;
        EXPECT_EQ(child.Streu[j], first ? 1e-7 : 2e-7) << j;
    }
    EXPECT_GT(from_first, 0);
    EXPECT_LT(from_first, 40);
}

TEST_F(Variation, DescentAndValue) {
    two_parents(-1, 1, 0, 0.1);
    Individuum[0].Kennzahl = 4711;
    Individuum[1].Kennzahl = 815;
    child.Wert = 12.5;
    child.Alter = 9;
    // Slot 1 is passed first, so its number 815 becomes Mama. The age is reset, but the old value
    // stays in the child until something else sets it.
    zeuge(zufall, zucht, child, 1, 0);
    EXPECT_EQ(child.Mama, 815);
    EXPECT_EQ(child.Papa, 4711);
    EXPECT_EQ(child.Alter, 0);
    EXPECT_EQ(child.Wert, 12.5);
    EXPECT_GE(child.Kennzahl, 0);
    EXPECT_LE(child.Kennzahl, 9998);
}

TEST_F(Variation, WithoutParametersOnlyDescent) {
    Parazahl = 0;
    Bestenzahl = 1;
    Individuum[0].Kennzahl = 7;
    child.Para[0] = 123;
    zeuge(zufall, zucht, child, 0, 0);
    EXPECT_EQ(child.Para[0], 123);
    EXPECT_EQ(child.Mama, 7);
    EXPECT_EQ(child.Papa, 7);
}

}  // namespace
}  // namespace evolvo
