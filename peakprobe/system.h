// The seam between the evaluator and the passage of time: the pauses. The
// shipped program waits for real; tests put in their own, so the failure
// paths run without waiting.
#pragma once

#include <functional>

namespace peakprobe {

struct Systemzugang {
    std::function<void(int sekunden)> warte;  // pause whole seconds
};

// The hooks in use. A test double starts from echter_Systemzugang() and
// replaces only the hooks it needs, so that none is ever left empty.
Systemzugang& systemzugang();
// The hooks the shipped program uses.
Systemzugang echter_Systemzugang();

// Standard output is flushed first, so a message shows up before the pause
// even when the console is a pipe.
void warte(int sekunden);

}  // namespace peakprobe
