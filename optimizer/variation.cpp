#include "optimizer/variation.h"

#include <cmath>

namespace evolvo {

namespace {

constexpr double Kleinste_Streuung = 1e-07;

void kreuze(Zufallsgenerator& zufall, Indi& kind, const Indi& a, const Indi& b) {
    for (int j = 0; j < Parazahl; ++j) {
        const Indi& quelle = (zufall.rand() % 2 == 0) ? a : b;
        kind.Para[j] = quelle.Para[j];
        kind.Streu[j] = quelle.Streu[j];
    }
}

void mutiere_Streuungen(Zufallsgenerator& zufall, const Zuchteinstellungen& zucht, Indi& kind) {
    const float g = static_cast<float>(zufall.nRand(0, zucht.tau0));
    for (int j = 0; j < Parazahl; ++j) {
        const float d = static_cast<float>(zufall.nRand(0, zucht.tau1));
        double s = std::exp(static_cast<double>(d) + g) * kind.Streu[j];
        const double breite = Limits[j].Oben - Limits[j].Unten;
        if (!(s < breite)) s = breite;  // a value that is not a number too
        if (s < Kleinste_Streuung) s = Kleinste_Streuung;
        kind.Streu[j] = s;
    }
}

void mutiere_Parameter(Zufallsgenerator& zufall, Indi& kind) {
    for (int j = 0; j < Parazahl; ++j) {
        const float e = static_cast<float>(zufall.nRand(0, kind.Streu[j]));
        double p = kind.Para[j] + e;
        if (!(Limits[j].Unten < p)) p = Limits[j].Unten;  // a value that is not a number too
        if (Limits[j].Oben < p) p = Limits[j].Oben;
        kind.Para[j] = p;
    }
}

}  // namespace

void waehle(Zufallsgenerator& zufall, const Zuchteinstellungen& zucht, int paar[2]) {
    // Start-up refuses fewer parents than this needs; the guards only keep a
    // stray call from looping without end or dividing by zero.
    if (Bestenzahl < 1) {
        paar[0] = paar[1] = 0;
        return;
    }
    paar[0] = zufall.rand() % Bestenzahl;
    do {
        paar[1] = zufall.rand() % Bestenzahl;
    } while (zucht.Inzucht == 0 && Bestenzahl > 1 && paar[1] == paar[0]);
}

void zeuge(Zufallsgenerator& zufall, const Zuchteinstellungen& zucht, Indi& kind, int erster,
           int zweiter) {
    // The parents are read where they stand: the offspring is bred into a
    // record of its own, never into a parent's slot.
    const Indi& a = Individuum[erster];
    const Indi& b = Individuum[zweiter];
    kreuze(zufall, kind, a, b);
    mutiere_Streuungen(zufall, zucht, kind);
    mutiere_Parameter(zufall, kind);
    kind.Alter = 0;
    kind.Mama = a.Kennzahl;
    kind.Papa = b.Kennzahl;
    kind.Kennzahl = zufall.rand() % 9999;
}

}  // namespace evolvo
