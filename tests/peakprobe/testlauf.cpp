// The evaluator as shipped, except that a pause is logged instead of waited.
#include <cstdio>

#include "lauf.h"
#include "system.h"

namespace {

void pause_melden(int sekunden) { std::fprintf(stderr, "#pause %d\n", sekunden); }

}  // namespace

int main(int argc, char** argv) {
    peakprobe::systemzugang().warte = pause_melden;
    return peakprobe::lauf(argc, argv);
}
