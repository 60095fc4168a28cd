// The stopping rules of covariance matrix adaptation (Abbruchregeln:
// stopping rules), each a function of the method's numbers alone, so that
// each can be judged on numbers put in by hand.
// German–English: Abbruchregeln = stopping rules; Werteverlauf = course of the values.
#pragma once

#include <Eigen/Dense>
#include <deque>
#include <vector>

namespace evolvo {

// The method's stopping rules and their published defaults. tolfun: the
// range of the best values of the last 10 + ceil(30 n / lambda) generations
// and the range of the current generation's values are both below
// max(tolfun, tolfun_rel * |the best of them|). tolx: sigma max(|p_c,i|,
// sqrt(C_ii)) below tolx * the first sigma in every coordinate. stagnation:
// over the last 20 % of the generations, at least 120 + ceil(30 n / lambda)
// and at most 20000, the median of the newest 30 % of the generations' best
// values and that of their medians are no better than the oldest 30 %'s.
// conditioncov: C's condition number beyond max_condition at a
// decomposition. noeffectaxis: 0.1 sigma D_i b_i added to the mean changes
// none of its coordinates, for the axis i = g mod n of generation g.
// noeffectcoord: 0.2 sigma sqrt(C_ii) added to some coordinate i leaves it.
struct Abbruchregeln {
    double tolfun = 1e-12;
    double tolfun_rel = 0;
    double tolx = 1e-11;
    double max_condition = 1e14;
};

// Per generation with a value that is a number: its best value, and its
// median; the newest at the back, at most the longest stagnation window.
class Werteverlauf {
public:
    void merke(const std::vector<double>& werte);
    void leere();
    const std::deque<double>& Bestwerte() const { return Bestwerte_; }
    const std::deque<double>& Mediane() const { return Mediane_; }

private:
    std::deque<double> Bestwerte_, Mediane_;
};

// tolfun for the current generation's values, after they were noted.
bool flache_Werte(const Werteverlauf& verlauf, const std::vector<double>& werte, int n, int lambda,
                  const Abbruchregeln& regeln);
// tolx.
bool kleine_Schritte(double sigma, double sigma0, const Eigen::VectorXd& p_c,
                     const Eigen::MatrixXd& C, double tolx);
// stagnation.
bool stagniert(const Werteverlauf& verlauf, int n, int lambda);
// noeffectaxis for the schritt-th update (from 1), with C = B D^2 B^T.
bool Achse_ohne_Wirkung(const Eigen::VectorXd& mean, double sigma, const Eigen::VectorXd& D,
                        const Eigen::MatrixXd& B, long long schritt);
// noeffectcoord.
bool Koordinate_ohne_Wirkung(const Eigen::VectorXd& mean, double sigma, const Eigen::MatrixXd& C);

}  // namespace evolvo
