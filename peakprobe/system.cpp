/*
 * Sends each pause through a replaceable hook, set to a real sleep on first use.
 */
#include "peakprobe/system.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace peakprobe {

namespace {

void echt_warten(int sekunden) {
    // Zero or a negative number of seconds returns at once.
    if (sekunden > 0) std::this_thread::sleep_for(std::chrono::seconds(sekunden));
}

}  // namespace

Systemzugang echter_Systemzugang() { return {echt_warten}; }

Systemzugang& systemzugang() {
    static Systemzugang zugang = echter_Systemzugang();
    return zugang;
}

void warte(int sekunden) {
    std::fflush(stdout);
    systemzugang().warte(sekunden);
}

}  // namespace peakprobe
