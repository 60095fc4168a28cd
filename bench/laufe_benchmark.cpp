// Runs the whole benchmark of evolvo's round trip through the transfer files
// and prints its figures in a table. Nothing is judged on timing; the program
// fails only when a run itself went wrong (no answer, wrong exit status).
//
//   laufe_benchmark [--evolvo P] [--simulator P] [--uebergabe P] [--basis DIR]
//                   [--vergleich DIR] [--warten inotify|schlaf] [--lang-s S]
//                   [--kurz-s S] [--vergleich-s S] [--arbeit-s S] [--arbeit-ms N]
//                   [--uebergabe-s S] [--behalten 1]
//
// The round trips are measured with the transfer files under --basis (default
// /tmp) and, when it is another kind of filesystem, under --vergleich (default
// /dev/shm), because what a file operation costs differs so much between them.
// Memory and CPU figures come from runs under --basis.
//
// This process takes in every orphan of its runs (a child subreaper), so the
// simulator that evolvo starts in the background becomes its child: it is
// waited for, measured, and ended by its id if it does not end by itself.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dateiuebergabe.h"

using namespace evolvo::messung;

namespace {

struct Einstellungen {
    std::string evolvo = BENCH_EVOLVO;
    std::string simulator = BENCH_SIMULATOR;
    std::string uebergabe = BENCH_UEBERGABE;
    std::string basis = "/tmp";
    std::string vergleich = "/dev/shm";  // a second filesystem, "" for none
    Wartart art = Wartart::inotify;
    double lang_s = 15, kurz_s = 5, vergleich_s = 8, arbeit_s = 8, uebergabe_s = 3;
    int arbeit_ms = 50;
    bool behalten = false;
};

bool lies_Einstellungen(int argc, char** argv, Einstellungen& e) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i], wert = argv[i + 1];
        const double zahl = std::atof(wert.c_str());
        if (name == "--evolvo")
            e.evolvo = wert;
        else if (name == "--simulator")
            e.simulator = wert;
        else if (name == "--uebergabe")
            e.uebergabe = wert;
        else if (name == "--basis")
            e.basis = wert;
        else if (name == "--lang-s")
            e.lang_s = zahl;
        else if (name == "--kurz-s")
            e.kurz_s = zahl;
        else if (name == "--vergleich")
            e.vergleich = wert;
        else if (name == "--vergleich-s")
            e.vergleich_s = zahl;
        else if (name == "--arbeit-s")
            e.arbeit_s = zahl;
        else if (name == "--arbeit-ms")
            e.arbeit_ms = static_cast<int>(zahl);
        else if (name == "--uebergabe-s")
            e.uebergabe_s = zahl;
        else if (name == "--behalten")
            e.behalten = zahl != 0;
        else if (name == "--warten") {
            if (!lies_Wartart(wert, e.art)) return false;
        } else
            return false;
    }
    return argc % 2 == 1;
}

// --- child processes --------------------------------------------------------

// The processes of the run in progress, for an interrupted benchmark to end.
volatile pid_t laufende[2] = {0, 0};

void bei_Abbruch(int) {
    for (pid_t pid : laufende)
        if (pid > 0) kill(pid, SIGKILL);
    _exit(130);
}

pid_t starte(const std::vector<std::string>& argumente, const std::string& verzeichnis,
             const std::string& ausgabe) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (chdir(verzeichnis.c_str()) != 0 || !std::freopen(ausgabe.c_str(), "w", stdout) ||
        !std::freopen((ausgabe + ".err").c_str(), "w", stderr))
        _exit(127);
    std::vector<char*> argv;
    for (const std::string& a : argumente) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    std::perror(argv[0]);
    _exit(127);
}

struct Ende {
    bool normal = false;  // ended by itself with exit status 0
    rusage nutzung{};
};

double CPU_s(const rusage& r) {
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// Waits for a child up to grenze_s, then ends it by its id.
Ende warte_auf(pid_t pid, double grenze_s) {
    Ende ende;
    int status = 0;
    const std::int64_t schluss = jetzt_ns() + static_cast<std::int64_t>(grenze_s * 1e9);
    for (;;) {
        const pid_t fertig = wait4(pid, &status, WNOHANG, &ende.nutzung);
        if (fertig == pid) {
            ende.normal = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            return ende;
        }
        if (fertig < 0) return ende;  // not a child of ours: nothing to wait for
        if (jetzt_ns() > schluss) {
            std::fprintf(stderr, "process %d did not end in %.0f s: killed\n", pid, grenze_s);
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &ende.nutzung);
            return ende;
        }
        schlafe_ns(2000000);
    }
}

