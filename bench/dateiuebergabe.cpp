/*
 * Carries requests and answers between two processes as small text files and keeps the times this
 * takes. A sender writes its text whole with schreibe_Datei and then announces it with an empty
 * message file; the receiver's Waechter removes that file, and lies_Datei with one of the parsers
 * takes the text apart. Callers must keep that order, because nothing here locks the data file or
 * notices a half-written one. Writers and parsers agree only on the sequence of words and numbers,
 * so a change to one text needs the same change in its reader.
 */
#include "dateiuebergabe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace evolvo::messung {

std::int64_t jetzt_ns() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec;
}

// Sleeps for a relative time. When a signal interrupts it, the call writes the remainder back into
// t and the loop sleeps only that, so signals do not lengthen the pause. 100000 ns becomes 0 s and
// 100000 ns.
void schlafe_ns(std::int64_t ns) {
    timespec t{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &t, &t) == EINTR) {
    }
}

// --- files ----------------------------------------------------------------

bool schreibe_Datei(const std::string& name, const std::string& inhalt) {
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    std::size_t geschrieben = 0;
    // write may take fewer bytes than offered, so each round continues behind those already
    // written.
    while (geschrieben < inhalt.size()) {
        const ssize_t n = write(fd, inhalt.data() + geschrieben, inhalt.size() - geschrieben);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        geschrieben += static_cast<std::size_t>(n);
    }
    // close comes first in the condition so that the descriptor is released even after a short
    // write; a failure of either makes the result false.
    return close(fd) == 0 && geschrieben == inhalt.size();
}

