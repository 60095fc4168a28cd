// The bare hand-over: the four transfer files passed between this process and
// the instant simulator with nothing else around them, as the yardstick for
// evolvo's own round trip. This process plays the optimizer's side: request
// file, its message file, wait for the answer's message file, remove it, read
// the answer file and remove it.
//
//   uebergabe --simulator PROGRAM --verzeichnis DIR [--sekunden S]
//             [--warten inotify|schlaf|kreisen] [--warten-simulator ART]
//             [--parameter N]
//
// The simulator waits the same way as this side unless --warten-simulator
// says otherwise.
// The simulator writes its log to DIR/simulator.log. Prints the round trips
// per second as measured on this side.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dateiuebergabe.h"

using namespace evolvo::messung;

namespace {

struct Einstellungen {
    std::string simulator, verzeichnis;
    double sekunden = 3;
    Wartart art = Wartart::inotify;
    Wartart art_simulator = Wartart::inotify;
    bool art_simulator_gegeben = false;
    int parameter = 5;
};

bool lies_Einstellungen(int argc, char** argv, Einstellungen& e) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i], wert = argv[i + 1];
        if (name == "--simulator")
            e.simulator = wert;
        else if (name == "--verzeichnis")
            e.verzeichnis = wert;
        else if (name == "--sekunden")
            e.sekunden = std::atof(wert.c_str());
        else if (name == "--parameter")
            e.parameter = std::atoi(wert.c_str());
        else if (name == "--warten") {
            if (!lies_Wartart(wert, e.art)) return false;
        } else if (name == "--warten-simulator") {
            if (!lies_Wartart(wert, e.art_simulator)) return false;
            e.art_simulator_gegeben = true;
        } else
            return false;
    }
    if (!e.art_simulator_gegeben) e.art_simulator = e.art;
    return argc % 2 == 1 && !e.simulator.empty() && !e.verzeichnis.empty() && e.parameter > 0;
}

pid_t starte_Simulator(const Einstellungen& e) {
    const std::string transfer = e.verzeichnis + "/";
    const std::string protokoll = e.verzeichnis + "/simulator.log";
    const pid_t pid = fork();
    if (pid != 0) return pid;
    execl(e.simulator.c_str(), e.simulator.c_str(), "--transfer", transfer.c_str(), "--warten",
          Name(e.art_simulator), "--protokoll", protokoll.c_str(), "--hoechstens-s", "10",
          static_cast<char*>(nullptr));
    std::perror(e.simulator.c_str());
    _exit(127);
}

Anfrage Musteranfrage(int parameter) {
    Anfrage a;
    for (int i = 0; i < parameter; ++i) {
        a.Namen.push_back("x" + std::to_string(i + 1));
        a.Para.push_back(1.5 + i);
        a.Streu.push_back(0.25);
    }
    return a;
}

class Anfrager {
public:
    Anfrager(const Einstellungen& e)
        : anfrage_(e.verzeichnis + "/o2s.dat"),
          meldung_(e.verzeichnis + "/o2s.msg"),
          antwort_(e.verzeichnis + "/s2o.dat"),
          waechter_(e.verzeichnis + "/s2o.msg", e.art) {}

    bool sende(const Anfrage& a) {
        return schreibe_Datei(anfrage_, Anfragetext(a)) && erzeuge_leer(meldung_);
    }

    // One request and its answer; false when the answer is missing or wrong.
    bool Rundreise(const Anfrage& a) {
        if (!sende(a) || !waechter_.nimm(5000000000LL)) return false;
        double wert;
        const bool gelesen = lies_Datei(antwort_, text_) && lies_Antwortwert(text_, wert);
        unlink(antwort_.c_str());
        // The request carries six significant digits, so does the sum.
        const double soll = Quadratsumme(a.Para);
        return gelesen && std::fabs(wert - soll) <= 1e-5 * soll;
    }

private:
    std::string anfrage_, meldung_, antwort_, text_;
    Waechter waechter_;
};

// Waits up to 5 s for the simulator to end after the stop message.
bool warte_auf_Ende(pid_t pid) {
    int status = 0;
    for (int i = 0; i < 500; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        schlafe_ns(10000000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    Einstellungen e;
    if (!lies_Einstellungen(argc, argv, e)) {
        std::fputs(
            "usage: uebergabe --simulator PROGRAM --verzeichnis DIR [--sekunden S] "
            "[--warten inotify|schlaf|kreisen] [--warten-simulator ART] [--parameter N]\n",
            stderr);
        return 1;
    }
    const pid_t simulator = starte_Simulator(e);
    Anfrager anfrager(e);
    Anfrage a = Musteranfrage(e.parameter);
    const std::int64_t anfang = jetzt_ns();
    const std::int64_t ende = anfang + static_cast<std::int64_t>(e.sekunden * 1e9);
    long rundreisen = 0;
    bool gut = true;
    while (gut && jetzt_ns() < ende) {
        a.Kennzahl = static_cast<int>(rundreisen % 9999);
        a.Para[0] = 1.5 + static_cast<double>(rundreisen % 1000) / 1000;
        gut = anfrager.Rundreise(a);
        if (gut) ++rundreisen;
    }
    const double dauer = static_cast<double>(jetzt_ns() - anfang) / 1e9;
    anfrager.sende(Anfrage{});  // the stop message
    const bool beendet = warte_auf_Ende(simulator);
    if (!gut || !beendet) {
        std::fprintf(stderr, "uebergabe: %s\n",
                     gut ? "simulator did not end" : "answer missing or wrong");
        return 1;
    }
    std::printf("bare hand-over (%s): %ld round trips in %.2f s: %.0f per s, %.1f us each\n",
                Name(e.art), rundreisen, dauer, rundreisen / dauer, dauer * 1e6 / rundreisen);
    return 0;
}
