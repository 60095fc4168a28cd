// The run's one source of randomness: a 15-bit linear congruential generator
// whose sequence is fixed by its seed, whatever the platform's own rand does.
// The run state owns it and hands it to every draw, so that two runs in one
// process never share a sequence.
// German–English: Zufall = chance; Zufallszustand = generator state; Bruchteil = fraction.
#pragma once

#include <cstdint>

namespace evolvo {

struct Zufallsgenerator {
    std::uint32_t Zufallszustand = 1;  // 1 before the first seeding

    void srand(std::uint32_t saat);
    int rand();                              // 0 .. 32767, one generator step
    double Bruchteil();                      // k/32767 with k in 0 .. 32766, one step
    double Random(double a, double b);       // uniform between a and b, one step
    double nRand(double mittel, double sd);  // normal deviate, two steps
};

}  // namespace evolvo
