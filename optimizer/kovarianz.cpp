/*
 * Minimises by covariance matrix adaptation (CMA-ES): it samples a normal distribution given by
 * mean_, sigma_ and C_, then shifts and reshapes it towards the samples with the smaller values. A
 * generation is ziehe, then aktualisiere with one value per sample in the same order;
 * ersetze_Probe can exchange a sample in between. B_, D_ and C_invsqrt_ come from decomposing C_
 * and may lag some generations behind it. Numerical breakdown leads to beginne_neu, while the
 * stopping rules only leave a name in Regel_. Randbehandlung keeps its own state and turns raw
 * values into penalised ones for samples outside the unit box.
 */
#include "optimizer/kovarianz.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "base/protokoll.h"

namespace evolvo {

// --- the generator -----------------------------------------------------------

double Normalquelle::Bruchteil() { return (static_cast<double>(motor_() >> 11) + 1.0) * 0x1.0p-53; }

// Box-Muller: two uniform fractions give two independent normal numbers, the second kept for the
// next call. Bruchteil adds 1 before scaling, so the logarithm never sees 0. The two draws stand
// in separate statements, which fixes their order and so the sequence a seed produces.
double Normalquelle::operator()() {
    if (vorrat_da_) {
        vorrat_da_ = false;
        return vorrat_;
    }
    const double r = std::sqrt(-2.0 * std::log(Bruchteil()));
    const double winkel = 2.0 * M_PI * Bruchteil();
    vorrat_ = r * std::sin(winkel);
    vorrat_da_ = true;
    return r * std::cos(winkel);
}

// --- the constants -------------------------------------------------------------

namespace {

double Summe(const std::vector<double>& w) { return std::accumulate(w.begin(), w.end(), 0.0); }

// (sum w)^2 / sum w^2
double Wirkzahl(const std::vector<double>& w) {
    // Weights 3 and 1 count as 16 / 10 = 1.6 equal samples. An empty or all-zero list gives 0
    // instead of a division by zero.
    double quadrate = 0;
    for (double x : w) quadrate += x * x;
    return quadrate > 0 ? Summe(w) * Summe(w) / quadrate : 0;
}

}  // namespace

Kovarianzkonstanten::Kovarianzkonstanten(int n_, int lambda_, int mu_)
    : n(n_), lambda(lambda_), mu(mu_) {
    std::vector<double> positiv, negativ;
    // Raw weights fall with the logarithm of the rank. For lambda 6 and mu 3 they are about 1.253,
    // 0.560, 0.154, -0.134, -0.357 and -0.539; the first three give mu_eff 2.03 and, once
    // normalised, 0.637, 0.285 and 0.078.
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
    // Capped at 1 - c_1, so that the two learning rates together never exceed 1.
    c_mu = std::min(1 - c_1, 2 * (mu_eff - 2 + 1 / mu_eff) / ((N + 2) * (N + 2) + mu_eff));
    // Approximates the expected length of a standard normal vector in n dimensions, 1.254 for n =
    // 2; aktualisiere measures the step-size path against it.
    chi_n = std::sqrt(N) * (1 - 1 / (4 * N) + 1 / (21 * N * N));
    // The negative weights are scaled so that the update stays positive
    // definite and removes no more variance than the positive ones add.
    const double alpha = std::min(
        {1 + c_1 / c_mu, 1 + 2 * mu_eff_minus / (mu_eff + 2), (1 - c_1 - c_mu) / (N * c_mu)});
    // The positive weights end up summing to 1 and the negative ones to -alpha. As alpha is at
    // most 1 + c_1 / c_mu, the factor on the old matrix in aktualisiere stays at most 1 while
    // h_sigma holds.
    const double summe_positiv = Summe(positiv), summe_negativ = -Summe(negativ);
    for (double w : positiv) weights.push_back(w / summe_positiv);
    for (double w : negativ) weights.push_back(summe_negativ > 0 ? alpha * w / summe_negativ : 0);
}

// --- the method ------------------------------------------------------------------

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
    // A matrix given by setze_Kovarianz is decomposed only here; without this the samples would
    // still follow the previous one.
    if (zu_zerlegen_) zerlege();
    y_.assign(k_.lambda, Eigen::VectorXd());
    x_.assign(k_.lambda, Eigen::VectorXd());
    for (int j = 0; j < k_.lambda; ++j) {
        Eigen::VectorXd z(k_.n);
        for (int i = 0; i < k_.n; ++i) z(i) = normal();
        // D_ stretches the independent normals along the axes and B_ rotates them, so y_ has the
        // decomposed matrix as its covariance. With D_ (2, 0.5), z (1, -1) becomes (2, -0.5)
        // before the rotation.
        y_[j] = B_ * D_.cwiseProduct(z);
        x_[j] = mean_ + sigma_ * y_[j];
    }
    return x_;
}

