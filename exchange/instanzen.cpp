#include "exchange/instanzen.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "base/protokoll.h"
#include "base/system.h"
#include "exchange/austausch.h"
#include "exchange/sperre.h"

namespace evolvo {

std::vector<Instanz>& Instanzen() {
    static std::vector<Instanz> instanzen;
    return instanzen;
}

Fehlerregel& fehlerregel() {
    static Fehlerregel regel;
    return regel;
}

bool& erste_Lesung_ohne_Pause() {
    static bool ohne = false;
    return ohne;
}

namespace {

int Fehlversuchzahl = 0;
int Aufgabezahl = 0;
// What every simulator is started with, kept for a restart.
std::string Startbefehl;
int Instanzzahl = 0;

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

std::string Verbindung(const std::vector<std::string>& worte) {
    std::string text;
    for (const std::string& wort : worte) text += wort + " ";
    return text;
}

// What has gone wrong with the simulator, empty while nothing has. The
// deadline covers the simulator's own time: it is looked at only while the
// answer's message file is not there.
std::string Fehlerart(Instanz& instanz) {
    int status = 0;
    if (ist_geendet(instanz, status)) return Endtext(status);
    if (instanz.Auftrag >= 0 && instanz.Frist > 0 && jetzt() >= instanz.Frist)
        return formatiere("timed out after %g s", fehlerregel().Zeitgrenze_ms / 1000.0);
    return "";
}

// Without the failure rule a simulator that ends leaves its requests without
// an answer for ever: the run ends the failed-transmission way.
[[noreturn]] void brich_ab_Ende(const Instanz& instanz, int pid, const std::string& art) {
    brich_ab_Uebertragung(
        formatiere("%s (process %d) %s %s\n", Grossname(instanz).c_str(), pid, art.c_str(),
                   instanz.Auftrag >= 0 ? "while its request was out" : "before its stop message"));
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

// The ended process's files go first, so that an answer it leaves late is
// never taken for the next request's.
void erneuere(Instanz& instanz) {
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
        brich_ab_Uebertragung(formatiere("%s couldn't be started again: %s\n",
                                         Grossname(instanz).c_str(), std::strerror(errno)));
    vermerke_Prozesse();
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
    raeume_Transferdateien(instanz.Praefix);
    return "";
}

void bereite_Start_vor(const std::vector<std::string>& starter, const std::string& simulator,
                       int anzahl) {
    Instanzen().clear();
    if (fehlerregel().aktiv) vor_dem_Ende(melde_Fehlerzahl);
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

std::string starte(Instanz instanz) {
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

std::string starte_Simulator(const std::string& simulator) {
    bereite_Start_vor({}, simulator, 1);
    std::string grund = pruefe_Deskriptoren(1);
    if (!grund.empty()) return grund;
    Instanz instanz;
    instanz.Nummer = 1;
    instanz.Praefix = Transdir;
    return starte(instanz);
}

std::string starte_Instanzen(int anzahl, const std::vector<std::string>& starter,
                             const std::string& simulator) {
    bereite_Start_vor(starter, simulator, anzahl);
    std::string zu_wenige = pruefe_Deskriptoren(anzahl);
    if (!zu_wenige.empty()) return zu_wenige;
    for (int k = 1; k <= anzahl; ++k) {
        Instanz instanz;
        instanz.Nummer = k;
        instanz.Praefix = formatiere("%sevolvo.%d/", Transdir, k);
        instanz.eigenes_Verzeichnis = true;
        if (instanz.Praefix.size() >= Textbreite)
            return "the transfer prefix " + instanz.Praefix + " is too long";
        std::string grund = richte_ein(instanz);
        if (!grund.empty()) return grund;
        grund = starte(instanz);
        if (!grund.empty()) return grund;
    }
    return "";
}

namespace {

// What came back for one individual of the batch, kept until it is filed.
struct Antwortlage {
    bool da = false;
    std::int32_t gesendet = 0;
    int Parazahl_danach = 0;  // -1: the Parazahl stays as it is
    Indi Anfrage;             // as bred, for a retry after a failure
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
    const Zucht& erzeuge;
    int Parazahl_anfangs;
    std::vector<Antwortlage> lagen;
    int naechstes = 0;
    int gezuechtet = 0;
    int aufgegeben = 0;
};

int Anfrage_Parazahl(const Stapel& stapel) {
    return seriell() ? Parazahl : stapel.Parazahl_anfangs;
}

void sende(Instanz& instanz, Stapel& stapel, int j) {
    // A simulator first used after start-up begins at the run's pace: its
    // first reading would otherwise hold up every other one for the pause
    // of a run's first answer.
    if (!instanz.benutzt) instanz.sleeptime = sleeptime;
    instanz.benutzt = true;
    stapel.lagen[j].gesendet = stapel.stuecke[j].Kennzahl;
    ++stapel.lagen[j].Versuch;
    if (!schreibe_Anfrage(instanz.Praefix, stapel.stuecke[j], Anfrage_Parazahl(stapel)))
        brich_ab_Uebertragung(Deskriptorgrund(Transfername(instanz.Praefix, "o2s.dat")));
    instanz.Auftrag = j;
    const long long grenze = fehlerregel().Zeitgrenze_ms;
    instanz.Frist = grenze > 0 ? jetzt() + grenze : 0;
}

void verschicke_an(Instanz& instanz, Stapel& stapel) {
    const int j = stapel.naechstes++;
    if (stapel.erzeuge && j == stapel.gezuechtet) stapel.erzeuge(stapel.gezuechtet++);
    stapel.lagen[j].Anfrage = stapel.stuecke[j];
    sende(instanz, stapel, j);
}

std::string Massnahme(const Instanz& instanz, const Antwortlage& lage) {
    if (lage.Versuch <= fehlerregel().Wiederholungen)
        return instanz.eigenes_Verzeichnis ? "sent again to a fresh instance"
                                           : "sent again to a fresh simulator";
    return fehlerregel().stoppen ? "the run stops" : "filed as nan";
}

void gib_auf(Stapel& stapel, int j) {
    Antwortlage& lage = stapel.lagen[j];
    stapel.stuecke[j].Wert = std::nan("");
    lage.Parazahl_danach = -1;
    lage.Lesungen.clear();
    lage.da = true;
    ++Aufgabezahl;
    ++stapel.aufgegeben;
}

// One line for every failure; the request goes again to the simulator,
// restarted, or is given up.
void scheitere(Instanz& instanz, Stapel& stapel, const std::string& art) {
    const int j = instanz.Auftrag;
    Antwortlage& lage = stapel.lagen[j];
    ++Fehlversuchzahl;
    stapel.stuecke[j] = lage.Anfrage;
    lage.Lesungen.clear();
    const std::string zeile =
        formatiere("Generation %d, Kennzahl %d, %s %s, attempt %d of %d: %s\n", Generation,
                   lage.Anfrage.Kennzahl, Name(instanz).c_str(), art.c_str(), lage.Versuch,
                   fehlerregel().Wiederholungen + 1, Massnahme(instanz, lage).c_str());
    const bool nochmal = lage.Versuch <= fehlerregel().Wiederholungen;
    if (!nochmal && fehlerregel().stoppen) brich_ab_Uebertragung(zeile);
    protokolliere_Fehler(zeile);
    erneuere(instanz);
    if (nochmal)
        sende(instanz, stapel, j);
    else
        gib_auf(stapel, j);
}

// A simulator that ended with no request out is started again, not counted.
void pruefe_Instanz(Instanz& instanz, Stapel& stapel) {
    const int pid = instanz.pid;
    const std::string art = Fehlerart(instanz);
    if (art.empty()) return;
    if (!fehlerregel().aktiv) brich_ab_Ende(instanz, pid, art);
    if (instanz.Auftrag >= 0) return scheitere(instanz, stapel, art);
    protokolliere_Fehler(formatiere("%s %s with no request out: started again\n",
                                    Grossname(instanz).c_str(), art.c_str()));
    erneuere(instanz);
}

void verteile(Stapel& stapel) {
    // Several simulators answer in any order: the whole batch is bred first,
    // with the draws and the Parazahl of the start of the batch.
    if (stapel.erzeuge && !seriell() && stapel.gezuechtet < stapel.anzahl)
        while (stapel.gezuechtet < stapel.anzahl) stapel.erzeuge(stapel.gezuechtet++);
    for (Instanz& instanz : Instanzen())
        if (instanz.Auftrag < 0 && stapel.naechstes < stapel.anzahl) verschicke_an(instanz, stapel);
}

bool ist_da(const std::string& name) { return access(name.c_str(), F_OK) == 0; }

// While the answer file is awaited, only the simulator's end counts: its
// message file is there, so its time is no longer running.
Wache Wache_fuer(Instanz& instanz) {
    return [&instanz]() -> std::string {
        const int pid = instanz.pid;
        int status = 0;
        if (!ist_geendet(instanz, status)) return "";
        if (!fehlerregel().aktiv) brich_ab_Ende(instanz, pid, Endtext(status));
        return Endtext(status);
    };
}

// What taking an answer came to: filed, sent again, or the run ends.
Stopgrund schliesse_ab(Instanz& instanz, Stapel& stapel, const Abgeholt& abgeholt) {
    const int j = instanz.Auftrag;
    Antwortlage& lage = stapel.lagen[j];
    instanz.liest = false;
    lage.Lesungen.insert(lage.Lesungen.end(), abgeholt.Lesungen.begin(), abgeholt.Lesungen.end());
    lage.Parazahl_danach = abgeholt.Parazahl;
    switch (abgeholt.Ergebnis) {
        case Abholung::Signal:
            return Stopgrund::Signal;
        case Abholung::gescheitert:
            scheitere(instanz, stapel, abgeholt.Grund);
            return Stopgrund::keiner;
        case Abholung::unvollstaendig:
            if (!fehlerregel().aktiv)
                brich_ab_Uebertragung(formatiere(Antwort_unvollstaendig,
                                                 Transfername(instanz.Praefix, "s2o.dat").c_str(),
                                                 Lesegrenze));
            scheitere(instanz, stapel,
                      formatiere("left its answer incomplete after %d readings", Lesegrenze));
            return Stopgrund::keiner;
        case Abholung::fertig:
            break;
    }
    // An infinity is no result a run can go on from: it is filed as the
    // failed evaluation it stands for, nan, so that it never becomes the best
    // and the files and the summary agree.
    if (std::isinf(stapel.stuecke[j].Wert)) stapel.stuecke[j].Wert = std::nan("");
    // Filed as it came, but a leftover of another run or an answer out of
    // turn should not pass unseen.
    if (!abgeholt.Kennzahl_ausser_Bereich.empty())
        melde(formatiere(
            "the answer in %s is for Kennzahl %s, beyond the range of a Kennzahl; filed with "
            "Kennzahl %d",
            Transfername(instanz.Praefix, "s2o.dat").c_str(),
            abgeholt.Kennzahl_ausser_Bereich.c_str(), stapel.stuecke[j].Kennzahl));
    else if (stapel.stuecke[j].Kennzahl != lage.gesendet)
        melde(formatiere("the answer in %s is for Kennzahl %d, the request was for %d",
                         Transfername(instanz.Praefix, "s2o.dat").c_str(),
                         stapel.stuecke[j].Kennzahl, lage.gesendet));
    lage.da = true;
    instanz.Auftrag = -1;
    return Stopgrund::keiner;
}

// The answer announced, taken whole with the simulator's own sleeptime: the
// one simulator of a serial run, which keeps no other waiting.
Stopgrund hole_ab(Instanz& instanz, Stapel& stapel) {
    const int j = instanz.Auftrag;
    instanz.Frist = 0;
    const Abgeholt abgeholt =
        hole_Antwort(instanz.Praefix, stapel.stuecke[j], Anfrage_Parazahl(stapel),
                     instanz.sleeptime, Wache_fuer(instanz), erste_Lesung_ohne_Pause());
    return schliesse_ab(instanz, stapel, abgeholt);
}

// With several simulators the pause before a reading is a time the loop
// waits for among the others, so that one answer's pauses never hold up
// noticing, reading or timing the others. The deadline ends with the
// message file.
void beginne_Lesung(Instanz& instanz, const Stapel& stapel) {
    std::remove(Transfername(instanz.Praefix, "s2o.msg").c_str());
    instanz.Frist = 0;
    instanz.liest = true;
    instanz.Antwortdatei_fehlt = false;
    instanz.abgeholt = Abgeholt{};
    instanz.abgeholt.Parazahl = Anfrage_Parazahl(stapel);
    const int pause = erste_Lesung_ohne_Pause() ? 0 : instanz.sleeptime;
    instanz.Lesung_ab = nach_Pause(pause);
}

// One reading once it is due; true when the answer came to an end.
bool lies_weiter(Instanz& instanz, Stapel& stapel, Stopgrund& grund) {
    if (jetzt() < instanz.Lesung_ab) return false;
    const int j = instanz.Auftrag;
    const Leseschritt schritt =
        lies_einmal(instanz.Praefix, stapel.stuecke[j], Anfrage_Parazahl(stapel), instanz.sleeptime,
                    instanz.abgeholt);
    instanz.Antwortdatei_fehlt = schritt == Leseschritt::fehlt;
    if (schritt == Leseschritt::fehlt) {
        const std::string art = Wache_fuer(instanz)();
        if (art.empty()) return false;
        instanz.abgeholt.Ergebnis = Abholung::gescheitert;
        instanz.abgeholt.Grund = art;
    } else if (schritt == Leseschritt::unvollstaendig &&
               static_cast<int>(instanz.abgeholt.Lesungen.size()) < Lesegrenze) {
        instanz.Lesung_ab = nach_Pause(instanz.sleeptime);
        return false;
    }
    grund = schliesse_ab(instanz, stapel, instanz.abgeholt);
    return true;
}

// Looks at every simulator: an answer announced is taken first, so that a
// simulator that answered and then ended, or answered as its time ran out,
// still has its answer filed. True when an answer came.
bool sammle(Stapel& stapel, Stopgrund& grund) {
    bool neu = false;
    for (Instanz& instanz : Instanzen()) {
        if (instanz.Auftrag >= 0 && !instanz.liest && ist_da(instanz.Praefix + "s2o.msg")) {
            if (seriell()) {
                grund = hole_ab(instanz, stapel);
                if (grund != Stopgrund::keiner) return neu;
                neu = true;
                continue;
            }
            beginne_Lesung(instanz, stapel);
        }
        if (instanz.liest) {
            if (!lies_weiter(instanz, stapel, grund)) continue;
            if (grund != Stopgrund::keiner) return neu;
            neu = true;
            continue;
        }
        pruefe_Instanz(instanz, stapel);
    }
    return neu;
}

// Without a pause set, until an answer may have come or a simulator has
// ended, never longer than Blickabstand_ms (a directory on a network file
// system does not report what another host creates in it) nor past the
// earliest deadline.
void beobachte_Instanzen() {
    std::vector<std::string> verzeichnisse;
    std::vector<int> pids;
    long long bis = Blickabstand_ms;
    for (const Instanz& instanz : Instanzen()) {
        if (instanz.pid >= 0) pids.push_back(instanz.pid);
        if (instanz.Auftrag >= 0)
            verzeichnisse.push_back(Verzeichnis_von(instanz.Praefix + "s2o.msg"));
        if (instanz.Auftrag >= 0 && instanz.Frist > 0)
            bis = std::min(bis, std::max(instanz.Frist - jetzt(), 0LL));
        // A reading that found no answer file yet waits for the directory
        // to report it, not in a loop that looks again at once.
        if (instanz.liest && !instanz.Antwortdatei_fehlt)
            bis = std::min(bis, std::max(instanz.Lesung_ab - jetzt(), 0LL));
    }
    std::fflush(stdout);
    systemzugang().beobachte_alle(verzeichnisse, pids, static_cast<int>(bis));
}

// Hands over what is back, in order, and applies what its answer changed.
Stopgrund lege_ab_was_da_ist(Stapel& stapel, int& abgelegt, const Ablage& lege_ab) {
    while (abgelegt < stapel.anzahl && stapel.lagen[abgelegt].da) {
        const Antwortlage& lage = stapel.lagen[abgelegt];
        if (lage.Parazahl_danach >= 0) Parazahl = lage.Parazahl_danach;
        uebernimm_sleeptime(lage);
        const Stopgrund grund = lege_ab ? lege_ab(abgelegt) : Stopgrund::keiner;
        ++abgelegt;
        if (grund != Stopgrund::keiner) return grund;
    }
    return Stopgrund::keiner;
}

class Simulatorbewerter : public Bewerter {
public:
    Stopgrund bewerte(Indi* stuecke, int anzahl, const Zucht& erzeuge, const Ablage& lege_ab,
                      const Warteprobe& waehrend) override {
        return bewerte_Stapel(stuecke, anzahl, erzeuge, lege_ab, waehrend);
    }
};

}  // namespace

bool zuechte_vorab() { return !seriell(); }

int Fehlversuche() { return Fehlversuchzahl; }
int aufgegebene_Bewertungen() { return Aufgabezahl; }

Stopgrund bewerte_Stapel(Indi* stuecke, int anzahl, const Zucht& erzeuge, const Ablage& lege_ab,
                         const Warteprobe& waehrend) {
    // Before any start-up, the one simulator on Transdir, run by someone
    // else and not watched.
    if (Instanzen().empty()) {
        Instanz instanz;
        instanz.Nummer = 1;
        instanz.Praefix = Transdir;
        Instanzen().push_back(instanz);
    }
    Stapel stapel{stuecke, anzahl, erzeuge, Parazahl, std::vector<Antwortlage>(anzahl)};
    for (int abgelegt = 0;;) {
        Stopgrund grund = lege_ab_was_da_ist(stapel, abgelegt, lege_ab);
        if (grund != Stopgrund::keiner) return grund;
        if (abgelegt == anzahl) break;
        verteile(stapel);
        warte(Blickpause());
        const bool neu = sammle(stapel, grund);
        if (grund != Stopgrund::keiner) return grund;
        if (neu) continue;
        if (empfangenes_Signal()) return Stopgrund::Signal;
        if (waehrend && (grund = waehrend()) != Stopgrund::keiner) return grund;
        if (Blickpause() == 0) beobachte_Instanzen();
    }
    // Failures that pile up would only burn the budget. The first parents
    // are no generation: the run breeds from them whatever they scored.
    if (Generation > 0 && anzahl > 0 && stapel.aufgegeben == anzahl) return Stopgrund::Fehlschlaege;
    return Stopgrund::keiner;
}

Bewerter& Simulatoren() {
    static Simulatorbewerter bewerter;
    return bewerter;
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
