// The two configuration files of a run: the problem file conditio.dat and the
// strategy file strateg.dat, read once at start-up from the working directory.
// Every fault is shown here with its own message and leaves the run with
// status 1 (verlasse_Lauf, its grund the line on standard error).
// German–English: Konfiguration = configuration; lies = read; Problemdatei = problem file.
#pragma once

#include "base/laufzustand.h"

namespace evolvo {

// The fixed texts that the console and the error log show, in one place for
// the program and for the tests that compare against them.
inline constexpr char Banner[] =
    "\n\n"
    "  ************************************************** \n"
    "  * GAV                                            *\n"
    "  * for general problem definitions                *\n"
    "  *                                                *\n"
    "  **************************************************\n\n";
inline constexpr char Problemdatei_fehlt[] = "Initialization file couldn't be opened!!\n\n";
inline constexpr char Strategiedatei_fehlt[] = "Strategy file couldn't be read!\n";
inline constexpr char Kopfzeile_fehlerhaft[] = "\aFaulty initialization file at header line!\n\n";
inline constexpr char Richtung_fehlerhaft[] =
    "\aFaulty initialization file at \"minimize/maximize\"!\n";
inline constexpr char Elternzahl_fehlerhaft[] =
    "\aFaulty initialization file at \"best\": at least 2 parents needed, or 1 with "
    "\"inbreeding\" 1; the population must be larger by at least 1!\n";
inline constexpr char Mit_Rekombination[] = "True recombinations required.\n";
inline constexpr char Ohne_Rekombination[] = "Mutations without recombination are allowed.\n";

// Names the error log and prints the banner.
void zeige_Banner(Laufzustand& zustand);

// Reads conditio.dat into zustand's Name_of_the_Game, Limits, Parazahl and
// Limitzahl.
void lies_Problemdatei(Laufzustand& zustand);

// Reads strateg.dat into the strategy settings, the run's own among them
// into zustand, clamps the population sizes and returns the spread of the
// first parents.
float lies_Strategiedatei(Laufzustand& zustand);

}  // namespace evolvo
