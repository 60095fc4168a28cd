// The population sizes covariance matrix adaptation works with, and its
// stopping rules seen through the strategy, in the parameters' own units.
#include "optimizer/strategie.h"

#include <gmock/gmock.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "base/population.h"
#include "in_process.h"
#include "optimizer/lauf.h"

namespace {

struct SizeCase {
    std::string name;
    int n, population;
    int lambda, mu;
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class CmaSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(CmaSizes, AreTheMethodsOrTheUsers) {
    const SizeCase& c = GetParam();
    const evolvo::Kovarianzgroessen g = evolvo::Kovarianzgroessen_fuer(c.n, c.population);
    EXPECT_EQ(g.lambda, c.lambda);
    EXPECT_EQ(g.mu, c.mu);
}

// 4 + floor(3 ln n): ln 2 = 0.69, ln 3 = 1.10, ln 10 = 2.30, ln 30 = 3.40,
// ln 1000 = 6.91.
INSTANTIATE_TEST_SUITE_P(Cases, CmaSizes,
                         ::testing::Values(SizeCase{"one_coordinate", 1, 0, 4, 2},
                                           SizeCase{"two_coordinates", 2, 0, 6, 3},
                                           SizeCase{"three_coordinates", 3, 0, 7, 3},
                                           SizeCase{"ten_coordinates", 10, 0, 10, 5},
                                           SizeCase{"thirty_coordinates", 30, 0, 14, 7},
                                           SizeCase{"thousand_parameters", 1000, 0, 24, 12},
                                           SizeCase{"every_parameter_fixed", 0, 0, 4, 2},
                                           SizeCase{"users_odd", 10, 7, 7, 3},
                                           SizeCase{"users_smallest", 10, 2, 2, 1},
                                           SizeCase{"users_largest", 3, 67, 67, 33}),
                         [](const auto& info) { return info.param.name; });

struct InstancesCase {
    std::string name;
    int n, population, instances;
    int lambda, mu;
};

void PrintTo(const InstancesCase& c, std::ostream* os) { *os << c.name; }

class CmaSizesForInstances : public ::testing::TestWithParam<InstancesCase> {};

TEST_P(CmaSizesForInstances, FillEveryInstanceUnlessTheUserGivesThem) {
    const InstancesCase& c = GetParam();
    const evolvo::Kovarianzgroessen g =
        evolvo::Kovarianzgroessen_fuer(c.n, c.population, c.instances);
    EXPECT_EQ(g.lambda, c.lambda);
    EXPECT_EQ(g.mu, c.mu);
}

// The method's 10 at n = 10, 7 at n = 3, 24 at n = 1000.
INSTANTIATE_TEST_SUITE_P(
    Cases, CmaSizesForInstances,
    ::testing::Values(InstancesCase{"eight_instances", 10, 0, 8, 16, 8},
                      InstancesCase{"four_instances", 10, 0, 4, 12, 6},
                      InstancesCase{"a_divisor_keeps_it", 10, 0, 5, 10, 5},
                      InstancesCase{"two_instances_odd_default", 3, 0, 2, 8, 4},
                      InstancesCase{"more_instances_than_samples", 10, 0, 64, 64, 32},
                      InstancesCase{"one_instance", 10, 0, 1, 10, 5},
                      InstancesCase{"serial", 1000, 0, 0, 24, 12},
                      InstancesCase{"many_parameters", 1000, 0, 7, 28, 14},
                      InstancesCase{"users_population_stays", 10, 7, 8, 7, 3}),
    [](const auto& info) { return info.param.name; });

// --- the stopping rules through the strategy ------------------------------------

using evolvo::Indi;

class CmaStrategyRules : public support::InProcessTest {
protected:
    evolvo::Laufzustand zustand;
    void SetUp() override {
        InProcessTest::SetUp();
        zustand.groesser = 1;
        evolvo::Parazahl = evolvo::Limitzahl = 2;
        // Ranges a million apart: the rules must not care.
        evolvo::Limits[0] = evolvo::Kondition{"p", 300, 0, 1000};
        evolvo::Limits[1] = evolvo::Kondition{"q", 0.9, -0.001, 0.001 + 1e-3};
        evolvo::Indizahl = 4;
        evolvo::Bestenzahl = 2;
    }
    void TearDown() override {
        evolvo::einstellungen() = evolvo::Einstellungen{};
        InProcessTest::TearDown();
    }
    // Generations of the sphere around (700, 0.0004), in units of the
    // ranges, until a rule holds; its name, or "none" after 3000.
    std::string run_until_a_rule(double& best, double offset = 0) {
        ::testing::internal::CaptureStderr();
        evolvo::waehle_Strategie(evolvo::Strategieart::cma, 9, 0.3f, zustand);
        lines = ::testing::internal::GetCapturedStderr();
        evolvo::Strategie& s = evolvo::strategie();
        const int lambda = s.Nachkommenzahl();
        std::vector<Indi> kinder(static_cast<std::size_t>(lambda));
        best = 1e300;
        for (generations = 1; generations <= 3000; ++generations) {
            for (int j = 0; j < lambda; ++j) {
                Indi& kind = kinder[static_cast<std::size_t>(j)];
                s.erzeuge(kind, j, zustand.Zufall);
                kind.Wert = offset + std::pow((kind.Para[0] - 700) / 1000, 2) +
                            std::pow((kind.Para[1] - 0.0004) / 2e-3, 2);
                best = std::min(best, kind.Wert);
            }
            s.erfahre(kinder.data(), lambda);
            if (s.erfuellte_Regel()) return s.erfuellte_Regel();
        }
        return "none";
    }
    std::string lines;
    int generations = 0;
};

// The six digits of a request are reached long before the step sizes
// vanish: the values turn flat and tolfun ends it; a user's --tol-fun ends
// it sooner. The strategy file's sizes give way to the method's.
TEST_F(CmaStrategyRules, EndTheSphereByTolfunAndTheUsersToleranceSooner) {
    double best = 0;
    EXPECT_EQ(run_until_a_rule(best), "tolfun");
    EXPECT_LT(best, 1e-10);
    EXPECT_THAT(lines, ::testing::HasSubstr(
                           "evolvo: --strategy cma: \"individual_number\" and \"best\" are es "
                           "settings and unused; it samples lambda = 6 and selects mu = 3\n"));
    // The method's sizes are asked for; the strategy leaves the run's alone.
    EXPECT_EQ(evolvo::strategie().Platzbedarf().Indizahl, 9);
    EXPECT_EQ(evolvo::strategie().Platzbedarf().Bestenzahl, 3);
    EXPECT_EQ(evolvo::Indizahl, 4);
    EXPECT_EQ(evolvo::Bestenzahl, 2);
    evolvo::belege_Plaetze();
    EXPECT_EQ(evolvo::Indizahl, 9);
    EXPECT_EQ(evolvo::Bestenzahl, 3);
    const int plain = generations;

    evolvo::einstellungen().Toleranz_absolut = 1e-4;
    EXPECT_EQ(run_until_a_rule(best), "tolfun");
    EXPECT_GT(best, 1e-12);
    EXPECT_LT(best, 1e-3);
    EXPECT_LT(generations, plain);
}

// --tol-rel 1e-4 of values around 1: a flat range of 1e-4 is enough.
TEST_F(CmaStrategyRules, TakeTheUsersRelativeToleranceAsTolfun) {
    double best = 0;
    EXPECT_EQ(run_until_a_rule(best, 1), "tolfun");
    const int plain = generations;
    evolvo::einstellungen().Toleranz_relativ = 1e-4;
    EXPECT_EQ(run_until_a_rule(best, 1), "tolfun");
    EXPECT_GT(best - 1, 1e-12);
    EXPECT_LT(best - 1, 1e-3);
    EXPECT_LT(generations, plain);
}

TEST_F(CmaStrategyRules, FollowThePopulationTheUserGives) {
    evolvo::einstellungen().Population = 12;
    double best = 0;
    EXPECT_NE(run_until_a_rule(best), "none");
    EXPECT_THAT(lines, ::testing::HasSubstr("it samples lambda = 12 and selects mu = 6\n"));
    EXPECT_EQ(evolvo::strategie().Platzbedarf().Indizahl, 18);
    EXPECT_EQ(evolvo::strategie().Platzbedarf().Bestenzahl, 6);
}

// The start on q's upper bound is sent as it is, and every sample, however
// far the distribution is drawn past p's upper bound (the values fall
// towards 1500), as a set within the bounds.
TEST_F(CmaStrategyRules, SendTheStartAsGivenAndEverySetWithinTheBounds) {
    ::testing::internal::CaptureStderr();
    evolvo::waehle_Strategie(evolvo::Strategieart::cma, 9, 0.9f, zustand);
    ::testing::internal::GetCapturedStderr();
    evolvo::belege_Plaetze();
    evolvo::Strategie& s = evolvo::strategie();
    ASSERT_EQ(s.beginne(zustand.Zufall), 1);
    EXPECT_EQ(evolvo::Individuum[0].Para[0], 300);
    EXPECT_EQ(evolvo::Individuum[0].Para[1], 0.002);
    const int lambda = s.Nachkommenzahl();
    std::vector<Indi> kinder(static_cast<std::size_t>(lambda));
    for (int g = 0; g < 20; ++g) {
        for (int j = 0; j < lambda; ++j) {
            Indi& kind = kinder[static_cast<std::size_t>(j)];
            s.erzeuge(kind, j, zustand.Zufall);
            for (int i = 0; i < 2; ++i) {
                EXPECT_GE(kind.Para[i], evolvo::Limits[i].Unten);
                EXPECT_LE(kind.Para[i], evolvo::Limits[i].Oben);
            }
            kind.Wert = std::pow(kind.Para[0] / 1000 - 1.5, 2);
        }
        s.erfahre(kinder.data(), lambda);
    }
}

TEST_F(CmaStrategyRules, TheEvolutionStrategyHasNone) {
    evolvo::waehle_Strategie(evolvo::Strategieart::es, 9, 0.3f, zustand);
    EXPECT_EQ(evolvo::strategie().erfuellte_Regel(), nullptr);
}

}  // namespace
