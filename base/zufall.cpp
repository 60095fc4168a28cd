#include "base/zufall.h"

#include <cmath>

namespace evolvo {

void Zufallsgenerator::srand(std::uint32_t saat) { Zufallszustand = saat; }

int Zufallsgenerator::rand() {
    Zufallszustand = Zufallszustand * 69069u + 5u;  // arithmetic modulo 2^32
    return static_cast<int>((Zufallszustand >> 16) & 32767u);
}

// The modulus 32767 folds the output 32767 onto 0, so the fraction never
// reaches 1.
double Zufallsgenerator::Bruchteil() { return (rand() % 32767) / 32767.0; }

double Zufallsgenerator::Random(double a, double b) { return a + (b - a) * Bruchteil(); }

double Zufallsgenerator::nRand(double mittel, double sd) {
    const double u1 = Bruchteil();
    const double u2 = Bruchteil();
    // ln 0 has no finite value; a zero deviate keeps a parameter with wide
    // bounds from jumping onto a bound.
    if (u1 == 0.0) return mittel;
    const double r = sd * std::sqrt(-2.0 * std::log(u1));
    return mittel + std::sin(6.283185308 * u2) * r;
}

}  // namespace evolvo
