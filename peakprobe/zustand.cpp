/*
 * Defines the variables that one run shares program-wide and sets them all back to empty or zero.
 */
#include "peakprobe/zustand.h"

namespace peakprobe {

std::string Reinfilename;
float Ampli = 0;
float Mitte = 0;
float sigma = 0;
std::string Rausfilename;

std::array<Messpunkt, Messdatplaetze> Messdat{};
int Messdatzahl = 0;

int i = 0;
int ende = 0;
float x = 0;
float y = 0;
float gy = 0;
float Qsum = 0;
std::FILE* file = nullptr;

void setze_zurueck() {
    Reinfilename.clear();
    Ampli = Mitte = sigma = 0;
    Rausfilename.clear();
    Messdat = {};
    Messdatzahl = i = ende = 0;
    x = y = gy = Qsum = 0;
    // Only drops the pointer; a stream still open has to be closed beforehand.
    file = nullptr;
}

}  // namespace peakprobe
