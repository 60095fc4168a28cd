// evolvo as shipped, except that every pause of a second or more is written
// to standard error as "#pause N" instead of waited. The pauses before a
// parallel run's readings, which the run spends on the other instances,
// are not waited either; they are not written, since they overlap.
#include <cstdio>

#include "base/system.h"
#include "optimizer/lauf.h"

int main(int argc, char** argv) {
    evolvo::Systemzugang hooks = evolvo::echter_Systemzugang();
    hooks.warte = [](int seconds) {
        if (seconds > 0) std::fprintf(stderr, "#pause %d\n", seconds);
    };
    hooks.pausendauer = [](int) { return 0LL; };
    evolvo::systemzugang() = hooks;
    return evolvo::lauf(argc, argv);
}
