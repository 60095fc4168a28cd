// The starts of --multistart: points of the Halton sequence (bases 2, 3, 5,
// 7, ... one prime per parameter), which fill the box more evenly than
// random points and are the same on every run, so that a killed multistart
// run finds the same starts again.
#pragma once

#include <vector>

namespace evolvo::fit {

// The radical inverse of index in base: its digits mirrored behind the
// point, in [0, 1).
double radical_inverse(unsigned long index, unsigned base);

// Point index (from 1; index 0 is the box's lower corner) of the sequence in
// dimensions coordinates, each in [0, 1).
std::vector<double> halton_point(unsigned long index, unsigned dimensions);

}  // namespace evolvo::fit