// Zombies of anything else that was handed over to this process.
void raeume_auf() {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

// --- steady-state figures from the simulator's log ----------------------------

struct Gleichlauf {
    std::size_t anfragen = 0;  // requests in the steady part
    double periode_us = 0;     // mean time from one request to the next
    double median_us = 0;
    double simulator_us = 0;  // mean time the simulator spent on a request
    double pro_s() const { return periode_us > 0 ? 1e6 / periode_us : 0; }
    double aufwand_us() const { return periode_us - simulator_us; }
};

// The first request is left out: evolvo pauses a whole second after its
// answer, before the adaptive pause has come down to 0.
Gleichlauf gleichlauf(const Protokoll& p) {
    Gleichlauf g;
    const auto& z = p.anfragen;
    if (z.size() < 3) return g;
    std::vector<double> abstaende;
    double simulator = 0;
    for (std::size_t i = 1; i < z.size(); ++i) {
        if (i > 1) abstaende.push_back(static_cast<double>(z[i].gesehen_ns - z[i - 1].gesehen_ns));
        simulator += static_cast<double>(z[i].beantwortet_ns - z[i].gesehen_ns);
    }
    g.anfragen = z.size() - 1;
    g.periode_us = static_cast<double>(z.back().gesehen_ns - z[1].gesehen_ns) / 1e3 /
                   static_cast<double>(abstaende.size());
    std::nth_element(abstaende.begin(), abstaende.begin() + abstaende.size() / 2, abstaende.end());
    g.median_us = abstaende[abstaende.size() / 2] / 1e3;
    g.simulator_us = simulator / 1e3 / static_cast<double>(g.anfragen);
    return g;
}

// --- the bare hand-over -----------------------------------------------------

// The optimizer's side waits with `art`, the simulator with `art_simulator`.
bool laufe_Uebergabe(const Einstellungen& e, const std::string& verzeichnis, Wartart art,
                     Wartart art_simulator, Gleichlauf& g) {
    std::filesystem::create_directories(verzeichnis);
    const pid_t pid = starte({e.uebergabe, "--simulator", e.simulator, "--verzeichnis", verzeichnis,
                              "--sekunden", std::to_string(e.uebergabe_s), "--warten", Name(art),
                              "--warten-simulator", Name(art_simulator)},
                             verzeichnis, verzeichnis + "/uebergabe.out");
    laufende[0] = pid;
    const Ende ende = warte_auf(pid, e.uebergabe_s + 20);
    laufende[0] = 0;
    raeume_auf();
    Protokoll p;
    if (!ende.normal || !lies_Protokoll(verzeichnis + "/simulator.log", p)) {
        std::fprintf(stderr, "bare hand-over in %s went wrong\n", verzeichnis.c_str());
        return false;
    }
    g = gleichlauf(p);
    return g.anfragen > 0;
}

// What writing one request costs: over the file that is there, as every
// request but the first overwrites o2s.dat, and into a file made anew.
struct Schreibprobe {
    double ueber_us = 0, neu_us = 0;
};

Schreibprobe probiere_Schreiben(const std::string& verzeichnis) {
    Anfrage a;
    for (int i = 0; i < 5; ++i) {
        a.Namen.push_back("x" + std::to_string(i + 1));
        a.Para.push_back(0.125 * i);
        a.Streu.push_back(0.5);
    }
    const std::string text = Anfragetext(a), name = verzeichnis + "/probe.dat";
    constexpr int Runden = 200;
    Schreibprobe s;
    for (double* ergebnis : {&s.ueber_us, &s.neu_us}) {
        const std::int64_t anfang = jetzt_ns();
        for (int i = 0; i < Runden; ++i) {
            if (ergebnis == &s.neu_us) unlink(name.c_str());
            schreibe_Datei(name, text);
        }
        *ergebnis = static_cast<double>(jetzt_ns() - anfang) / 1e3 / Runden;
    }
    unlink(name.c_str());
    return s;
}

// --- evolvo against the instant simulator ------------------------------------

void schreibe_Problem(const std::string& verzeichnis) {
    std::string text = "Summe_der_Quadrate\nParameter: 5\nName Start Unten Oben\n";
    for (int i = 1; i <= 5; ++i)
        text += "x" + std::to_string(i) + " " + std::to_string(i) + " -10 10\n";
    schreibe_Datei(verzeichnis + "/conditio.dat", text);
}

void schreibe_Strategie(const std::string& verzeichnis) {
    schreibe_Datei(verzeichnis + "/strateg.dat",
                   "GAV-0.5\nminimize\n"
                   "simulator_name ./simulator.sh\noptidelay 0\n"
                   "individual_number 20\nbest 5\ninbreeding 0\ndisplay 3\n"
                   "result_file Ergebnis.Erg\nhistory_file Verlauf.his\ntransfer_dir ./\n"
                   "tau0 0.3\ntau1 0.4\ninit_var 0.5\nauto_stop 100000000\n");
}

// The simulator's command is one word, so its arguments go into a script.
void schreibe_Simulatorskript(const Einstellungen& e, const std::string& verzeichnis,
                              int arbeit_ms) {
    const std::string skript = verzeichnis + "/simulator.sh";
    schreibe_Datei(skript,
                   "#!/bin/sh\nexec '" + e.simulator + "' --transfer ./ --warten " + Name(e.art) +
                       " --arbeit-ms " + std::to_string(arbeit_ms) +
                       " --protokoll simulator.log --pid simulator.pid --hoechstens-s 20\n");
    chmod(skript.c_str(), 0755);
}

struct Evolvolauf {
    Ende evolvo, simulator;
    Protokoll protokoll;
    int generationen = 0;
    bool gut = false;
};

int letzte_Generation(const std::string& ausgabe) {
    std::string text;
    lies_Datei(ausgabe, text);
    const auto stelle = text.rfind("Generation: ");
    return stelle == std::string::npos ? 0 : std::atoi(text.c_str() + stelle + 12);
}

pid_t Simulatorprozess(const std::string& verzeichnis) {
    std::string text;
    for (int i = 0; i < 200 && !lies_Datei(verzeichnis + "/simulator.pid", text); ++i)
        schlafe_ns(10000000);
    return static_cast<pid_t>(std::atoi(text.c_str()));
}

// evolvo runs until the stop file is made after `sekunden`; then it stops the
// simulator, pauses 4 s and ends.
Evolvolauf laufe_evolvo(const Einstellungen& e, const std::string& verzeichnis, double sekunden,
                        int arbeit_ms) {
    std::filesystem::create_directories(verzeichnis);
    schreibe_Problem(verzeichnis);
    schreibe_Strategie(verzeichnis);
    schreibe_Simulatorskript(e, verzeichnis, arbeit_ms);
    Evolvolauf r;
    const pid_t pid = starte({e.evolvo}, verzeichnis, verzeichnis + "/evolvo.out");
    laufende[0] = pid;
    const pid_t simulator = Simulatorprozess(verzeichnis);
    laufende[1] = simulator;
    schlafe_ns(static_cast<std::int64_t>(sekunden * 1e9));
    erzeuge_leer(verzeichnis + "/stop");
    r.evolvo = warte_auf(pid, 30);
    if (simulator > 0) r.simulator = warte_auf(simulator, 10);
    laufende[0] = laufende[1] = 0;
    raeume_auf();
    r.generationen = letzte_Generation(verzeichnis + "/evolvo.out");
    r.gut = r.evolvo.normal && r.simulator.normal &&
            lies_Protokoll(verzeichnis + "/simulator.log", r.protokoll) &&
            gleichlauf(r.protokoll).anfragen > 0 &&
            std::filesystem::exists(verzeichnis + "/Status.Erg");
    if (!r.gut) std::fprintf(stderr, "evolvo run in %s went wrong\n", verzeichnis.c_str());
    return r;
}

// --- one filesystem's round trips --------------------------------------------

const char* Dateisystem(const std::string& pfad) {
    struct statfs s;
    if (statfs(pfad.c_str(), &s) != 0) return "?";
    switch (static_cast<unsigned long>(s.f_type)) {
        case 0xEF53:
            return "ext4";
        case 0x01021994:
            return "tmpfs";
        case 0x794C7630:
            return "overlayfs";
        case 0x58465342:
            return "xfs";
        case 0x9123683E:
            return "btrfs";
        default:
            return "other";
    }
}

// The round-trip figures with the transfer files on one filesystem.
struct Spalte {
    std::string verzeichnis;
    Gleichlauf bar, bar_schlaf, bar_kreisen, evolvo;
    Evolvolauf lauf;
    Schreibprobe schreiben;
    bool gut = false;
};

Spalte messe_Rundreisen(const Einstellungen& e, const std::string& verzeichnis, double sekunden) {
    Spalte s;
    s.verzeichnis = verzeichnis;
    std::fprintf(stderr, "%s (%s): bare hand-over ...\n", verzeichnis.c_str(),
                 Dateisystem(verzeichnis));
    s.gut = laufe_Uebergabe(e, verzeichnis + "/bar", e.art, e.art, s.bar);
    s.gut = laufe_Uebergabe(e, verzeichnis + "/bar-schlaf", Wartart::schlaf, Wartart::schlaf,
                            s.bar_schlaf) &&
            s.gut;
    s.gut =
        laufe_Uebergabe(e, verzeichnis + "/bar-kreisen", Wartart::kreisen, e.art, s.bar_kreisen) &&
        s.gut;
    s.schreiben = probiere_Schreiben(verzeichnis);
    std::fprintf(stderr, "%s: evolvo, %.0f s ...\n", verzeichnis.c_str(), sekunden);
    s.lauf = laufe_evolvo(e, verzeichnis + "/evolvo", sekunden, 0);
    s.evolvo = gleichlauf(s.lauf.protokoll);
    s.gut = s.gut && s.lauf.gut;
    return s;
}

// --- report -------------------------------------------------------------------

std::string zahl(double z, int stellen = 0) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", stellen, z);
    return text;
}

