/*
 * Builds each Halton coordinate by mirroring the index's digits in that dimension's own prime
 * base.
 */
#include "fit/halton.h"

namespace evolvo::fit {

namespace {

unsigned nth_prime(unsigned n) {
    unsigned found = 0;
    for (unsigned p = 2;; ++p) {
        bool prime = true;
        for (unsigned d = 2; d * d <= p && prime; ++d) prime = p % d != 0;
        // n counts from 0: 0 gives 2, 2 gives 5.
        if (prime && found++ == n) return p;
    }
}

}  // namespace

double radical_inverse(unsigned long index, unsigned base) {
    double x = 0, scale = 1.0 / base;
    // Lowest digit first: index 6 in base 2 gives 0/2 + 1/4 + 1/8 = 0.375.
    for (; index > 0; index /= base, scale /= base) x += static_cast<double>(index % base) * scale;
    return x;
}

std::vector<double> halton_point(unsigned long index, unsigned dimensions) {
    std::vector<double> u(dimensions);
    for (unsigned d = 0; d < dimensions; ++d) u[d] = radical_inverse(index, nth_prime(d));
    return u;
}

}  // namespace evolvo::fit
