// A run's state: made by the run itself and handed by reference to the steps
// that read or change it, in place of the globals of population.h, which it
// takes over a group at a time. Its fields keep the system's names.
// German–English: Laufzustand = run state; Einstellungen = settings.
#pragma once

#include "base/population.h"
#include "base/zufall.h"

namespace evolvo {

// The breeding settings of the evolution strategy, from the strategy file.
struct Zuchteinstellungen {
    int Inzucht = 0;  // not 0: a parent may be paired with itself
    float tau0 = 0;   // the learning rate shared by all step sizes of an offspring
    float tau1 = 0;   // the learning rate of each step size alone
};

struct Laufzustand {
    // The problem's name from the problem file, which the reports, the
    // history and the error log name.
    char Name_of_the_Game[Textbreite] = "";
    // The error log, named once the banner is shown; before that a failure
    // can only be told on standard error.
    char Errorfile[Textbreite] = "";
    // The prefix of the transfer files, from the strategy file; the
    // exchange reads it from the state it is handed.
    char Transdir[Textbreite] = "";
    // Settings from the strategy file that only the generation loop and its
    // reports read; each starts as at program start.
    char Simuname[Textbreite] = "";
    int anzuzeigen = 10;
    int Abbruch = 0;
    // Milliseconds before every look for an answer; the exchange reads it
    // from the state it is handed.
    int optidelay = 0;
    // The run's direction: 1 to minimize, -1 to maximize; every comparison
    // of two values is made with it.
    int groesser = 0;
    // The pause before reading an answer, in seconds: the filing of each
    // answer stores what its readings leave, and the journal keeps it.
    int sleeptime = 1;
    // The run's own files, named in the strategy file; the stop turns the
    // result file into Status.Erg.
    char Histofile[Textbreite] = "";
    char Ergebfile[Textbreite] = "";
    Zuchteinstellungen Zucht;
    // The run's counters: the generation now bred, the one that brought the
    // best value so far (the count of "auto_stop" runs from it), that value,
    // and the generation of the strategy's last restart, from which the
    // count begins anew.
    int Generation = 0;
    int Bestgeneration = 0;
    double Bestwert = 0;
    int Neustartgeneration = 0;
    // A new best within --tol-fun/--tol-rel leaves Bestgeneration where it
    // was; the reports still name the generation the value itself came from.
    // Generation -1: no such best yet.
    double stiller_Bestwert = 0;
    int stille_Bestgeneration = -1;
    // The generator of every draw of the run, seeded at start-up.
    Zufallsgenerator Zufall;
};

}  // namespace evolvo