constexpr int Etikettbreite = 52;
constexpr int Spaltenbreite = 34;

void zeile(const std::string& was, const std::vector<std::string>& werte) {
    std::printf("  %-*s", Etikettbreite, was.c_str());
    for (const std::string& w : werte) std::printf("%-*s", Spaltenbreite, w.c_str());
    std::printf("\n");
}

template <typename F>
void zeile(const std::string& was, const std::vector<Spalte>& spalten, F wert) {
    std::vector<std::string> werte;
    for (const Spalte& s : spalten) werte.push_back(wert(s));
    zeile(was, werte);
}

std::string Rate(const Gleichlauf& g) {
    return zahl(g.pro_s()) + "/s  " + zahl(g.periode_us) + " us  (med " + zahl(g.median_us) + ")";
}

std::string Verhaeltnis(const Gleichlauf& a, const Gleichlauf& b) {
    return zahl(a.periode_us / b.periode_us, 2) + "  (medians " +
           zahl(a.median_us / b.median_us, 2) + ")";
}

void berichte_Rundreisen(const std::vector<Spalte>& spalten, const Einstellungen& e) {
    const std::string art = Name(e.art);
    zeile("round trip: per s, mean us (median us)", spalten, [](const Spalte& s) {
        return s.verzeichnis.substr(0, s.verzeichnis.rfind('/')) + " (" +
               Dateisystem(s.verzeichnis) + ")";
    });
    zeile("bare hand-over, both sides " + art, spalten,
          [](const Spalte& s) { return Rate(s.bar); });
    zeile("bare hand-over, both sides sleep 100 us", spalten,
          [](const Spalte& s) { return Rate(s.bar_schlaf); });
    zeile("bare hand-over, optimizer side spins as evolvo", spalten,
          [](const Spalte& s) { return Rate(s.bar_kreisen); });
    zeile("evolvo + instant simulator: evaluations", spalten,
          [](const Spalte& s) { return Rate(s.evolvo); });
    zeile("  evaluations measured (after the first)", spalten,
          [](const Spalte& s) { return std::to_string(s.evolvo.anfragen); });
    zeile("  overhead per evaluation (less the simulator's)", spalten, [](const Spalte& s) {
        return zahl(s.evolvo.aufwand_us()) + " us  (simulator " + zahl(s.evolvo.simulator_us) + ")";
    });
    zeile("  ratio evolvo / bare, " + art + " (target: within 1.5)", spalten,
          [](const Spalte& s) { return Verhaeltnis(s.evolvo, s.bar); });
    zeile("  ratio evolvo / bare with spinning side", spalten,
          [](const Spalte& s) { return Verhaeltnis(s.evolvo, s.bar_kreisen); });
    zeile("one request written over the old / anew (us)", spalten, [](const Spalte& s) {
        return zahl(s.schreiben.ueber_us, 1) + " / " + zahl(s.schreiben.neu_us, 1);
    });
}

