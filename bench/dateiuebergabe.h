// What the benchmark programs share: the clock, whole-file access, waiting for
// a message file, the request and answer texts of the transfer files, and the
// simulator's log of when each request came and went.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace evolvo::messung {

// Monotonic time in nanoseconds.
std::int64_t jetzt_ns();
void schlafe_ns(std::int64_t ns);

// Whole-file access through plain system calls, so that a partner built on
// them costs no more than the operations the hand-over needs.
bool schreibe_Datei(const std::string& name, const std::string& inhalt);
bool lies_Datei(const std::string& name, std::string& inhalt);
bool erzeuge_leer(const std::string& name);

// How a side waits for its message file: woken by the kernel when a file
// appears in the directory, looking again after a pause of 100 µs, or looking
// again at once (as evolvo does with optidelay below 1000).
enum class Wartart { inotify, schlaf, kreisen };
bool lies_Wartart(const std::string& wort, Wartart& art);
const char* Name(Wartart art);

class Waechter {
public:
    Waechter(std::string nachricht, Wartart art);
    ~Waechter();
    Waechter(const Waechter&) = delete;
    Waechter& operator=(const Waechter&) = delete;

    // Waits until the message file exists and removes it; the removal is the
    // look. False when none came within grenze_ns.
    bool nimm(std::int64_t grenze_ns);

private:
    void warte_kurz();

    std::string nachricht_;
    Wartart art_;
    int fd_ = -1;
};

// The part of a path before its last '/', "." when there is none.
std::string Verzeichnis_von(const std::string& pfad);

// One request as the optimizer sends it; no parameters make the stop message.
struct Anfrage {
    int Kennzahl = 0, Mama = 0, Papa = 0, Alter = 0;
    std::vector<std::string> Namen;
    std::vector<double> Para, Streu;
};

std::string Anfragetext(const Anfrage& a);
bool lies_Anfrage(const std::string& text, Anfrage& a);
// The answer echoes the request and adds the value.
std::string Antworttext(const Anfrage& a, double wert);
// Reads a whole answer as the optimizer does and keeps its value.
bool lies_Antwortwert(const std::string& text, double& wert);
double Quadratsumme(const std::vector<double>& para);

// When the simulator took each request (its message file removed) and when it
// had answered (its own message file created), and how long it slept as work.
struct Zeitpunkte {
    std::int64_t gesehen_ns;
    std::int64_t beantwortet_ns;
};
struct Protokoll {
    std::int64_t arbeit_ns = 0;
    std::vector<Zeitpunkte> anfragen;
};
bool schreibe_Protokoll(const std::string& name, const Protokoll& p);
bool lies_Protokoll(const std::string& name, Protokoll& p);

}  // namespace evolvo::messung
