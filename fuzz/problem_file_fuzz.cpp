// The problem file conditio.dat as the user writes it: any bytes at all,
// through the shared reader that every program reads it with, and through
// evolvo's reading on top of it, which must take the same decision.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "base/population.h"
#include "base/system.h"
#include "common.h"
#include "formats/problem_file.h"
#include "optimizer/konfiguration.h"

namespace {

namespace formats = evolvo::formats;

template <std::size_t N>
bool terminated(const char (&text)[N]) {
    return std::memchr(text, '\0', N) != nullptr;
}

// What an accepted file promises every program: names that fit and differ,
// finite numbers in order, lines that never go back.
void check_accepted(const formats::Problem& p) {
    FUZZ_CHECK(p.name.size() <= formats::longest_problem_name);
    FUZZ_CHECK(!p.parameters.empty());
    FUZZ_CHECK(p.parameters.size() <= static_cast<std::size_t>(formats::max_parameters));
    std::set<std::string> names;
    int line = 1;
    for (const formats::ProblemParameter& q : p.parameters) {
        FUZZ_CHECK(!q.name.empty() && q.name.size() <= formats::longest_parameter_name);
        FUZZ_CHECK(names.insert(q.name).second);
        FUZZ_CHECK(std::isfinite(q.start) && std::isfinite(q.lower) && std::isfinite(q.upper));
        FUZZ_CHECK(q.lower <= q.upper);
        FUZZ_CHECK(!q.start_text.empty());
        FUZZ_CHECK(q.line >= line);
        line = q.line;
    }
}

void check_refused(const formats::ProblemReading& r) {
    FUZZ_CHECK(r.line >= 1);
    FUZZ_CHECK(!r.reason.empty());
    FUZZ_CHECK(r.problem.parameters.size() < static_cast<std::size_t>(formats::max_parameters));
    FUZZ_CHECK(r.fault != formats::ProblemFault::cannot_open);
}

void check_evolvo(const formats::ProblemReading& r, const evolvo::Laufzustand& zustand) {
    using namespace evolvo;
    FUZZ_CHECK(Parazahl == static_cast<int>(r.problem.parameters.size()));
    FUZZ_CHECK(Limitzahl == Parazahl);
    FUZZ_CHECK(terminated(zustand.Name_of_the_Game));
    for (int i = 0; i < Limitzahl; ++i) {
        FUZZ_CHECK(terminated(Limits[i].Name));
        FUZZ_CHECK(Limits[i].Start == r.problem.parameters[static_cast<std::size_t>(i)].start);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::set_up(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::write_file("conditio.dat", data, size);
    const formats::ProblemReading r = formats::read_problem_file("conditio.dat");
    if (r.accepted())
        check_accepted(r.problem);
    else
        check_refused(r);
    evolvo::setze_Anfangszustand();
    fuzz::replace_evolvo_seam();
    bool refused = false;
    evolvo::Laufzustand zustand;
    try {
        evolvo::zeige_Banner(zustand);
        evolvo::lies_Problemdatei(zustand);
    } catch (const evolvo::Laufende& end) {
        // A faulty configuration file leaves the run with status 1.
        FUZZ_CHECK(end.status == 1);
        refused = true;
    }
    FUZZ_CHECK(refused == !r.accepted());
    if (!refused) check_evolvo(r, zustand);
    return 0;
}
