#include "peakprobe/glocke.h"

#include <cmath>

namespace peakprobe {

namespace {

// The curve's limit for a width shrinking to 0: all of it sits at the centre.
float spitze(double abstand, float A) { return abstand == 0 ? A : 0.0f; }

}  // namespace

float glocke(float x, float A, float M, float s) {
    const double abstand = static_cast<double>(x) - M;
    if (s == 0) return spitze(abstand, A);
    const double exponent = -abstand * abstand / ((static_cast<double>(s) + s) * s);
    return static_cast<float>(A * std::exp(exponent));
}

}  // namespace peakprobe
