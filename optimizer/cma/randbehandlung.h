// The bounds of covariance matrix adaptation (Randbehandlung: handling of
// the bounds): the repair of samples outside the unit box and the penalty
// that ranks them.
#pragma once

#include <Eigen/Dense>
#include <cstddef>
#include <deque>
#include <vector>

#include "optimizer/cma/methode.h"

namespace evolvo {

// The repair of samples outside the box [0, 1]^n and its penalty: a sample
// is sent projected onto the box, and ranked by its value plus
// gamma * |x - projected x|^2. gamma starts, at the first repaired sample,
// at 2 * (the median interquartile range of the recent generations' values)
// / (sigma^2 * the mean of C's diagonal), and grows by the factor
// 1.1^max(1, mu_eff / (10 n)) in each generation whose mean lies outside the
// box by more than 3 sigma sqrt(C_ii) max(1, sqrt(n) / mu_eff).
class Randbehandlung {
public:
    static Eigen::VectorXd projiziert(const Eigen::VectorXd& x);
    // The values (direction applied, smaller is better) of the projected
    // samples, returned with their penalties.
    std::vector<double> bestrafe(const std::vector<Eigen::VectorXd>& proben,
                                 const std::vector<double>& werte,
                                 const Kovarianzanpassung& methode);
    double Gewicht() const { return gamma_; }

private:
    void merke_Spanne(const std::vector<double>& werte, std::size_t laenge);
    double mittlere_Spanne() const;
    std::deque<double> Spannen_;
    double gamma_ = 0;
};

}  // namespace evolvo
