// Batch scheduling: a batch's requests handed to the free simulators, their
// answers read and filed in the batch's own order.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/protokoll.h"
#include "base/system.h"
#include "exchange/austausch.h"
#include "exchange/instanzen.h"
#include "exchange/instanzen_intern.h"

namespace evolvo {

bool& erste_Lesung_ohne_Pause() {
    static bool ohne = false;
    return ohne;
}

namespace intern {

int Anfrage_Parazahl(const Stapel& stapel) {
    return seriell() ? stapel.Parazahl_abgelegt : stapel.Parazahl_anfangs;
}

void sende(Instanz& instanz, Stapel& stapel, int j) {
    // A simulator first used after start-up begins at the run's pace: its
    // first reading would otherwise hold up every other one for the pause
    // of a run's first answer.
    if (!instanz.benutzt) instanz.sleeptime = stapel.sleeptime_abgelegt;
    instanz.benutzt = true;
    stapel.lagen[j].gesendet = stapel.stuecke[j].Kennzahl;
    ++stapel.lagen[j].Versuch;
    if (!schreibe_Anfrage(instanz.Praefix, stapel.stuecke[j], Anfrage_Parazahl(stapel)))
        brich_ab_Uebertragung(stapel.zustand,
                              Deskriptorgrund(Transfername(instanz.Praefix, "o2s.dat")));
    instanz.Auftrag = j;
    const long long grenze = fehlerregel().Zeitgrenze_ms;
    instanz.Frist = grenze > 0 ? jetzt() + grenze : 0;
}

}  // namespace intern

namespace {

using intern::Anfrage_Parazahl;
using intern::Antwortlage;
using intern::brich_ab_Ende;
using intern::Endtext;
using intern::ist_geendet;
using intern::jetzt;
using intern::nach_Pause;
using intern::pruefe_Instanz;
using intern::scheitere;
using intern::sende;
using intern::seriell;
using intern::Stapel;

// The run's own sleeptime follows the answers in the order they are filed,
// as if they had come one after another.
void uebernimm_sleeptime(const Antwortlage& lage, int& sleeptime) {
    for (std::size_t i = 0; i < lage.Lesungen.size(); ++i) {
        sleeptime = std::max(sleeptime - lage.Lesungen[i], 0);
        if (i + 1 < lage.Lesungen.size()) sleeptime += 2;
    }
}

void verschicke_an(Instanz& instanz, Stapel& stapel) {
    const int j = stapel.naechstes++;
    if (stapel.erzeuge && j == stapel.gezuechtet) stapel.erzeuge(stapel.gezuechtet++);
    stapel.lagen[j].Anfrage = stapel.stuecke[j];
    sende(instanz, stapel, j);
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
Wache Wache_fuer(Instanz& instanz, const Laufzustand& zustand) {
    return [&instanz, &zustand]() -> std::string {
        const int pid = instanz.pid;
        int status = 0;
        if (!ist_geendet(instanz, status)) return "";
        if (!fehlerregel().aktiv) brich_ab_Ende(zustand, instanz, pid, Endtext(status));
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
                brich_ab_Uebertragung(
                    stapel.zustand,
                    formatiere(Antwort_unvollstaendig,
                               Transfername(instanz.Praefix, "s2o.dat").c_str(), Lesegrenze));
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
    const Abgeholt abgeholt = hole_Antwort(
        stapel.zustand, instanz.Praefix, stapel.stuecke[j], Anfrage_Parazahl(stapel),
        instanz.sleeptime, Wache_fuer(instanz, stapel.zustand), erste_Lesung_ohne_Pause());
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
        lies_einmal(stapel.zustand, instanz.Praefix, stapel.stuecke[j], Anfrage_Parazahl(stapel),
                    instanz.sleeptime, instanz.abgeholt);
    instanz.Antwortdatei_fehlt = schritt == Leseschritt::fehlt;
    if (schritt == Leseschritt::fehlt) {
        const std::string art = Wache_fuer(instanz, stapel.zustand)();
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
        if (lage.Parazahl_danach >= 0) stapel.Parazahl_abgelegt = lage.Parazahl_danach;
        uebernimm_sleeptime(lage, stapel.sleeptime_abgelegt);
        const Stopgrund grund =
            lege_ab ? lege_ab(abgelegt, stapel.Parazahl_abgelegt, stapel.sleeptime_abgelegt)
                    : Stopgrund::keiner;
        ++abgelegt;
        if (grund != Stopgrund::keiner) return grund;
    }
    return Stopgrund::keiner;
}

class Simulatorbewerter : public Bewerter {
public:
    Stopgrund bewerte(const Laufzustand& zustand, Indi* stuecke, int anzahl, const Zucht& erzeuge,
                      const Ablage& lege_ab, const Warteprobe& waehrend) override {
        return bewerte_Stapel(zustand, stuecke, anzahl, erzeuge, lege_ab, waehrend);
    }
    Stopgrund bewerte_fortlaufend(const Laufzustand& zustand, std::vector<Auftrag> offen,
                                  const Nachschub& frage, const Eingang& lege_ab,
                                  const Warteprobe& waehrend) override {
        return evolvo::bewerte_fortlaufend(zustand, std::move(offen), frage, lege_ab, waehrend);
    }
};

// Before any start-up, the one simulator on the run's Transdir, run by
// someone else and not watched.
void mindestens_eine_Instanz(const Laufzustand& zustand) {
    if (!Instanzen().empty()) return;
    Instanz instanz;
    instanz.Nummer = 1;
    instanz.Praefix = zustand.Transdir;
    Instanzen().push_back(instanz);
}

// The continuous evaluation's requests, one slot per simulator: a slot
// holds its simulator's request from its asking until its answer is filed.
struct Reihe {
    std::vector<Indi> stuecke;
    std::vector<long long> folgen;
    std::vector<bool> wartet;  // asked, not sent yet
};

void frage_nach(Reihe& reihe, std::size_t k, const Nachschub& frage) {
    Auftrag neu = frage();
    reihe.stuecke[k] = neu.Stueck;
    reihe.folgen[k] = neu.Folge;
    reihe.wartet[k] = true;
}

void sende_Wartende(Reihe& reihe, Stapel& stapel) {
    for (std::size_t k = 0; k < reihe.wartet.size(); ++k) {
        Instanz& instanz = Instanzen()[k];
        if (!reihe.wartet[k] || instanz.Auftrag >= 0) continue;
        reihe.wartet[k] = false;
        stapel.lagen[k] = Antwortlage{};
        stapel.lagen[k].Anfrage = stapel.stuecke[k];
        sende(instanz, stapel, static_cast<int>(k));
    }
}

// Every answer that is back, in the order of the simulators that a look
// found them in; a new request is asked for right after each. gekommen
// counts them.
Stopgrund lege_ab_wie_gekommen(Reihe& reihe, Stapel& stapel, const Nachschub& frage,
                               const Eingang& lege_ab, int& gekommen) {
    for (std::size_t k = 0; k < reihe.wartet.size(); ++k) {
        Antwortlage& lage = stapel.lagen[k];
        if (!lage.da) continue;
        lage.da = false;
        ++gekommen;
        if (lage.Parazahl_danach >= 0) stapel.Parazahl_abgelegt = lage.Parazahl_danach;
        uebernimm_sleeptime(lage, stapel.sleeptime_abgelegt);
        const Stopgrund grund =
            lege_ab({reihe.stuecke[k], reihe.folgen[k]}, stapel.Parazahl_abgelegt,
                    stapel.sleeptime_abgelegt, lage.aufgegeben);
        if (grund != Stopgrund::keiner) return grund;
        frage_nach(reihe, k, frage);
    }
    return Stopgrund::keiner;
}

}  // namespace

Stopgrund bewerte_fortlaufend(const Laufzustand& zustand, std::vector<Auftrag> offen,
                              const Nachschub& frage, const Eingang& lege_ab,
                              const Warteprobe& waehrend) {
    mindestens_eine_Instanz(zustand);
    const std::size_t n = Instanzen().size();
    Reihe reihe{std::vector<Indi>(n), std::vector<long long>(n), std::vector<bool>(n)};
    for (std::size_t k = 0; k < n; ++k) {
        if (k >= offen.size()) {
            frage_nach(reihe, k, frage);
            continue;
        }
        reihe.stuecke[k] = offen[k].Stueck;
        reihe.folgen[k] = offen[k].Folge;
        reihe.wartet[k] = true;
    }
    const Zucht vorab_gezuechtet;
    Stapel stapel{zustand,  reihe.stuecke.data(),       static_cast<int>(n), vorab_gezuechtet,
                  Parazahl, std::vector<Antwortlage>(n)};
    stapel.Parazahl_abgelegt = Parazahl;
    stapel.sleeptime_abgelegt = zustand.sleeptime;
    for (;;) {
        sende_Wartende(reihe, stapel);
        const int blickpause = Blickpause(zustand.optidelay);
        warte(blickpause);
        Stopgrund grund = Stopgrund::keiner;
        sammle(stapel, grund);
        if (grund != Stopgrund::keiner) return grund;
        // A look also gives up what failed for the last time.
        int gekommen = 0;
        grund = lege_ab_wie_gekommen(reihe, stapel, frage, lege_ab, gekommen);
        if (grund != Stopgrund::keiner) return grund;
        if (gekommen > 0) continue;
        if (empfangenes_Signal()) return Stopgrund::Signal;
        if (waehrend && (grund = waehrend()) != Stopgrund::keiner) return grund;
        if (blickpause == 0) beobachte_Instanzen();
    }
}

bool zuechte_vorab() { return !seriell(); }

Stopgrund bewerte_Stapel(const Laufzustand& zustand, Indi* stuecke, int anzahl,
                         const Zucht& erzeuge, const Ablage& lege_ab, const Warteprobe& waehrend) {
    mindestens_eine_Instanz(zustand);
    Stapel stapel{zustand, stuecke, anzahl, erzeuge, Parazahl, std::vector<Antwortlage>(anzahl)};
    stapel.Parazahl_abgelegt = Parazahl;
    stapel.sleeptime_abgelegt = zustand.sleeptime;
    for (int abgelegt = 0;;) {
        Stopgrund grund = lege_ab_was_da_ist(stapel, abgelegt, lege_ab);
        if (grund != Stopgrund::keiner) return grund;
        if (abgelegt == anzahl) break;
        verteile(stapel);
        const int blickpause = Blickpause(zustand.optidelay);
        warte(blickpause);
        const bool neu = sammle(stapel, grund);
        if (grund != Stopgrund::keiner) return grund;
        if (neu) continue;
        if (empfangenes_Signal()) return Stopgrund::Signal;
        if (waehrend && (grund = waehrend()) != Stopgrund::keiner) return grund;
        if (blickpause == 0) beobachte_Instanzen();
    }
    // Failures that pile up would only burn the budget. The first parents
    // are no generation: the run breeds from them whatever they scored.
    if (zustand.Generation > 0 && anzahl > 0 && stapel.aufgegeben == anzahl)
        return Stopgrund::Fehlschlaege;
    return Stopgrund::keiner;
}

Bewerter& Simulatoren() {
    static Simulatorbewerter bewerter;
    return bewerter;
}

}  // namespace evolvo
