// The journal of a run (--journal FILE): its settings, then one record per
// evaluation in the order the evaluations are filed, each line appended whole
// with its own checksum (the format: journalformat.h). --resume FILE repeats
// the recorded run from it without asking the simulator, reading the
// records as it goes, then goes on live, appending to it.
// German–English: Journal = journal; im_Nachspielen = replaying; vermerke = note.
#pragma once

#include <string>

#include "base/laufzustand.h"
#include "base/population.h"
#include "base/stopgrund.h"
#include "exchange/bewerter.h"

namespace evolvo {

// After the command line: refuses a --journal that exists, reads a --resume
// journal through and takes its seed. Every refusal leaves the run with
// status 1 (verlasse_Lauf); the journal of a finished run leaves it with
// status 0 and names its result.
void bereite_Journal_vor();

// After the configuration: a new journal gets its settings; a resumed one is
// checked against the configuration files and the history file, then the
// history file is cut back to its length when the journal began, since the
// replay writes that part again. What the history and the result file held
// is kept until the replay has passed the journal's end.
void beginne_Journal(const Laufzustand& zustand);

// The run's evaluation with the journal around it: from the journal while
// it holds the evaluations, recorded in it after that. Without a journal,
// innen itself. A replayed request that differs from the recorded one ends
// the batch with Stopgrund::Verweigert, an append that fails with
// Stopgrund::Journal.
Bewerter& mit_Journal(Bewerter& innen);

// True while recorded evaluations are still to be replayed.
bool im_Nachspielen();
// The evaluations replayed so far.
long long nachgespielte_Bewertungen();

// The stop the journal recorded after a filed evaluation, once the replay
// has reached it.
bool Journalstop(Stopgrund& grund);
// The stop the journal recorded while the run waited, once the replay has
// reached it: the next evaluation would be live.
bool Journalstop_beim_Warten();

// A restart of the strategy after generation, with its new number of
// samples; a resume that replays one already recorded adds none.
void vermerke_Neustart(int generation, int lambda);

// Called by stoppe before and after the stop sequence; the end names the
// generation the run ends in.
void vermerke_Stop(Stopgrund grund);
void vermerke_Ende(int generation);

// A resume refused during its replay puts the history and the result file
// back as they were before it began.
void stelle_Dateien_wieder_her();

}  // namespace evolvo
