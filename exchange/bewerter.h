// The one way a run has individuals evaluated: a batch at a time, each filed
// as soon as it and every one before it are back, in their order, so that a
// run on one simulator and a run on many file the same values in the same
// order; or continuously (an asynchronous run), every simulator kept busy
// and each answer filed as it comes. The simulators behind the transfer
// files are one implementation; the journal wraps it.
// German–English: Bewerter = evaluator; bewerte = evaluate; Zucht = breeding; Ablage = filing.
#pragma once

#include <functional>
#include <vector>

#include "base/laufzustand.h"
#include "base/population.h"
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

// A request of a continuous evaluation: the individual as bred and its
// number in the order of asking (Folge), which its answer keeps.
struct Auftrag {
    Indi Stueck;
    long long Folge = 0;
};
// Asked for a new request whenever a simulator is free, and right after
// each answer is filed, so that a replay asks at the same points.
using Nachschub = std::function<Auftrag()>;
// Files an answer as it came (arrival order); aufgegeben when it is the nan
// of an evaluation given up after its retries. Anything but Stopgrund::keiner
// ends the evaluation, and what is out is abandoned.
using Eingang =
    std::function<Stopgrund(const Auftrag& antwort, int parazahl, int sleeptime, bool aufgegeben)>;

class Bewerter {
public:
    virtual ~Bewerter() = default;
    // Has stuecke[0 .. anzahl-1] evaluated under the run's settings in
    // zustand. keiner once all are filed, else why the batch ended early.
    virtual Stopgrund bewerte(const Laufzustand& zustand, Indi* stuecke, int anzahl,
                              const Zucht& erzeuge, const Ablage& lege_ab,
                              const Warteprobe& waehrend) = 0;
    // Keeps every simulator busy until a stop reason comes: offen are
    // requests asked for already (a replay's, still out when the journal
    // ended), sent first; each free simulator after them gets a new one from
    // frage. Returns why it ended, never keiner.
    virtual Stopgrund bewerte_fortlaufend(const Laufzustand& zustand, std::vector<Auftrag> offen,
                                          const Nachschub& frage, const Eingang& lege_ab,
                                          const Warteprobe& waehrend) = 0;
};

}  // namespace evolvo
