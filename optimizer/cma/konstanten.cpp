#include "optimizer/cma/konstanten.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace evolvo {

namespace {

double Summe(const std::vector<double>& w) { return std::accumulate(w.begin(), w.end(), 0.0); }

// (sum w)^2 / sum w^2
double Wirkzahl(const std::vector<double>& w) {
    double quadrate = 0;
    for (double x : w) quadrate += x * x;
    return quadrate > 0 ? Summe(w) * Summe(w) / quadrate : 0;
}

}  // namespace

Kovarianzkonstanten::Kovarianzkonstanten(int n_, int lambda_, int mu_)
    : n(n_), lambda(lambda_), mu(mu_) {
    std::vector<double> positiv, negativ;
    for (int i = 1; i <= lambda; ++i) {
        const double w = std::log((lambda + 1) / 2.0) - std::log(i);
        if (i <= mu)
            positiv.push_back(w);
        else
            negativ.push_back(std::min(w, 0.0));  // a rank left out of the mean has no say
    }
    mu_eff = Wirkzahl(positiv);
    const double mu_eff_minus = Wirkzahl(negativ);
    const double N = n;
    c_sigma = (mu_eff + 2) / (N + mu_eff + 5);
    d_sigma = 1 + 2 * std::max(0.0, std::sqrt((mu_eff - 1) / (N + 1)) - 1) + c_sigma;
    c_c = (4 + mu_eff / N) / (N + 4 + 2 * mu_eff / N);
    c_1 = 2 / ((N + 1.3) * (N + 1.3) + mu_eff);
    c_mu = std::min(1 - c_1, 2 * (mu_eff - 2 + 1 / mu_eff) / ((N + 2) * (N + 2) + mu_eff));
    chi_n = std::sqrt(N) * (1 - 1 / (4 * N) + 1 / (21 * N * N));
    // The negative weights are scaled so that the update stays positive
    // definite and removes no more variance than the positive ones add.
    const double alpha = std::min(
        {1 + c_1 / c_mu, 1 + 2 * mu_eff_minus / (mu_eff + 2), (1 - c_1 - c_mu) / (N * c_mu)});
    const double summe_positiv = Summe(positiv), summe_negativ = -Summe(negativ);
    for (double w : positiv) weights.push_back(w / summe_positiv);
    for (double w : negativ) weights.push_back(summe_negativ > 0 ? alpha * w / summe_negativ : 0);
}

}  // namespace evolvo
