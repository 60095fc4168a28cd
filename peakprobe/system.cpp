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

Systemhaken echte_Systemhaken() { return {echt_warten, echt_beenden}; }

Systemhaken& systemhaken() {
    static Systemhaken haken = echte_Systemhaken();
    return haken;
}

void warte(int sekunden) {
    std::fflush(stdout);
    systemhaken().warte(sekunden);
}

void beende(int status) {
    std::fflush(stdout);
    systemhaken().beende(status);
    std::abort();  // a hook that returns would let a failed run carry on
}

}  // namespace peakprobe
