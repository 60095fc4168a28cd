// Covariance matrix adaptation on its own: its generator, its constants, one
// generation worked out by hand for two coordinates, the ranking of values
// that are not numbers, and the repair of a matrix that is no longer
// positive definite. The expected numbers were computed once with an
// independent calculation of the method's textbook formulas (and of
// mt19937_64 with Box-Muller) and are written here as they came out.
#include "optimizer/kovarianz.h"

#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

using evolvo::Kovarianzanpassung;
using evolvo::Kovarianzkonstanten;
using evolvo::Normalquelle;

constexpr double Genau = 1e-12;

// Hands out fixed deviates in their order, standing in for the generator.
std::function<double()> deviates(const std::vector<double>& z) {
    auto next = std::make_shared<std::size_t>(0);
    return [z, next] { return z.at((*next)++); };
}

TEST(CmaNormalDeviates, GivesTheBoxMullerDeviatesOfTheStandardEngine) {
    Normalquelle normal(12345);
    const double expected[] = {-1.1625147059173975, 0.83968672813474332, -0.80246370682572676,
                               -0.31617660920967372};
    for (double e : expected) EXPECT_NEAR(normal(), e, Genau);
}

TEST(CmaConstants, AreTheTextbookDefaultsForTwoCoordinatesAndSixSamples) {
    const Kovarianzkonstanten k(2, 6, 3);
    EXPECT_THAT(k.weights,
                ::testing::ElementsAre(::testing::DoubleNear(0.63704257124121677, Genau),
                                       ::testing::DoubleNear(0.28457025743803294, Genau),
                                       ::testing::DoubleNear(0.078387171320750335, Genau),
                                       ::testing::DoubleNear(-0.28638378259655295, Genau),
                                       ::testing::DoubleNear(-0.76495809408512749, Genau),
                                       ::testing::DoubleNear(-1.1559817781589212, Genau)));
    EXPECT_NEAR(k.mu_eff, 2.0286114646100617, Genau);
    EXPECT_NEAR(k.c_sigma, 0.44620498737831715, Genau);
    EXPECT_NEAR(k.d_sigma, 1.4462049873783172, Genau);
    EXPECT_NEAR(k.c_c, 0.62455453902682645, Genau);
    EXPECT_NEAR(k.c_1, 0.1548153998964136, Genau);
    EXPECT_NEAR(k.c_mu, 0.057859085071916304, Genau);
    EXPECT_NEAR(k.chi_n, 1.254272742818995, Genau);
}

// m = (1, 2), sigma = 0.5, lambda = 6, mu = 3, the sphere around the origin.
class CmaFirstGeneration : public ::testing::Test {
protected:
    static constexpr double z[12] = {0.3,  -1.2, -0.8, 0.5,  1.5,  0.7,
                                     -0.1, -0.4, 0.9,  -2.0, -1.1, -0.6};
    Kovarianzanpassung methode{Eigen::Vector2d(1, 2), 0.5, 6, 3};
    std::vector<Eigen::VectorXd> samples;
    std::vector<double> values;

    void SetUp() override {
        samples = methode.ziehe(deviates(std::vector<double>(std::begin(z), std::end(z))));
        for (const Eigen::VectorXd& x : samples) values.push_back(x.squaredNorm());
    }
};

TEST_F(CmaFirstGeneration, SamplesAroundTheMeanWithTheFirstStepSize) {
    ASSERT_EQ(samples.size(), 6u);
    EXPECT_NEAR(samples[0](0), 1.15, Genau);
    EXPECT_NEAR(samples[0](1), 1.4, Genau);
    EXPECT_NEAR(samples[5](0), 0.45, Genau);
    EXPECT_NEAR(samples[5](1), 1.7, Genau);
}