// inhalt is replaced, not appended to, and stays as it was when the file cannot be opened.
bool lies_Datei(const std::string& name, std::string& inhalt) {
    const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    inhalt.clear();
    char puffer[4096];
    for (;;) {
        const ssize_t n = read(fd, puffer, sizeof puffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        inhalt.append(puffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return true;
}

bool erzeuge_leer(const std::string& name) { return schreibe_Datei(name, ""); }

// --- waiting ----------------------------------------------------------------

bool lies_Wartart(const std::string& wort, Wartart& art) {
    // An unknown word leaves art unchanged and returns false.
    if (wort == "inotify")
        art = Wartart::inotify;
    else if (wort == "schlaf")
        art = Wartart::schlaf;
    else if (wort == "kreisen")
        art = Wartart::kreisen;
    else
        return false;
    return true;
}

const char* Name(Wartart art) {
    switch (art) {
        case Wartart::inotify:
            return "inotify";
        case Wartart::schlaf:
            return "schlaf";
        case Wartart::kreisen:
            return "kreisen";
    }
    return "?";
}

// "a/b/c" gives "a/b" and "/c" gives "/", since cutting at position 0 would leave an empty path.
std::string Verzeichnis_von(const std::string& pfad) {
    const auto schraeg = pfad.rfind('/');
    if (schraeg == std::string::npos) return ".";
    if (schraeg == 0) return "/";
    return pfad.substr(0, schraeg);
}

Waechter::Waechter(std::string nachricht, Wartart art)
    : nachricht_(std::move(nachricht)), art_(art) {
    // Without it a pause of 100 µs may stretch by the default 50 µs of slack.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
    if (art_ != Wartart::inotify) return;
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // Message files are always made anew, so their creation is the only event
    // worth waking for; a rename into place counts as well.
    if (fd_ >= 0 &&
        inotify_add_watch(fd_, Verzeichnis_von(nachricht_).c_str(), IN_CREATE | IN_MOVED_TO) >= 0)
        return;
    // Reported before the close, which could overwrite the errno of the call that failed.
    std::perror("inotify; looking every 100 µs instead");
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    // From here on warte_kurz pauses by the clock and never touches fd_, which is -1 again.
    art_ = Wartart::schlaf;
}

Waechter::~Waechter() {
    if (fd_ >= 0) close(fd_);
}

void Waechter::warte_kurz() {
    if (art_ == Wartart::kreisen) return;
    if (art_ == Wartart::schlaf) {
        schlafe_ns(100000);
        return;
    }
    // The watch stands before the first look, so a file made after a failed
    // look always leaves an event; the time-out only bounds a lost one.
    pollfd p{fd_, POLLIN, 0};
    // A time-out after 100 ms or a signal simply returns; nimm then looks again.
    if (poll(&p, 1, 100) <= 0) return;
    alignas(inotify_event) char puffer[4096];
    // Empties the queue, or the next poll would return at once for old events. The descriptor is
    // non-blocking, so read fails when nothing is left and ends the loop. The events are not
    // examined: any new file in the directory wakes the waiter, and unlink decides whether it was
    // the right one.
    while (read(fd_, puffer, sizeof puffer) > 0) {
    }
}

// Tries to remove the file before checking the time, so a message already there is taken even with
// a limit of 0. Any failure of unlink counts as "not there yet". The limit is checked only between
// pauses, so with inotify it can be overrun by about 100 ms.
bool Waechter::nimm(std::int64_t grenze_ns) {
    const std::int64_t ende = jetzt_ns() + grenze_ns;
    while (unlink(nachricht_.c_str()) != 0) {
        if (jetzt_ns() > ende) return false;
        warte_kurz();
    }
    return true;
}

// --- request and answer ---------------------------------------------------

namespace {

// Reads white-space-separated items from a text, as the scanf family does.
class Woerter {
public:
    // Keeps only a pointer into the text, which must outlive this object and stay unchanged.
    explicit Woerter(const std::string& text) : p_(text.c_str()) {}

    bool wort(std::string* ziel = nullptr) {
        ueberspringe_Leere();
        const char* anfang = p_;
        while (*p_ && !leer(*p_)) ++p_;
        if (p_ == anfang) return false;
        if (ziel) ziel->assign(anfang, p_);
        return true;
    }
    bool zahl(double& z) {
        char* ende;
        z = std::strtod(p_, &ende);
        return weiter(ende);
    }
    bool ganz(int& z) {
        char* ende;
        z = static_cast<int>(std::strtol(p_, &ende, 10));
        return weiter(ende);
    }
    // A label and the integer behind it.
    bool Eintrag(int& z) { return wort() && ganz(z); }

private:
    static bool leer(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
    void ueberspringe_Leere() {
        while (*p_ && leer(*p_)) ++p_;
    }
    // strtod and strtol return their starting point when they find no number; the position then
    // stays put and the read fails. Otherwise reading resumes right behind the number: ganz on
    // "12.5" yields 12 and leaves ".5".
    bool weiter(const char* ende) {
        if (ende == p_) return false;
        p_ = ende;
        return true;
    }
    const char* p_;
};

}  // namespace

// Namen and Streu must be at least as long as Para, whose size alone sets the count. %G keeps six
// significant digits, so 1.23456789 is sent as 1.23457.
std::string Anfragetext(const Anfrage& a) {
    char zeile[160];
    std::string text;
    std::snprintf(zeile, sizeof zeile, "Individuum mit %d Parametern\n",
                  static_cast<int>(a.Para.size()));
    text += zeile;
    for (std::size_t i = 0; i < a.Para.size(); ++i) {
        std::snprintf(zeile, sizeof zeile, "%s %G %G\n", a.Namen[i].c_str(), a.Para[i], a.Streu[i]);
        text += zeile;
    }
    std::snprintf(zeile, sizeof zeile, "Kennzahl %d\nMama     %d\nPapa     %d\nAlter    %d\n",
                  a.Kennzahl, a.Mama, a.Papa, a.Alter);
    return text + zeile;
}

bool lies_Anfrage(const std::string& text, Anfrage& a) {
    Woerter w(text);
    int n = 0;
    // Heading such as "Individuum mit 3 Parametern": two words, the count, one word. The words
    // themselves are not compared. A negative count is refused before it would turn into a huge
    // size in resize.
    if (!(w.wort() && w.wort() && w.ganz(n) && w.wort()) || n < 0) return false;
    a.Namen.resize(static_cast<std::size_t>(n));
    a.Para.resize(a.Namen.size());
    a.Streu.resize(a.Namen.size());
    for (int i = 0; i < n; ++i)
        if (!(w.wort(&a.Namen[i]) && w.zahl(a.Para[i]) && w.zahl(a.Streu[i]))) return false;
    // These four entries are required even when the count is 0. After a false return, a may be
    // partly filled.
    return w.Eintrag(a.Kennzahl) && w.Eintrag(a.Mama) && w.Eintrag(a.Papa) && w.Eintrag(a.Alter);
}

std::string Antworttext(const Anfrage& a, double wert) {
    char zeile[160];
    std::string text;
    std::snprintf(zeile, sizeof zeile, "Antwort fuer Individuum %d mit %d Parametern\n", a.Kennzahl,
                  static_cast<int>(a.Para.size()));
    text += zeile;
    for (std::size_t i = 0; i < a.Para.size(); ++i) {
        // 17 significant digits bring a double back exactly when it is read again, unlike the six
        // of the request.
        std::snprintf(zeile, sizeof zeile, "%s %.17G %.17G\n", a.Namen[i].c_str(), a.Para[i],
                      a.Streu[i]);
        text += zeile;
    }
    std::snprintf(zeile, sizeof zeile, "Mama %d\nPapa %d\nAlter %d\nWert %.17G\n", a.Mama, a.Papa,
                  a.Alter, wert);
    return text + zeile;
}

bool lies_Antwortwert(const std::string& text, double& wert) {
    Woerter w(text);
    int kennzahl = 0, n = 0;
    // Heading such as "Antwort fuer Individuum 7 mit 2 Parametern": three words, a number, a word,
    // a number, a word.
    if (!(w.wort() && w.wort() && w.wort() && w.ganz(kennzahl) && w.wort() && w.ganz(n) &&
          w.wort()))
        return false;
    double para, streu;
    for (int i = 0; i < n; ++i)
        if (!(w.wort() && w.zahl(para) && w.zahl(streu))) return false;
    int mama, papa, alter;
    // The echoed fields are read only to get past them and to prove the answer complete; wert is
    // not touched until all before it has been read.
    return w.Eintrag(mama) && w.Eintrag(papa) && w.Eintrag(alter) && w.wort() && w.zahl(wert);
}

double Quadratsumme(const std::vector<double>& para) {
    double summe = 0;
    for (double p : para) summe += p * p;
    return summe;
}

// --- the simulator's log ------------------------------------------------------

bool schreibe_Protokoll(const std::string& name, const Protokoll& p) {
    std::FILE* f = std::fopen(name.c_str(), "w");
    if (!f) return false;
    std::fprintf(f, "arbeit_ns %lld anfragen %zu\n", static_cast<long long>(p.arbeit_ns),
                 p.anfragen.size());
    for (const Zeitpunkte& z : p.anfragen)
        std::fprintf(f, "%lld %lld\n", static_cast<long long>(z.gesehen_ns),
                     static_cast<long long>(z.beantwortet_ns));
    // Output is buffered, so a full disk may show only when fclose flushes it.
    return std::fclose(f) == 0;
}

bool lies_Protokoll(const std::string& name, Protokoll& p) {
    std::FILE* f = std::fopen(name.c_str(), "r");
    if (!f) return false;
    long long arbeit = 0, gesehen, beantwortet;
    std::size_t anzahl = 0;
    bool gut = std::fscanf(f, "arbeit_ns %lld anfragen %zu", &arbeit, &anzahl) == 2;
    p.arbeit_ns = arbeit;
    p.anfragen.clear();
    // The size is tested before fscanf, so no pair beyond the announced number is read.
    while (gut && p.anfragen.size() < anzahl &&
           std::fscanf(f, "%lld %lld", &gesehen, &beantwortet) == 2)
        p.anfragen.push_back({gesehen, beantwortet});
    std::fclose(f);
    // A log cut short is refused: a heading announcing 3 requests with only 2 pairs behind it
    // gives false, though p then holds those 2.
    return gut && p.anfragen.size() == anzahl;
}

}  // namespace evolvo::messung
