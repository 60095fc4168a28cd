// Covariance matrix adaptation on its own: its generator, its constants, one
// generation worked out by hand for two coordinates, the ranking of values
// that are not numbers, the repair of a matrix that is no longer positive
// definite, and the penalty of repaired samples. The expected numbers were
// computed once with an independent calculation of the method's textbook
// formulas (and of mt19937_64 with Box-Muller) and are written here as they
// came out.
#include "kovarianz.h"

#include <gmock/gmock.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace {

using evolvo::Kovarianzanpassung;
using evolvo::Kovarianzkonstanten;
using evolvo::Normalquelle;
using evolvo::Randbehandlung;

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

// --- bounds --------------------------------------------------------------------

class CmaPenalty : public ::testing::Test {
protected:
    Kovarianzanpassung methode{Eigen::Vector2d(0.5, 0.5), 0.5, 6, 3};
    Randbehandlung rand;
    const std::vector<double> values = {1, 2, 3, 4, 5, 6};
    std::vector<Eigen::VectorXd> inside = std::vector<Eigen::VectorXd>(6, Eigen::Vector2d(0.2, 1));
};

TEST_F(CmaPenalty, LeavesSamplesInsideTheBoxAlone) {
    EXPECT_EQ(rand.bestrafe(inside, values, methode), values);
    EXPECT_EQ(rand.Gewicht(), 0);
}

// The values' interquartile range is 2.5 (quartiles 2.25 and 4.75), the
// variance 0.5^2 * 1: gamma = 2 * 2.5 / 0.25 = 20, and a sample 0.1 outside
// costs 20 * 0.1^2 = 0.2.
TEST_F(CmaPenalty, AddsTheWeightedSquaredDistanceOfTheRepair) {
    std::vector<Eigen::VectorXd> samples = inside;
    samples[2] = Eigen::Vector2d(-0.1, 0.5);
    samples[4] = Eigen::Vector2d(1.1, 1.1);
    const std::vector<double> penalised = rand.bestrafe(samples, values, methode);
    EXPECT_NEAR(rand.Gewicht(), 20, Genau);
    EXPECT_THAT(penalised, ::testing::ElementsAre(1, 2, ::testing::DoubleNear(3.2, Genau), 4,
                                                  ::testing::DoubleNear(5.4, Genau), 6));
    EXPECT_EQ(Randbehandlung::projiziert(samples[4]), Eigen::Vector2d(1, 1));
}

}  // namespace
