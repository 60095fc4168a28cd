// One run to one set of transfer files. Two runs on the same prefix would
// take each other's answers, so a run holds an advisory lock on
// <prefix>evolvo.lock from start-up to its end; the file is removed when the
// run ends. It names the run's process and, once they run, its simulators,
// so that a run after a crash can end a simulator the crashed run left.
// German–English: Sperre = lock; belege = take; raeume = clear; Transferdateien = transfer files.
#pragma once

#include <string>
#include <vector>

namespace evolvo {

// Takes the lock of the transfer files under praefix, or refuses the run (a line on standard error
// naming the other run, status 1) when another run holds it. A lock left by a run that is gone
// whose simulators still run in this directory: they are ended (SIGTERM, SIGKILL after a second),
// each with a line on standard error.
void belege_Transferdateien(const std::string& praefix);

// Records the simulators' process ids in the lock.
void trage_Simulatoren_ein(const std::vector<int>& pids);

// Removes the four transfer files a broken run may have left behind, with a
// line on standard error naming them. Only under the lock: the files of a
// run that is alive are never touched.
void raeume_Transferdateien(const std::string& praefix);

}  // namespace evolvo
