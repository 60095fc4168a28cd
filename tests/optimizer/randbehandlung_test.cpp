// The bounds of covariance matrix adaptation: samples inside the box left
// alone, no penalty while the mean has never left the box, and the weights
// per coordinate through a few generations of a small fixture, set, raised
// and lowered. The expected numbers were worked out by hand from the rule
// and are written here as they came out.
#include "optimizer/cma/randbehandlung.h"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using evolvo::Kovarianzanpassung;
using evolvo::Randbehandlung;
using ::testing::DoubleNear;
using ::testing::ElementsAre;

constexpr double Genau = 1e-9;

// n = 2, lambda = 6, mu = 3: mu_eff = 2.0286, so the distance that raises a
// weight is 3 sigma sqrt(C_ii) and the factor 1.1. C = diag(4, 1):
// xi = (2^0.9, 2^-0.9) = (1.866066, 0.535887), sigma sqrt(C_ii) =
// (2 sigma, sigma), sigma^2 * the mean of the diagonal 2.5 sigma^2.
Kovarianzanpassung methode_bei(double m0, double m1, double sigma) {
    Kovarianzanpassung m(Eigen::Vector2d(m0, m1), sigma, 6, 3);
    Eigen::MatrixXd C = Eigen::MatrixXd::Identity(2, 2);
    C(0, 0) = 4;
    m.setze_Kovarianz(C);
    return m;
}

// The values' interquartile range is 2.5 (quartiles 2.25 and 4.75); at
// sigma 0.1 that is 2.5 / 0.025 = 100 for the scale, at sigma 1 it is 1.
const std::vector<double> werte = {1, 2, 3, 4, 5, 6};
const std::vector<Eigen::VectorXd> innen(6, Eigen::Vector2d(0.2, 1));

// The third sample lies 0.3 beyond the upper bound of the first coordinate
// and 0.2 below the lower one of the second.
std::vector<Eigen::VectorXd> mit_einer_Reparatur() {
    std::vector<Eigen::VectorXd> proben = innen;
    proben[2] = Eigen::Vector2d(1.3, -0.2);
    return proben;
}

TEST(CmaBounds, LeavesSamplesInsideTheBoxAlone) {
    Randbehandlung rand;
    EXPECT_EQ(rand.bestrafe(innen, werte, methode_bei(1.1, 0.5, 0.1)), werte);
    EXPECT_EQ(Randbehandlung::projiziert(Eigen::Vector2d(1.3, -0.2)), Eigen::Vector2d(1, 0));
}

TEST(CmaBounds, RaisesOnlyTheWeightOfTheCoordinateOutside) {
    Randbehandlung rand;
    // The mean inside: no weights, a repaired sample ranks by its value.
    EXPECT_EQ(rand.bestrafe(mit_einer_Reparatur(), werte, methode_bei(0.5, 0.5, 0.1)), werte);
    EXPECT_EQ(rand.Gewichte().size(), 0);
    // The mean 0.1 outside: both weights 2 * 100. The sample costs
    // (200 * 0.09 / 1.866066 + 200 * 0.04 / 0.535887) / 2 = 12.287245.
    EXPECT_THAT(rand.bestrafe(mit_einer_Reparatur(), werte, methode_bei(1.1, 0.5, 0.1)),
                ElementsAre(1, 2, DoubleNear(3 + 12.287245, 1e-6), 4, 5, 6));
    EXPECT_THAT(rand.Gewichte(), ElementsAre(DoubleNear(200, Genau), DoubleNear(200, Genau)));
    // 0.5 outside, within 3 * 0.2: no change.
    rand.bestrafe(innen, werte, methode_bei(1.5, 0.5, 0.1));
    EXPECT_THAT(rand.Gewichte(), ElementsAre(DoubleNear(200, Genau), DoubleNear(200, Genau)));
    // 0.7 outside, beyond 0.6: the first raised by 1.1, the second, inside
    // and below 5 * 100, kept. The sample now costs 12.769543.
    EXPECT_THAT(rand.bestrafe(mit_einer_Reparatur(), werte, methode_bei(1.7, 0.5, 0.1)),
                ElementsAre(1, 2, DoubleNear(3 + 12.769543, 1e-6), 4, 5, 6));
    EXPECT_THAT(rand.Gewichte(), ElementsAre(DoubleNear(220, Genau), DoubleNear(200, Genau)));
    // Below the lower bound it is the same: 0.61 below 0 raises the second
    // (3 * 0.1 of its own spread), the first is inside and kept.
    rand.bestrafe(innen, werte, methode_bei(0.5, -0.61, 0.1));
    EXPECT_THAT(rand.Gewichte(), ElementsAre(DoubleNear(220, Genau), DoubleNear(220, Genau)));
}

