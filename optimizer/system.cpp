/*
 * Sends pauses, clock reads, command lines and process exit through one table of hooks, filled
 * with the real functions on first use. The wrappers fetch the table at each call, so a hook
 * replaced through systemzugang takes effect from the next call on.
 */
#include "system.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace evolvo {

namespace {

void echt_warten(int sekunden) {
    if (sekunden > 0) std::this_thread::sleep_for(std::chrono::seconds(sekunden));
}

std::time_t echte_uhrzeit() { return std::time(nullptr); }

void echt_beenden(int status) { std::exit(status); }

int echtes_kommando(const char* zeile) { return std::system(zeile); }

}  // namespace

Systemzugang echter_Systemzugang() {
    return {echt_warten, echte_uhrzeit, echt_beenden, echtes_kommando};
}

Systemzugang& systemzugang() {
    static Systemzugang zugang = echter_Systemzugang();
    return zugang;
}

void warte(int sekunden) {
    std::fflush(stdout);
    systemzugang().warte(sekunden);
}

std::time_t uhrzeit() { return systemzugang().uhrzeit(); }

void beende(int status) {
    std::fflush(stdout);
    systemzugang().beende(status);
    std::abort();  // a hook that returns would let a failed run carry on
}

int kommando(const std::string& zeile) {
    // A child process writes to the same output directly, so text still buffered here would
    // otherwise appear after the command's own.
    std::fflush(stdout);
    return systemzugang().kommando(zeile.c_str());
}

}  // namespace evolvo
