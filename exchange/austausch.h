// evolvo's side of the hand-over to the simulator: four small text files whose
// names start with the Transdir prefix. A request is o2s.dat announced by
// o2s.msg; the answer is s2o.dat announced by s2o.msg.
#pragma once

#include <cstdio>
#include <string>

#include "population.h"

namespace evolvo {

// Readings of one answer that may break off before the run is given up.
constexpr int Lesegrenze = 10;

// The error-log block of a failed hand-over, line by line as printf formats:
// the task's name, the generation, an optional explanation, the closing line.
inline constexpr char Fehlerblock_Aufgabe[] = "Run time problem executing the task \"%s\":\n";
inline constexpr char Fehlerblock_Generation[] =
    "Faulty transmission of an individual in %d. generation\n";
inline constexpr char Fehlerblock_Schluss[] = "Execution is stopped\n\n";
// The explanation when an answer never became complete: its file, Lesegrenze.
inline constexpr char Antwort_unvollstaendig[] =
    "Answer file <%s> still incomplete after %d readings\n";

// Transdir with a fixed file name behind it.
std::string Transfername(const char* name);

// The request for ind with the current Parazahl, as verschicke writes it.
std::string Anfragetext(const Indi& ind);

// Writes the request for ind with the current Parazahl. 0 when the request
// file or its message file cannot be created, else 1.
int verschicke(const Indi& ind);

// What empfange returns when a signal asked the run to stop before the
// answer was taken.
constexpr int Unterbrochen = 2;

// Waits for the simulator's answer and takes it whole into ind, Parazahl
// included. 0 when the answer stayed incomplete for Lesegrenze readings,
// Unterbrochen when a signal came first.
int empfange(Indi& ind);

// Reads one answer from an open file into ind. False when the reading breaks
// off before the value: in the parameter part, the trailing numbers or the
// value itself. Lowers sleeptime for every parameter line read in full.
bool lies_Antwort(std::FILE* f, Indi& ind);

// Has ind evaluated: sent, and the answer taken back. A failure ends the run
// (brich_ab_Uebertragung). False when a signal asks the run to stop before
// the answer came: the caller stops the run.
bool lasse_bewerten(Indi& ind);

// The end of a run whose individual could not be handed over: the error-log
// block (with an extra line of explanation when one is given), a last stop
// message so that the simulator ends too, and exit status -1.
[[noreturn]] void brich_ab_Uebertragung(const std::string& grund = "");

// Tells the simulator to end: slot 0 sent with Parazahl 0. Nothing is awaited.
void sende_Stopnachricht();

}  // namespace evolvo