TEST_F(CmaFirstGeneration, MovesMeanStepSizeAndMatrixAsWorkedOut) {
    methode.aktualisiere(values);
    EXPECT_NEAR(methode.mean()(0), 0.78944127736255809, Genau);
    EXPECT_NEAR(methode.mean()(1), 1.4772846683971519, Genau);
    EXPECT_NEAR(methode.sigma(), 0.5102325258973418, Genau);
    const Eigen::MatrixXd& C = methode.C();
    EXPECT_NEAR(C(0, 0), 0.84577774753599977, Genau);
    EXPECT_NEAR(C(0, 1), 0.092557065818215573, Genau);
    EXPECT_NEAR(C(1, 0), 0.092557065818215559, Genau);
    EXPECT_NEAR(C(1, 1), 1.2155827229054854, Genau);
    EXPECT_NEAR(methode.p_sigma()(0), -0.49942093384698077, Genau);
    EXPECT_NEAR(methode.p_sigma()(1), -1.2398203017917029, Genau);
    EXPECT_NEAR(methode.p_c()(0), -0.55591647189863025, Genau);
    EXPECT_NEAR(methode.p_c()(1), -1.3800713611486615, Genau);
    EXPECT_NEAR(methode.Streuung(0), 0.5102325258973418 * std::sqrt(0.84577774753599977), Genau);
}

// Asked one at a time (an asynchronous run), the samples are the same draw
// for draw, and handed back they give the same update as above.
TEST_F(CmaFirstGeneration, AskedOneAtATimeGivesTheSameSamplesAndUpdate) {
    Kovarianzanpassung einzeln{Eigen::Vector2d(1, 2), 0.5, 6, 3};
    const auto normal = deviates(std::vector<double>(std::begin(z), std::end(z)));
    std::vector<Eigen::VectorXd> asked;
    for (int k = 0; k < 6; ++k) asked.push_back(einzeln.ziehe_eine(normal));
    EXPECT_NEAR(asked[0](0), 1.15, Genau);
    EXPECT_NEAR(asked[0](1), 1.4, Genau);
    EXPECT_NEAR(asked[5](0), 0.45, Genau);
    EXPECT_NEAR(asked[5](1), 1.7, Genau);
    einzeln.setze_Proben(asked);
    einzeln.aktualisiere(values);
    EXPECT_NEAR(einzeln.mean()(0), 0.78944127736255809, Genau);
    EXPECT_NEAR(einzeln.mean()(1), 1.4772846683971519, Genau);
    EXPECT_NEAR(einzeln.sigma(), 0.5102325258973418, Genau);
    EXPECT_NEAR(einzeln.C()(0, 1), 0.092557065818215573, Genau);
}

// Points drawn around another mean (3 to the right, 1 down) are taken
// against the current one: the new mean is their weighted recombination,
// the one above moved by the same shift, since the positive weights sum to 1.
TEST_F(CmaFirstGeneration, TakesPointsOfAnotherDistributionAgainstTheCurrentMean) {
    std::vector<Eigen::VectorXd> shifted = samples;
    for (Eigen::VectorXd& x : shifted) x += Eigen::Vector2d(3, -1);
    methode.setze_Proben(shifted);
    methode.aktualisiere(values);
    EXPECT_NEAR(methode.mean()(0), 3.78944127736255809, Genau);
    EXPECT_NEAR(methode.mean()(1), 0.4772846683971519, Genau);
    // The step is far longer than the distribution expects: sigma grows.
    EXPECT_GT(methode.sigma(), 0.5102325258973418);
}

// The best sample (no. 5) without a number must count as the worst: the same
// update as with a value behind every other.
TEST_F(CmaFirstGeneration, RanksAValueThatIsNoNumberLast) {
    Kovarianzanpassung worst{Eigen::Vector2d(1, 2), 0.5, 6, 3};
    worst.ziehe(deviates(std::vector<double>(std::begin(z), std::end(z))));
    std::vector<double> behind = values;
    behind[5] = 1e300;
    worst.aktualisiere(behind);
    values[5] = std::numeric_limits<double>::quiet_NaN();
    methode.aktualisiere(values);
    EXPECT_TRUE(methode.mean().isApprox(worst.mean(), 1e-15));
    EXPECT_DOUBLE_EQ(methode.sigma(), worst.sigma());
    EXPECT_TRUE(methode.C().isApprox(worst.C(), 1e-15));
    // and not the update of the values as they stand
    EXPECT_GT(std::fabs(methode.mean()(0) - 0.78944127736255809), 1e-3);
}

struct BrokenMatrixCase {
    const char* name;
    Eigen::Matrix2d C;
    const char* line;  // on standard error
    bool restarted;
};

void PrintTo(const BrokenMatrixCase& c, std::ostream* os) { *os << c.name; }

