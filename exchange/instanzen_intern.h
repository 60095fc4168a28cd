// What the three parts of the simulator instances share among themselves:
// instanzen.cpp (process life: starting, watching, ending them), stapel.cpp
// (batch scheduling: a batch handed out and its answers collected) and
// fehlerregel.cpp (what a failed or late answer does). No part of the
// program outside them uses it.
// German–English: Antwortlage = what came back for one request; Stapel = batch.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/population.h"
#include "exchange/austausch.h"
#include "exchange/instanzen.h"

namespace evolvo::intern {

// Process life (instanzen.cpp).
long long jetzt();
// When a pause of so many seconds from now is over.
long long nach_Pause(int sekunden);
bool seriell();
// How the lines of the error log and of standard error name a simulator.
std::string Name(const Instanz& instanz);
std::string Grossname(const Instanz& instanz);
std::string Endtext(int status);
bool ist_geendet(Instanz& instanz, int& status);
// Kills what the simulator left, clears its transfer files and starts it again.
void erneuere(Instanz& instanz, const Laufzustand& zustand);

// Batch scheduling (stapel.cpp).
// What came back for one individual of the batch, kept until it is filed.
struct Antwortlage {
    bool da = false;
    std::int32_t gesendet = 0;
    int Parazahl_danach = 0;  // -1: the Parazahl stays as it is
    Indi Anfrage;             // as bred, for a retry after a failure
    int Versuch = 0;
    std::vector<int> Lesungen;  // parameter lines read in each reading
    bool aufgegeben = false;    // filed as nan after its retries
};

struct Stapel {
    // The run the batch belongs to, read as it stands: its lines name the
    // generation.
    const Laufzustand& zustand;
    Indi* stuecke;
    int anzahl;
    const Zucht& erzeuge;
    int Parazahl_anfangs;
    std::vector<Antwortlage> lagen;
    int naechstes = 0;
    int gezuechtet = 0;
    int aufgegeben = 0;
    // The run's parameter count as the answers filed so far leave it; each
    // filing hands it on, and the caller stores it.
    int Parazahl_abgelegt = 0;
    // The run's sleeptime the same way: the answers filed so far, taken as
    // if they had come one after another.
    int sleeptime_abgelegt = 0;
};

int Anfrage_Parazahl(const Stapel& stapel);
// The request of individual j written to the simulator, its deadline set.
void sende(Instanz& instanz, Stapel& stapel, int j);

// The failure rule (fehlerregel.cpp).
// What has gone wrong with the simulator, empty while nothing has.
std::string Fehlerart(Instanz& instanz);
[[noreturn]] void brich_ab_Ende(const Laufzustand& zustand, const Instanz& instanz, int pid,
                                const std::string& art);
void melde_Fehlerzahl();
void scheitere(Instanz& instanz, Stapel& stapel, const std::string& art);
void pruefe_Instanz(Instanz& instanz, Stapel& stapel);

}  // namespace evolvo::intern