// aktualisiere learns from y_ alone, so the step has to be recomputed with the sample. That needs
// the mean and step size the samples were drawn with: mean 0.5, sigma 0.2 and x 0.9 give y 2.
void Kovarianzanpassung::ersetze_Probe(int j, const Eigen::VectorXd& x) {
    x_[j] = x;
    y_[j] = (x - mean_) / sigma_;
}

// A stable order, so that equal values keep the order of their samples.
std::vector<int> Kovarianzanpassung::Rangfolge(const std::vector<double>& werte) const {
    std::vector<int> folge(werte.size());
    std::iota(folge.begin(), folge.end(), 0);
    std::stable_sort(folge.begin(), folge.end(), [&](int a, int b) {
        // Values that are not numbers rank last. A plain < on them would break the strict weak
        // ordering that stable_sort requires. The values 3, NaN, 1 give the order 2, 0, 1.
        if (std::isnan(werte[a]) || std::isnan(werte[b]))
            return !std::isnan(werte[a]) && std::isnan(werte[b]);
        return werte[a] < werte[b];
    });
    return folge;
}

void Kovarianzanpassung::aktualisiere(const std::vector<double>& werte) {
    // Without dimensions, or with a count of values that does not match the samples drawn, the
    // state stays untouched and no generation is counted.
    if (k_.n == 0 || werte.size() != y_.size()) return;
    const std::vector<int> folge = Rangfolge(werte);
    Eigen::VectorXd y_w = Eigen::VectorXd::Zero(k_.n);
    Eigen::MatrixXd rang_mu = Eigen::MatrixXd::Zero(k_.n, k_.n);
    double summe = 0;
    for (int i = 0; i < k_.lambda; ++i) {
        const Eigen::VectorXd& y = y_[folge[i]];
        double w = k_.weights[i];
        // Sums the weights as tabulated, before the rescaling below: the decay of C_ is balanced
        // against these.
        summe += w;
        if (i < k_.mu) {
            y_w += w * y;
        } else if (w < 0) {
            // A bad sample far out in the distribution takes no more than one
            // at its typical distance.
            const double abstand = (C_invsqrt_ * y).squaredNorm();
            // Makes the sample's weighted squared length exactly w * n: with n = 2 and a squared
            // distance of 8, a weight of -0.2 becomes -0.05. A sample right on the mean has
            // distance 0 and gets no weight.
            w = abstand > 0 ? w * k_.n / abstand : 0;
        }
        rang_mu += w * y * y.transpose();
    }
    const Eigen::VectorXd mean_old = mean_;
    mean_ += sigma_ * y_w;
    // C_invsqrt_ takes the shape of the distribution out of the step, and the root factor keeps
    // the path's variance steady under random selection. Only so can its length be compared with
    // chi_n.
    p_sigma_ = (1 - k_.c_sigma) * p_sigma_ +
               std::sqrt(k_.c_sigma * (2 - k_.c_sigma) * k_.mu_eff) * (C_invsqrt_ * y_w);
    // Raised before its use below; at 0 the root there would be 0 and the division meaningless.
    ++Generationen_;
    const double norm = p_sigma_.norm();
    // False while the path is unusually long, that is, while the step size is still catching up.
    // The root corrects for a path that started at zero. p_c_ then gets no new step, and delta
    // gives C_ back the variance that this leaves out.
    const bool h_sigma = norm / std::sqrt(1 - std::pow(1 - k_.c_sigma, 2.0 * Generationen_)) <
                         (1.4 + 2.0 / (k_.n + 1)) * k_.chi_n;
    p_c_ =
        (1 - k_.c_c) * p_c_ + (h_sigma ? std::sqrt(k_.c_c * (2 - k_.c_c) * k_.mu_eff) : 0.0) * y_w;
    const double delta = h_sigma ? 0.0 : k_.c_c * (2 - k_.c_c);
    C_ = (1 - k_.c_1 - k_.c_mu * summe + k_.c_1 * delta) * C_ + k_.c_1 * p_c_ * p_c_.transpose() +
         k_.c_mu * rang_mu;
    // A path as long as chance would make it leaves sigma_ alone; a longer one enlarges it, a
    // shorter one shrinks it. With c_sigma / d_sigma 0.3 and a path 1.5 times chi_n the factor is
    // exp(0.15), about 1.16.
    sigma_ *= std::exp(k_.c_sigma / k_.d_sigma * (norm / k_.chi_n - 1));
    if (!mean_.allFinite()) mean_ = mean_old;
    if (!std::isfinite(sigma_) || !(sigma_ > 0))
        return beginne_neu("the step size is no longer a positive number");
    // With lambda 10, n 100 and c_1 + c_mu 0.0008 the threshold below is 12.5 evaluations, so the
    // matrix is decomposed every second generation.
    Auswertungen_ += k_.lambda;
    // Decomposing costs n^3; the matrix changes little between these points.
    if (Auswertungen_ - zerlegt_bei_ > k_.lambda / (k_.c_1 + k_.c_mu) / k_.n / 10) zerlege();
    // Has to precede the rules, since Achse_ohne_Wirkung picks its axis from Schritte_ - 1.
    ++Schritte_;
    merke_Werte(werte);
    Regel_ = pruefe_Regeln(werte);
    // Kondition_ collects the largest condition number since the last check, including one found
    // by ziehe; resetting it makes each decomposition count for one check only.
    Kondition_ = 1;
}

