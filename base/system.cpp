#include "system.h"

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace evolvo {

namespace {

volatile std::sig_atomic_t Signal = 0;
timespec Erstes_Signal{};

// A group kill (timeout(1), a batch system) delivers one request twice within
// microseconds; only a signal of another kind, or the same one later, is a
// second request.
bool ist_Wiederholung(int nummer) {
    if (nummer != Signal) return false;
    timespec jetzt{};
    clock_gettime(CLOCK_MONOTONIC, &jetzt);
    const double abstand = static_cast<double>(jetzt.tv_sec - Erstes_Signal.tv_sec) +
                           static_cast<double>(jetzt.tv_nsec - Erstes_Signal.tv_nsec) / 1e9;
    return abstand < Wiederholungsabstand_s;
}

void notiere_Signal(int nummer) {
    if (Signal != 0) {
        if (ist_Wiederholung(nummer)) return;
        _exit(128 + nummer);
    }
    clock_gettime(CLOCK_MONOTONIC, &Erstes_Signal);
    Signal = nummer;
}

void echt_Signale_fangen() {
    sigset_t alle;
    sigemptyset(&alle);
    for (int nummer : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&alle, nummer);
    for (int nummer : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction alt {};
        if (sigaction(nummer, nullptr, &alt) == 0 && alt.sa_handler == SIG_IGN) continue;
        struct sigaction neu {};
        neu.sa_handler = notiere_Signal;
        neu.sa_mask = alle;
        neu.sa_flags = 0;  // no restart: a wait in the kernel returns at once
        sigaction(nummer, &neu, nullptr);
    }
}

// Cut short by a signal, so that a stop asked for is not kept waiting.
void echt_warten(int sekunden) {
    if (sekunden <= 0) return;
    timespec rest{sekunden, 0};
    while (Signal == 0 && nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
}

std::time_t echte_uhrzeit() { return std::time(nullptr); }

void echt_beenden(int status) { std::exit(status); }

int echtes_kommando(const char* zeile) { return std::system(zeile); }

// One watch, kept from call to call, so that a change between two waits is
// queued and not lost.
struct Wache {
    int fd = -1;
    int watch = -1;
    std::string verzeichnis;
    bool versucht = false;
};

bool richte_ein(Wache& w, const char* verzeichnis) {
    if (!w.versucht) {
        w.versucht = true;
        w.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    }
    if (w.fd < 0) return false;
    if (w.verzeichnis != verzeichnis) {
        if (w.watch >= 0) inotify_rm_watch(w.fd, w.watch);
        // The files waited for are always new ones: a message file is removed
        // by its reader, and an answer file that does not open yet does not exist.
        w.watch = inotify_add_watch(w.fd, verzeichnis, IN_CREATE | IN_MOVED_TO);
        w.verzeichnis = verzeichnis;
    }
    return w.watch >= 0;
}

void leere(int fd) {
    alignas(inotify_event) char puffer[4096];
    while (read(fd, puffer, sizeof puffer) > 0) {
    }
}

void echt_beobachten(const char* verzeichnis, int millisekunden) {
    static Wache wache;
    if (!richte_ein(wache, verzeichnis)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(millisekunden));
        return;
    }
    pollfd p{wache.fd, POLLIN, 0};
    if (poll(&p, 1, millisekunden) > 0) leere(wache.fd);
}

}  // namespace

Systemzugang echter_Systemzugang() {
    return {echt_warten,     echte_uhrzeit,   echt_beenden,
            echtes_kommando, echt_beobachten, echt_Signale_fangen};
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

int empfangenes_Signal() { return Signal; }
void setze_Signal(int nummer) { Signal = nummer; }
void fange_Signale() { systemzugang().fange_Signale(); }

void beende(int status) {
    std::fflush(stdout);
    systemzugang().beende(status);
    std::abort();  // a hook that returns would let a failed run carry on
}

int kommando(const std::string& zeile) {
    std::fflush(stdout);
    return systemzugang().kommando(zeile.c_str());
}

std::string Verzeichnis_von(const std::string& datei) {
    const auto strich = datei.find_last_of('/');
    if (strich == std::string::npos) return ".";
    return strich == 0 ? "/" : datei.substr(0, strich);
}

void warte_auf_Aenderung(const std::string& datei) {
    systemzugang().beobachte(Verzeichnis_von(datei).c_str(), Blickabstand_ms);
}

}  // namespace evolvo
