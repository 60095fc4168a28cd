// Why a run ends in order. The parts of a run that notice a reason to stop
// (the stop tests, a signal, the failure rule, the journal) hand it to the
// generation loop, which runs the one stop sequence for all of them.
// German–English: Stopgrund = stop reason; keiner = none; Fehlschlaege = failures; Regel = rule.
#pragma once

namespace evolvo {

// keiner: go on. Stopdatei_beim_Warten: the stop file, found while the run
// waited for its simulators, and the answers out abandoned. Fehlschlaege: every evaluation of a
// batch failed. Journal: the journal could not be appended to; the run never goes on without it.
// Verweigert: a resumed run turned out not to be the journal's; it ends
// without a result file. Regel: a stopping rule of the strategy held at the
// end of a generation.
enum class Stopgrund {
    keiner,
    Stopdatei,
    Stopdatei_beim_Warten,
    Abbruch,
    Signal,
    Fehlschlaege,
    Journal,
    Verweigert,
    Regel
};

}  // namespace evolvo
