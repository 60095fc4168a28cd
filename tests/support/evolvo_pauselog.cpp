// evolvo as shipped, except that every pause of a second or more is written
// to standard error as "#pause N" instead of waited. The pauses before a
// parallel run's readings, which the run spends on the other instances,
// are not waited either; they are not written, since they overlap. With
// EVOLVO_PAUSELOG_READINGS=real in the environment those are waited as
// shipped, for a test of what happens side by side with them.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/system.h"
#include "optimizer/lauf.h"

namespace {

bool real_readings() {
    const char* readings = std::getenv("EVOLVO_PAUSELOG_READINGS");
    return readings != nullptr && std::strcmp(readings, "real") == 0;
}

}  // namespace

int main(int argc, char** argv) {
    evolvo::Systemzugang hooks = evolvo::echter_Systemzugang();
    hooks.warte = [](int seconds) {
        if (seconds > 0) std::fprintf(stderr, "#pause %d\n", seconds);
    };
    if (!real_readings()) hooks.pausendauer = [](int) { return 0LL; };
    evolvo::systemzugang() = hooks;
    return evolvo::lauf(argc, argv);
}
