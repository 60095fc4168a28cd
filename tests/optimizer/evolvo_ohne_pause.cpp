// evolvo as shipped, but every pause of a second or more is written to
// standard error as "#pause N" instead of being waited, so that tests of its
// refusals run at full speed and can still see each pause.
#include <cstdio>

#include "lauf.h"
#include "system.h"

namespace {

void melde_Pause(int sekunden) {
    if (sekunden > 0) std::fprintf(stderr, "#pause %d\n", sekunden);
}

}  // namespace

int main() {
    evolvo::systemzugang().warte = melde_Pause;
    return evolvo::lauf();
}
