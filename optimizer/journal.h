// The journal of a run (--journal FILE): its settings, then one record per
// evaluation in the order the evaluations are filed, each line appended whole
// with its own checksum. --resume FILE repeats the recorded run from it
// without asking the simulator, then goes on live, appending to it.
//
// Every line is tab-separated fields, the last one "*" and the FNV-1a hash
// (32 bits, 8 hex digits) of the line before that tab. Texts in fields are
// escaped: backslash, tab and newline as \\, \t and \n.
//   evolvo-journal 1
//   version  <the program's version line>
//   seed     <the seed the run used>
//   strategy cma         (only for a run with --strategy cma)
//   history  <history file>  <its length in bytes when the journal began>
//   file     conditio.dat|strateg.dat  <the whole file>
//   eval     <generation> <request as sent> <Kennzahl> <Parazahl>
//            <Para Streu>... <Mama> <Papa> <Alter> <Wert> <sleeptime>
//   stop     file|auto_stop      (the run decided to stop)
//   end      <best value> <generation>  (the stop sequence is done)
#pragma once

#include <functional>
#include <string>

#include "bewerter.h"
#include "population.h"
#include "stopgrund.h"

namespace evolvo {

// After the command line: refuses a --journal that exists, reads a --resume
// journal and takes its seed. Every refusal ends the program with status 1;
// the journal of a finished run ends it with status 0 and names its result.
void bereite_Journal_vor();

// After the configuration: a new journal gets its settings; a resumed one is
// checked against the configuration files, and the history file is cut back
// to its length when the journal began, since the replay writes that part
// again.
void beginne_Journal();

// The run's evaluation with the journal around it: from the journal while
// it holds the evaluations, recorded in it after that. Without a journal,
// innen itself. A replayed request that differs from the recorded one ends
// the batch with Stopgrund::Verweigert, an append that fails with
// Stopgrund::Journal.
Bewerter& mit_Journal(Bewerter& innen);

// True while recorded evaluations are still to be replayed.
bool im_Nachspielen();

// The stop the journal recorded, once the replay has reached it.
bool Journalstop(Stopgrund& grund);

// Called by stoppe before and after the stop sequence.
void vermerke_Stop(Stopgrund grund);
void vermerke_Ende();

// FNV-1a over a text, as every journal line carries it.
std::uint32_t Pruefsumme(const std::string& text);

}  // namespace evolvo
