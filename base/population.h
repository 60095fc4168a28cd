// The run's data model: individuals, parameter definitions, the population and
// the run state that every step of the optimizer reads and writes.
// German–English: Indi = individual; Kondition = parameter definition; Limits = all of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace evolvo {

constexpr int Platzzahl = 100;            // slots of the population
constexpr int Maxparazahl = 1000;         // parameters an individual can hold
constexpr std::size_t Namensbreite = 52;  // parameter name, terminator included
constexpr std::size_t Textbreite = 252;   // every other text, terminator included

// One individual. A plain value: copying it copies both parameter arrays.
struct Indi {
    double Para[Maxparazahl];
    double Streu[Maxparazahl];
    std::int32_t Kennzahl;
    std::int32_t Mama;
    std::int32_t Papa;
    std::int32_t Alter;
    double Wert;
};

// One parameter definition from the problem file.
struct Kondition {
    char Name[Namensbreite];
    double Start;
    double Unten;
    double Oben;
};

extern Indi Individuum[Platzzahl];
extern Kondition Limits[Maxparazahl];

extern int Indizahl;
extern int Bestenzahl;
extern int Parazahl;
extern int Limitzahl;  // entries in Limits; an answer never raises Parazahl beyond it

// Puts every global back to the state it has at program start.
void setze_Anfangszustand();

// Copies a text into a fixed field; false (field untouched) when it does not fit.
template <std::size_t N>
bool setze_Text(char (&feld)[N], const std::string& text) {
    if (text.size() >= N || text.find('\0') != std::string::npos) return false;
    std::memcpy(feld, text.c_str(), text.size() + 1);
    return true;
}

// True when value a is better than value b in the run's direction groesser
// (1 to minimize, -1 to maximize). A value that is not a number is worse
// than every number.
bool ist_besser(double a, double b, int groesser);

// Comparison of two Indi records for a sort, best first in the direction
// groesser.
int vergleiche(const void* a, const void* b, int groesser);

void reihe_ein(const Indi& kind, int platz);
// The generation change: the offspring, sorted best first in the direction
// groesser, take the parents' slots.
void ersetze_Eltern(int groesser);

}  // namespace evolvo
