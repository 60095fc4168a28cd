/*
 * Passes the command line to lauf and returns its result as exit status.
 */
#include "peakprobe/lauf.h"

int main(int argc, char** argv) { return peakprobe::lauf(argc, argv); }
