// The one seam between the optimizer and the passage of time: pauses, the
// clock, the command interpreter and the end of the process. The shipped
// program uses the real ones; tests put in their own so that the real logic
// runs without five-second pauses and without leaving the test process.
#pragma once

#include <ctime>
#include <string>

namespace evolvo {

struct Systemzugang {
    void (*warte)(int sekunden);         // pause whole seconds
    std::time_t (*uhrzeit)();            // calendar time, for the seed
    void (*beende)(int status);          // end the process; must not return
    int (*kommando)(const char* zeile);  // hand a line to the command interpreter
    // Returns when something changes in the directory, or after millisekunden.
    void (*beobachte)(const char* verzeichnis, int millisekunden);
};

// The hooks in use; tests may replace single ones.
Systemzugang& systemzugang();
// The hooks the shipped program uses.
Systemzugang echter_Systemzugang();

// Standard output is flushed before every pause and at the end, so a run that
// is watched through a pipe shows what happened up to the moment it waits.
void warte(int sekunden);
std::time_t uhrzeit();
[[noreturn]] void beende(int status);
int kommando(const std::string& zeile);

// The longest wait between two looks for a file that does not report its
// arrival: a directory on a network file system may never send a change.
constexpr int Blickabstand_ms = 20;

// Waits until the directory that holds datei changes, at most Blickabstand_ms.
void warte_auf_Aenderung(const std::string& datei);

// The directory part of a file name: "." for a bare name.
std::string Verzeichnis_von(const std::string& datei);

}  // namespace evolvo
