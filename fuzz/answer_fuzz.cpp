// The simulator's answer s2o.dat: an outside program writes it, so it may
// hold anything. Each input is read twice from the same run state: once by
// lies_Antwort from memory, once by the whole of empfange from the file, and
// both readings must agree.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/population.h"
#include "common.h"
#include "exchange/austausch.h"

namespace {

int sleeptime = 1;  // the run's reading pause the answer meets

constexpr int LimitCounts[] = {1, 2, 3, 10, evolvo::Maxparazahl};

// The first byte of an input picks the run state the answer meets.
void set_state(std::uint8_t choice) {
    evolvo::setze_Anfangszustand();
    fuzz::replace_evolvo_seam();
    evolvo::Limitzahl = LimitCounts[choice % 5];
    evolvo::Parazahl = 1 + (choice / 5) % evolvo::Limitzahl;
    sleeptime = choice / 64;
}

void check_state() {
    FUZZ_CHECK(evolvo::Parazahl >= 1 && evolvo::Parazahl <= evolvo::Limitzahl);
    FUZZ_CHECK(sleeptime >= 0);
}

bool read_from_memory(std::vector<char>& text, evolvo::Indi& ind) {
    // An empty buffer is no stream for every C library; an empty file is.
    std::FILE* f =
        text.empty() ? std::fopen("/dev/null", "r") : ::fmemopen(text.data(), text.size(), "r");
    FUZZ_CHECK(f != nullptr);
    const evolvo::Lesung lesung = evolvo::lies_Antwort(f, ind, evolvo::Parazahl);
    std::fclose(f);
    evolvo::Parazahl = lesung.Parazahl;
    return lesung.vollstaendig;
}

int receive_from_file(const std::vector<char>& text, evolvo::Indi& ind) {
    fuzz::write_file("s2o.dat", std::string(text.begin(), text.end()));
    fuzz::write_file("s2o.msg", "");
    const int result = evolvo::empfange(evolvo::Laufzustand{}, ind, evolvo::Parazahl, sleeptime);
    FUZZ_CHECK(!fuzz::exists("s2o.msg"));
    FUZZ_CHECK(result == 0 || !fuzz::exists("s2o.dat"));
    std::remove("s2o.dat");
    return result;
}

// Bit for bit, so that two values that are not numbers compare equal too.
bool same(double a, double b) {
    std::uint64_t x = 0, y = 0;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

bool same(const evolvo::Indi& a, const evolvo::Indi& b) {
    for (int i = 0; i < evolvo::Maxparazahl; ++i)
        if (!same(a.Para[i], b.Para[i]) || !same(a.Streu[i], b.Streu[i])) return false;
    return a.Kennzahl == b.Kennzahl && a.Mama == b.Mama && a.Papa == b.Papa && a.Alter == b.Alter &&
           same(a.Wert, b.Wert);
}

evolvo::Indi from_memory, from_file;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::set_up(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::vector<char> text(data + 1, data + size);

    set_state(data[0]);
    from_memory = evolvo::Indi{};
    const bool complete = read_from_memory(text, from_memory);
    check_state();
    const int parameter_count = evolvo::Parazahl;

    set_state(data[0]);
    from_file = evolvo::Indi{};
    const int result = receive_from_file(text, from_file);
    check_state();

    FUZZ_CHECK((result == 1) == complete);
    FUZZ_CHECK(evolvo::Parazahl == parameter_count);
    FUZZ_CHECK(same(from_memory, from_file));
    return 0;
}
