/*
 * Brings samples back into the unit box in one of two independent ways. The fold and its inverse
 * work on single coordinates and keep no state. The penalty learns over the generations: bestrafe
 * notes the spread of the values, adapts the weights from it and from the mean, and then adds to
 * the values of samples outside. It must run once per generation and before the method's update,
 * while mean and step size are still those of the samples.
 */
#include "optimizer/cma/randbehandlung.h"

#include <algorithm>
#include <cmath>

namespace evolvo {

Eigen::VectorXd Randbehandlung::projiziert(const Eigen::VectorXd& x) {
    return x.cwiseMax(0.0).cwiseMin(1.0);
}

// The identity on [a, 1 - a] is returned as it is, so that a point there is
// sent to the last digit as before.
double Randbehandlung::gefaltet(double x) {
    if (x >= Saum && x <= 1 - Saum) return x;
    // Not a number: the middle; an infinity: its bound.
    if (!std::isfinite(x)) return std::isnan(x) ? 0.5 : (x > 0 ? 1.0 : 0.0);
    const double laenge = 1 + 2 * Saum;
    // u is measured from the lower turning point -a, within one period of 2.2. fmod keeps the sign
    // of x, hence the shift below. For x = 1.3, u = 1.35 is mirrored to 0.85 and gives 0.8.
    double u = std::fmod(x + Saum, 2 * laenge);
    if (u < 0) u += 2 * laenge;
    if (u > laenge) u = 2 * laenge - u;
    // At u = 2a the parabola has value a and slope 1, as the identity has there. For x = -0.1, u
    // ends at 0.05 and the result is 0.0125.
    if (u < 2 * Saum) return u * u / (4 * Saum);
    if (u > laenge - 2 * Saum) return 1 - (laenge - u) * (laenge - u) / (4 * Saum);
    return u - Saum;
}

Eigen::VectorXd Randbehandlung::gefaltet(const Eigen::VectorXd& x) {
    Eigen::VectorXd y(x.size());
    for (Eigen::Index i = 0; i < x.size(); ++i) y(i) = gefaltet(x(i));
    return y;
}

double Randbehandlung::entfaltet(double p) {
    if (p >= Saum && p <= 1 - Saum) return p;
    // Solves the parabola for its rising branch: p = 0 gives -0.05 and p = 0.0125 gives 0. The max
    // keeps the root real if p lies slightly outside the box.
    if (p < Saum) return std::sqrt(4 * Saum * std::max(p, 0.0)) - Saum;
    return 1 + Saum - std::sqrt(4 * Saum * std::max(1 - p, 0.0));
}

namespace {

// Of the finite values; 0 for fewer than two.
double Quartilsabstand(const std::vector<double>& werte) {
    std::vector<double> zahlen;
    for (double w : werte)
        if (std::isfinite(w)) zahlen.push_back(w);
    if (zahlen.size() < 2) return 0;
    std::sort(zahlen.begin(), zahlen.end());
    const auto quantil = [&](double q) {
        // Interpolates between neighbours: for 1, 2, 4, 8 the quartiles are 1.75 and 5, the range
        // 3.25.
        const double stelle = q * static_cast<double>(zahlen.size() - 1);
        const auto unten = static_cast<std::size_t>(stelle);
        const std::size_t oben = std::min(unten + 1, zahlen.size() - 1);
        return zahlen[unten] +
               (stelle - static_cast<double>(unten)) * (zahlen[oben] - zahlen[unten]);
    };
    return quantil(0.75) - quantil(0.25);
}

// xi_i: C's diagonal relative to its geometric mean, to the power 0.9; 1
// where the diagonal has no logarithm.
Eigen::VectorXd Skalen(const Eigen::MatrixXd& C) {
    const Eigen::VectorXd logarithmen = C.diagonal().array().log();
    // Variances of 1 and 100 give about 0.126 and 7.94.
    const Eigen::VectorXd xi = (0.9 * (logarithmen.array() - logarithmen.mean())).exp();
    return xi.allFinite() && (xi.array() > 0).all() ? xi : Eigen::VectorXd::Ones(C.rows());
}

}  // namespace

void Randbehandlung::merke_Spanne(const std::vector<double>& werte, std::size_t laenge,
                                  double varianz) {
    // Dividing by the variance makes generations with different step sizes comparable. A variance
    // of 0 gives no finite positive number, and the next line drops it.
    const double spanne = Quartilsabstand(werte) / varianz;
    if (std::isfinite(spanne) && spanne > 0) Spannen_.push_back(spanne);
    while (Spannen_.size() > laenge) Spannen_.pop_front();
}

double Randbehandlung::mittlere_Spanne() const {
    if (Spannen_.empty()) return 0;
    std::vector<double> s(Spannen_.begin(), Spannen_.end());
    std::sort(s.begin(), s.end());
    const std::size_t h = s.size() / 2;
    return s.size() % 2 ? s[h] : (s[h - 1] + s[h]) / 2;
}

void Randbehandlung::passe_Gewichte_an(const Kovarianzanpassung& methode) {
    const Kovarianzkonstanten& k = methode.Konstanten();
    const Eigen::VectorXd& m = methode.mean();
    const Eigen::VectorXd abstand = (m - projiziert(m)).cwiseAbs();
    const double delta = mittlere_Spanne();
    // An empty gamma_ means that no penalty has begun. It also waits for a positive delta, because
    // weights of 0 could never grow by multiplication.
    if (gamma_.size() == 0) {
        if ((abstand.array() > 0).any() && delta > 0)
            gamma_ = Eigen::VectorXd::Constant(k.n, 2 * delta);
        return;
    }
    // For n = 100 and mu_eff = 5 the limit is 3 * 2 = 6 standard deviations.
    const double weit = 3 * std::max(1.0, std::sqrt(k.n) / k.mu_eff);
    const double faktor = std::pow(1.1, std::max(1.0, k.mu_eff / (10.0 * k.n)));
    for (int i = 0; i < k.n; ++i) {
        // Between the two conditions a weight stays as it is. The test for 0 is exact because the
        // projection returns inner coordinates unchanged.
        if (abstand(i) > weit * methode.Streuung(i))
            gamma_(i) *= faktor;
        else if (abstand(i) == 0 && gamma_(i) > 5 * delta)
            gamma_(i) /= faktor;
    }
}

std::vector<double> Randbehandlung::bestrafe(const std::vector<Eigen::VectorXd>& proben,
                                             const std::vector<double>& werte,
                                             const Kovarianzanpassung& methode) {
    const Kovarianzkonstanten& k = methode.Konstanten();
    const double varianz = methode.sigma() * methode.sigma() * methode.C().diagonal().mean();
    // The division is between integers: n = 10 and lambda = 8 give 20 + 3 = 23 generations. The
    // spread is noted first so that the weights already use it.
    merke_Spanne(werte, 20 + static_cast<std::size_t>(3 * k.n / k.lambda), varianz);
    passe_Gewichte_an(methode);
    std::vector<double> bestraft(werte);
    if (gamma_.size() == 0) return bestraft;
    const Eigen::VectorXd xi = Skalen(methode.C());
    for (std::size_t j = 0; j < proben.size(); ++j) {
        // The samples must come in as drawn; projected ones would show no distance and go
        // unpenalized.
        const Eigen::VectorXd d = proben[j] - projiziert(proben[j]);
        double strafe = 0;
        // Only the repaired coordinates: a weight grown without bound times
        // a distance of 0 would be no number.
        for (int i = 0; i < k.n; ++i)
            if (d(i) != 0) strafe += gamma_(i) * d(i) * d(i) / xi(i);
        if (strafe > 0) bestraft[j] += strafe / k.n;
    }
    return bestraft;
}

}  // namespace evolvo