class CmaBrokenMatrix : public ::testing::TestWithParam<BrokenMatrixCase> {};

// Whatever the matrix, the next samples are numbers and the matrix is
// positive definite again.
TEST_P(CmaBrokenMatrix, IsRepairedOrRestartedWithALine) {
    const BrokenMatrixCase& c = GetParam();
    Kovarianzanpassung methode{Eigen::Vector2d(0.5, 0.5), 0.1, 6, 3};
    methode.setze_Kovarianz(c.C);
    Normalquelle normal(3);
    ::testing::internal::CaptureStderr();
    const std::vector<Eigen::VectorXd> samples = methode.ziehe(std::ref(normal));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, ::testing::StartsWith(std::string("evolvo: ") + c.line)) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    for (const Eigen::VectorXd& x : samples) EXPECT_TRUE(x.allFinite());
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> e(methode.C());
    EXPECT_GT(e.eigenvalues().minCoeff(), 0);
    if (c.restarted) {
        EXPECT_TRUE(methode.C().isIdentity());
        EXPECT_EQ(methode.sigma(), 0.1);
    }
    // Repaired, the method goes on learning without a further line.
    std::vector<double> values;
    for (const Eigen::VectorXd& x : samples) values.push_back(x.squaredNorm());
    ::testing::internal::CaptureStderr();
    methode.aktualisiere(values);
    methode.ziehe(std::ref(normal));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(methode.mean().allFinite());
}