struct Ergebnisse {
    std::vector<Spalte> spalten;
    Evolvolauf kurz, arbeit;
};

void berichte_Rest(const Ergebnisse& r, const Einstellungen& e) {
    for (const Evolvolauf* l : {&r.kurz, &r.spalten.front().lauf})
        zeile("peak RSS of evolvo after " + std::to_string(l->generationen) + " generations",
              {std::to_string(l->evolvo.nutzung.ru_maxrss) + " KiB",
               std::to_string(l->protokoll.anfragen.size()) + " evaluations"});
    const double arbeit_s = static_cast<double>(r.arbeit.protokoll.arbeit_ns) / 1e9;
    const double cpu_s = CPU_s(r.arbeit.evolvo.nutzung);
    zeile("evolvo CPU s per s of simulator work (" + std::to_string(e.arbeit_ms) + " ms each)",
          {zahl(cpu_s / arbeit_s, 3),
           zahl(cpu_s, 2) + " CPU s / " + zahl(arbeit_s, 2) + " s work, " +
               std::to_string(r.arbeit.protokoll.anfragen.size()) + " evaluations"});
    zeile("  the simulator's own CPU s in that run",
          {zahl(CPU_s(r.arbeit.simulator.nutzung), 3), std::string("waiting with ") + Name(e.art)});
}

