// The run as a whole: start-up, then generation after generation until the
// stop file or the stopping rule ends it.
// German–English: Lauf = run; stoppe = stop; Stopdatei = stop file; Stopmeldung = stop message.
#pragma once

#include "base/laufzustand.h"
#include "base/stopgrund.h"
#include "exchange/bewerter.h"

namespace evolvo {

// What the console shows at an orderly stop, just before the last pause.
inline constexpr char Stopmeldung[] =
    "\n\n*******************************************\n"
    "Program stop by user or stopping condition.\n"
    "Simulator will also be stopped.\n"
    "*******************************************\n\n";

// The program's whole work; returns the exit status for main, which alone
// ends the process.
int lauf();
// The same on a state the caller holds, which keeps what the run left in it.
int lauf(Laufzustand& zustand);
// The same after the command line; a bad one gives status 2 before anything
// is shown or started.
int lauf(int argc, char** argv);

// After every offspring: a file named "stop" in the working directory
// (removed when found), or too many generations without a new best.
bool Stopdatei_gefunden();
bool Abbruch_erreicht(const Laufzustand& zustand);

// The exit status of a run stopped because every offspring of a generation
// failed.
constexpr int Fehlschlagstatus = 3;

// The one end of a run that stops in order, whatever noticed the reason,
// run once from the generation loop: writes Status.Erg, sends the stop
// message, names the reason on standard error, pauses and returns the exit
// status: 0, 128 + the signal's number when a signal asked for the stop,
// Fehlschlagstatus, or 1 when the journal could not be written. A resumed
// run that is not the journal's (Verweigert) only sends the stop message
// and returns 1.
int stoppe(Stopgrund grund, Laufzustand& zustand);

// The population's sizes, Bestenzahl and Indizahl, as the strategy needs
// them: set here alone, once the strategy is chosen and after each restart.
void belege_Plaetze();

// The stop test after every offspring; the reason when one holds, else
// Stopgrund::keiner.
Stopgrund Stoptest(const Laufzustand& zustand);

// While the run waits for its simulators: the stop file once it has stood
// for a second with no answer coming.
Stopgrund Stop_beim_Warten();

// How the run has its individuals evaluated: its simulators, with the
// journal around them when there is one.
Bewerter& bewerter();

}  // namespace evolvo
