/*
 * Keeps a running account of one optimization run and reports it as "summary:" messages.
 * beginne_Bilanz clears the account and takes the start time, vermerke_Bewertung then counts each
 * evaluation and keeps a copy of the best finite one, and melde_Bilanz turns this into messages on
 * the evaluations, the best individual and the files. All of them share the single record behind
 * bilanz(), so beginne_Bilanz has to come first.
 */
#include "optimizer/bilanz.h"

#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/protokoll.h"
#include "base/system.h"
#include "exchange/instanzen.h"
#include "optimizer/journal.h"
#include "optimizer/optionen.h"

namespace evolvo {

namespace {

// Wert, Generation, Kennzahl and Para mean something only once mit_Bestem is true.
struct Bilanz {
    long long Anfang_ms = 0;
    long long gefiled = 0;
    bool mit_Bestem = false;
    double Wert = 0;
    int Generation = 0;
    std::int32_t Kennzahl = 0;
    std::vector<double> Para;
    std::string Ergebnisdatei;
};

Bilanz& bilanz() {
    static Bilanz b;
    return b;
}

// More than this many parameters are left to the result file.
constexpr int Gezeigte_Parameter = 20;

// Units too small to matter are cut off, not rounded: 3725000 ms are 3725 s and give "1 h 2 min",
// the 5 seconds being dropped.
std::string Dauer(long long ms) {
    if (ms < 60000) return formatiere("%.1f s", ms / 1000.0);
    const long long s = ms / 1000;
    if (s < 3600) return formatiere("%lld min %lld s", s / 60, s % 60);
    return formatiere("%lld h %lld min", s / 3600, s / 60 % 60);
}

std::string Bewertungszeile() {
    const Bilanz& b = bilanz();
    std::string zeile = formatiere("%lld evaluations filed", b.gefiled);
    std::vector<std::string> mehr;
    if (aufgegebene_Bewertungen() > 0)
        mehr.push_back(formatiere("%d failed", aufgegebene_Bewertungen()));
    if (nachgespielte_Bewertungen() > 0)
        mehr.push_back(formatiere("%lld replayed from %s", nachgespielte_Bewertungen(),
                                  einstellungen().Journal.c_str()));
    // The first remark opens the bracket and later ones follow a comma, as in " (2 failed, 5
    // replayed from x)"; without remarks there is no bracket.
    for (std::size_t i = 0; i < mehr.size(); ++i) zeile += (i ? ", " : " (") + mehr[i];
    if (!mehr.empty()) zeile += ")";
    return zeile + " in " + Dauer(systemzugang().millisekunden() - b.Anfang_ms);
}

void melde_Bestes() {
    const Bilanz& b = bilanz();
    if (!b.mit_Bestem) {
        melde("summary: no evaluation gave a finite value");
        return;
    }
    melde(formatiere("summary: best value %G in generation %d (Kennzahl %d)", b.Wert, b.Generation,
                     b.Kennzahl));
    const int n = static_cast<int>(b.Para.size());
    // Names come from Limits by index, so Limits must still hold the order it had when the values
    // were copied.
    for (int i = 0; i < n && i < Gezeigte_Parameter; ++i)
        melde(formatiere("summary:     %s = %G", Limits[i].Name,
                         b.Para[static_cast<std::size_t>(i)]));
    if (n > Gezeigte_Parameter)
        melde(formatiere("summary:     and %d more parameters in the result file",
                         n - Gezeigte_Parameter));
}

void melde_Dateien(const Laufzustand& zustand) {
    std::string liste;
    for (const std::string& name :
         {std::string(zustand.Histofile), bilanz().Ergebnisdatei, std::string("Status.Erg"),
          std::string(zustand.Errorfile), einstellungen().Journal}) {
        if (name.empty() || access(name.c_str(), F_OK) != 0) continue;
        // Two settings may name the same file. The space before and the comma after make this a
        // match of whole entries, so "a.dat" isn't taken for listed because of "ba.dat".
        if (liste.find(" " + name + ",") != std::string::npos) continue;
        liste += " " + name + ",";
    }
    if (liste.empty()) return;
    liste.pop_back();
    melde("summary: files:" + liste);
}

}  // namespace

void beginne_Bilanz(const Laufzustand& zustand) {
    Bilanz& b = bilanz();
    b = Bilanz{};
    b.Anfang_ms = systemzugang().millisekunden();
    // The result file's name is kept as it stands at the start; the history and error file names
    // are read only at the end.
    b.Ergebnisdatei = zustand.Ergebfile;
}

void vermerke_Bewertung(const Laufzustand& zustand, const Indi& ind) {
    Bilanz& b = bilanz();
    ++b.gefiled;
    // A value that isn't finite is counted as filed but can't become the best.
    if (!std::isfinite(ind.Wert)) return;
    // The first finite value is taken without a comparison, as the initial Wert of 0 is no result.
    if (b.mit_Bestem && !ist_besser(ind.Wert, b.Wert, zustand.groesser)) return;
    b.mit_Bestem = true;
    b.Wert = ind.Wert;
    b.Generation = zustand.Generation;
    b.Kennzahl = ind.Kennzahl;
    // A copy, so the summary doesn't depend on what later happens to the individual.
    b.Para.assign(ind.Para, ind.Para + Parazahl);
}

bool hat_endlichen_Wert() { return bilanz().mit_Bestem; }

void melde_Bilanz(const Laufzustand& zustand) {
    melde("summary: " + Bewertungszeile());
    melde_Bestes();
    melde_Dateien(zustand);
}

}  // namespace evolvo
