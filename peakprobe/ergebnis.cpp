#include "peakprobe/ergebnis.h"

#include <cstdio>

#include "peakprobe/scheitern.h"
#include "peakprobe/zustand.h"

namespace peakprobe {

int schreibe_Ergebnis() {
    file = std::fopen(Rausfilename.c_str(), "w");
    if (file == nullptr) {
        scheitere("Ergebnisfile konnte nicht geschrieben werden!!\n");
        return Fehlerstatus;
    }
    std::fprintf(file, "Mittlerer quadrat. Fehler: %f\n", Qsum);
    // A full disk or a lost connection often shows only when the buffer is
    // written out on closing; the caller learns of it from the exit status.
    const int geschlossen = std::fclose(file);
    file = nullptr;
    return geschlossen == 0 ? 0 : -1;
}

}  // namespace peakprobe