// Other work on the machine moves every figure, so the report says how busy it was.
std::string Last() {
    double last[1] = {0};
    return getloadavg(last, 1) == 1 ? zahl(last[0], 2) : "?";
}

void berichte(const Ergebnisse& r, const Einstellungen& e, const std::string& last_vorher) {
    std::printf(
        "\nevolvo's round trip through the transfer files (%ld cores, load %s before, %s after)\n",
        sysconf(_SC_NPROCESSORS_ONLN), last_vorher.c_str(), Last().c_str());
    std::printf("  %s\n", std::string(Etikettbreite + 2 * Spaltenbreite, '-').c_str());
    berichte_Rundreisen(r.spalten, e);
    std::printf("  %s\n", std::string(Etikettbreite + 2 * Spaltenbreite, '-').c_str());
    berichte_Rest(r, e);
}

std::string Kratzverzeichnis(const std::string& basis) {
    std::string muster = basis + "/evolvo-bench.XXXXXX";
    if (!mkdtemp(&muster[0])) {
        std::perror(muster.c_str());
        std::exit(1);
    }
    return muster;
}

// The second filesystem is measured only when it is another kind than the first.
bool vergleiche_mit(const Einstellungen& e) {
    struct stat info;
    return !e.vergleich.empty() && stat(e.vergleich.c_str(), &info) == 0 &&
           std::string(Dateisystem(e.vergleich)) != Dateisystem(e.basis);
}

bool messe_alles(const Einstellungen& e, const std::vector<std::string>& orte, Ergebnisse& r) {
    r.spalten.push_back(messe_Rundreisen(e, orte[0], e.lang_s));
    std::fprintf(stderr, "%s: evolvo, %.0f s ...\n", orte[0].c_str(), e.kurz_s);
    r.kurz = laufe_evolvo(e, orte[0] + "/kurz", e.kurz_s, 0);
    std::fprintf(stderr, "%s: evolvo, %.0f s with %d ms per evaluation ...\n", orte[0].c_str(),
                 e.arbeit_s, e.arbeit_ms);
    r.arbeit = laufe_evolvo(e, orte[0] + "/arbeit", e.arbeit_s, e.arbeit_ms);
    if (orte.size() > 1) r.spalten.push_back(messe_Rundreisen(e, orte[1], e.vergleich_s));
    bool gut = r.kurz.gut && r.arbeit.gut;
    for (const Spalte& s : r.spalten) gut = gut && s.gut;
    return gut;
}

}  // namespace

int main(int argc, char** argv) {
    Einstellungen e;
    if (!lies_Einstellungen(argc, argv, e)) {
        std::fputs(
            "usage: laufe_benchmark [--evolvo P] [--simulator P] [--uebergabe P] "
            "[--basis DIR] [--vergleich DIR] [--warten inotify|schlaf] [--lang-s S] "
            "[--kurz-s S] [--vergleich-s S] [--arbeit-s S] [--arbeit-ms N] "
            "[--uebergabe-s S] [--behalten 1]\n",
            stderr);
        return 1;
    }
    for (const std::string& programm : {e.evolvo, e.simulator, e.uebergabe})
        if (access(programm.c_str(), X_OK) != 0) {
            std::perror(programm.c_str());
            return 1;
        }
    prctl(PR_SET_CHILD_SUBREAPER, 1UL, 0UL, 0UL, 0UL);
    signal(SIGINT, bei_Abbruch);
    signal(SIGTERM, bei_Abbruch);
    std::vector<std::string> orte{Kratzverzeichnis(e.basis)};
    if (vergleiche_mit(e)) orte.push_back(Kratzverzeichnis(e.vergleich));
    Ergebnisse r;
    const std::string last_vorher = Last();
    const bool gut = messe_alles(e, orte, r);
    berichte(r, e, last_vorher);
    for (const std::string& ort : orte) {
        if (e.behalten || !gut)
            std::printf("\nscratch files kept in %s\n", ort.c_str());
        else
            std::filesystem::remove_all(ort);
    }
    return gut ? 0 : 1;
}
