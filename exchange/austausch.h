// evolvo's side of the hand-over to the simulator: four small text files whose
// names start with a transfer prefix. A request is o2s.dat announced by
// o2s.msg; the answer is s2o.dat announced by s2o.msg.
//
// The functions that take the prefix, the parameter count and the pause as
// arguments do the work; verschicke, empfange and lasse_bewerten are the
// run's own calls, on Transdir and Parazahl; the pause is the caller's.
// German–English: Austausch = exchange; verschicke = send; empfange = receive; Anfrage = request.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "base/laufzustand.h"
#include "base/stopgrund.h"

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

// A prefix with a fixed file name behind it.
std::string Transfername(const std::string& praefix, const char* name);

// The request for ind with parazahl parameter lines.
std::string Anfragetext(const Indi& ind, int parazahl);
std::string Anfragetext(const Indi& ind);

// Writes the request under the prefix. False when the request file or its
// message file cannot be created.
bool schreibe_Anfrage(const std::string& praefix, const Indi& ind, int parazahl);

// Writes the request for ind on zustand's Transdir with the current
// Parazahl. 0 when the request file or its message file cannot be created,
// else 1.
int verschicke(const Laufzustand& zustand, const Indi& ind);

// One reading of an answer file.
struct Lesung {
    bool vollstaendig = false;  // read through the value
    int Parazahl = 0;           // the count the answer announces, within Limitzahl
    int Zeilen = 0;             // parameter lines read in full
    // The Kennzahl as written when it is beyond a 32-bit integer (its first
    // 60 characters); the individual's Kennzahl is then left as it was.
    std::string Kennzahl_ausser_Bereich;
};

// Reads one answer from an open file into ind, expecting parazahl parameter
// lines unless its header announces another count. Incomplete when the
// reading breaks off before the value: in the parameter part, the trailing
// numbers or the value itself.
Lesung lies_Antwort(std::FILE* f, Indi& ind, int parazahl);

// How taking an answer ended.
enum class Abholung { fertig, unvollstaendig, Signal, gescheitert };

// What taking one answer gave, beside the individual itself.
struct Abgeholt {
    Abholung Ergebnis = Abholung::fertig;
    int Parazahl = 0;                     // the answer's count, for the run to take over
    std::vector<int> Lesungen;            // parameter lines read in each reading
    std::string Grund;                    // why it failed, from the watch
    std::string Kennzahl_ausser_Bereich;  // of the last reading, see Lesung
};

// Asked while an answer file is waited for: why the simulator will never
// finish it (it ended, its time is up), empty while it may.
using Wache = std::function<std::string()>;

// Takes the answer whose message file is there: removes the message file,
// pauses sleeptime seconds before every reading, reads the answer file
// (looking for it again while it does not exist yet), and reads it again
// after a pause 2 seconds longer while it is incomplete, up to Lesegrenze
// readings. Every parameter line read in full lowers sleeptime by 1, down to
// 0. Removes the answer file once it is read whole.
// What one reading of an answer file found.
enum class Leseschritt { fertig, unvollstaendig, fehlt };

// The one reading of an answer, after its message file has gone: the answer
// file opened (fehlt while it does not exist yet) and read once into ind.
// Every parameter line read in full lowers sleeptime by 1, down to 0; an
// incomplete reading raises it by 2 afterwards. A complete answer's file is
// removed. The reading is counted in abgeholt.
Leseschritt lies_einmal(const Laufzustand& zustand, const std::string& praefix, Indi& ind,
                        int parazahl, int& sleeptime, Abgeholt& abgeholt);

// With erste_ohne_Pause the first reading comes at once.
Abgeholt hole_Antwort(const Laufzustand& zustand, const std::string& praefix, Indi& ind,
                      int parazahl, int& sleeptime, const Wache& wache,
                      bool erste_ohne_Pause = false);

// The pause before every look for an answer's message file: whole seconds of
// optidelay (milliseconds), never negative.
int Blickpause(int optidelay);

// What empfange returns when a signal asked the run to stop before the
// answer was taken.
constexpr int Unterbrochen = 2;

// Waits, with the looks of zustand.optidelay, for the simulator's answer on Transdir and takes it
// whole into ind, with the reading pause sleeptime, which the readings change as hole_Antwort says;
// parazahl, the count the request went out with, becomes the answer's. 0 when the answer stayed
// incomplete for Lesegrenze readings, Unterbrochen when a signal came first.
int empfange(const Laufzustand& zustand, Indi& ind, int& parazahl, int& sleeptime);

// Has ind evaluated by the run's simulator: sent with Parazahl and
// sleeptime, and the answer taken back, its parameter count into parazahl
// and the pause it leaves into sleeptime. A failure ends the
// run (brich_ab_Uebertragung). False when a signal asks the run to stop
// before the answer came: the caller stops the run.
bool lasse_bewerten(const Laufzustand& zustand, Indi& ind, int& parazahl, int& sleeptime);

// A transfer file that could not be opened because the process has no file
// descriptor left (errno EMFILE or ENFILE) will not open by trying again:
// the line that names it and the cause, for brich_ab_Uebertragung; empty
// for any other reason.
std::string Deskriptorgrund(const std::string& datei);

// The end of a run whose individual could not be handed over: the error-log
// block naming zustand's generation (with an extra line of explanation when one is given), a last
// stop message so that the simulator ends too; the run is left with exit status -1 (verlasse_Lauf).
[[noreturn]] void brich_ab_Uebertragung(const Laufzustand& zustand, const std::string& grund = "");

// Tells the simulator, or every instance, to end: slot 0 sent as a request
// of 0 parameters (the one simulator on zustand's Transdir); the run's
// Parazahl stays. Nothing is awaited.
void sende_Stopnachricht(const Laufzustand& zustand);

}  // namespace evolvo
