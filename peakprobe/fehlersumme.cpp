#include "peakprobe/fehlersumme.h"

#include <cstdio>

#include "peakprobe/glocke.h"
#include "peakprobe/zustand.h"

namespace peakprobe {

// Each step is formed in double precision from the stored floats and rounded
// back to float when stored, so the result does not depend on how the
// compiler evaluates float expressions.
void summiere() {
    Qsum = 0;
    for (i = 0; i < Messdatzahl; ++i) {
        x = Messdat[i].x;
        y = Messdat[i].y;
        gy = glocke(x, Ampli, Mitte, sigma);
        const double abweichung = static_cast<double>(gy) - y;
        Qsum = static_cast<float>(Qsum + abweichung * abweichung);
        std::printf("%d: %f %f | %f ==> Qsum = %f\n", i, x, y, gy, Qsum);
    }
}

void mittle() {
    Qsum = static_cast<float>(static_cast<double>(Qsum) / Messdatzahl);
    std::printf("Ergebnis: %f\n", Qsum);
}

}  // namespace peakprobe
