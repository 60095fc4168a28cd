// evolvo as shipped, except that every pause of a second or more is written
// to standard error as "#pause N" instead of waited.
#include <cstdio>

#include "base/system.h"
#include "optimizer/lauf.h"

int main(int argc, char** argv) {
    evolvo::Systemzugang hooks = evolvo::echter_Systemzugang();
    hooks.warte = [](int seconds) {
        if (seconds > 0) std::fprintf(stderr, "#pause %d\n", seconds);
    };
    evolvo::systemzugang() = hooks;
    return evolvo::lauf(argc, argv);
}
