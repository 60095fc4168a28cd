// Breeding one offspring: the choice of two parents, discrete recombination
// and log-normal self-adaptive mutation within the parameter bounds.
// German–English: Variation = variation; waehle = choose parents; zeuge = breed an offspring.
#pragma once

#include "base/laufzustand.h"

namespace evolvo {

// Each draw is taken from zufall.

// Fills paar with two parent slots in 0 .. Bestenzahl-1; different ones
// unless zucht.Inzucht is set.
void waehle(Zufallsgenerator& zufall, const Zuchteinstellungen& zucht, int paar[2]);

// Breeds into kind every field but Wert from the parents in slots erster and
// zweiter. Takes 5 * Parazahl + 3 generator steps.
void zeuge(Zufallsgenerator& zufall, const Zuchteinstellungen& zucht, Indi& kind, int erster,
           int zweiter);

}  // namespace evolvo
