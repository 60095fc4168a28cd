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

}  // namespace evolvo
