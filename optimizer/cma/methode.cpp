/*
 * Adapts a normal distribution to the ranking of its samples. A generation runs from ziehe or
 * setze_Proben, which fill x_ and y_, through an optional ersetze_Probe to aktualisiere, which
 * moves the mean, the two paths, C_ and the step size and then tests the stopping rules. B_, D_
 * and C_invsqrt_ come from the last decomposition and may lag behind C_ for some updates. When C_
 * or the step size becomes unusable, beginne_neu resets the shape and keeps the mean.
 */
#include "optimizer/cma/methode.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "base/protokoll.h"

namespace evolvo {

// The identity is its own decomposition, so the first draw needs no zerlege. B_ and C_invsqrt_
// copy C_, which relies on C_ being declared before them.
Kovarianzanpassung::Kovarianzanpassung(const Eigen::VectorXd& mean, double sigma, int lambda,
                                       int mu)
    : k_(static_cast<int>(mean.size()), lambda, mu),
      mean_(mean),
      p_sigma_(Eigen::VectorXd::Zero(mean.size())),
      p_c_(Eigen::VectorXd::Zero(mean.size())),
      sigma_(sigma),
      sigma0_(sigma),
      C_(Eigen::MatrixXd::Identity(mean.size(), mean.size())),
      B_(C_),
      C_invsqrt_(C_),
      D_(Eigen::VectorXd::Ones(mean.size())) {}

const std::vector<Eigen::VectorXd>& Kovarianzanpassung::ziehe(
    const std::function<double()>& normal) {
    // Only setze_Kovarianz sets this flag; without the call the samples would still follow the old
    // B_ and D_.
    if (zu_zerlegen_) zerlege();
    y_.assign(k_.lambda, Eigen::VectorXd());
    x_.assign(k_.lambda, Eigen::VectorXd());
    for (int j = 0; j < k_.lambda; ++j) {
        Eigen::VectorXd z(k_.n);
        for (int i = 0; i < k_.n; ++i) z(i) = normal();
        y_[j] = B_ * D_.cwiseProduct(z);
        x_[j] = mean_ + sigma_ * y_[j];
    }
    return x_;
}

// Leaves x_ and y_ alone, so samples waiting for their update are not disturbed.
Eigen::VectorXd Kovarianzanpassung::ziehe_eine(const std::function<double()>& normal) {
    if (zu_zerlegen_) zerlege();
    Eigen::VectorXd z(k_.n);
    for (int i = 0; i < k_.n; ++i) z(i) = normal();
    const Eigen::VectorXd y = B_ * D_.cwiseProduct(z);
    return mean_ + sigma_ * y;
}

// Call it after the previous update, since y_ is measured from the present mean_ and sigma_.
// aktualisiere walks through lambda ranks and so expects that many points.
void Kovarianzanpassung::setze_Proben(const std::vector<Eigen::VectorXd>& proben) {
    x_ = proben;
    y_.assign(proben.size(), Eigen::VectorXd());
    for (std::size_t k = 0; k < proben.size(); ++k) y_[k] = (proben[k] - mean_) / sigma_;
}

void Kovarianzanpassung::ersetze_Probe(int j, const Eigen::VectorXd& x) {
    x_[j] = x;
    y_[j] = (x - mean_) / sigma_;
}

// A stable order, so that equal values keep the order of their samples.
std::vector<int> Kovarianzanpassung::Rangfolge(const std::vector<double>& werte) const {
    std::vector<int> folge(werte.size());
    std::iota(folge.begin(), folge.end(), 0);
    std::stable_sort(folge.begin(), folge.end(), [&](int a, int b) {
        // A plain comparison with NaN would break the ordering that the sort requires. The values
        // 3, NaN, 1 give the order 2, 0, 1.
        if (std::isnan(werte[a]) || std::isnan(werte[b]))
            return !std::isnan(werte[a]) && std::isnan(werte[b]);
        return werte[a] < werte[b];
    });
    return folge;
}

void Kovarianzanpassung::aktualisiere(const std::vector<double>& werte) {
    // A count that does not match the samples leaves the whole state as it was, the last rule
    // included.
    if (k_.n == 0 || werte.size() != y_.size()) return;
    const std::vector<int> folge = Rangfolge(werte);
    Eigen::VectorXd y_w = Eigen::VectorXd::Zero(k_.n);
    Eigen::MatrixXd rang_mu = Eigen::MatrixXd::Zero(k_.n, k_.n);
    double summe = 0;
    for (int i = 0; i < k_.lambda; ++i) {
        const Eigen::VectorXd& y = y_[folge[i]];
        double w = k_.weights[i];
        // The sum takes the weight before the rescaling below; it sets the decay of C_, while the
        // rescaled weight counts only in rang_mu.
        summe += w;
        if (i < k_.mu) {
            y_w += w * y;
        } else if (w < 0) {
            // A bad sample far out in the distribution takes no more than one
            // at its typical distance.
            const double abstand = (C_invsqrt_ * y).squaredNorm();
            // For n = 10 a squared distance of 40 cuts the weight to a quarter. A distance of 0
            // would divide by zero and gets no weight.
            w = abstand > 0 ? w * k_.n / abstand : 0;
        }
        rang_mu += w * y * y.transpose();
    }
    const Eigen::VectorXd mean_old = mean_;
    mean_ += sigma_ * y_w;
    // C_invsqrt_ takes the shape of the distribution out of the step, so that the length of the
    // path can be compared with chi_n.
    p_sigma_ = (1 - k_.c_sigma) * p_sigma_ +
               std::sqrt(k_.c_sigma * (2 - k_.c_sigma) * k_.mu_eff) * (C_invsqrt_ * y_w);
    // Counted before its use below: with an exponent of 0 the root would be 0 and the division
    // would fail.
    ++Generationen_;
    const double norm = p_sigma_.norm();
    // The path starts at zero and is short at first, which the root corrects: for c_sigma = 0.5 it
    // is sqrt(0.75) after one generation. While the path is too long, p_c_ only decays.
    const bool h_sigma = norm / std::sqrt(1 - std::pow(1 - k_.c_sigma, 2.0 * Generationen_)) <
                         (1.4 + 2.0 / (k_.n + 1)) * k_.chi_n;
    p_c_ =
        (1 - k_.c_c) * p_c_ + (h_sigma ? std::sqrt(k_.c_c * (2 - k_.c_c) * k_.mu_eff) : 0.0) * y_w;
    // Makes up for the variance that p_c_ misses when its step is left out; c_c = 0.2 gives 0.36.
    const double delta = h_sigma ? 0.0 : k_.c_c * (2 - k_.c_c);
    C_ = (1 - k_.c_1 - k_.c_mu * summe + k_.c_1 * delta) * C_ + k_.c_1 * p_c_ * p_c_.transpose() +
         k_.c_mu * rang_mu;
    // A path of length chi_n keeps the step size; with c_sigma / d_sigma = 0.4, one half as long
    // again multiplies it by exp(0.2), about 1.22.
    sigma_ *= std::exp(k_.c_sigma / k_.d_sigma * (norm / k_.chi_n - 1));
    // Restored before the test of the step size, because a restart goes on from mean_.
    if (!mean_.allFinite()) mean_ = mean_old;
    if (!std::isfinite(sigma_) || !(sigma_ > 0))
        return beginne_neu("the step size is no longer a positive number");
    Auswertungen_ += k_.lambda;
    // Decomposing costs n^3; the matrix changes little between these points.
    if (Auswertungen_ - zerlegt_bei_ > k_.lambda / (k_.c_1 + k_.c_mu) / k_.n / 10) zerlege();
    ++Schritte_;
    Verlauf_.merke(werte);
    // The rules need the history with this generation in it and Schritte_ counted from 1.
    // Kondition_ is cleared only afterwards, so that conditioncov sees the decompositions since
    // the last update.
    Regel_ = pruefe_Regeln(werte);
    Kondition_ = 1;
}

const char* Kovarianzanpassung::pruefe_Regeln(const std::vector<double>& werte) const {
    if (flache_Werte(Verlauf_, werte, k_.n, k_.lambda, Regeln_)) return "tolfun";
    if (kleine_Schritte(sigma_, sigma0_, p_c_, C_, Regeln_.tolx)) return "tolx";
    if (stagniert(Verlauf_, k_.n, k_.lambda)) return "stagnation";
    if (Kondition_ > Regeln_.max_condition) return "conditioncov";
    if (Achse_ohne_Wirkung(mean_, sigma_, D_, B_, Schritte_)) return "noeffectaxis";
    if (Koordinate_ohne_Wirkung(mean_, sigma_, C_)) return "noeffectcoord";
    return nullptr;
}

double Kovarianzanpassung::Streuung(int i) const { return sigma_ * std::sqrt(C_(i, i)); }

// Streuung reads the new matrix at once; B_ and D_ follow at the next draw.
void Kovarianzanpassung::setze_Kovarianz(const Eigen::MatrixXd& C) {
    C_ = C;
    zu_zerlegen_ = true;
}

void Kovarianzanpassung::zerlege() {
    zu_zerlegen_ = false;
    zerlegt_bei_ = Auswertungen_;
    // Rounding can make the two halves differ slightly. eval builds the result apart, since C_
    // would otherwise be overwritten while its transpose is read.
    C_ = (0.5 * (C_ + C_.transpose())).eval();
    if (!C_.allFinite()) return beginne_neu("has entries that are not numbers");
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> zerlegung(C_);
    if (zerlegung.info() != Eigen::Success || !zerlegung.eigenvalues().allFinite())
        return beginne_neu("cannot be decomposed");
    if (!(zerlegung.eigenvalues().maxCoeff() > 0)) return beginne_neu("has no positive eigenvalue");
    B_ = zerlegung.eigenvectors();
    const double kleinster = zerlegung.eigenvalues().minCoeff();
    const double groesster = zerlegung.eigenvalues().maxCoeff();
    // A smallest eigenvalue of 0 or less counts as infinitely bad; it is noted here, before
    // repariere lifts it.
    double kondition = std::numeric_limits<double>::infinity();
    if (kleinster > 0) kondition = groesster / kleinster;
    Kondition_ = std::max(Kondition_, kondition);
    repariere(zerlegung.eigenvalues());
}

// Eigenvalues below 1e-14 times the largest are where rounding has taken the
// matrix: raised to that floor, the matrix is positive definite again.
void Kovarianzanpassung::repariere(const Eigen::VectorXd& eigenwerte) {
    // The floor is positive because zerlege has turned away matrices without a positive
    // eigenvalue, so the roots and inverses below stay finite.
    const double boden = eigenwerte.maxCoeff() * 1e-14;
    Eigen::VectorXd werte = eigenwerte;
    if (werte.minCoeff() < boden) {
        melde(
            formatiere("the covariance matrix lost its positive definiteness (smallest "
                       "eigenvalue %G); its eigenvalues are raised to at least %G",
                       werte.minCoeff(), boden));
        werte = werte.cwiseMax(boden);
        C_ = B_ * werte.asDiagonal() * B_.transpose();
    }
    D_ = werte.cwiseSqrt();
    C_invsqrt_ = B_ * D_.cwiseInverse().asDiagonal() * B_.transpose();
}

void Kovarianzanpassung::beginne_neu(const char* grund) {
    melde(
        formatiere("the covariance matrix %s; the method starts again from the current mean "
                   "with its first step size",
                   grund));
    // Schritte_ and the evaluation count run on. B_, D_ and C_invsqrt_ are set along with C_, so
    // no decomposition is due.
    const auto n = static_cast<Eigen::Index>(k_.n);
    C_ = B_ = C_invsqrt_ = Eigen::MatrixXd::Identity(n, n);
    D_ = Eigen::VectorXd::Ones(n);
    p_sigma_ = p_c_ = Eigen::VectorXd::Zero(n);
    sigma_ = sigma0_;
    // The correction for a short path in aktualisiere starts over with the emptied path.
    Generationen_ = 0;
    // The values before the restart say nothing of the new distribution.
    Verlauf_.leere();
    Regel_ = nullptr;
}

}  // namespace evolvo
