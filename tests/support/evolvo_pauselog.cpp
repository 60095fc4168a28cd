// evolvo as shipped, except that every pause of a second or more is written
// to standard error as "#pause N" instead of waited. The pauses before a
// parallel run's readings, which the run spends on the other instances,
// are not waited either; they are not written, since they overlap. With
// EVOLVO_PAUSELOG_READINGS=real in the environment those are waited as
// shipped, for a test of what happens side by side with them. With
// EVOLVO_PAUSELOG_REAL_BELOW=N, a pause shorter than N seconds is waited as
// shipped and not written, for a simulator that needs the run's short
// pauses to finish its answers while the stop sequence's is only logged.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "base/system.h"
#include "optimizer/lauf.h"

namespace {

bool real_readings() {
    const char* readings = std::getenv("EVOLVO_PAUSELOG_READINGS");
    return readings != nullptr && std::strcmp(readings, "real") == 0;
}

// 0 when not set: every pause is logged.
int real_below() {
    const char* below = std::getenv("EVOLVO_PAUSELOG_REAL_BELOW");
    return below != nullptr ? std::atoi(below) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    evolvo::Systemzugang hooks = evolvo::echter_Systemzugang();
    const std::function<void(int)> shipped = hooks.warte;
    hooks.warte = [shipped, below = real_below()](int seconds) {
        if (seconds < below)
            shipped(seconds);
        else if (seconds > 0)
            std::fprintf(stderr, "#pause %d\n", seconds);
    };
    if (!real_readings()) hooks.pausendauer = [](int) { return 0LL; };
    evolvo::systemzugang() = hooks;
    return evolvo::lauf(argc, argv);
}
