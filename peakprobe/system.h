// The seam between the evaluator and the process around it: the pauses and
// the end of the process. The shipped program uses the real ones; tests put
// in their own, so the failure paths run without waiting and without ending
// the test process.
#pragma once

namespace peakprobe {

struct Systemhaken {
    void (*warte)(int sekunden);  // pause whole seconds
    void (*beende)(int status);   // end the process; must not return
};

// The hooks in use; tests may replace single ones.
Systemhaken& systemhaken();
// The hooks the shipped program uses.
Systemhaken echte_Systemhaken();

// Standard output is flushed first, so a message shows up before the pause
// even when the console is a pipe.
void warte(int sekunden);
[[noreturn]] void beende(int status);

}  // namespace peakprobe
