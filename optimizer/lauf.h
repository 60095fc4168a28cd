// The run as a whole: start-up, then generation after generation until the
// stop file or the stopping rule ends it.
#pragma once

namespace evolvo {

// What the console shows at an orderly stop, just before the last pause.
inline constexpr char Stopmeldung[] =
    "\n\n*******************************************\n"
    "Program stop by user or stopping condition.\n"
    "Simulator will also be stopped.\n"
    "*******************************************\n\n";

// The program's whole work; it ends the process itself.
int lauf();
// The same after the command line; a bad one ends the program with status 2
// before anything is shown or started.
int lauf(int argc, char** argv);

// After every offspring: a file named "stop" in the working directory
// (removed when found), or too many generations without a new best.
bool Stopdatei_gefunden();
bool Abbruch_erreicht();

// What ended a run; named on standard error after the stop notice.
// Fehlschlaege: every offspring of a generation failed. Journal: the journal
// could not be appended to; the run never goes on without it, and ends with
// status 1.
enum class Stopgrund { Stopdatei, Abbruch, Signal, Fehlschlaege, Journal };

// The exit status of a run stopped because every offspring of a generation
// failed.
constexpr int Fehlschlagstatus = 3;

// Writes Status.Erg, sends the stop message and ends: with status 0,
// 128 + the signal's number when a signal asked for the stop, or
// Fehlschlagstatus.
[[noreturn]] void stoppe(Stopgrund grund);

// The stop test after every offspring; the reason when one holds.
bool Stop_verlangt(Stopgrund& grund);

}  // namespace evolvo
