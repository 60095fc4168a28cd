// One run to one set of transfer files. Two runs on the same prefix would
// take each other's answers, so a run holds an advisory lock on
// <prefix>evolvo.lock from start-up to its end; the file is removed when the
// run ends.
#pragma once

namespace evolvo {

// Takes the lock, or refuses the run (a line on standard error naming the
// other run, status 1) when another run holds it.
void belege_Transferdateien();

// Removes the four transfer files a broken run may have left behind, with a
// line on standard error naming them. Only under the lock: the files of a
// run that is alive are never touched.
void raeume_Transferdateien();

}  // namespace evolvo
