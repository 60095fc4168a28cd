// Process life: the simulators started, watched, restarted and ended.
#include "exchange/instanzen.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "base/protokoll.h"
#include "base/system.h"
#include "exchange/austausch.h"
#include "exchange/instanzen_intern.h"
#include "exchange/sperre.h"

namespace evolvo {

std::vector<Instanz>& Instanzen() {
    static std::vector<Instanz> instanzen;
    return instanzen;
}

namespace intern {

long long jetzt() { return systemzugang().millisekunden(); }
// When a pause of so many seconds from now is over.
long long nach_Pause(int sekunden) { return jetzt() + systemzugang().pausendauer(sekunden); }

bool seriell() { return Instanzen().size() == 1 && !Instanzen()[0].eigenes_Verzeichnis; }

// How the lines of the error log and of standard error name a simulator.
std::string Name(const Instanz& instanz) {
    if (!instanz.eigenes_Verzeichnis) return "the simulator";
    return formatiere("simulator instance %d", instanz.Nummer);
}

std::string Grossname(const Instanz& instanz) {
    std::string name = Name(instanz);
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

std::string Endtext(int status) {
    if (status >= 0 && WIFSIGNALED(status))
        return formatiere("was killed by signal %d (%s)", WTERMSIG(status),
                          strsignal(WTERMSIG(status)));
    if (status >= 0 && WIFEXITED(status))
        return formatiere("ended with exit status %d", WEXITSTATUS(status));
    return "ended";
}

bool ist_geendet(Instanz& instanz, int& status) {
    if (instanz.pid < 0 || !systemzugang().ist_beendet(instanz.pid, status)) return false;
    instanz.pid = -1;
    return true;
}

}  // namespace intern

namespace {

using intern::ist_geendet;
using intern::jetzt;
using intern::Name;

// What every simulator is started with, kept for a restart.
std::string Startbefehl;
int Instanzzahl = 0;

std::string Verbindung(const std::vector<std::string>& worte) {
    std::string text;
    for (const std::string& wort : worte) text += wort + " ";
    return text;
}

int starte_Prozess(const Instanz& instanz) {
    std::vector<std::string> umgebung;
    if (instanz.eigenes_Verzeichnis)
        umgebung = {"EVOLVO_TRANSFER=" + instanz.Praefix,
                    formatiere("EVOLVO_INSTANCE=%d", instanz.Nummer),
                    formatiere("EVOLVO_INSTANCES=%d", Instanzzahl)};
    return systemzugang().starte({"/bin/sh", "-c", Startbefehl}, umgebung);
}

void vermerke_Prozesse() {
    std::vector<int> pids;
    for (const Instanz& instanz : Instanzen())
        if (instanz.pid >= 0) pids.push_back(instanz.pid);
    trage_Simulatoren_ein(pids);
}

void warte_auf_Ende_von(Instanz& instanz, int millisekunden) {
    const long long ende = jetzt() + millisekunden;
    int status = 0;
    while (!ist_geendet(instanz, status) && jetzt() < ende)
        systemzugang().beobachte_alle({}, {instanz.pid}, Blickabstand_ms);
    instanz.pid = -1;
}

}  // namespace

namespace intern {

// The ended process's files go first, so that an answer it leaves late is
// never taken for the next request's.
void erneuere(Instanz& instanz, const Laufzustand& zustand) {
    // What the simulator started in its group goes with it, even when the
    // simulator itself has ended.
    if (instanz.Gruppe >= 0) systemzugang().signalisiere(instanz.Gruppe, SIGKILL);
    if (instanz.pid >= 0) warte_auf_Ende_von(instanz, 1000);
    for (const char* datei : {"o2s.dat", "o2s.msg", "s2o.dat", "s2o.msg"})
        unlink((instanz.Praefix + datei).c_str());
    instanz.Auftrag = -1;
    instanz.Frist = 0;
    instanz.liest = false;
    instanz.pid = instanz.Gruppe = starte_Prozess(instanz);
    if (instanz.pid < 0)
        brich_ab_Uebertragung(
            zustand, formatiere("%s couldn't be started again: %s\n", Grossname(instanz).c_str(),
                                std::strerror(errno)));
    vermerke_Prozesse();
}

}  // namespace intern

namespace {

std::string richte_ein(Instanz& instanz) {
    if (mkdir(instanz.Praefix.c_str(), 0777) != 0 && errno != EEXIST)
        return formatiere("%s couldn't be created: %s", instanz.Praefix.c_str(),
                          std::strerror(errno));
    raeume_Transferdateien(instanz.Praefix);
    return "";
}

void bereite_Start_vor(const std::vector<std::string>& starter, const std::string& simulator,
                       int anzahl) {
    Instanzen().clear();
    if (fehlerregel().aktiv) vor_dem_Ende(intern::melde_Fehlerzahl);
    vor_dem_Ende(beende_Instanzen);
    Startbefehl = "exec " + Verbindung(starter) + simulator;
    Instanzzahl = anzahl;
}

// Each simulator is watched through a descriptor of its own (its pidfd),
// beside the directory watch and the one file that a step has open at a
// time; a restart's pipe takes two while the restarted simulator's own is
// closed. Under a lower limit the run would find its transfer files
// unopenable again and again, so it is refused before anything starts.
constexpr int Deskriptoren_neben_Simulatoren = 2;

std::string pruefe_Deskriptoren(int anzahl) {
    int frei = 0;
    long long grenze = 0;
    const int noetig = anzahl + Deskriptoren_neben_Simulatoren;
    if (!freie_Deskriptoren(frei, grenze) || frei >= noetig) return "";
    const std::string wofuer =
        anzahl == 1 ? std::string("its simulator") : formatiere("%d simulator instances", anzahl);
    return formatiere(
        "too many open files: the run needs %d more file descriptors for %s, and the limit of "
        "open files (ulimit -n %lld) leaves %d; raise the limit%s",
        noetig, wofuer.c_str(), grenze, frei, anzahl > 1 ? " or start fewer instances" : "");
}

std::string starte(Instanz instanz, int sleeptime) {
    instanz.sleeptime = sleeptime;
    instanz.pid = instanz.Gruppe = starte_Prozess(instanz);
    if (instanz.pid < 0)
        return formatiere("%s couldn't be started: %s", Name(instanz).c_str(),
                          std::strerror(errno));
    Instanzen().push_back(instanz);
    vermerke_Prozesse();
    return "";
}

}  // namespace

std::string starte_Simulator(const std::string& praefix, const std::string& simulator,
                             int sleeptime) {
    bereite_Start_vor({}, simulator, 1);
    std::string grund = pruefe_Deskriptoren(1);
    if (!grund.empty()) return grund;
    Instanz instanz;
    instanz.Nummer = 1;
    instanz.Praefix = praefix;
    return starte(instanz, sleeptime);
}

std::string starte_Instanzen(const std::string& praefix, int anzahl, int sleeptime,
                             const std::vector<std::string>& starter,
                             const std::string& simulator) {
    bereite_Start_vor(starter, simulator, anzahl);
    std::string zu_wenige = pruefe_Deskriptoren(anzahl);
    if (!zu_wenige.empty()) return zu_wenige;
    for (int k = 1; k <= anzahl; ++k) {
        Instanz instanz;
        instanz.Nummer = k;
        instanz.Praefix = formatiere("%sevolvo.%d/", praefix.c_str(), k);
        instanz.eigenes_Verzeichnis = true;
        if (instanz.Praefix.size() >= Textbreite)
            return "the transfer prefix " + instanz.Praefix + " is too long";
        std::string grund = richte_ein(instanz);
        if (!grund.empty()) return grund;
        grund = starte(instanz, sleeptime);
        if (!grund.empty()) return grund;
    }
    return "";
}

namespace {

bool alle_beendet() {
    bool alle = true;
    for (Instanz& instanz : Instanzen()) {
        int status = 0;
        if (ist_geendet(instanz, status)) continue;
        if (instanz.pid >= 0) alle = false;
    }
    return alle;
}

bool warte_auf_Ende(int millisekunden) {
    const long long ende = jetzt() + millisekunden;
    while (!alle_beendet()) {
        if (jetzt() >= ende) return false;
        std::vector<int> pids;
        for (const Instanz& instanz : Instanzen())
            if (instanz.pid >= 0) pids.push_back(instanz.pid);
        systemzugang().beobachte_alle({}, pids, Blickabstand_ms);
    }
    return true;
}

void sende_allen(int signal) {
    for (const Instanz& instanz : Instanzen())
        if (instanz.pid >= 0) systemzugang().signalisiere(instanz.pid, signal);
}

// A process a simulator left behind in its group (a "sleep 120 &" in its
// script) outlives it unless the group is ended too. A group whose leader
// has ended keeps its number while any member lives, so the number names
// no other group.
void beende_Gruppen(const std::vector<int>& gruppen) {
    bool uebrig = false;
    for (int gruppe : gruppen) uebrig |= systemzugang().signalisiere(gruppe, SIGTERM);
    if (!uebrig) return;
    systemzugang().beobachte_alle({}, {}, 1000);
    for (int gruppe : gruppen) systemzugang().signalisiere(gruppe, SIGKILL);
}

}  // namespace

void beende_Instanzen() {
    std::vector<int> gruppen;
    for (const Instanz& instanz : Instanzen())
        if (instanz.Gruppe >= 0) gruppen.push_back(instanz.Gruppe);
    if (!warte_auf_Ende(Gnadenfrist_ms)) {
        sende_allen(SIGTERM);
        if (!warte_auf_Ende(1000)) {
            sende_allen(SIGKILL);
            warte_auf_Ende(1000);
        }
    }
    beende_Gruppen(gruppen);
    for (const Instanz& instanz : Instanzen())
        if (instanz.eigenes_Verzeichnis) rmdir(instanz.Praefix.c_str());
    trage_Simulatoren_ein({});
}

}  // namespace evolvo
