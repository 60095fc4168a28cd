// Several simulator instances side by side. Instance k of N has the transfer
// prefix <Transdir>evolvo.k/, a directory of its own, and learns it from the
// environment (EVOLVO_TRANSFER, EVOLVO_INSTANCE, EVOLVO_INSTANCES). The
// individuals of one batch are handed to whichever instance is free and
// filed strictly in their own order, so that the run stays the serial one.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "population.h"

namespace evolvo {

struct Instanz {
    int Nummer = 0;  // from 1
    std::string Praefix;
    int pid = -1;       // -1 once the process is gone
    int sleeptime = 0;  // the pause before reading, adapted for this instance alone
    bool benutzt = false;
    int Auftrag = -1;  // the individual out with this instance, -1 while free
    long long naechster_Blick = 0;
    long long Frist = 0;  // when the request out counts as failed, 0 for never
};

// How failed evaluations are met. Inactive, an instance that ends while its
// request is out, or an answer left incomplete, ends the run, and an answer
// is waited for without end. Active, each such failure, and a request out
// longer than Zeitgrenze_ms, ends and restarts the instance and sends the
// request again, up to Wiederholungen times; after that the offspring is
// filed with a value that is not a number, or the run ends (stoppen).
struct Fehlerregel {
    bool aktiv = false;
    long long Zeitgrenze_ms = 0;  // 0: no time limit
    int Wiederholungen = 1;
    bool stoppen = false;
};
Fehlerregel& fehlerregel();

// Failed attempts so far, and evaluations given up after their retries.
int Fehlversuche();
int aufgegebene_Bewertungen();

// Empty in a serial run.
std::vector<Instanz>& Instanzen();

// Makes the instances' directories, clears what a broken run left in them,
// and starts every instance as /bin/sh -c 'exec <starter> <simulator>' in the
// working directory. The reason when one could not be started, else empty.
// From here on every end of the process ends the instances too.
std::string starte_Instanzen(int anzahl, const std::vector<std::string>& starter,
                             const std::string& simulator);

// Has stuecke[0 .. anzahl-1] evaluated side by side, and hands each to
// lege_ab in their order once it and all before it are back. Every request
// carries the Parazahl of the start of the batch; an answer's parameter count
// holds from the next batch on. A failure ends the run; false when a signal
// asks the run to stop first. Answers still out when lege_ab ends the run are
// abandoned, never filed.
bool bewerte_nebeneinander(Indi* stuecke, int anzahl, const std::function<void(int)>& lege_ab);

// The stop message to every instance.
void sende_Stopnachricht_an_alle();

// Waits up to Gnadenfrist_ms for every instance to end, then sends SIGTERM,
// then SIGKILL to the process groups of those left, and removes the
// instances' directories that are empty.
void beende_Instanzen();

constexpr int Gnadenfrist_ms = 2000;

}  // namespace evolvo
