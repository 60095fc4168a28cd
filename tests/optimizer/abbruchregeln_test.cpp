// The stopping rules of covariance matrix adaptation, each on numbers put in
// by hand: the windows' lengths at their edges, the tolerances at their
// edges, and what keeps a rule from holding (a value that is not a number,
// one coordinate or one history that still moves).
#include "optimizer/cma/abbruchregeln.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using evolvo::Abbruchregeln;
using evolvo::Werteverlauf;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// n = 2, lambda = 6: the tolfun window is 10 + ceil(30 * 2 / 6) = 20
// generations, the shortest stagnation window 120 + 10 = 130.
constexpr int n = 2, lambda = 6;

Werteverlauf verlauf_aus(int generationen, double (*wert)(int)) {
    Werteverlauf v;
    for (int g = 0; g < generationen; ++g) v.merke({wert(g), wert(g) + 1});
    return v;
}

double flach(int) { return 1; }

TEST(CmaValueHistory, KeepsTheBestAndTheMedianOfTheNumbers) {
    Werteverlauf v;
    v.merke({3, NaN, 1, 2});
    v.merke({NaN, NaN});  // no number: no generation noted
    v.merke({4, 8});
    ASSERT_EQ(v.Bestwerte().size(), 2u);
    EXPECT_EQ(v.Bestwerte()[0], 1);
    EXPECT_EQ(v.Mediane()[0], 2);
    EXPECT_EQ(v.Bestwerte()[1], 4);
    EXPECT_EQ(v.Mediane()[1], 6);
    v.leere();
    EXPECT_TRUE(v.Bestwerte().empty());
    EXPECT_TRUE(v.Mediane().empty());
}

struct TolfunFall {
    const char* name;
    int generationen;
    std::vector<double> werte;
    double tolfun_rel;
    bool haelt;
};

class CmaTolfunRule : public ::testing::TestWithParam<TolfunFall> {};

TEST_P(CmaTolfunRule, JudgesTheWindowAndTheGeneration) {
    const TolfunFall& f = GetParam();
    Abbruchregeln regeln;
    regeln.tolfun_rel = f.tolfun_rel;
    EXPECT_EQ(evolvo::flache_Werte(verlauf_aus(f.generationen, flach), f.werte, n, lambda, regeln),
              f.haelt);
}