const double nan = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, CmaBrokenMatrix,
    ::testing::Values(
        BrokenMatrixCase{"NegativeEigenvalue", (Eigen::Matrix2d() << 1, 2, 2, 1).finished(),
                         "the covariance matrix lost its positive definiteness (smallest "
                         "eigenvalue -1); its eigenvalues are raised to at least 3E-14",
                         false},
        BrokenMatrixCase{"Asymmetric", (Eigen::Matrix2d() << 1, 0, 1e-3, 0).finished(),
                         "the covariance matrix lost its positive definiteness", false},
        BrokenMatrixCase{"NotANumber", (Eigen::Matrix2d() << 1, 0, 0, nan).finished(),
                         "the covariance matrix has entries that are not numbers; the method "
                         "starts again from the current mean with its first step size",
                         true},
        BrokenMatrixCase{"Zero", Eigen::Matrix2d::Zero(),
                         "the covariance matrix has no positive eigenvalue; the method starts "
                         "again from the current mean with its first step size",
                         true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the stopping rules -----------------------------------------------------------

using evolvo::Abbruchregeln;

const char* rule_or_none(const Kovarianzanpassung& m) {
    return m.erfuellte_Regel() ? m.erfuellte_Regel() : "none";
}

// One generation: samples drawn from the generator, the values given by f.
template <typename F>
void generation(Kovarianzanpassung& m, Normalquelle& normal, F f) {
    const std::vector<Eigen::VectorXd> samples = m.ziehe(std::ref(normal));
    std::vector<double> values;
    for (std::size_t k = 0; k < samples.size(); ++k) values.push_back(f(samples[k], k));
    m.aktualisiere(values);
}

struct FlatCase {
    const char* name;
    double tolfun, tolfun_rel;
    double level, spread;  // the values level + spread * k / 5, k = 0 .. 5
    bool with_nan;
    const char* rule;  // after the 20th generation
};

void PrintTo(const FlatCase& c, std::ostream* os) { *os << c.name; }

class CmaTolfun : public ::testing::TestWithParam<FlatCase> {};

// n = 2, lambda = 6: the window is 10 + ceil(30 * 2 / 6) = 20 generations.
// Values that do not depend on the samples leave every other rule far off.
TEST_P(CmaTolfun, HoldsWhenTheWindowsValuesAndTheGenerationsAreFlat) {
    const FlatCase& c = GetParam();
    Kovarianzanpassung methode{Eigen::Vector2d(0.4, 0.6), 0.3, 6, 3};
    Abbruchregeln regeln;
    regeln.tolfun = c.tolfun;
    regeln.tolfun_rel = c.tolfun_rel;
    methode.setze_Regeln(regeln);
    Normalquelle normal(5);
    const auto flat = [&c](const Eigen::VectorXd&, std::size_t k) {
        if (c.with_nan && k == 2) return std::numeric_limits<double>::quiet_NaN();
        return c.level + c.spread * static_cast<double>(k) / 5;
    };
    for (int g = 1; g < 20; ++g) {
        generation(methode, normal, flat);
        ASSERT_STREQ(rule_or_none(methode), "none") << "generation " << g;
    }
    generation(methode, normal, flat);
    EXPECT_STREQ(rule_or_none(methode), c.rule);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CmaTolfun,
    ::testing::Values(FlatCase{"DefaultBelow", 1e-12, 0, 5, 5e-13, false, "tolfun"},
                      FlatCase{"DefaultAbove", 1e-12, 0, 5, 2e-12, false, "none"},
                      FlatCase{"ANumberThatIsNoneIsNoFlatRange", 1e-12, 0, 5, 0, true, "none"},
                      FlatCase{"UsersBelow", 1e-3, 0, 5, 5e-4, false, "tolfun"},
                      FlatCase{"UsersAbove", 1e-3, 0, 5, 2e-3, false, "none"},
                      // 1e-9 of 1e6 is 1e-3; of 1 it is 1e-9
                      FlatCase{"RelativeOfALargeValue", 1e-12, 1e-9, 1e6, 5e-4, false, "tolfun"},
                      FlatCase{"RelativeOfASmallValue", 1e-12, 1e-9, 1, 5e-4, false, "none"},
                      FlatCase{"RelativeOfANegativeValue", 1e-12, 1e-9, -1e6, 5e-4, false,
                               "tolfun"}),
    [](const auto& info) { return std::string(info.param.name); });

// A best value that still falls keeps tolfun off though each generation is
// flat: the window's range counts too.
TEST(CmaTolfunWindow, NeedsTheBestValuesOfTheWindowFlatToo) {
    Kovarianzanpassung methode{Eigen::Vector2d(0.4, 0.6), 0.3, 6, 3};
    Normalquelle normal(5);
    int g = 0;
    for (; g < 40; ++g) {
        generation(methode, normal,
                   [g](const Eigen::VectorXd&, std::size_t) { return 1.0 - 1e-3 * g; });
        ASSERT_STREQ(rule_or_none(methode), "none") << "generation " << g + 1;
    }
}

struct MatrixRuleCase {
    const char* name;
    Eigen::Vector2d mean;
    Eigen::Matrix2d C;
    const char* rule;  // after one generation
};

void PrintTo(const MatrixRuleCase& c, std::ostream* os) { *os << c.name; }

class CmaDistributionRules : public ::testing::TestWithParam<MatrixRuleCase> {};

TEST_P(CmaDistributionRules, HoldAfterOneGeneration) {
    const MatrixRuleCase& c = GetParam();
    Kovarianzanpassung methode{c.mean, 0.5, 6, 3};
    methode.setze_Kovarianz(c.C);
    Normalquelle normal(11);
    ::testing::internal::CaptureStderr();  // the repair's line, tested above
    generation(methode, normal, [](const Eigen::VectorXd& x, std::size_t) {
        return (x - Eigen::Vector2d(0.5, 0.5)).squaredNorm();
    });
    ::testing::internal::GetCapturedStderr();
    EXPECT_STREQ(rule_or_none(methode), c.rule);
}

// Half the circle's quarter: the axes of C at 45 degrees.
Eigen::Matrix2d turned(double small, double large) {
    const double h = std::sqrt(0.5);
    Eigen::Matrix2d R;
    R << h, -h, h, h;
    return R * Eigen::Vector2d(small, large).asDiagonal() * R.transpose();
}

// sigma = 0.5. tolx: sigma sqrt(C_ii) and sigma |p_c,i| below 1e-11 * 0.5.
// conditioncov: beyond 1e14 as decomposed, before the repair raises it.
// noeffectaxis: with eigenvalue 1e-12 along (1, -1) / sqrt(2), 0.1 sigma D
// b is about 3.5e-8, below half the spacing of doubles at 1e10 (9.5e-7),
// while a coordinate's 0.2 sigma sqrt(C_ii) is 0.07. noeffectcoord: 0.1
// added to 1e17, where doubles lie 16 apart.
INSTANTIATE_TEST_SUITE_P(
    Cases, CmaDistributionRules,
    ::testing::Values(MatrixRuleCase{"TolxTinySteps", Eigen::Vector2d(0.3, 0.6),
                                     1e-26 * Eigen::Matrix2d::Identity(), "tolx"},
                      MatrixRuleCase{"TolxStepsAboveTheLimit", Eigen::Vector2d(0.3, 0.6),
                                     1e-20 * Eigen::Matrix2d::Identity(), "none"},
                      MatrixRuleCase{"ConditionBeyondTheLimit", Eigen::Vector2d(0.3, 0.6),
                                     Eigen::Vector2d(1, 1e-15).asDiagonal().toDenseMatrix(),
                                     "conditioncov"},
                      MatrixRuleCase{"ConditionWithinTheLimit", Eigen::Vector2d(0.3, 0.6),
                                     Eigen::Vector2d(1, 1e-13).asDiagonal().toDenseMatrix(),
                                     "none"},
                      MatrixRuleCase{"NoEffectOfTheSmallAxis", Eigen::Vector2d(1e10, 1e10),
                                     turned(1e-12, 1), "noeffectaxis"},
                      MatrixRuleCase{"TheSmallAxisMovesASmallMean", Eigen::Vector2d(1, 1),
                                     turned(1e-12, 1), "none"},
                      MatrixRuleCase{"NoEffectOfACoordinate", Eigen::Vector2d(1, 1e17),
                                     Eigen::Matrix2d::Identity(), "noeffectcoord"}),
    [](const auto& info) { return std::string(info.param.name); });

// The same values in every generation, whatever the samples: neither the
// best nor the median improves. The shortest window is 120 + ceil(30 * 2 /
// 6) = 130 generations; the values' spread keeps tolfun off. Values that
// keep improving, however slowly, never stagnate.
TEST(CmaStagnation, HoldsAfterTheShortestWindowWithoutProgress) {
    const double same[] = {3, 1, 4, 1.5, 9, 2.6};
    for (const double progress : {0.0, 1e-9}) {
        Kovarianzanpassung methode{Eigen::Vector2d(0.4, 0.6), 0.3, 6, 3};
        Normalquelle normal(21);
        int g = 1;
        const auto values = [&](const Eigen::VectorXd&, std::size_t k) {
            return same[k] - progress * g;
        };
        for (; g < 130; ++g) {
            generation(methode, normal, values);
            ASSERT_STREQ(rule_or_none(methode), "none") << "generation " << g;
        }
        for (; g <= 300; ++g) {
            generation(methode, normal, values);
            if (methode.erfuellte_Regel()) break;
        }
        if (progress == 0) {
            EXPECT_EQ(g, 130);
            EXPECT_STREQ(rule_or_none(methode), "stagnation");
        } else {
            EXPECT_STREQ(rule_or_none(methode), "none");
        }
    }
}

// A real descent on the sphere: the method ends it by its value or step
// rules near the optimum, and a user's tolfun of 1e-6 ends it earlier.
TEST(CmaStoppingRules, EndADescentOnTheSphereNearTheOptimum) {
    const auto descent = [](double tolfun, int& generations, double& best) {
        Kovarianzanpassung methode{Eigen::Vector4d(0.1, 0.9, 0.2, 0.8), 0.3, 8, 4};
        Abbruchregeln regeln;
        regeln.tolfun = tolfun;
        methode.setze_Regeln(regeln);
        Normalquelle normal(7);
        best = 1e300;
        for (generations = 1; generations <= 5000; ++generations) {
            generation(methode, normal, [&best](const Eigen::VectorXd& x, std::size_t) {
                const double v = (x - Eigen::Vector4d::Constant(0.5)).squaredNorm();
                best = std::min(best, v);
                return v;
            });
            if (methode.erfuellte_Regel()) return std::string(methode.erfuellte_Regel());
        }
        return std::string("none");
    };
    int plain_generations = 0, user_generations = 0;
    double plain_best = 0, user_best = 0;
    EXPECT_EQ(descent(1e-12, plain_generations, plain_best), "tolfun");
    EXPECT_LT(plain_best, 1e-12);
    EXPECT_EQ(descent(1e-6, user_generations, user_best), "tolfun");
    EXPECT_LT(user_best, 1e-5);
    EXPECT_GT(user_best, 1e-12);
    EXPECT_LT(user_generations, plain_generations);
}

}  // namespace
