/*
 * Tells when a search stands still, from numbers the caller hands in. Werteverlauf gathers the
 * best value and the median of the generations; flache_Werte and stagniert read that history, so
 * merke has to note the current generation before they are asked. The remaining rules keep no
 * state: they hold the step against a tolerance or against the rounding of the mean.
 */
#include "optimizer/cma/abbruchregeln.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace evolvo {

namespace {

// Of the values that are numbers; the middle one, or the mean of the two.
double Median(std::vector<double> zahlen) {
    // The input must not be empty, or zahlen[h - 1] would lie before its start. For 4, 1, 3, 2 the
    // result is 2.5.
    std::sort(zahlen.begin(), zahlen.end());
    const std::size_t h = zahlen.size() / 2;
    return zahlen.size() % 2 ? zahlen[h] : (zahlen[h - 1] + zahlen[h]) / 2;
}

std::vector<double> Zahlen(const std::vector<double>& werte) {
    std::vector<double> zahlen;
    for (double w : werte)
        if (!std::isnan(w)) zahlen.push_back(w);
    return zahlen;
}

// merke trims the history to this length and stagniert caps its window at it, so a full history
// holds the largest window.
constexpr std::size_t Stagnationsgrenze = 20000;

}  // namespace

void Werteverlauf::merke(const std::vector<double>& werte) {
    const std::vector<double> zahlen = Zahlen(werte);
    // A generation without a single number leaves no entry, which also keeps an empty list from
    // Median.
    if (zahlen.empty()) return;
    Bestwerte_.push_back(*std::min_element(zahlen.begin(), zahlen.end()));
    Mediane_.push_back(Median(zahlen));
    // Both deques grow and shrink together, so the same position means the same generation in
    // each.
    while (Bestwerte_.size() > Stagnationsgrenze) {
        Bestwerte_.pop_front();
        Mediane_.pop_front();
    }
}

void Werteverlauf::leere() {
    Bestwerte_.clear();
    Mediane_.clear();
}

// Only a whole window counts, so that a start on a plateau is given time to
// leave it. A value that is not a number in the current generation is no
// flat range.
bool flache_Werte(const Werteverlauf& verlauf, const std::vector<double>& werte, int n, int lambda,
                  const Abbruchregeln& regeln) {
    const std::deque<double>& bestwerte = verlauf.Bestwerte();
    // For n = 10 and lambda = 10 the window is 10 + 30 = 40 generations.
    const auto fenster = static_cast<std::size_t>(10 + std::ceil(30.0 * n / lambda));
    if (bestwerte.size() < fenster || Zahlen(werte).size() != werte.size()) return false;
    const auto anfang = bestwerte.end() - static_cast<std::ptrdiff_t>(fenster);
    const auto [klein, gross] = std::minmax_element(anfang, bestwerte.end());
    const auto [jetzt_klein, jetzt_gross] = std::minmax_element(werte.begin(), werte.end());
    const double bester = std::min(*klein, *jetzt_klein);
    const double grenze = std::max(regeln.tolfun, regeln.tolfun_rel * std::fabs(bester));
    // The comparison is strict, so with both tolerances at 0 the rule never holds.
    return *gross - *klein < grenze && *jetzt_gross - *jetzt_klein < grenze;
}

bool kleine_Schritte(double sigma, double sigma0, const Eigen::VectorXd& p_c,
                     const Eigen::MatrixXd& C, double tolx) {
    const double grenze = tolx * sigma0;
    for (Eigen::Index i = 0; i < p_c.size(); ++i)
        if (!(sigma * std::max(std::fabs(p_c(i)), std::sqrt(C(i, i))) < grenze)) return false;
    return true;
}

bool stagniert(const Werteverlauf& verlauf, int n, int lambda) {
    const auto g = static_cast<std::size_t>(verlauf.Bestwerte().size());
    const auto kuerzeste = static_cast<std::size_t>(120 + std::ceil(30.0 * n / lambda));
    // With n = 10, lambda = 10 and 1000 generations noted, the window is max(150, 200) = 200, and
    // the medians compared are those of its first and last 60 generations.
    const std::size_t fenster = std::min(
        Stagnationsgrenze,
        std::max(kuerzeste, static_cast<std::size_t>(std::ceil(0.2 * static_cast<double>(g)))));
    if (g < fenster) return false;
    const auto teil = static_cast<std::ptrdiff_t>(std::ceil(0.3 * static_cast<double>(fenster)));
    const auto nicht_besser = [&](const std::deque<double>& folge) {
        const auto anfang = folge.end() - static_cast<std::ptrdiff_t>(fenster);
        const double alt = Median(std::vector<double>(anfang, anfang + teil));
        const double neu = Median(std::vector<double>(folge.end() - teil, folge.end()));
        // Equal medians count as no progress.
        return !(neu < alt);
    };
    return nicht_besser(verlauf.Bestwerte()) && nicht_besser(verlauf.Mediane());
}

// The first update looks along the axis of the smallest eigenvalue.
bool Achse_ohne_Wirkung(const Eigen::VectorXd& mean, double sigma, const Eigen::VectorXd& D,
                        const Eigen::MatrixXd& B, long long schritt) {
    if (mean.size() == 0 || schritt < 1) return false;
    // The axes take turns: for three coordinates, updates 1, 2, 3, 4 test axes 0, 1, 2, 0.
    const auto i = static_cast<Eigen::Index>((schritt - 1) % mean.size());
    const Eigen::VectorXd verschoben = mean + 0.1 * sigma * D(i) * B.col(i);
    return verschoben == mean;
}

bool Koordinate_ohne_Wirkung(const Eigen::VectorXd& mean, double sigma, const Eigen::MatrixXd& C) {
    // Exact equality is meant: added to a mean of 1, a step of 1e-17 is lost in rounding.
    for (Eigen::Index i = 0; i < mean.size(); ++i)
        if (mean(i) + 0.2 * sigma * std::sqrt(C(i, i)) == mean(i)) return true;
    return false;
}

}  // namespace evolvo
