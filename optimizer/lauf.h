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

// After every offspring: a file named "stop" in the working directory
// (removed when found), or too many generations without a new best.
bool Stopdatei_gefunden();
bool Abbruch_erreicht();

// Writes Status.Erg, sends the stop message and ends with status 0.
[[noreturn]] void stoppe();

}  // namespace evolvo
