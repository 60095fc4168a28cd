#pragma once

namespace peakprobe {

// The Gaussian bell curve A * exp(-(x - M)^2 / (2 s^2)) at x. The exponent
// is formed in double precision from the float inputs; only the result is
// rounded to float.
float glocke(float x, float A, float M, float s);

}  // namespace peakprobe
