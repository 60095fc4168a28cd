// The simulators of a run, started and watched by evolvo itself. A serial run
// has one, on the transfer prefix Transdir; a parallel run has N, instance k
// on the prefix <Transdir>evolvo.k/, a directory of its own, which it learns
// from the environment (EVOLVO_TRANSFER, EVOLVO_INSTANCE, EVOLVO_INSTANCES).
// Each runs in a process group of its own and ends with evolvo. The
// individuals of a batch are handed to whichever simulator is free and filed
// strictly in their own order, so that a parallel run stays the serial one.
// German–English: Instanz = simulator instance; Fehlerregel = failure rule; Stapel = batch.
#pragma once

#include <string>
#include <vector>

#include "base/population.h"
#include "base/stopgrund.h"
#include "exchange/austausch.h"
#include "exchange/bewerter.h"

namespace evolvo {

struct Instanz {
    int Nummer = 0;  // from 1
    std::string Praefix;
    bool eigenes_Verzeichnis = false;  // the prefix is a directory made for it
    int pid = -1;                      // -1 once the process is gone
    int Gruppe = -1;                   // its process group, which may outlive it
    int sleeptime = 0;                 // the pause before reading, adapted for this simulator alone
    bool benutzt = false;
    int Auftrag = -1;     // the individual out with this simulator, -1 while free
    long long Frist = 0;  // when the request out counts as failed, 0 for never
    // With several simulators an answer is read without holding up the
    // others: its message file has gone, and its next reading is due then.
    bool liest = false;
    long long Lesung_ab = 0;
    bool Antwortdatei_fehlt = false;  // the reading was due, but the answer file was not there
    Abgeholt abgeholt;
};

// How failed evaluations are met (--timeout, --retries, --on-failure).
// Inactive, a simulator that ends, or an answer left incomplete, ends the
// run the failed-transmission way, and an answer is waited for without end.
// Active, each such failure, and a request out longer than time_limit_ms
// (until its message file appears), ends and restarts the simulator and
// sends the request again, up to retries times; after that the individual
// is filed with a value that is not a number, or the run ends (stop_run).
// A batch of which every individual was given up stops the run
// (Stopgrund::Fehlschlaege).
struct Fehlerregel {
    bool aktiv = false;
    long long Zeitgrenze_ms = 0;  // 0: no time limit
    int Wiederholungen = 1;
    bool stoppen = false;
};
Fehlerregel& fehlerregel();

// True when an answer's first reading comes without the sleeptime pause: a
// simulator that writes its answer file whole before its message file needs
// none. Its re-readings keep their pauses.
bool& erste_Lesung_ohne_Pause();

// Failed attempts so far, and evaluations given up after their retries.
int Fehlversuche();
int aufgegebene_Bewertungen();

// The simulators started; empty before start-up.
std::vector<Instanz>& Instanzen();

// Starts the one simulator of a serial run, as /bin/sh -c 'exec <simulator>'
// in the working directory, on the transfer prefix praefix. The reason when it could not be
// started, else empty. From here on every end of the process ends it too.
// A simulator starts with the run's reading pause sleeptime.
std::string starte_Simulator(const std::string& praefix, const std::string& simulator,
                             int sleeptime);

// Makes the instances' directories under praefix, clears what a broken run left in them,
// and starts every instance as /bin/sh -c 'exec <starter> <simulator>'.
std::string starte_Instanzen(const std::string& praefix, int anzahl, int sleeptime,
                             const std::vector<std::string>& starter, const std::string& simulator);

// The batch evaluated by the simulators (see Bewerter). With one simulator
// each individual is bred and sent once the one before it is filed, with the
// Parazahl that answer left; with several, since their answers come in any
// order, the whole batch is bred first and every request carries the
// Parazahl of the start of the batch. An answer's parameter count and the
// sleeptime it leaves hold from its filing on.
Stopgrund bewerte_Stapel(const Laufzustand& zustand, Indi* stuecke, int anzahl,
                         const Zucht& erzeuge, const Ablage& lege_ab, const Warteprobe& waehrend);

// The continuous evaluation by the simulators (see Bewerter): slot k of
// the requests belongs to simulator k, which gets the next request as soon
// as its answer is filed. Every request carries the Parazahl of the start,
// as a parallel batch's do.
Stopgrund bewerte_fortlaufend(const Laufzustand& zustand, std::vector<Auftrag> offen,
                              const Nachschub& frage, const Eingang& lege_ab,
                              const Warteprobe& waehrend);

// True when a batch is bred whole before its first request (several
// simulators), so that a replay can breed it the same way.
bool zuechte_vorab();

// The same, as the run's Bewerter.
Bewerter& Simulatoren();

// Waits up to Gnadenfrist_ms for every simulator to end, then sends SIGTERM,
// then SIGKILL to the process groups of those left, and of any process left
// in a group whose simulator ended; removes the instances' directories that
// are empty.
void beende_Instanzen();

// Long enough for a simulator that tidies up after its stop message, on a
// loaded machine too; a serial simulator used to be left to end whenever.
constexpr int Gnadenfrist_ms = 5000;

}  // namespace evolvo
