// The bounds of covariance matrix adaptation (Randbehandlung: handling of
// the bounds): the fold that sends every sample into the unit box, and the
// penalty with a weight for each coordinate; --bound-handling chooses.
// German–English: Randbehandlung = bound handling; gefaltet = folded; entfaltet = unfolded;
// bestrafe = penalize; Gewichte = weights.
#pragma once

#include <Eigen/Dense>
#include <cstddef>
#include <deque>
#include <vector>

#include "optimizer/cma/methode.h"

namespace evolvo {

// Two ways with the box [0, 1]^n. The penalty (bestrafe, --bound-handling
// penalty): a sample outside the box is sent projected onto it, and ranked
// by its value plus (1/n) sum_i gamma_i (x_i - projected x_i)^2 / xi_i, with
// xi_i = exp(0.9 (ln C_ii - the mean of ln C_jj)): a coordinate in which the
// distribution is wide pays less for the same distance.
//
// The scale of the values: each generation's interquartile range over
// sigma^2 * the mean of C's diagonal, delta the median of those of the last
// 20 + 3n/lambda generations (a range that is 0 or not finite says nothing
// and is left out).
//
// The weights, from the mean m the samples were drawn around, its distance
// from the box in coordinate i taken in units of sigma sqrt(C_ii): all
// gamma_i = 2 delta in the first generation whose mean lies outside the box
// (no penalty before); after that, in each generation, gamma_i grows by
// q = 1.1^max(1, mu_eff / (10 n)) where the distance exceeds
// 3 max(1, sqrt(n) / mu_eff), and where m_i is inside the box a weight above
// 5 delta shrinks by q. So only the coordinates that leave the box are
// pushed back, and a weight that was needed once does not stay to distort C.
//
// The fold (gefaltet), the default: the method searches all of R^n,
// and the simulator sees each coordinate folded into [0, 1], the identity on
// [a, 1 - a] and beyond that a mirror of period 2 (1 + 2a) whose pieces next
// to the bounds are parabolas, x -> (x + a)^2 / (4a) at the lower one (and its
// mirror at the upper), so that a bound is reached at -a and 1 + a and the
// fold has no kink: a minimum on the bound stays a smooth one. a = 0.05 of the
// range. Nothing is penalized and no weight is learnt: a sample beyond a bound
// is its mirror image inside, so that a basin next to a bound keeps its width
// for a wide distribution. Under the penalty all of that basin beyond the
// bound was one poor point on the bound, and the wide populations of the
// restarts drifted to the basins within (Schwefel's function in 10-D: 0 of 10
// seeds against 8 of 10 folded).
class Randbehandlung {
public:
    static constexpr double Saum = 0.05;  // a
    static Eigen::VectorXd projiziert(const Eigen::VectorXd& x);
    static double gefaltet(double x);
    static Eigen::VectorXd gefaltet(const Eigen::VectorXd& x);
    // The point of [-a, 1 + a] whose fold is p (p in [0, 1]), so that a
    // start and a rounded request are where the method holds them.
    static double entfaltet(double p);
    // The values (direction applied, smaller is better) of the projected
    // samples, returned with their penalties.
    std::vector<double> bestrafe(const std::vector<Eigen::VectorXd>& proben,
                                 const std::vector<double>& werte,
                                 const Kovarianzanpassung& methode);
    // gamma_i; empty until the mean first leaves the box.
    const Eigen::VectorXd& Gewichte() const { return gamma_; }

private:
    void merke_Spanne(const std::vector<double>& werte, std::size_t laenge, double varianz);
    double mittlere_Spanne() const;
    void passe_Gewichte_an(const Kovarianzanpassung& methode);
    std::deque<double> Spannen_;
    Eigen::VectorXd gamma_;
};

}  // namespace evolvo
