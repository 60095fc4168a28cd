#include "optimizer/cma/randbehandlung.h"

#include <algorithm>
#include <cmath>

namespace evolvo {

Eigen::VectorXd Randbehandlung::projiziert(const Eigen::VectorXd& x) {
    return x.cwiseMax(0.0).cwiseMin(1.0);
}

void Randbehandlung::merke_Spanne(const std::vector<double>& werte, std::size_t laenge) {
    std::vector<double> zahlen;
    for (double w : werte)
        if (std::isfinite(w)) zahlen.push_back(w);
    if (zahlen.size() >= 2) {
        std::sort(zahlen.begin(), zahlen.end());
        const auto quantil = [&](double q) {
            const double stelle = q * static_cast<double>(zahlen.size() - 1);
            const auto unten = static_cast<std::size_t>(stelle);
            const std::size_t oben = std::min(unten + 1, zahlen.size() - 1);
            return zahlen[unten] +
                   (stelle - static_cast<double>(unten)) * (zahlen[oben] - zahlen[unten]);
        };
        Spannen_.push_back(quantil(0.75) - quantil(0.25));
    }
    while (Spannen_.size() > laenge) Spannen_.pop_front();
}

double Randbehandlung::mittlere_Spanne() const {
    if (Spannen_.empty()) return 0;
    std::vector<double> s(Spannen_.begin(), Spannen_.end());
    std::sort(s.begin(), s.end());
    const std::size_t h = s.size() / 2;
    return s.size() % 2 ? s[h] : (s[h - 1] + s[h]) / 2;
}

std::vector<double> Randbehandlung::bestrafe(const std::vector<Eigen::VectorXd>& proben,
                                             const std::vector<double>& werte,
                                             const Kovarianzanpassung& methode) {
    const Kovarianzkonstanten& k = methode.Konstanten();
    merke_Spanne(werte, 20 + static_cast<std::size_t>(3 * k.n / k.lambda));
    std::vector<double> abstand(proben.size());
    bool repariert = false;
    for (std::size_t j = 0; j < proben.size(); ++j) {
        abstand[j] = (proben[j] - projiziert(proben[j])).squaredNorm();
        repariert = repariert || abstand[j] > 0;
    }
    const double varianz = methode.sigma() * methode.sigma() * methode.C().diagonal().mean();
    if (gamma_ == 0 && repariert && mittlere_Spanne() > 0 && varianz > 0)
        gamma_ = 2 * mittlere_Spanne() / varianz;
    if (gamma_ > 0) {
        const Eigen::VectorXd& m = methode.mean();
        const double weit = 3 * std::max(1.0, std::sqrt(k.n) / k.mu_eff);
        bool draussen = false;
        for (int i = 0; i < k.n; ++i)
            draussen = draussen || std::fabs(m(i) - projiziert(m)(i)) > weit * methode.Streuung(i);
        if (draussen) gamma_ *= std::pow(1.1, std::max(1.0, k.mu_eff / (10.0 * k.n)));
    }
    std::vector<double> bestraft(werte);
    for (std::size_t j = 0; j < proben.size(); ++j)
        if (abstand[j] > 0) bestraft[j] += gamma_ * abstand[j];
    return bestraft;
}

}  // namespace evolvo
