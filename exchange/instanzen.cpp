#include "instanzen.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "austausch.h"
#include "protokoll.h"
#include "sperre.h"
#include "system.h"

namespace evolvo {

std::vector<Instanz>& Instanzen() {
    static std::vector<Instanz> instanzen;
    return instanzen;
}

Fehlerregel& fehlerregel() {
    static Fehlerregel regel;
    return regel;
}

namespace {

int Fehlversuchzahl = 0;
int Aufgabezahl = 0;
// What every instance is started with, kept for a restart.
std::string Startbefehl;
int Instanzzahl = 0;

long long jetzt() { return systemzugang().millisekunden(); }

// The exchange works on Transdir; for the length of one step it is the
// instance's prefix.
class Praefixwahl {
public:
    explicit Praefixwahl(const Instanz& instanz) {
        std::memcpy(alt_, Transdir, sizeof alt_);
        setze_Text(Transdir, instanz.Praefix);
    }
    ~Praefixwahl() { std::memcpy(Transdir, alt_, sizeof alt_); }
    Praefixwahl(const Praefixwahl&) = delete;
    Praefixwahl& operator=(const Praefixwahl&) = delete;

private:
    char alt_[Textbreite];
};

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

// An instance that ends before its stop message leaves its requests without
// an answer for ever.
void pruefe_Lebenszeichen(Instanz& instanz) {
    int status = 0;
    const int pid = instanz.pid;
    if (!ist_geendet(instanz, status)) return;
    brich_ab_Uebertragung(formatiere(
        "Simulator instance %d (process %d) %s %s\n", instanz.Nummer, pid, Endtext(status).c_str(),
        instanz.Auftrag >= 0 ? "while its request was out" : "before its stop message"));
}

std::string Verbindung(const std::vector<std::string>& worte) {
    std::string text;
    for (const std::string& wort : worte) text += wort + " ";
    return text;
}

// With the failure rule: what has gone wrong with the instance, empty while
// nothing has.
std::string Fehlerart(Instanz& instanz) {
    int status = 0;
    if (ist_geendet(instanz, status)) return Endtext(status);
    if (instanz.Auftrag >= 0 && instanz.Frist > 0 && jetzt() >= instanz.Frist)
        return formatiere("timed out after %g s", fehlerregel().Zeitgrenze_ms / 1000.0);
    return "";
}

int starte_Prozess(const Instanz& instanz) {
    return systemzugang().starte(
        {"/bin/sh", "-c", Startbefehl},
        {"EVOLVO_TRANSFER=" + instanz.Praefix, formatiere("EVOLVO_INSTANCE=%d", instanz.Nummer),
         formatiere("EVOLVO_INSTANCES=%d", Instanzzahl)});
}

void warte_auf_Ende_von(Instanz& instanz, int millisekunden) {
    const long long ende = jetzt() + millisekunden;
    int status = 0;
    while (!ist_geendet(instanz, status) && jetzt() < ende)
        systemzugang().beobachte_alle({}, {instanz.pid}, Blickabstand_ms);
    instanz.pid = -1;
}

// The ended process's files go first, so that an answer it leaves late is
// never taken for the next request's.
void erneuere(Instanz& instanz) {
    if (instanz.pid >= 0) {
        systemzugang().signalisiere(instanz.pid, SIGKILL);
        warte_auf_Ende_von(instanz, 1000);
    }
    for (const char* datei : {"o2s.dat", "o2s.msg", "s2o.dat", "s2o.msg"})
        unlink((instanz.Praefix + datei).c_str());
    instanz.Auftrag = -1;
    instanz.Frist = 0;
    instanz.pid = starte_Prozess(instanz);
    if (instanz.pid < 0)
        brich_ab_Uebertragung(formatiere("Simulator instance %d couldn't be started again: %s\n",
                                         instanz.Nummer, std::strerror(errno)));
}

// The last word of a run under the failure rule, however it ends.
void melde_Fehlerzahl() {
    melde(formatiere("failed evaluations: %d attempts failed, %d evaluations given up",
                     Fehlversuchzahl, Aufgabezahl));
}

std::string richte_ein(Instanz& instanz) {
    if (mkdir(instanz.Praefix.c_str(), 0777) != 0 && errno != EEXIST)
        return formatiere("%s couldn't be created: %s", instanz.Praefix.c_str(),
                          std::strerror(errno));
    Praefixwahl wahl(instanz);
    raeume_Transferdateien();
    return "";
}

}  // namespace

std::string starte_Instanzen(int anzahl, const std::vector<std::string>& starter,
                             const std::string& simulator) {
    auto& instanzen = Instanzen();
    instanzen.clear();
    if (fehlerregel().aktiv) vor_dem_Ende(melde_Fehlerzahl);
    vor_dem_Ende(beende_Instanzen);
    Startbefehl = "exec " + Verbindung(starter) + simulator;
    Instanzzahl = anzahl;
    for (int k = 1; k <= anzahl; ++k) {
        Instanz instanz;
        instanz.Nummer = k;
        instanz.Praefix = formatiere("%sevolvo.%d/", Transdir, k);
        instanz.sleeptime = sleeptime;
        if (instanz.Praefix.size() >= Textbreite)
            return "the transfer prefix " + instanz.Praefix + " is too long";
        std::string grund = richte_ein(instanz);
        if (!grund.empty()) return grund;
        instanz.pid = starte_Prozess(instanz);
        if (instanz.pid < 0)
            return formatiere("simulator instance %d couldn't be started: %s", k,
                              std::strerror(errno));
        instanzen.push_back(instanz);
    }
    return "";
}

namespace {

// What came back for one individual of the batch, kept until it is filed.
struct Antwortlage {
    bool da = false;
    std::int32_t gesendet = 0;
    int Parazahl_danach = 0;  // -1: the Parazahl stays as it is
    Indi Anfrage;             // as bred, for a retry after a broken reading
    int Versuch = 0;
    std::vector<int> Lesungen;  // parameter lines read in each reading
};

// The run's own sleeptime follows the answers in the order they are filed,
// as if they had come one after another.
void uebernimm_sleeptime(const Antwortlage& lage) {
    for (std::size_t i = 0; i < lage.Lesungen.size(); ++i) {
        sleeptime = std::max(sleeptime - lage.Lesungen[i], 0);
        if (i + 1 < lage.Lesungen.size()) sleeptime += 2;
    }
}

struct Stapel {
    Indi* stuecke;
    int anzahl;
    int Parazahl_anfangs;
    std::vector<Antwortlage> lagen;
    int naechstes = 0;
};

// The pause before every look, as in a serial run: whole seconds of
// optidelay; a negative delay would otherwise become a negative pause.
int Blickpause() { return optidelay > 0 ? optidelay / 1000 : 0; }

void sende(Instanz& instanz, Stapel& stapel, int j) {
    // An instance first used after start-up begins at the run's pace: its
    // first reading would otherwise hold up every other instance for the
    // pause of a run's first answer.
    if (!instanz.benutzt) instanz.sleeptime = sleeptime;
    instanz.benutzt = true;
    stapel.lagen[j].gesendet = stapel.stuecke[j].Kennzahl;
    ++stapel.lagen[j].Versuch;
    const int Parazahl_jetzt = Parazahl;
    Parazahl = stapel.Parazahl_anfangs;
    int gesendet;
    {
        Praefixwahl wahl(instanz);
        gesendet = verschicke(stapel.stuecke[j]);
    }
    Parazahl = Parazahl_jetzt;
    if (!gesendet) brich_ab_Uebertragung();
    instanz.Auftrag = j;
    const long long grenze = fehlerregel().Zeitgrenze_ms;
    instanz.Frist = grenze > 0 ? jetzt() + grenze : 0;
}

void verschicke_an(Instanz& instanz, Stapel& stapel) {
    const int j = stapel.naechstes++;
    stapel.lagen[j].Anfrage = stapel.stuecke[j];
    sende(instanz, stapel, j);
}

std::string Massnahme(const Antwortlage& lage) {
    if (lage.Versuch <= fehlerregel().Wiederholungen) return "sent again to a fresh instance";
    return fehlerregel().stoppen ? "the run stops" : "filed as nan";
}

void gib_auf(Stapel& stapel, int j) {
    Antwortlage& lage = stapel.lagen[j];
    stapel.stuecke[j].Wert = std::nan("");
    lage.Parazahl_danach = -1;
    lage.Lesungen.clear();
    lage.da = true;
    ++Aufgabezahl;
}

// One line for every failure; the request goes again to the instance,
// restarted, or is given up.
void scheitere(Instanz& instanz, Stapel& stapel, const std::string& art) {
    const int j = instanz.Auftrag;
    Antwortlage& lage = stapel.lagen[j];
    ++Fehlversuchzahl;
    stapel.stuecke[j] = lage.Anfrage;
    const std::string zeile =
        formatiere("Generation %d, Kennzahl %d, simulator instance %d %s, attempt %d of %d: %s\n",
                   Generation, lage.Anfrage.Kennzahl, instanz.Nummer, art.c_str(), lage.Versuch,
                   fehlerregel().Wiederholungen + 1, Massnahme(lage).c_str());
    const bool nochmal = lage.Versuch <= fehlerregel().Wiederholungen;
    if (!nochmal && fehlerregel().stoppen) brich_ab_Uebertragung(zeile);
    protokolliere_Fehler(zeile);
    erneuere(instanz);
    if (nochmal)
        sende(instanz, stapel, j);
    else
        gib_auf(stapel, j);
}

// An instance that ended with no request out is started again, not counted.
void pruefe_Instanz(Instanz& instanz, Stapel& stapel) {
    if (!fehlerregel().aktiv) return pruefe_Lebenszeichen(instanz);
    const std::string art = Fehlerart(instanz);
    if (art.empty()) return;
    if (instanz.Auftrag >= 0) return scheitere(instanz, stapel, art);
    protokolliere_Fehler(formatiere("Simulator instance %d %s with no request out: started again\n",
                                    instanz.Nummer, art.c_str()));
    erneuere(instanz);
}

void verteile(Stapel& stapel) {
    for (Instanz& instanz : Instanzen())
        if (instanz.Auftrag < 0 && stapel.naechstes < stapel.anzahl) verschicke_an(instanz, stapel);
}

bool ist_da(const std::string& name) { return access(name.c_str(), F_OK) == 0; }

constexpr int Zaehlstand = 1 << 24;

// One reading: the run's sleeptime counts the parameter lines read.
bool lies_einmal(std::FILE* f, Indi& ind, Instanz& instanz, Antwortlage& lage) {
    sleeptime = Zaehlstand;
    const bool vollstaendig = lies_Antwort(f, ind);
    const int gelesen = Zaehlstand - sleeptime;
    lage.Lesungen.push_back(gelesen);
    instanz.sleeptime = std::max(instanz.sleeptime - gelesen, 0);
    return vollstaendig;
}

// What nimm_Antwort returns, under the failure rule, for a failure.
constexpr int Gescheitert = 3;

// The answer announced, taken as empfange takes it, with the instance's own
// sleeptime. Unterbrochen when a signal came first.
int nimm_Antwort(Instanz& instanz, Indi& ind, Antwortlage& lage, std::string& art) {
    const std::string antwort = Transfername("s2o.dat");
    std::remove(Transfername("s2o.msg").c_str());
    for (int lesung = 1;; ++lesung) {
        warte(instanz.sleeptime);
        std::FILE* f;
        while (!(f = std::fopen(antwort.c_str(), "r"))) {
            if (empfangenes_Signal()) return Unterbrochen;
            if (!fehlerregel().aktiv) pruefe_Lebenszeichen(instanz);
            if (fehlerregel().aktiv && !(art = Fehlerart(instanz)).empty()) return Gescheitert;
            warte_auf_Aenderung(antwort);
        }
        const bool vollstaendig = lies_einmal(f, ind, instanz, lage);
        std::fclose(f);
        if (vollstaendig) break;
        instanz.sleeptime += 2;
        if (lesung == Lesegrenze && fehlerregel().aktiv) {
            art = formatiere("left its answer incomplete after %d readings", Lesegrenze);
            return Gescheitert;
        }
        if (lesung == Lesegrenze) return 0;
        if (empfangenes_Signal()) return Unterbrochen;
    }
    std::remove(antwort.c_str());
    return 1;
}

// The run's Parazahl and sleeptime stay those of the answers filed so far.
bool hole_ab(Instanz& instanz, Stapel& stapel) {
    const int j = instanz.Auftrag;
    Antwortlage& lage = stapel.lagen[j];
    const int Parazahl_jetzt = Parazahl, sleeptime_jetzt = sleeptime;
    Parazahl = stapel.Parazahl_anfangs;
    int empfangen;
    std::string antwort, art;
    {
        Praefixwahl wahl(instanz);
        antwort = Transfername("s2o.dat");
        empfangen = nimm_Antwort(instanz, stapel.stuecke[j], lage, art);
    }
    lage.Parazahl_danach = Parazahl;
    Parazahl = Parazahl_jetzt;
    sleeptime = sleeptime_jetzt;
    if (empfangen == Unterbrochen) return false;
    if (empfangen == Gescheitert) {
        lage.Lesungen.clear();
        scheitere(instanz, stapel, art);
        return true;
    }
    if (!empfangen)
        brich_ab_Uebertragung(formatiere(Antwort_unvollstaendig, antwort.c_str(), Lesegrenze));
    if (stapel.stuecke[j].Kennzahl != lage.gesendet)
        melde(formatiere("the answer in %s is for Kennzahl %d, the request was for %d",
                         antwort.c_str(), stapel.stuecke[j].Kennzahl, lage.gesendet));
    lage.da = true;
    instanz.Auftrag = -1;
    instanz.Frist = 0;
    return true;
}

// Looks at every instance with a request out; false on a signal.
bool sammle(Stapel& stapel) {
    for (Instanz& instanz : Instanzen()) {
        pruefe_Instanz(instanz, stapel);
        if (instanz.Auftrag >= 0 && ist_da(instanz.Praefix + "s2o.msg") &&
            !hole_ab(instanz, stapel))
            return false;
    }
    return true;
}

// With a pause set, the pause, as before every look of a serial run.
// Without, until an answer may have come or an instance has ended, never
// longer than Blickabstand_ms: a directory on a network file system does not
// report what another host creates in it.
void warte_auf_Instanzen() {
    if (Blickpause() > 0) return warte(Blickpause());
    std::vector<std::string> verzeichnisse;
    std::vector<int> pids;
    long long bis = Blickabstand_ms;
    for (const Instanz& instanz : Instanzen()) {
        if (instanz.pid >= 0) pids.push_back(instanz.pid);
        if (instanz.Auftrag >= 0)
            verzeichnisse.push_back(Verzeichnis_von(instanz.Praefix + "s2o.msg"));
        if (instanz.Auftrag >= 0 && instanz.Frist > 0)
            bis = std::min(bis, std::max(instanz.Frist - jetzt(), 0LL));
    }
    std::fflush(stdout);
    systemzugang().beobachte_alle(verzeichnisse, pids, static_cast<int>(bis));
}

}  // namespace

int Fehlversuche() { return Fehlversuchzahl; }
int aufgegebene_Bewertungen() { return Aufgabezahl; }

bool bewerte_nebeneinander(Indi* stuecke, int anzahl, const std::function<void(int)>& lege_ab) {
    Stapel stapel{stuecke, anzahl, Parazahl, std::vector<Antwortlage>(anzahl)};
    // With a pause set, a request is looked for only after a pause.
    bool gewartet = false;
    for (int abgelegt = 0; abgelegt < anzahl;) {
        if ((Blickpause() == 0 || gewartet) && !sammle(stapel)) return false;
        gewartet = false;
        verteile(stapel);
        const Antwortlage& lage = stapel.lagen[abgelegt];
        if (lage.da) {
            if (lage.Parazahl_danach >= 0) Parazahl = lage.Parazahl_danach;
            uebernimm_sleeptime(lage);
            lege_ab(abgelegt++);
            continue;
        }
        if (empfangenes_Signal()) return false;
        warte_auf_Instanzen();
        gewartet = true;
    }
    return true;
}

void sende_Stopnachricht_an_alle() {
    for (const Instanz& instanz : Instanzen()) {
        Praefixwahl wahl(instanz);
        Parazahl = 0;
        verschicke(Individuum[0]);
    }
}

namespace {

bool alle_beendet() {
    bool alle = true;
    for (Instanz& instanz : Instanzen()) {
        int status = 0;
        if (instanz.pid >= 0 && systemzugang().ist_beendet(instanz.pid, status)) instanz.pid = -1;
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

}  // namespace

void beende_Instanzen() {
    if (!warte_auf_Ende(Gnadenfrist_ms)) {
        sende_allen(SIGTERM);
        if (!warte_auf_Ende(1000)) {
            sende_allen(SIGKILL);
            warte_auf_Ende(1000);
        }
    }
    for (const Instanz& instanz : Instanzen()) rmdir(instanz.Praefix.c_str());
}

}  // namespace evolvo