// --- the stopping rules --------------------------------------------------------

namespace {

// Of the values that are numbers; the middle one, or the mean of the two.
double Median(std::vector<double> zahlen) {
    // The list must not be empty, or h - 1 would wrap around; the callers see to that. 1, 3, 10
    // give 3, and 1, 3, 5, 10 give 4.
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

// Bounds both the stored history and the window that stagniert looks at, so memory stays constant
// in long runs.
constexpr std::size_t Stagnationsgrenze = 20000;

}  // namespace

void Kovarianzanpassung::merke_Werte(const std::vector<double>& werte) {
    const std::vector<double> zahlen = Zahlen(werte);
    // A generation without a single number leaves no entry, so both histories keep the same length
    // and cover only generations that had one.
    if (zahlen.empty()) return;
    Bestwerte_.push_back(*std::min_element(zahlen.begin(), zahlen.end()));
    Mediane_.push_back(Median(zahlen));
    while (Bestwerte_.size() > Stagnationsgrenze) {
        Bestwerte_.pop_front();
        Mediane_.pop_front();
    }
}

// Where several rules hold, the first in this order gives its name; nullptr means none does.
const char* Kovarianzanpassung::pruefe_Regeln(const std::vector<double>& werte) const {
    if (flache_Werte(werte)) return "tolfun";
    if (kleine_Schritte()) return "tolx";
    if (stagniert()) return "stagnation";
    if (Kondition_ > Regeln_.max_condition) return "conditioncov";
    if (Achse_ohne_Wirkung()) return "noeffectaxis";
    if (Koordinate_ohne_Wirkung()) return "noeffectcoord";
    return nullptr;
}

// Only a whole window counts, so that a start on a plateau is given time to
// leave it. A value that is not a number in the current generation is no
// flat range.
bool Kovarianzanpassung::flache_Werte(const std::vector<double>& werte) const {
    // For n 10 and lambda 10 the window is 40 generations. Both the best values over it and the
    // current generation's values must lie closer together than the limit, which grows with the
    // size of the best value through tolfun_rel.
    const auto fenster = static_cast<std::size_t>(10 + std::ceil(30.0 * k_.n / k_.lambda));
    if (Bestwerte_.size() < fenster || Zahlen(werte).size() != werte.size()) return false;
    const auto anfang = Bestwerte_.end() - static_cast<std::ptrdiff_t>(fenster);
    const auto [klein, gross] = std::minmax_element(anfang, Bestwerte_.end());
    const auto [jetzt_klein, jetzt_gross] = std::minmax_element(werte.begin(), werte.end());
    const double bester = std::min(*klein, *jetzt_klein);
    const double grenze = std::max(Regeln_.tolfun, Regeln_.tolfun_rel * std::fabs(bester));
    return *gross - *klein < grenze && *jetzt_gross - *jetzt_klein < grenze;
}

bool Kovarianzanpassung::kleine_Schritte() const {
    // The limit is relative to the first step size. Looking at p_c_ as well as the spread keeps a
    // coordinate that still drifts steadily from counting as settled.
    const double grenze = Regeln_.tolx * sigma0_;
    for (int i = 0; i < k_.n; ++i)
        if (!(sigma_ * std::max(std::fabs(p_c_(i)), std::sqrt(C_(i, i))) < grenze)) return false;
    return true;
}

bool Kovarianzanpassung::stagniert() const {
    const auto g = static_cast<std::size_t>(Bestwerte_.size());
    const auto kuerzeste = static_cast<std::size_t>(120 + std::ceil(30.0 * k_.n / k_.lambda));
    // The window is a fifth of the history, within its two limits: for n 10 and lambda 10 it is
    // 150 generations at first, and 200 once there are 1000.
    const std::size_t fenster = std::min(
        Stagnationsgrenze,
        std::max(kuerzeste, static_cast<std::size_t>(std::ceil(0.2 * static_cast<double>(g)))));
    if (g < fenster) return false;
    const auto teil = static_cast<std::ptrdiff_t>(std::ceil(0.3 * static_cast<double>(fenster)));
    const auto nicht_besser = [&](const std::deque<double>& verlauf) {
        const auto anfang = verlauf.end() - static_cast<std::ptrdiff_t>(fenster);
        // Compares the medians of the window's first and last 30 percent, 60 generations each in a
        // window of 200, so single outliers do not decide. Equal medians count as no progress.
        const double alt = Median(std::vector<double>(anfang, anfang + teil));
        const double neu = Median(std::vector<double>(verlauf.end() - teil, verlauf.end()));
        return !(neu < alt);
    };
    return nicht_besser(Bestwerte_) && nicht_besser(Mediane_);
}

bool Kovarianzanpassung::Achse_ohne_Wirkung() const {
    // The first update looks along the axis of the smallest eigenvalue.
    const auto i = static_cast<Eigen::Index>((Schritte_ - 1) % k_.n);
    // One axis is tested per generation, in turn. The rule holds when a tenth of a standard
    // deviation along it vanishes in rounding, as 1.0 + 1e-17 is still 1.0.
    const Eigen::VectorXd verschoben = mean_ + 0.1 * sigma_ * D_(i) * B_.col(i);
    return verschoben == mean_;
}

bool Kovarianzanpassung::Koordinate_ohne_Wirkung() const {
    for (int i = 0; i < k_.n; ++i)
        if (mean_(i) + 0.2 * sigma_ * std::sqrt(C_(i, i)) == mean_(i)) return true;
    return false;
}

double Kovarianzanpassung::Streuung(int i) const { return sigma_ * std::sqrt(C_(i, i)); }

// Only marks the matrix for decomposition; until the next ziehe, B_, D_ and C_invsqrt_ still
// belong to the old one.
void Kovarianzanpassung::setze_Kovarianz(const Eigen::MatrixXd& C) {
    C_ = C;
    zu_zerlegen_ = true;
}

void Kovarianzanpassung::zerlege() {
    zu_zerlegen_ = false;
    zerlegt_bei_ = Auswertungen_;
    // Rounding makes the two halves drift apart, while the solver assumes symmetry. eval() builds
    // the result aside, as C_ would otherwise be overwritten while its transpose is being read.
    C_ = (0.5 * (C_ + C_.transpose())).eval();
    if (!C_.allFinite()) return beginne_neu("has entries that are not numbers");
    Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> zerlegung(C_);
    if (zerlegung.info() != Eigen::Success || !zerlegung.eigenvalues().allFinite())
        return beginne_neu("cannot be decomposed");
    if (!(zerlegung.eigenvalues().maxCoeff() > 0)) return beginne_neu("has no positive eigenvalue");
    // Set before repariere, which rebuilds C_ and C_invsqrt_ from these axes.
    B_ = zerlegung.eigenvectors();
    const double kleinster = zerlegung.eigenvalues().minCoeff();
    const double groesster = zerlegung.eigenvalues().maxCoeff();
    // Stays infinite when the smallest eigenvalue is not positive, so the condition rule still
    // sees the loss after repariere has raised the eigenvalues.
    double kondition = std::numeric_limits<double>::infinity();
    if (kleinster > 0) kondition = groesster / kleinster;
    Kondition_ = std::max(Kondition_, kondition);
    repariere(zerlegung.eigenvalues());
}

// Eigenvalues below 1e-14 times the largest are where rounding has taken the
// matrix: raised to that floor, the matrix is positive definite again.
void Kovarianzanpassung::repariere(const Eigen::VectorXd& eigenwerte) {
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
    // D_ holds standard deviations, not variances. The floor above keeps them positive, which the
    // inverse in the next line needs.
    D_ = werte.cwiseSqrt();
    C_invsqrt_ = B_ * D_.cwiseInverse().asDiagonal() * B_.transpose();
}

// Resets the distribution's shape, paths and step size but keeps mean_, so the search goes on from
// where it stands. Auswertungen_ and Schritte_ run on.
void Kovarianzanpassung::beginne_neu(const char* grund) {
    melde(
        formatiere("the covariance matrix %s; the method starts again from the current mean "
                   "with its first step size",
                   grund));
    const auto n = static_cast<Eigen::Index>(k_.n);
    C_ = B_ = C_invsqrt_ = Eigen::MatrixXd::Identity(n, n);
    D_ = Eigen::VectorXd::Ones(n);
    p_sigma_ = p_c_ = Eigen::VectorXd::Zero(n);
    sigma_ = sigma0_;
    // The paths start from zero again, and the start-up correction in aktualisiere has to count
    // from the same point.
    Generationen_ = 0;
    // The values before the restart say nothing of the new distribution.
    Bestwerte_.clear();
    Mediane_.clear();
    Regel_ = nullptr;
}

// --- bounds ----------------------------------------------------------------------

Eigen::VectorXd Randbehandlung::projiziert(const Eigen::VectorXd& x) {
    // Bounds are 0 and 1 in each coordinate: (1.2, -0.1) becomes (1, 0).
    return x.cwiseMax(0.0).cwiseMin(1.0);
}

// Stores the interquartile range of the finite values, a measure of scale that a few extreme
// values hardly move. 1, 2, 3, 10 have the quartiles 1.75 and 4.75, so 3 is stored. Fewer than two
// finite values add nothing.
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
    // 0 stands for no scale known yet, and bestrafe then sets no weight.
    if (Spannen_.empty()) return 0;
    std::vector<double> s(Spannen_.begin(), Spannen_.end());
    std::sort(s.begin(), s.end());
    const std::size_t h = s.size() / 2;
    return s.size() % 2 ? s[h] : (s[h - 1] + s[h]) / 2;
}

