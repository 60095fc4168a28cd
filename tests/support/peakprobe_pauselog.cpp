// peakprobe as shipped, except that every pause of a second or more is
// written to standard error as "#pause N" instead of waited.
#include <cstdio>

#include "peakprobe/lauf.h"
#include "peakprobe/system.h"

int main(int argc, char** argv) {
    peakprobe::Systemzugang hooks = peakprobe::echter_Systemzugang();
    hooks.warte = [](int seconds) {
        if (seconds > 0) std::fprintf(stderr, "#pause %d\n", seconds);
    };
    peakprobe::systemzugang() = hooks;
    return peakprobe::lauf(argc, argv);
}
