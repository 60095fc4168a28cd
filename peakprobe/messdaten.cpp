#include "peakprobe/messdaten.h"

#include <cstdio>

#include "peakprobe/scheitern.h"
#include "peakprobe/zustand.h"

namespace peakprobe {

namespace {

int lies_Zahl(float& ziel) { return std::fscanf(file, "%f", &ziel); }

// The file is not validated: a word that is no number stays unread, every
// later conversion stops on it, and the remaining slots up to the 99th keep
// their zeros and count as points.
void lies_Paare() {
    i = 0;
    ende = 0;
    while (ende != EOF && i < Hoechste_Messdatzahl) {
        lies_Zahl(Messdat[i].x);  // an x without its y is dropped below
        ende = lies_Zahl(Messdat[i].y);
        ++i;
    }
}

}  // namespace

bool lies_Messdaten() {
    file = std::fopen(Reinfilename.c_str(), "r");
    if (file == nullptr) return scheitere("Messdatenfile konnte nicht gelesen werden!!\n");
    lies_Paare();
    std::fclose(file);
    file = nullptr;
    Messdatzahl = ende == EOF ? i - 1 : i;
    // Without a point the mean would be 0/0; the caller gets a failure rather
    // than a number it might take for a fit.
    if (Messdatzahl == 0)
        return scheitere("Messdatenfile enthaelt keine vollstaendigen Messdaten!!\n");
    return true;
}

}  // namespace peakprobe
