#include "optimizer/strategie.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "base/protokoll.h"
#include "optimizer/kovarianz.h"
#include "optimizer/start.h"
#include "optimizer/variation.h"

namespace evolvo {

namespace {

std::unique_ptr<Strategie>& gewaehlt() {
    static std::unique_ptr<Strategie> s;
    return s;
}

// A first parent has no value until its evaluation is taken in. A stop
// before then (a signal during start-up) lists it in Status.Erg as not a
// number, as a failed evaluation is listed, and never as a 0 that reads like
// a perfect fit. Every evaluation taken in overwrites the mark, so start-up
// leaves none behind.
void markiere_unbewertet() {
    for (int k = 0; k < Bestenzahl; ++k) Individuum[k].Wert = std::nan("");
}

// --- the evolution strategy ----------------------------------------------------

class Evolutionsstrategie : public Strategie {
public:
    Evolutionsstrategie(float init_var, const Zuchteinstellungen& zucht)
        : init_var_(init_var), zucht_(zucht) {}
    int beginne(Zufallsgenerator& zufall) override {
        erzeuge_Eltern(init_var_, zufall);
        markiere_unbewertet();
        return Bestenzahl;
    }
    // A parent keeps what it was built with; only the value comes back.
    void nimm_Anfang(int k, const Indi& bewertet) override { Individuum[k].Wert = bewertet.Wert; }
    void erzeuge(Indi& kind, int, Zufallsgenerator& zufall) override {
        int paar[2];
        waehle(zufall, zucht_, paar);
        zeuge(zufall, zucht_, kind, paar[0], paar[1]);
    }
    // Selection is the generation change itself.
    void erfahre(const Indi*, int) override {}

private:
    float init_var_;
    Zuchteinstellungen zucht_;
};

// --- covariance matrix adaptation ------------------------------------------------

// The method searches the unit cube: each free parameter scaled by its range.
// A parameter whose bounds are equal stays at them and is left out.
class Kovarianzstrategie : public Strategie {
public:
    Kovarianzstrategie(std::uint32_t saat, float init_var, int groesser);
    int beginne(Zufallsgenerator& zufall) override;
    void nimm_Anfang(int k, const Indi& bewertet) override;
    void erzeuge(Indi& kind, int j, Zufallsgenerator& zufall) override;
    void frage(Indi& kind, long long folge, Zufallsgenerator& zufall) override;
    bool nimm_Antwort(long long folge) override;
    void erfahre(const Indi* kinder, int anzahl) override;
    const char* erfuellte_Regel() const override { return methode_->erfuellte_Regel(); }
    int Nachkommenzahl() const override { return lambda_; }
    Plaetze Platzbedarf() const override;
    bool kann_neu_starten() const override { return Neustarts_ < einstellungen().Neustarts; }
    bool starte_neu(const char* anlass, int generation) override;

private:
    void waehle_Parameter();
    void setze_Groessen(int lambda, int mu);
    void setze_Regeln();
    double erste_Schrittweite(float init_var) const;
    // The parameters of a point of the cube, within their bounds.
    void setze_Punkt(Indi& ind, const Eigen::VectorXd& x) const;
    // The sample as the simulator will see it.
    Eigen::VectorXd wie_gesendet(const Eigen::VectorXd& x) const;
    // A coordinate of the method's space in [0, 1], and back: folded, or
    // sent as it is within the cube.
    double hin(double x) const { return falten_ ? Randbehandlung::gefaltet(x) : x; }
    double zurueck(double p) const { return falten_ ? Randbehandlung::entfaltet(p) : p; }
    // How far beyond a bound a coordinate still maps to a point of its own.
    double saum() const { return falten_ ? Randbehandlung::Saum : 0; }

