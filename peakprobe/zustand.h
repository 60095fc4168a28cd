// The state of one run. Like the rest of the system it is held program-wide,
// and each step of the run reads and writes the items it needs directly.
#pragma once

#include <array>
#include <cstdio>
#include <string>

namespace peakprobe {

struct Messpunkt {
    float x;
    float y;
};

// One slot more than the reading ever fills.
constexpr int Messdatplaetze = 100;
constexpr int Hoechste_Messdatzahl = 99;

extern std::string Reinfilename;  // measured-data file, argument 1
extern float Ampli;               // amplitude A, argument 2
extern float Mitte;               // centre M, argument 3
extern float sigma;               // width s, argument 4
extern std::string Rausfilename;  // output file, argument 5

extern std::array<Messpunkt, Messdatplaetze> Messdat;
extern int Messdatzahl;

extern int i;     // current pair, while reading and again while summing
extern int ende;  // outcome of the last y conversion: 1, 0 or EOF
extern float x;
extern float y;
extern float gy;    // the curve at x
extern float Qsum;  // running sum of squared deviations, then their mean
extern std::FILE* file;

// Back to the zeroed state of program start. A run depends on it: the slots
// behind a word that is not a number keep their initial 0 and are counted.
void setze_zurueck();

}  // namespace peakprobe
