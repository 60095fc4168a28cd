// A simulator that answers at once: it keeps every duty of a simulator in the
// transfer-file exchange, but its value is only the sum of the squares of the
// parameters, so that what is measured is the hand-over and not the work. A
// work time per evaluation can be added as a pause.
//
//   sofortsimulator [--transfer PREFIX] [--arbeit-ms N] [--warten inotify|schlaf]
//                   [--protokoll FILE] [--pid FILE] [--hoechstens-s N]
//
// --protokoll: at the end, when each request was taken and answered.
// --pid: its process id, written at the start, for whoever must end it.
// --hoechstens-s: ends by itself (status 2) when no request came for so long,
// so that it never outlives a run that went wrong.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "dateiuebergabe.h"

using namespace evolvo::messung;

namespace {

struct Einstellungen {
    std::string transfer = "./";
    int arbeit_ms = 0;
    Wartart art = Wartart::inotify;
    std::string protokoll, pid;
    int hoechstens_s = 60;
};

bool lies_Einstellungen(int argc, char** argv, Einstellungen& e) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i], wert = argv[i + 1];
        if (name == "--transfer")
            e.transfer = wert;
        else if (name == "--arbeit-ms")
            e.arbeit_ms = std::atoi(wert.c_str());
        else if (name == "--warten") {
            if (!lies_Wartart(wert, e.art)) return false;
        } else if (name == "--protokoll")
            e.protokoll = wert;
        else if (name == "--pid")
            e.pid = wert;
        else if (name == "--hoechstens-s")
            e.hoechstens_s = std::atoi(wert.c_str());
        else
            return false;
    }
    return argc % 2 == 1;
}

void arbeite(const Einstellungen& e, Protokoll& p) {
    if (e.arbeit_ms <= 0) return;
    const std::int64_t anfang = jetzt_ns();
    schlafe_ns(std::int64_t{e.arbeit_ms} * 1000000);
    p.arbeit_ns += jetzt_ns() - anfang;
}

// Serves requests until the stop message; the exit status of the program.
int bediene(const Einstellungen& e, Protokoll& p) {
    Waechter waechter(e.transfer + "o2s.msg", e.art);
    const std::string anfrage = e.transfer + "o2s.dat";
    const std::string antwort = e.transfer + "s2o.dat";
    const std::string meldung = e.transfer + "s2o.msg";
    Anfrage a;
    std::string text;
    for (;;) {
        if (!waechter.nimm(std::int64_t{e.hoechstens_s} * 1000000000)) {
            std::fprintf(stderr, "sofortsimulator: no request for %d s\n", e.hoechstens_s);
            return 2;
        }
        const std::int64_t gesehen = jetzt_ns();
        if (!lies_Datei(anfrage, text) || !lies_Anfrage(text, a)) {
            std::fprintf(stderr, "sofortsimulator: unreadable request:\n%s", text.c_str());
            return 3;
        }
        if (a.Para.empty()) return 0;
        const double wert = Quadratsumme(a.Para);
        arbeite(e, p);
        if (!schreibe_Datei(antwort, Antworttext(a, wert)) || !erzeuge_leer(meldung)) {
            std::perror("sofortsimulator: answer");
            return 3;
        }
        p.anfragen.push_back({gesehen, jetzt_ns()});
    }
}

}  // namespace

int main(int argc, char** argv) {
    Einstellungen e;
    if (!lies_Einstellungen(argc, argv, e)) {
        std::fputs(
            "usage: sofortsimulator [--transfer PREFIX] [--arbeit-ms N] "
            "[--warten inotify|schlaf] [--protokoll FILE] [--pid FILE] "
            "[--hoechstens-s N]\n",
            stderr);
        return 1;
    }
    if (!e.pid.empty() && !schreibe_Datei(e.pid, std::to_string(getpid()) + "\n")) return 1;
    Protokoll p;
    p.anfragen.reserve(1 << 20);
    const int status = bediene(e, p);
    if (!e.protokoll.empty() && !schreibe_Protokoll(e.protokoll, p)) return 1;
    return status;
}
