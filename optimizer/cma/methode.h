// Covariance matrix adaptation (Methode: the method): the search
// distribution N(m, sigma^2 C) of the second strategy, with weighted
// recombination, cumulative step-size adaptation and the rank-one and
// rank-mu updates of C, the latter with the negative weights of the worse
// ranks (the active update), all with the method's default constants. It
// knows nothing of the population or of bounds: it hands out samples (ask,
// ziehe) and learns from their ranking (tell, aktualisiere).
// German–English: Methode = method; Kovarianzanpassung = covariance adaptation; ziehe = draw.
#pragma once

#include <Eigen/Dense>
#include <functional>
#include <vector>

#include "optimizer/cma/abbruchregeln.h"
#include "optimizer/cma/konstanten.h"

namespace evolvo {

class Kovarianzanpassung {
public:
    Kovarianzanpassung(const Eigen::VectorXd& mean, double sigma, int lambda, int mu);

    // lambda new samples x_k = m + sigma B D z_k, z_k drawn from normal
    // (a Normalquelle through std::ref).
    const std::vector<Eigen::VectorXd>& ziehe(const std::function<double()>& normal);
    // One sample of the current distribution, for a run that asks for its
    // samples one at a time (asynchronous): kept by the caller, handed back
    // with setze_Proben.
    Eigen::VectorXd ziehe_eine(const std::function<double()>& normal);
    // The points of the next update, whichever distributions they were drawn
    // from: each is taken as y_k = (x_k - m) / sigma with the current mean
    // and step size, the customary form of a delayed update.
    void setze_Proben(const std::vector<Eigen::VectorXd>& proben);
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
    const char* pruefe_Regeln(const std::vector<double>& werte) const;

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
    Werteverlauf Verlauf_;
    long long Schritte_ = 0;  // updates since the start, restarts included
    // The largest condition number of C that a decomposition saw since the
    // last update; the repair that follows hides it from C itself.
    double Kondition_ = 1;
};

}  // namespace evolvo
