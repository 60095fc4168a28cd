/*
 * Makes normal deviates in pairs: one call draws twice and returns the cosine half, the next hands
 * out the kept sine half.
 */
#include "optimizer/cma/normalquelle.h"

#include <cmath>

namespace evolvo {

// Adding 1 keeps out 0, whose logarithm is infinite.
double Normalquelle::Bruchteil() { return (static_cast<double>(motor_() >> 11) + 1.0) * 0x1.0p-53; }

double Normalquelle::operator()() {
    if (vorrat_da_) {
        vorrat_da_ = false;
        return vorrat_;
    }
    const double r = std::sqrt(-2.0 * std::log(Bruchteil()));
    const double winkel = 2.0 * M_PI * Bruchteil();
    vorrat_ = r * std::sin(winkel);
    vorrat_da_ = true;
    return r * std::cos(winkel);
}

}  // namespace evolvo