// The window's best values are all 1, so only the generation's span and the
// window's length decide; with tolfun_rel 0.6 the bound is 0.6 * |1|.
INSTANTIATE_TEST_SUITE_P(
    Cases, CmaTolfunRule,
    ::testing::Values(TolfunFall{"FullWindowFlat", 20, {1, 1, 1}, 0, true},
                      TolfunFall{"WindowOneShort", 19, {1, 1, 1}, 0, false},
                      TolfunFall{"GenerationSpansTheTolerance", 20, {1, 1 + 2e-12}, 0, false},
                      TolfunFall{"ValueThatIsNoNumber", 20, {1, NaN}, 0, false},
                      TolfunFall{"RelativeToleranceCoversTheSpan", 20, {1, 1.5}, 0.6, true},
                      TolfunFall{"RelativeToleranceTooSmall", 20, {1, 1.5}, 0.4, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CmaTolfunRule, NeedsTheWindowsBestValuesFlat) {
    const Werteverlauf v = verlauf_aus(20, [](int g) { return g == 5 ? 0.5 : 1.0; });
    EXPECT_FALSE(evolvo::flache_Werte(v, {1, 1}, n, lambda, Abbruchregeln{}));
}

TEST(CmaTolxRule, HoldsOnlyWhenEveryCoordinateIsBelowTheTolerance) {
    const Eigen::MatrixXd C = Eigen::MatrixXd::Identity(2, 2);
    const Eigen::VectorXd ruhig = Eigen::Vector2d(0, 0);
    // sigma 0.9e-12 against tolx 1e-11 times sigma0 0.1: 1e-12.
    EXPECT_TRUE(evolvo::kleine_Schritte(0.9e-12, 0.1, ruhig, C, 1e-11));
    EXPECT_FALSE(evolvo::kleine_Schritte(1.1e-12, 0.1, ruhig, C, 1e-11));
    // The evolution path of one coordinate is still long.
    EXPECT_FALSE(evolvo::kleine_Schritte(0.9e-12, 0.1, Eigen::Vector2d(0, 2), C, 1e-11));
    EXPECT_FALSE(evolvo::kleine_Schritte(NaN, 0.1, ruhig, C, 1e-11));
}

TEST(CmaStagnationRule, NeedsTheShortestWindowAndBothHistoriesWithoutProgress) {
    EXPECT_FALSE(evolvo::stagniert(verlauf_aus(129, flach), n, lambda));
    EXPECT_TRUE(evolvo::stagniert(verlauf_aus(130, flach), n, lambda));
    const auto fallend = [](int g) { return 1000.0 - g; };
    EXPECT_FALSE(evolvo::stagniert(verlauf_aus(130, fallend), n, lambda));
    // The best values are flat, the medians still fall.
    Werteverlauf mediane_fallen;
    for (int g = 0; g < 130; ++g) mediane_fallen.merke({1, 1000.0 - g, 1000.0 - g});
    EXPECT_FALSE(evolvo::stagniert(mediane_fallen, n, lambda));
}

// 650 generations: the window is 20 % of them, 130, from generation 520; its
// oldest 30 % are the 39 generations from 520 to 558. A fall before 520 is
// outside the window; one that lasts until 539 makes the median of the
// oldest 39 a value of the fall (461), better than 1.
TEST(CmaStagnationRule, LooksAtTheLastFifthOfALongRun) {
    const Werteverlauf v = verlauf_aus(650, [](int g) { return g < 520 ? 1000.0 - g : 1.0; });
    EXPECT_TRUE(evolvo::stagniert(v, n, lambda));
    const Werteverlauf spaet = verlauf_aus(650, [](int g) { return g < 540 ? 1000.0 - g : 1.0; });
    EXPECT_FALSE(evolvo::stagniert(spaet, n, lambda));
}

// Axis 0 is long, axis 1 has no length: the rule holds in the second update
// only, which looks along axis 1.
TEST(CmaNoEffectAxisRule, LooksAlongOneAxisPerUpdate) {
    const Eigen::VectorXd mean = Eigen::Vector2d(1, 1);
    const Eigen::VectorXd D = Eigen::Vector2d(1, 0);
    const Eigen::MatrixXd B = Eigen::MatrixXd::Identity(2, 2);
    EXPECT_FALSE(evolvo::Achse_ohne_Wirkung(mean, 1, D, B, 1));
    EXPECT_TRUE(evolvo::Achse_ohne_Wirkung(mean, 1, D, B, 2));
    EXPECT_FALSE(evolvo::Achse_ohne_Wirkung(mean, 1, D, B, 3));
    // Beside 1 a step of 1e-18 is lost in rounding.
    EXPECT_TRUE(evolvo::Achse_ohne_Wirkung(mean, 1e-17, D, B, 1));
    EXPECT_FALSE(
        evolvo::Achse_ohne_Wirkung(Eigen::VectorXd(), 1, Eigen::VectorXd(), Eigen::MatrixXd(), 1));
}

// Beside 1e10 (spacing of doubles 1.9e-6) a step of 0.2 * 1e-6 is lost;
// beside 1 it is not.
TEST(CmaNoEffectCoordRule, HoldsWhenOneCoordinateDoesNotMove) {
    const Eigen::MatrixXd C = Eigen::MatrixXd::Identity(2, 2);
    EXPECT_TRUE(evolvo::Koordinate_ohne_Wirkung(Eigen::Vector2d(1, 1e10), 1e-6, C));
    EXPECT_FALSE(evolvo::Koordinate_ohne_Wirkung(Eigen::Vector2d(1, 1), 1e-6, C));
}

}  // namespace
