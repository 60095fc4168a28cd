#include "austausch.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "instanzen.h"
#include "protokoll.h"
#include "system.h"

namespace evolvo {

std::string Transfername(const char* name) { return std::string(Transdir) + name; }

std::string Anfragetext(const Indi& ind) {
    std::string text = formatiere("Individuum mit %d Parametern\n", Parazahl);
    for (int i = 0; i < Parazahl; ++i)
        text += formatiere("%s %G %G\n", Limits[i].Name, ind.Para[i], ind.Streu[i]);
    text += formatiere("Kennzahl %d\n", ind.Kennzahl);
    text += formatiere("Mama     %d\n", ind.Mama);
    text += formatiere("Papa     %d\n", ind.Papa);
    text += formatiere("Alter    %d\n", ind.Alter);
    return text;
}

namespace {

void schreibe_Anfrage(std::FILE* f, const Indi& ind) {
    const std::string text = Anfragetext(ind);
    std::fwrite(text.data(), 1, text.size(), f);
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
bool warte_auf_Nachricht(const std::string& nachricht) {
    // A negative delay would otherwise become a negative pause.
    const int pause = optidelay > 0 ? optidelay / 1000 : 0;
    for (;;) {
        warte(pause);
        if (ist_da(nachricht)) return true;
        if (empfangenes_Signal()) return false;
        if (pause == 0) warte_auf_Aenderung(nachricht);
    }
}

// Nothing when a signal asks the run to stop meanwhile.
std::FILE* oeffne_Antwort(const std::string& name) {
    std::FILE* f;
    while (!(f = std::fopen(name.c_str(), "r"))) {
        if (empfangenes_Signal()) return nullptr;
        warte_auf_Aenderung(name);
    }
    return f;
}

// The parameter part; only as many lines are stored as the problem defines,
// the surplus is read and dropped so that the trailing items are still found.
bool lies_Parameter(std::FILE* f, Indi& ind, int zeilen) {
    for (int i = 0; i < zeilen; ++i) {
        double para, streu;
        if (std::fscanf(f, "%*s %lf %lf", &para, &streu) != 2) return false;
        if (i < Parazahl) {
            ind.Para[i] = para;
            ind.Streu[i] = streu;
        }
        sleeptime = std::max(sleeptime - 1, 0);
    }
    return true;
}

// The request replaces the previous one in place and is cut to its own length
// afterwards. Emptying the file first would make some file systems (ext4)
// write it to disk on every close, which costs more than the whole rest of
// the hand-over; the simulator reads the file only after o2s.msg, and finds
// the same content either way.
std::FILE* oeffne_Anfrage() {
    const int fd = open(Transfername("o2s.dat").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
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

}  // namespace

int verschicke(const Indi& ind) {
    std::FILE* f = oeffne_Anfrage();
    if (!f) return 0;
    schreibe_Anfrage(f, ind);
    schliesse_Anfrage(f);
    std::FILE* m = std::fopen(Transfername("o2s.msg").c_str(), "w");
    if (!m) return 0;
    std::fclose(m);
    return 1;
}

bool lies_Antwort(std::FILE* f, Indi& ind) {
    int zeilen = Parazahl;
    std::fscanf(f, "%*s %*s %*s %d %*s %d %*s", &ind.Kennzahl, &zeilen);
    // A count below 1 would turn every later request into a stop message.
    if (zeilen >= 1)
        Parazahl = std::min(zeilen, Limitzahl);
    else
        zeilen = 0;
    if (!lies_Parameter(f, ind, zeilen)) return false;
    // A trailing item that does not convert shifts every item behind it, so
    // the value could be taken from the wrong place: read again instead.
    for (std::int32_t* feld : {&ind.Mama, &ind.Papa, &ind.Alter})
        if (std::fscanf(f, "\n%*s %d", feld) != 1) return false;
    double wert;
    if (std::fscanf(f, "\n%*s %lf", &wert) != 1) return false;
    ind.Wert = wert;
    return true;
}

int empfange(Indi& ind) {
    const std::string nachricht = Transfername("s2o.msg");
    const std::string antwort = Transfername("s2o.dat");
    if (!warte_auf_Nachricht(nachricht)) return Unterbrochen;
    std::remove(nachricht.c_str());
    for (int lesung = 1;; ++lesung) {
        warte(sleeptime);
        std::FILE* f = oeffne_Antwort(antwort);
        if (!f) return Unterbrochen;
        const bool vollstaendig = lies_Antwort(f, ind);
        std::fclose(f);
        if (vollstaendig) break;
        sleeptime += 2;
        if (lesung == Lesegrenze) return 0;
        if (empfangenes_Signal()) return Unterbrochen;
    }
    std::remove(antwort.c_str());
    return 1;
}

bool lasse_bewerten(Indi& ind) {
    const std::int32_t gesendet = ind.Kennzahl;
    if (!verschicke(ind)) brich_ab_Uebertragung();
    const int empfangen = empfange(ind);
    if (empfangen == Unterbrochen) return false;
    if (!empfangen)
        brich_ab_Uebertragung(
            formatiere(Antwort_unvollstaendig, Transfername("s2o.dat").c_str(), Lesegrenze));
    // Filed as it came, but a leftover of another run or an answer out of
    // turn should not pass unseen.
    if (ind.Kennzahl != gesendet)
        melde(formatiere("the answer in %s is for Kennzahl %d, the request was for %d",
                         Transfername("s2o.dat").c_str(), ind.Kennzahl, gesendet));
    return true;
}

void brich_ab_Uebertragung(const std::string& grund) {
    protokolliere_Fehler(formatiere(Fehlerblock_Aufgabe, Name_of_the_Game) +
                         formatiere(Fehlerblock_Generation, Generation) + grund +
                         Fehlerblock_Schluss);
    sende_Stopnachricht();
    beende(-1);
}

void sende_Stopnachricht() {
    Parazahl = 0;
    if (!Instanzen().empty()) return sende_Stopnachricht_an_alle();
    verschicke(Individuum[0]);
}

}  // namespace evolvo