// Adds gamma_ times the squared distance from the box to each outside sample's value, so the
// method is steered back without its samples being moved. The state of methode is read as it
// stands, so mean and step size should be those the samples were drawn with.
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
    // The first weight is set once, when a sample first lies outside and a scale is known. A
    // median range of 3 and a variance of 0.01 give 600; a sample 0.2 outside in one coordinate
    // then pays 600 * 0.04 = 24.
    if (gamma_ == 0 && repariert && mittlere_Spanne() > 0 && varianz > 0)
        gamma_ = 2 * mittlere_Spanne() / varianz;
    if (gamma_ > 0) {
        const Eigen::VectorXd& m = methode.mean();
        // The weight grows by at least 10 percent per call while the mean itself lies more than
        // this many standard deviations outside in some coordinate; nothing here lowers it again.
        const double weit = 3 * std::max(1.0, std::sqrt(k.n) / k.mu_eff);
        bool draussen = false;
        for (int i = 0; i < k.n; ++i)
            draussen = draussen || std::fabs(m(i) - projiziert(m)(i)) > weit * methode.Streuung(i);
        if (draussen) gamma_ *= std::pow(1.1, std::max(1.0, k.mu_eff / (10.0 * k.n)));
    }
    // Works on a copy, and samples inside the box keep their values unchanged.
    std::vector<double> bestraft(werte);
    for (std::size_t j = 0; j < proben.size(); ++j)
        if (abstand[j] > 0) bestraft[j] += gamma_ * abstand[j];
    return bestraft;
}

}  // namespace evolvo
