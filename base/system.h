// The one seam between the optimizer and the passage of time: pauses, the
// clock and the simulators started. The shipped program uses the real ones;
// tests put in their own so that the real logic runs without five-second
// pauses. No part ends the process: a run that cannot go on is left as a
// Laufende, up to the program's main.
// German–English: Systemzugang = system access; warte = wait; uhrzeit = clock;
// pausendauer = a pause's length; Laufende = the end.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace evolvo {

struct Systemzugang {
    std::function<void(int sekunden)> warte;  // pause whole seconds
    std::function<std::time_t()> uhrzeit;     // calendar time, for the seed
    // Returns when something changes in the directory, or after millisekunden.
    std::function<void(const char* verzeichnis, int millisekunden)> beobachte;
    // From now on SIGINT, SIGTERM and SIGHUP only note themselves (see
    // empfangenes_Signal); a signal ignored at program start stays ignored.
    std::function<void()> fange_Signale;

    // The simulators of a run. starte runs programm[0] with these
    // arguments in a process group of its own, standard output to
    // /dev/null, the environment extended by umgebung ("NAME=value"); it
    // ends when evolvo does, however evolvo ends. The process id, or -1.
    std::function<int(const std::vector<std::string>& programm,
                      const std::vector<std::string>& umgebung)>
        starte;
    // True once process pid has ended; status is then its wait status and
    // the process is gone for good.
    std::function<bool(int pid, int& status)> ist_beendet;
    // Sends the signal to the process group that pid leads; false when the
    // group has no process left.
    std::function<bool(int pid, int signal)> signalisiere;
    // Returns when something is created in one of the directories or one of
    // the processes ends, or after millisekunden.
    std::function<void(const std::vector<std::string>& verzeichnisse, const std::vector<int>& pids,
                       int millisekunden)>
        beobachte_alle;
    // A clock that only goes forward, in milliseconds.
    std::function<long long()> millisekunden;
    // How long by that clock a pause of whole seconds lasts where the run
    // keeps working beside it (a parallel run's reading): 1000 a second. A
    // test build whose pauses are only logged makes it 0.
    std::function<long long(int sekunden)> pausendauer;
};

// The hooks in use. A test double starts from echter_Systemzugang() and
// replaces only the hooks it needs, so that none is ever left empty.
Systemzugang& systemzugang();
// The hooks the shipped program uses.
Systemzugang echter_Systemzugang();

// Standard output is flushed before every pause and at the end, so a run that
// is watched through a pipe shows what happened up to the moment it waits.
void warte(int sekunden);
std::time_t uhrzeit();

// A run that cannot go on from where the failure was noticed: its message,
// error-log block and pause are given there, and the run is left from there
// with the exit status, up to the one place that ends it (schliesse_ab, then
// main). grund is the line named on standard error, when there was one.
struct Laufende {
    int status;
    std::string grund;
};
[[noreturn]] void verlasse_Lauf(int status, const std::string& grund = "");

// A step that schliesse_ab takes before the process ends, whatever way the
// run ends: what was started must not outlive it. Each step runs once.
void vor_dem_Ende(std::function<void()> schritt);
// The end of every run: the steps above, standard output flushed; returns
// status for main to end the process with.
int schliesse_ab(int status);

// The signal that asks the run to stop, 0 while none came. A second signal
// after the first ends the process at once, with status 128 + its number;
// the same signal again within Wiederholungsabstand_s is taken for the
// first one delivered twice. A pause is cut short by the first signal.
constexpr double Wiederholungsabstand_s = 0.5;
int empfangenes_Signal();
void setze_Signal(int nummer);
void fange_Signale();

// The longest wait between two looks for a file that does not report its
// arrival: a directory on a network file system may never send a change.
constexpr int Blickabstand_ms = 20;

// Waits until the directory that holds datei changes, at most Blickabstand_ms.
void warte_auf_Aenderung(const std::string& datei);

// The file descriptors this process can still open under its limit of open
// files (ulimit -n), and that limit; false when they cannot be told (no
// limit, no /proc), so that nothing is refused for want of knowing.
bool freie_Deskriptoren(int& frei, long long& grenze);

// The directory part of a file name: "." for a bare name.
std::string Verzeichnis_von(const std::string& datei);

}  // namespace evolvo
