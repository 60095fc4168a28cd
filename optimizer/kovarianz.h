// Covariance matrix adaptation: the search distribution N(m, sigma^2 C) of
// the second strategy, with weighted recombination, cumulative step-size
// adaptation and the rank-one and rank-mu updates of C, the latter with the
// negative weights of the worse ranks (the active update), all with the
// method's default constants. It knows nothing of the population or of
// bounds: it hands out samples and learns from their ranking.
#pragma once

#include <Eigen/Dense>
#include <cstdint>
#include <deque>
#include <functional>
#include <random>
#include <vector>

namespace evolvo {

// Standard normal deviates from the raw 64-bit outputs of std::mt19937_64 by
// the Box-Muller transform, so that a seed gives the same numbers with every
// standard library (whose own distributions may differ).
class Normalquelle {
public:
    explicit Normalquelle(std::uint64_t saat) : motor_(saat) {}
    // Not copied: a copy handed on by value would repeat the same numbers.
    Normalquelle(const Normalquelle&) = delete;
    Normalquelle& operator=(const Normalquelle&) = delete;
    double operator()();
    // A uniform draw in (0, 1], from the same generator.
    double gleichverteilt() { return Bruchteil(); }

private:
    double Bruchteil();  // (k + 1) / 2^53 for the top 53 bits k: in (0, 1]
    std::mt19937_64 motor_;
    bool vorrat_da_ = false;
    double vorrat_ = 0;
};

// The method's constants for n coordinates, lambda samples and mu selected.
struct Kovarianzkonstanten {
    Kovarianzkonstanten(int n, int lambda, int mu);
    int n, lambda, mu;
    // w_1 >= ... >= w_mu > 0 summing to 1 for the mean; the ranks behind
    // them 0 or negative, for the active update of C.
    std::vector<double> weights;
    double mu_eff, c_sigma, d_sigma, c_c, c_1, c_mu;
    double chi_n;  // E|N(0, I)|, the expected length of a standard normal vector
};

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

class Kovarianzanpassung {
public:
    Kovarianzanpassung(const Eigen::VectorXd& mean, double sigma, int lambda, int mu);

    // lambda new samples x_k = m + sigma B D z_k, z_k drawn from normal
    // (a Normalquelle through std::ref).
    const std::vector<Eigen::VectorXd>& ziehe(const std::function<double()>& normal);
    // Puts x in the place of sample j: the point that was evaluated instead
    // of the one drawn, so that the method learns from what it was told.
    void ersetze_Probe(int j, const Eigen::VectorXd& x);
    // The values of the last samples in their order, smaller is better; a
    // value that is not a number ranks last.
    void aktualisiere(const std::vector<double>& werte);
    // The name of the stopping rule that holds after the last aktualisiere
    // ("tolfun", "tolx", "stagnation", "conditioncov", "noeffectaxis",
    // "noeffectcoord"), the first of them in that order; nullptr while none
    // does.
    const char* erfuellte_Regel() const { return Regel_; }
    void setze_Regeln(const Abbruchregeln& r) { Regeln_ = r; }

    const Kovarianzkonstanten& Konstanten() const { return k_; }
    const Eigen::VectorXd& mean() const { return mean_; }
    double sigma() const { return sigma_; }
    const Eigen::MatrixXd& C() const { return C_; }
    const Eigen::VectorXd& p_sigma() const { return p_sigma_; }
    const Eigen::VectorXd& p_c() const { return p_c_; }
    // The standard deviation of the distribution along coordinate i.
    double Streuung(int i) const;
    // A matrix put in place, decomposed (and repaired) before the next
    // samples; for a test of the repair.
    void setze_Kovarianz(const Eigen::MatrixXd& C);

private:
    void zerlege();
    void repariere(const Eigen::VectorXd& eigenwerte);
    void beginne_neu(const char* grund);
    std::vector<int> Rangfolge(const std::vector<double>& werte) const;
    void merke_Werte(const std::vector<double>& werte);
    const char* pruefe_Regeln(const std::vector<double>& werte) const;
    bool flache_Werte(const std::vector<double>& werte) const;
    bool kleine_Schritte() const;
    bool stagniert() const;
    bool Achse_ohne_Wirkung() const;
    bool Koordinate_ohne_Wirkung() const;

    Kovarianzkonstanten k_;
    Eigen::VectorXd mean_, p_sigma_, p_c_;
    double sigma_, sigma0_;
    Eigen::MatrixXd C_, B_, C_invsqrt_;   // C = B D^2 B^T, C^(-1/2) = B D^-1 B^T
    Eigen::VectorXd D_;                   // the square roots of C's eigenvalues
    std::vector<Eigen::VectorXd> y_, x_;  // y_k = (x_k - mean) / sigma
    long long Auswertungen_ = 0, zerlegt_bei_ = 0;
    int Generationen_ = 0;
    bool zu_zerlegen_ = false;

    Abbruchregeln Regeln_;
    const char* Regel_ = nullptr;
    // Per generation with a value that is a number: its best value, and its
    // median; the newest at the back.
    std::deque<double> Bestwerte_, Mediane_;
    long long Schritte_ = 0;  // updates since the start, restarts included
    // The largest condition number of C that a decomposition saw since the
    // last update; the repair that follows hides it from C itself.
    double Kondition_ = 1;
};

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
