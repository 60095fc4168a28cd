#include "exchange/austausch.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/protokoll.h"
#include "base/system.h"
#include "exchange/instanzen.h"

namespace evolvo {

std::string Transfername(const std::string& praefix, const char* name) { return praefix + name; }

namespace {

// Appended through a buffer of the stack: a request is formed for every
// individual, and a replay forms one for every recorded evaluation.
template <typename... Werte>
void haenge(std::string& text, const char* format, Werte... werte) {
    char puffer[512];
    const int n = std::snprintf(puffer, sizeof puffer, format, werte...);
    if (n < 0) return;
    if (static_cast<std::size_t>(n) < sizeof puffer) {
        text.append(puffer, static_cast<std::size_t>(n));
        return;
    }
    text += formatiere(format, werte...);
}

}  // namespace

std::string Anfragetext(const Indi& ind, int parazahl) {
    std::string text;
    text.reserve(64 + 40 * static_cast<std::size_t>(parazahl > 0 ? parazahl : 0));
    haenge(text, "Individuum mit %d Parametern\n", parazahl);
    for (int i = 0; i < parazahl; ++i)
        haenge(text, "%s %G %G\n", Limits[i].Name, ind.Para[i], ind.Streu[i]);
    haenge(text, "Kennzahl %d\n", ind.Kennzahl);
    haenge(text, "Mama     %d\n", ind.Mama);
    haenge(text, "Papa     %d\n", ind.Papa);
    haenge(text, "Alter    %d\n", ind.Alter);
    return text;
}

std::string Anfragetext(const Indi& ind) { return Anfragetext(ind, Parazahl); }

// A negative delay would otherwise become a negative pause.
int Blickpause(int optidelay) { return optidelay > 0 ? optidelay / 1000 : 0; }

namespace {

// The request replaces the previous one in place and is cut to its own length
// afterwards. Emptying the file first would make some file systems (ext4)
// write it to disk on every close, which costs more than the whole rest of
// the hand-over; the simulator reads the file only after o2s.msg, and finds
// the same content either way.
std::FILE* oeffne_Anfrage(const std::string& praefix) {
    const int fd =
        open(Transfername(praefix, "o2s.dat").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    std::FILE* f = fdopen(fd, "w");
    if (!f) close(fd);
    return f;
}

void schliesse_Anfrage(std::FILE* f) {
    std::fflush(f);
    const long laenge = std::ftell(f);
    if (laenge >= 0 && ftruncate(fileno(f), laenge) != 0) {
        // the old tail stays; nothing is detected, as with other write errors
    }
    std::fclose(f);
}

bool ist_da(const std::string& name) {
    std::FILE* f = std::fopen(name.c_str(), "r");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// Pauses of a second or more are waited as they are. A zero-second look
// waits for the directory to change instead of looking again at once, so
// the wait costs no processor time while the simulator works.
bool warte_auf_Nachricht(const std::string& nachricht, int blickpause) {
    for (;;) {
        warte(blickpause);
        if (ist_da(nachricht)) return true;
        if (empfangenes_Signal()) return false;
        if (blickpause == 0) warte_auf_Aenderung(nachricht);
    }
}

// The answer file does not exist yet: false when a signal asks the run to
// stop meanwhile or the watch reports that it will never come, else after
// the directory changed or Blickabstand_ms.
bool warte_auf_Antwortdatei(const std::string& name, const Wache& wache, Abgeholt& abgeholt) {
    if (empfangenes_Signal()) {
        abgeholt.Ergebnis = Abholung::Signal;
        return false;
    }
    if (wache && !(abgeholt.Grund = wache()).empty()) {
        abgeholt.Ergebnis = Abholung::gescheitert;
        return false;
    }
    warte_auf_Aenderung(name);
    return true;
}

// The parameter part; only as many lines are stored as the answer's count
// allows, the surplus is read and dropped so that the trailing items are
// still found.
bool lies_Parameter(std::FILE* f, Indi& ind, int zeilen, Lesung& lesung) {
    for (int i = 0; i < zeilen; ++i) {
        double para, streu;
        if (std::fscanf(f, "%*s %lf %lf", &para, &streu) != 2) return false;
        if (i < lesung.Parazahl) {
            ind.Para[i] = para;
            ind.Streu[i] = streu;
        }
        ++lesung.Zeilen;
    }
    return true;
}

// Characters of an item that a message shows.
constexpr std::size_t Gezeigt = 60;

// An integer item as "%d" takes it: white space, an optional sign and every
// digit behind it, the first other character left for the next item. The
// first Gezeigt characters are kept; ziffern counts all the digits.
std::string lies_Ganzzahltext(std::FILE* f, std::size_t& ziffern) {
    int c = std::getc(f);
    while (c != EOF && std::isspace(c)) c = std::getc(f);
    std::string text;
    if (c == '+' || c == '-') {
        text.push_back(static_cast<char>(c));
        c = std::getc(f);
    }
    for (ziffern = 0; c != EOF && std::isdigit(c); c = std::getc(f), ++ziffern)
        if (text.size() < Gezeigt) text.push_back(static_cast<char>(c));
    if (c != EOF) std::ungetc(c, f);
    return text;
}

// The Kennzahl item, with its text kept, so that a number beyond a
// Kennzahl's range is named as written rather than as whatever it would
// wrap to; the individual's Kennzahl then stays as it was. False when no
// digit follows, which ends the header's reading as a failed conversion does.
bool lies_Kennzahl(std::FILE* f, Indi& ind, Lesung& lesung) {
    std::size_t ziffern = 0;
    const std::string text = lies_Ganzzahltext(f, ziffern);
    if (ziffern == 0) return false;
    const std::size_t vorzeichen = std::isdigit(static_cast<unsigned char>(text[0])) ? 0 : 1;
    const bool ganz = vorzeichen + ziffern == text.size();
    errno = 0;
    const long long zahl = std::strtoll(text.c_str(), nullptr, 10);
    if (!ganz || errno == ERANGE || zahl < INT32_MIN || zahl > INT32_MAX) {
        lesung.Kennzahl_ausser_Bereich = ganz ? text : text + "...";
        return true;
    }
    ind.Kennzahl = static_cast<std::int32_t>(zahl);
    return true;
}

}  // namespace

bool schreibe_Anfrage(const std::string& praefix, const Indi& ind, int parazahl) {
    std::FILE* f = oeffne_Anfrage(praefix);
    if (!f) return false;
    const std::string text = Anfragetext(ind, parazahl);
    std::fwrite(text.data(), 1, text.size(), f);
    schliesse_Anfrage(f);
    std::FILE* m = std::fopen(Transfername(praefix, "o2s.msg").c_str(), "w");
    if (!m) return false;
    std::fclose(m);
    return true;
}

int verschicke(const Laufzustand& zustand, const Indi& ind) {
    return schreibe_Anfrage(zustand.Transdir, ind, Parazahl) ? 1 : 0;
}

Lesung lies_Antwort(std::FILE* f, Indi& ind, int parazahl) {
    Lesung lesung;
    lesung.Parazahl = parazahl;
    int zeilen = parazahl;
    // "%*s %*s %*s %d %*s %d %*s", with the Kennzahl read by hand.
    std::fscanf(f, "%*s %*s %*s");
    if (lies_Kennzahl(f, ind, lesung)) std::fscanf(f, " %*s %d %*s", &zeilen);
    // A count below 1 would turn every later request into a stop message.
    if (zeilen >= 1)
        lesung.Parazahl = std::min(zeilen, Limitzahl);
    else
        zeilen = 0;
    if (!lies_Parameter(f, ind, zeilen, lesung)) return lesung;
    // A trailing item that does not convert shifts every item behind it, so
    // the value could be taken from the wrong place: read again instead.
    for (std::int32_t* feld : {&ind.Mama, &ind.Papa, &ind.Alter})
        if (std::fscanf(f, "\n%*s %d", feld) != 1) return lesung;
    double wert;
    if (std::fscanf(f, "\n%*s %lf", &wert) != 1) return lesung;
    ind.Wert = wert;
    lesung.vollstaendig = true;
    return lesung;
}

Leseschritt lies_einmal(const Laufzustand& zustand, const std::string& praefix, Indi& ind,
                        int parazahl, int& sleeptime, Abgeholt& abgeholt) {
    const std::string antwort = Transfername(praefix, "s2o.dat");
    std::FILE* f = std::fopen(antwort.c_str(), "r");
    if (!f) {
        const std::string grund = Deskriptorgrund(antwort);
        if (!grund.empty()) brich_ab_Uebertragung(zustand, grund);
        return Leseschritt::fehlt;
    }
    const Lesung lesung = lies_Antwort(f, ind, parazahl);
    std::fclose(f);
    abgeholt.Parazahl = lesung.Parazahl;
    abgeholt.Kennzahl_ausser_Bereich = lesung.Kennzahl_ausser_Bereich;
    abgeholt.Lesungen.push_back(lesung.Zeilen);
    sleeptime = std::max(sleeptime - lesung.Zeilen, 0);
    if (!lesung.vollstaendig) {
        sleeptime += 2;
        abgeholt.Ergebnis = Abholung::unvollstaendig;
        return Leseschritt::unvollstaendig;
    }
    abgeholt.Ergebnis = Abholung::fertig;
    std::remove(antwort.c_str());
    return Leseschritt::fertig;
}

Abgeholt hole_Antwort(const Laufzustand& zustand, const std::string& praefix, Indi& ind,
                      int parazahl, int& sleeptime, const Wache& wache, bool erste_ohne_Pause) {
    const std::string antwort = Transfername(praefix, "s2o.dat");
    Abgeholt abgeholt;
    abgeholt.Parazahl = parazahl;
    std::remove(Transfername(praefix, "s2o.msg").c_str());
    for (int nummer = 1;; ++nummer) {
        warte(nummer == 1 && erste_ohne_Pause ? 0 : sleeptime);
        Leseschritt schritt;
        while ((schritt = lies_einmal(zustand, praefix, ind, parazahl, sleeptime, abgeholt)) ==
               Leseschritt::fehlt)
            if (!warte_auf_Antwortdatei(antwort, wache, abgeholt)) return abgeholt;
        if (schritt == Leseschritt::fertig || nummer == Lesegrenze) return abgeholt;
        if (empfangenes_Signal()) {
            abgeholt.Ergebnis = Abholung::Signal;
            return abgeholt;
        }
    }
}

int empfange(const Laufzustand& zustand, Indi& ind, int& parazahl, int& sleeptime) {
    if (!warte_auf_Nachricht(Transfername(zustand.Transdir, "s2o.msg"),
                             Blickpause(zustand.optidelay)))
        return Unterbrochen;
    const Abgeholt abgeholt =
        hole_Antwort(zustand, zustand.Transdir, ind, parazahl, sleeptime, nullptr);
    parazahl = abgeholt.Parazahl;
    switch (abgeholt.Ergebnis) {
        case Abholung::fertig:
            return 1;
        case Abholung::Signal:
            return Unterbrochen;
        case Abholung::unvollstaendig:
        case Abholung::gescheitert:
            break;
    }
    return 0;
}

bool lasse_bewerten(const Laufzustand& zustand, Indi& ind, int& parazahl, int& sleeptime) {
    const Ablage nimm_an = [&](int, int Parazahl_danach, int sleeptime_danach) {
        parazahl = Parazahl_danach;
        sleeptime = sleeptime_danach;
        return Stopgrund::keiner;
    };
    return bewerte_Stapel(zustand, &ind, 1, nullptr, nimm_an, nullptr) == Stopgrund::keiner;
}

std::string Deskriptorgrund(const std::string& datei) {
    if (errno != EMFILE && errno != ENFILE) return "";
    return formatiere("File <%s> couldn't be opened: %s (the limit of open files, ulimit -n)\n",
                      datei.c_str(), std::strerror(errno));
}

void brich_ab_Uebertragung(const Laufzustand& zustand, const std::string& grund) {
    protokolliere_Fehler(zustand.Errorfile,
                         formatiere(Fehlerblock_Aufgabe, zustand.Name_of_the_Game) +
                             formatiere(Fehlerblock_Generation, zustand.Generation) + grund +
                             Fehlerblock_Schluss);
    sende_Stopnachricht(zustand);
    verlasse_Lauf(-1);
}

void sende_Stopnachricht(const Laufzustand& zustand) {
    if (Instanzen().empty()) {
        schreibe_Anfrage(zustand.Transdir, Individuum[0], 0);
        return;
    }
    for (const Instanz& instanz : Instanzen()) schreibe_Anfrage(instanz.Praefix, Individuum[0], 0);
}

}  // namespace evolvo
