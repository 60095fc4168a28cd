#pragma once

namespace peakprobe {

// Sums the squared deviations of the curve from every point into Qsum and
// shows each point's contribution on the console.
void summiere();

// Turns the sum in Qsum into the mean over Messdatzahl points and shows it.
void mittle();

}  // namespace peakprobe
