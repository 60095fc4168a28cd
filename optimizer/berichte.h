// What a run leaves behind: the console report after every generation, the
// history file, the result file and the error log.
// German–English: berichte = report; Grabsteine = tombstones (result file); Historie = history.
#pragma once

#include <string>

#include "base/laufzustand.h"

namespace evolvo {

// Lists the best individuals, and records a new best in the history file and
// the result file. Ends the program when the history file cannot be written.
void berichte(Laufzustand& zustand);

// Rewrites the result file named in Ergebfile. A reader sees the old file or
// the new one, never a part of one; when it cannot be written, nothing changes.
void setze_Grabsteine(const Laufzustand& zustand);

// Appends a line to the history file. When it cannot be written, the run
// ends: message, stop message to the simulator, 5 seconds, status 1.
void schreibe_Historie(const Laufzustand& zustand, const std::string& zeile);

}  // namespace evolvo
