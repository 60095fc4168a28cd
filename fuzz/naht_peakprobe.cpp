/*
 * Replaces peakprobe's hooks; Ende carries the exit status up to the target's catch.
 */
#include "gemeinsam.h"
#include "system.h"

namespace fuzz {

namespace {

void warte_nicht(int /*sekunden*/) {}
void wirf_Ende(int status) { throw Ende{status}; }

}  // namespace

void ersetze_peakprobe_Naht() { peakprobe::systemzugang() = {warte_nicht, wirf_Ende}; }

}  // namespace fuzz
