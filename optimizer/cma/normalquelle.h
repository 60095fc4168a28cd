// The normal source of covariance matrix adaptation (Normalquelle: normal
// source): standard normal deviates that a seed fixes on every platform.
// German–English: Normalquelle = normal source; Bruchteil = fraction; gleichverteilt = uniform.
#pragma once

#include <cstdint>
#include <random>

namespace evolvo {

// Standard normal deviates from the raw 64-bit outputs of std::mt19937_64 by
// the Box-Muller transform, so that a seed gives the same numbers with every
// standard library (whose own distributions may differ).
class Normalquelle {
public:
    explicit Normalquelle(std::uint64_t saat) : motor_(saat) {}
    // Not copied: a copy handed on by value would repeat the same numbers.
    Normalquelle(const Normalquelle&) = delete;
    Normalquelle& operator=(const Normalquelle&) = delete;
    double operator()();
    // A uniform draw in (0, 1], from the same generator.
    double gleichverteilt() { return Bruchteil(); }

private:
    double Bruchteil();  // (k + 1) / 2^53 for the top 53 bits k: in (0, 1]
    std::mt19937_64 motor_;
    bool vorrat_da_ = false;
    double vorrat_ = 0;
};

}  // namespace evolvo
