// The seam between the evaluator and the process around it: the pauses and
// the end of the process. The shipped program uses the real ones; tests put
// in their own, so the failure paths run without waiting and without ending
// the test process.
#pragma once

#include <functional>

namespace peakprobe {

struct Systemzugang {
    std::function<void(int sekunden)> warte;  // pause whole seconds
    std::function<void(int status)> beende;   // end the process; must not return
};

// The hooks in use. A test double starts from echter_Systemzugang() and
// replaces only the hooks it needs, so that none is ever left empty.
Systemzugang& systemzugang();
// The hooks the shipped program uses.
Systemzugang echter_Systemzugang();

// Standard output is flushed first, so a message shows up before the pause
// even when the console is a pipe.
void warte(int sekunden);
[[noreturn]] void beende(int status);

}  // namespace peakprobe