    std::vector<int> frei_;
    std::vector<double> fest_;  // every parameter's value while it is not searched
    Normalquelle normal_;
    std::optional<Kovarianzanpassung> methode_;
    bool falten_ = einstellungen().Rand == Randregel::falten;
    Randbehandlung rand_;  // the penalty's weights, unused by the fold
    std::vector<Eigen::VectorXd> proben_;
    // The asynchronous run's points: those out, by their request's number,
    // and those answered since the last update, in the order they came.
    std::map<long long, Eigen::VectorXd> offen_;
    std::vector<Eigen::VectorXd> eingegangen_;
    int lambda_ = 0, mu_ = 0;
    double sigma0_ = 0;
    int Neustarts_ = 0;  // done so far
    int groesser_;       // the method minimizes the values times it
};

double Breite(int i) { return Limits[i].Oben - Limits[i].Unten; }

double im_Rahmen(double p, int i) { return std::min(std::max(p, Limits[i].Unten), Limits[i].Oben); }

// A request shows a parameter with six significant digits; the parameter is
// sent as that number, so that the value belongs to the point the method
// holds. Rounding never leaves the bounds.
double wie_in_Anfrage(double p, int i) {
    return im_Rahmen(std::strtod(formatiere("%G", p).c_str(), nullptr), i);
}

Kovarianzstrategie::Kovarianzstrategie(std::uint32_t saat, float init_var, int groesser)
    : normal_(saat), groesser_(groesser) {
    waehle_Parameter();
    const Einstellungen& e = einstellungen();
    const Kovarianzgroessen g =
        Kovarianzgroessen_fuer(static_cast<int>(frei_.size()), e.Population, e.Instanzen);
    // Every strategy file holds the es sizes; they are worth a word only when
    // they are not the ones the method takes anyway.
    if (Indizahl != g.lambda + g.mu || Bestenzahl != g.mu)
        melde(
            formatiere("--strategy cma: \"individual_number\" and \"best\" are es settings and "
                       "unused; it samples lambda = %d and selects mu = %d",
                       g.lambda, g.mu));
    if (e.Population <= 0 && g.lambda != g.Vorgabe)
        melde(
            formatiere("--strategy cma: lambda = %d, the method's %d raised to a multiple of "
                       "--parallel %d; mu = %d",
                       g.lambda, g.Vorgabe, e.Instanzen, g.mu));
    // "tau0" and "tau1" must stand in the file, and no value of theirs could
    // change the method: evolvo(1) says so, and the run keeps quiet about it.
    setze_Groessen(g.lambda, g.mu);
    Eigen::VectorXd mitte(frei_.size());
    for (std::size_t k = 0; k < frei_.size(); ++k)
        mitte(static_cast<Eigen::Index>(k)) =
            zurueck((fest_[frei_[k]] - Limits[frei_[k]].Unten) / Breite(frei_[k]));
    sigma0_ = erste_Schrittweite(init_var);
    methode_.emplace(mitte, sigma0_, lambda_, mu_);
    setze_Regeln();
}

// The user's tolerances are the method's tolfun too.
void Kovarianzstrategie::setze_Regeln() {
    Abbruchregeln regeln;
    const Einstellungen& e = einstellungen();
    if (e.Toleranz_absolut > 0) regeln.tolfun = e.Toleranz_absolut;
    regeln.tolfun_rel = e.Toleranz_relativ;
    methode_->setze_Regeln(regeln);
}

// More samples than this cost more memory than they teach: a restart
// beyond it keeps the number.
constexpr int Probengrenze = 5120;

// The customary scheme: twice the samples, the first step size again, and a
// start drawn uniformly in the bounds, so that another basin can be found.
bool Kovarianzstrategie::starte_neu(const char* anlass, int generation) {
    if (!kann_neu_starten()) return false;
    ++Neustarts_;
    const int lambda = std::min(2 * lambda_, std::max(lambda_, Probengrenze));
    setze_Groessen(lambda, lambda / 2);
    Eigen::VectorXd mitte(frei_.size());
    for (Eigen::Index k = 0; k < mitte.size(); ++k) mitte(k) = normal_.gleichverteilt();
    methode_.emplace(mitte, sigma0_, lambda_, mu_);
    setze_Regeln();
    rand_ = Randbehandlung{};
    // What is still out was drawn around the old mean, in another basin
    // perhaps: it would pull the fresh start back there.
    offen_.clear();
    eingegangen_.clear();
    melde(
        formatiere("--strategy cma: restart %d of %d after generation %d (\"%s\"): lambda = %d, "
                   "mu = %d, from a fresh point in the bounds",
                   Neustarts_, einstellungen().Neustarts, generation, anlass, lambda_, mu_));
    return true;
}

void Kovarianzstrategie::waehle_Parameter() {
    for (int i = 0; i < Limitzahl; ++i) {
        fest_.push_back(im_Rahmen(Limits[i].Start, i));
        if (!(Breite(i) > 0)) continue;
        if (std::isfinite(Breite(i)))
            frei_.push_back(i);
        else
            melde(formatiere("--strategy cma: parameter \"%s\" has no finite range and stays at %G",
                             Limits[i].Name, fest_[i]));
    }
}

// The file's sizes are the evolution strategy's; the method's own fit the
// parameters' number, or the user's --population.
void Kovarianzstrategie::setze_Groessen(int lambda, int mu) {
    lambda_ = lambda;
    mu_ = mu;
}

// The population's slots show the parents and the best offspring; a batch
// larger than they hold is evaluated whole all the same.
Plaetze Kovarianzstrategie::Platzbedarf() const {
    return {std::min(mu_, Platzzahl / 2), std::min(mu_ + lambda_, Platzzahl)};
}

double Kovarianzstrategie::erste_Schrittweite(float init_var) const {
    if (init_var > 0 && init_var <= 1) return init_var;
    melde(
        formatiere("--strategy cma: \"init_var\" %G is no step size from 0 to 1 relative to "
                   "the range; the method starts with 0.3",
                   init_var));
    return 0.3;
}

void Kovarianzstrategie::setze_Punkt(Indi& ind, const Eigen::VectorXd& x) const {
    for (int i = 0; i < Limitzahl; ++i) {
        ind.Para[i] = fest_[i];
        ind.Streu[i] = 0;
    }
    const Eigen::VectorXd innen =
        falten_ ? Randbehandlung::gefaltet(x) : Randbehandlung::projiziert(x);
    for (std::size_t k = 0; k < frei_.size(); ++k) {
        const int i = frei_[k];
        const auto e = static_cast<Eigen::Index>(k);
        ind.Para[i] = wie_in_Anfrage(Limits[i].Unten + innen(e) * Breite(i), i);
        ind.Streu[i] = methode_->Streuung(static_cast<int>(k)) * Breite(i);
    }
}

// A coordinate beyond the bounds' parabolas (the fold) or beyond the cube
// (the penalty) is repaired for the simulator only: the method keeps the
// point it drew there, and under the penalty that pulls it back.
Eigen::VectorXd Kovarianzstrategie::wie_gesendet(const Eigen::VectorXd& x) const {
    Eigen::VectorXd gesendet = x;
    for (std::size_t k = 0; k < frei_.size(); ++k) {
        const int i = frei_[k];
        const auto e = static_cast<Eigen::Index>(k);
        if (x(e) < -saum() || x(e) > 1 + saum()) continue;
        const double p = wie_in_Anfrage(Limits[i].Unten + hin(x(e)) * Breite(i), i);
        gesendet(e) = zurueck((p - Limits[i].Unten) / Breite(i));
    }
    return gesendet;
}

// Only the start is evaluated: the method's first distribution is fixed by
// it, so further parents around it would cost evaluations and teach nothing.
int Kovarianzstrategie::beginne(Zufallsgenerator& zufall) {
    Indi& anfang = Individuum[0];
    anfang = Indi{};
    anfang.Kennzahl = zufall.rand() % 9999;
    setze_Punkt(anfang, methode_->mean());
    markiere_unbewertet();
    return 1;
}

// Every parent slot holds the start as it came back, so that the reports
// show it until the first generation is filed.
void Kovarianzstrategie::nimm_Anfang(int, const Indi& bewertet) {
    for (int k = 0; k < Bestenzahl; ++k) Individuum[k] = bewertet;
}

void Kovarianzstrategie::erzeuge(Indi& kind, int j, Zufallsgenerator& zufall) {
    if (j == 0) {
        proben_ = methode_->ziehe(std::ref(normal_));
        for (std::size_t k = 0; k < proben_.size(); ++k) {
            proben_[k] = wie_gesendet(proben_[k]);
            methode_->ersetze_Probe(static_cast<int>(k), proben_[k]);
        }
    }
    setze_Punkt(kind, proben_[j]);
    kind.Kennzahl = zufall.rand() % 9999;
    kind.Mama = kind.Papa = kind.Alter = 0;
}

void Kovarianzstrategie::frage(Indi& kind, long long folge, Zufallsgenerator& zufall) {
    const Eigen::VectorXd x = wie_gesendet(methode_->ziehe_eine(std::ref(normal_)));
    setze_Punkt(kind, x);
    offen_[folge] = x;
    kind.Kennzahl = zufall.rand() % 9999;
    kind.Mama = kind.Papa = kind.Alter = 0;
}

bool Kovarianzstrategie::nimm_Antwort(long long folge) {
    const auto stelle = offen_.find(folge);
    if (stelle == offen_.end()) return false;
    eingegangen_.push_back(stelle->second);
    offen_.erase(stelle);
    return true;
}

void Kovarianzstrategie::erfahre(const Indi* kinder, int anzahl) {
    if (einstellungen().Asynchron) {
        if (anzahl != static_cast<int>(eingegangen_.size())) return;
        proben_ = std::move(eingegangen_);
        eingegangen_.clear();
        methode_->setze_Proben(proben_);
    }
    if (anzahl != static_cast<int>(proben_.size())) return;
    std::vector<double> werte;
    for (int j = 0; j < anzahl; ++j) werte.push_back(groesser_ * kinder[j].Wert);
    methode_->aktualisiere(falten_ ? werte : rand_.bestrafe(proben_, werte, *methode_));
}

}  // namespace

Kovarianzgroessen Kovarianzgroessen_fuer(int n, int population, int instanzen) {
    const int vorgabe = 4 + static_cast<int>(std::floor(3 * std::log(std::max(n, 1))));
    int lambda = population > 0 ? population : vorgabe;
    if (population <= 0 && instanzen > 1)
        lambda = (vorgabe + instanzen - 1) / instanzen * instanzen;
    return {lambda, lambda / 2, vorgabe};
}

void waehle_Strategie(Strategieart art, std::uint32_t saat, float init_var,
                      const Laufzustand& zustand) {
    if (art == Strategieart::cma) {
        gewaehlt() = std::make_unique<Kovarianzstrategie>(saat, init_var, zustand.groesser);
        return;
    }
    // Only a resumed es journal gets here with it; the command line refuses it otherwise.
    if (einstellungen().Population > 0)
        melde("--population is a setting of --strategy cma and unused under es");
    gewaehlt() = std::make_unique<Evolutionsstrategie>(init_var, zustand.Zucht);
}

Strategie& strategie() {
    if (!gewaehlt()) waehle_Strategie(Strategieart::es, 0, 0, Laufzustand{});
    return *gewaehlt();
}

}  // namespace evolvo
