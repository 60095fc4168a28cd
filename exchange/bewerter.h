// The one way a run has individuals evaluated: a batch at a time, each filed
// as soon as it and every one before it are back, in their order, so that a
// run on one simulator and a run on many file the same values in the same
// order. The simulators behind the transfer files are one implementation;
// the journal wraps it.
// German–English: Bewerter = evaluator; bewerte = evaluate; Zucht = breeding; Ablage = filing.
#pragma once

#include <functional>

#include "base/laufzustand.h"
#include "base/stopgrund.h"

namespace evolvo {

// Breeds individual j of the batch just before it is sent; a batch bred
// beforehand needs none.
using Zucht = std::function<void(int j)>;
// Files individual j; anything but Stopgrund::keiner ends the batch at once,
// and what is still out is abandoned, never filed. parazahl and sleeptime
// are the run's parameter count and reading pause as its answer leaves
// them, which hold from this filing on: the filing stores them, the
// evaluator never does.
using Ablage = std::function<Stopgrund(int j, int parazahl, int sleeptime)>;
// Asked while the batch waits for its simulators; anything but
// Stopgrund::keiner ends the batch at once, as a stop after filing does.
using Warteprobe = std::function<Stopgrund()>;

class Bewerter {
public:
    virtual ~Bewerter() = default;
    // Has stuecke[0 .. anzahl-1] evaluated under the run's settings in
    // zustand. keiner once all are filed, else why the batch ended early.
    virtual Stopgrund bewerte(const Laufzustand& zustand, Indi* stuecke, int anzahl,
                              const Zucht& erzeuge, const Ablage& lege_ab,
                              const Warteprobe& waehrend) = 0;
};

}  // namespace evolvo
