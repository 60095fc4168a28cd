#pragma once

namespace peakprobe {

// Reads up to 99 (x, y) pairs from the data file into Messdat and sets
// Messdatzahl; false, once said so, for a file that cannot be read or holds
// no complete pair.
bool lies_Messdaten();

}  // namespace peakprobe