// The scale falls from 100 to 1 when the values spread as before at ten
// times the step size; the median of (100, 1, 1) is 1, and a weight of 200
// is above 5 * 1.
TEST(CmaBounds, LowersALargeWeightOnlyWhereTheMeanIsBackInside) {
    Randbehandlung rand;
    rand.bestrafe(innen, werte, methode_bei(1.1, 0.5, 0.1));
    ASSERT_THAT(rand.Gewichte(), ElementsAre(DoubleNear(200, Genau), DoubleNear(200, Genau)));
    // The median of (100, 1) is 50.5: 200 is below 5 times that, kept.
    rand.bestrafe(innen, werte, methode_bei(0.5, 0.5, 1));
    EXPECT_THAT(rand.Gewichte(), ElementsAre(DoubleNear(200, Genau), DoubleNear(200, Genau)));
    // The first coordinate still outside (by less than 3 * 2): kept; the
    // second inside: 200 / 1.1.
    rand.bestrafe(innen, werte, methode_bei(1.5, 0.5, 1));
    EXPECT_THAT(rand.Gewichte(),
                ElementsAre(DoubleNear(200, Genau), DoubleNear(181.818181818, 1e-6)));
    rand.bestrafe(innen, werte, methode_bei(0.5, 0.5, 1));
    EXPECT_THAT(rand.Gewichte(),
                ElementsAre(DoubleNear(181.818181818, 1e-6), DoubleNear(165.289256198, 1e-6)));
}

// Values that are all equal, or not numbers, have no range: the scale is
// not set from them, and the mean outside sets no weights.
TEST(CmaBounds, SetsNoWeightsWithoutARangeOfValues) {
    Randbehandlung rand;
    const std::vector<double> gleich(6, 3.0);
    EXPECT_EQ(rand.bestrafe(mit_einer_Reparatur(), gleich, methode_bei(1.1, 0.5, 0.1)), gleich);
    const std::vector<double> keine(6, std::numeric_limits<double>::quiet_NaN());
    rand.bestrafe(mit_einer_Reparatur(), keine, methode_bei(1.1, 0.5, 0.1));
    EXPECT_EQ(rand.Gewichte().size(), 0);
}

}  // namespace

// The fold with a = 0.05, worked out by hand: the identity inside, the
// parabola (x + 0.05)^2 / 0.2 at the lower bound and its mirror at the upper
// one, a mirror about -0.05 and 1.05 beyond, and the period 2.2.
TEST(CmaFold, FoldsEveryPointIntoTheBox) {
    const struct {
        double x, gefaltet;
    } faelle[] = {
        {0.3, 0.3},  {0.05, 0.05},   {0.95, 0.95}, {0, 0.0125},   {-0.05, 0},
        {1, 0.9875}, {1.05, 1},      {-0.3, 0.2},  {1.3, 0.8},    {2.5, 0.3},
        {-1.9, 0.3}, {0.02, 0.0245}, {-1.15, 1},   {3.3, 0.9875},
    };
    for (const auto& f : faelle)
        EXPECT_NEAR(Randbehandlung::gefaltet(f.x), f.gefaltet, Genau) << "x = " << f.x;
    // Inside the parabolas a point is sent exactly as it was drawn.
    EXPECT_EQ(Randbehandlung::gefaltet(0.123456789), 0.123456789);
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(Randbehandlung::gefaltet(std::nan("")), 0.5);
    EXPECT_EQ(Randbehandlung::gefaltet(inf), 1);
    EXPECT_EQ(Randbehandlung::gefaltet(-inf), 0);
    EXPECT_EQ(Randbehandlung::gefaltet(Eigen::Vector2d(1.3, -0.3)), Eigen::Vector2d(0.8, 0.2));
}

// The way back, onto [-a, 1 + a]: a start on a bound is sent as it is.
TEST(CmaFold, UnfoldsOntoThePiecesNextToTheBox) {
    const struct {
        double p, entfaltet;
    } faelle[] = {{0, -0.05}, {1, 1.05}, {0.0125, 0}, {0.9875, 1}, {0.5, 0.5}, {0.0245, 0.02}};
    for (const auto& f : faelle) {
        EXPECT_NEAR(Randbehandlung::entfaltet(f.p), f.entfaltet, Genau) << "p = " << f.p;
        EXPECT_NEAR(Randbehandlung::gefaltet(Randbehandlung::entfaltet(f.p)), f.p, Genau);
    }
    EXPECT_EQ(Randbehandlung::entfaltet(0.7), 0.7);
}
