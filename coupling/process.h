// What evolvo-sim knows of its own process: the signals that tell it to end,
// the clock, and its parent. evolvo starts it and is the only one to ask it
// anything, so when evolvo is gone, nothing is left to answer: it ends at
// once, and the running command's process group with it.
#pragma once

#include <string>

namespace evolvo::coupling {

// SIGINT, SIGTERM and SIGHUP are noted, not obeyed at once, so that the
// running command's group is ended first; the death of the parent is sent as
// SIGTERM (PR_SET_PDEATHSIG) and noted as well.
void catch_signals();

// Remembers the parent and asks the kernel to tell of its death; a parent
// that died before is seen at once.
void watch_parent();

// The signal noted, or 0; and the parent gone since watch_parent().
int received_signal();
bool parent_gone();

// True once a signal came or the parent has gone: every wait and every
// reading asks this between its steps.
bool stop_requested();

// Why the program ends when stop_requested() turned true: for the status and
// stderr's line.
std::string stop_reason();
int stop_status();

// Seconds of a monotonic clock.
double now();

}  // namespace evolvo::coupling
