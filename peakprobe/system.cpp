#include "peakprobe/system.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace peakprobe {

namespace {

void echt_warten(int sekunden) {
    if (sekunden > 0) std::this_thread::sleep_for(std::chrono::seconds(sekunden));
}

void echt_beenden(int status) { std::exit(status); }

}  // namespace

Systemzugang echter_Systemzugang() { return {echt_warten, echt_beenden}; }

Systemzugang& systemzugang() {
    static Systemzugang zugang = echter_Systemzugang();
    return zugang;
}

void warte(int sekunden) {
    std::fflush(stdout);
    systemzugang().warte(sekunden);
}

void beende(int status) {
    std::fflush(stdout);
    systemzugang().beende(status);
    std::abort();  // a hook that returns would let a failed run carry on
}

}  // namespace peakprobe
